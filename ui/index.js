// Shows the version answer of the program until the full interface arrives.
const feld = document.getElementById('version');

async function versionZeigen() {
  try {
    const antwort = await fetch('/api/version', { cache: 'no-store' });
    if (!antwort.ok) throw new Error('Status ' + antwort.status);
    const info = await antwort.json();
    feld.textContent = 'Version ' + info.version + ' · Kanal ' + info.kanal;
  } catch (fehler) {
    feld.textContent = 'Das Programm antwortet nicht (' + fehler.message + ').';
  }
}

versionZeigen();
