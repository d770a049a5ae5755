// Talks to the program's local API. Every call either returns the parsed JSON
// answer or throws an ApiFehler carrying the program's own German message
// (`error`), its `fehlerCode` and the status. When the program cannot be reached
// at all the connection watcher is told, which shows a notice and keeps trying
// until the program answers again.

export class ApiFehler extends Error {
  constructor(text, status, code, antwort) {
    super(text);
    this.status = status;
    this.code = code || null;
    this.antwort = antwort || null;
    this.istVerbindung = status === 0;
  }
}

const NICHT_ERREICHBAR = 'Das Programm ist nicht erreichbar.';
const beobachter = new Set();
let istGetrennt = false;
let pruefTimer = null;
// Numbers each request as it starts; the number of the last one that found
// the program gone. An answer to a request that started before that failure
// says nothing about the connection now.
let anfragen = 0;
let letzterAusfall = 0;

// fn(getrennt: boolean) is called whenever the connection state changes.
export function verbindungBeobachten(fn) {
  beobachter.add(fn);
}

function zustandSetzen(getrennt) {
  if (getrennt === istGetrennt) return;
  istGetrennt = getrennt;
  for (const fn of beobachter) fn(getrennt);
  if (getrennt) wiederholtPruefen();
}

function wiederholtPruefen() {
  clearTimeout(pruefTimer);
  pruefTimer = setTimeout(async () => {
    const nummer = ++anfragen;
    try {
      const antwort = await fetch('/api/version', { cache: 'no-store' });
      if (antwort.ok && nummer > letzterAusfall) {
        zustandSetzen(false);
        return;
      }
    } catch (_) {
      // still gone
    }
    wiederholtPruefen();
  }, 1500);
}

export function istVerbunden() {
  return !istGetrennt;
}

async function ausfuehren(pfad, optionen) {
  const nummer = ++anfragen;
  let antwort;
  try {
    antwort = await fetch(pfad, { cache: 'no-store', ...optionen });
  } catch (_) {
    letzterAusfall = Math.max(letzterAusfall, nummer);
    zustandSetzen(true);
    throw new ApiFehler(NICHT_ERREICHBAR, 0);
  }
  if (nummer > letzterAusfall) zustandSetzen(false);
  const art = antwort.headers.get('Content-Type') || '';
  let daten = null;
  if (art.includes('application/json')) {
    try {
      daten = await antwort.json();
    } catch (_) {
      daten = null;
    }
  }
  if (!antwort.ok) {
    const text = daten && typeof daten.error === 'string' ? daten.error : `Das Programm antwortete mit Status ${antwort.status}.`;
    throw new ApiFehler(text, antwort.status, daten && daten.fehlerCode, daten);
  }
  if (daten === null) throw new ApiFehler('Unerwartete Antwort des Programms.', antwort.status);
  return daten;
}

export function holen(pfad, parameter) {
  const query = parameter ? '?' + new URLSearchParams(parameter).toString() : '';
  return ausfuehren(pfad + query, { method: 'GET' });
}

export function senden(pfad, koerper) {
  return ausfuehren(pfad, {
    method: 'POST',
    headers: { 'Content-Type': 'application/json' },
    body: JSON.stringify(koerper ?? {}),
  });
}

// The address of a recording or highlight video ("Videos/x.mp4") for <video src>.
export function videoAdresse(datei) {
  return '/' + String(datei).split('/').map(encodeURIComponent).join('/');
}

// The preview of a recording; `v` names the recording's version (size and
// date of the list entry), so the picture is cached until the file changes.
export function vorschauAdresse(name, aufnahme) {
  const parameter = { file: name };
  if (aufnahme && aufnahme.size !== undefined && aufnahme.mtime) parameter.v = `${aufnahme.size}-${aufnahme.mtime}`;
  return '/api/videos/vorschau?' + new URLSearchParams(parameter).toString();
}
