// The cloud project of this interface. Both stay empty until a project is configured.
const SUPABASE_URL = '';
const SUPABASE_ANON_KEY = '';
