// The page's own data in local storage, under the keys the program's backups
// recognise: the scenes of a recording as a JSON list under "marker::" + the
// recording's canonical name, the match setup of a recording under "spiel::" +
// canonical name, and the page-wide settings and own scene types under fixed keys.
// Nothing here talks to the program; a failing write (storage full) is reported
// to the registered listener and the value stays in memory.

const UPLOAD_FASSUNG = /_HD( \([0-9]+\))?\.mp4$/i;

// Spiel_HD (2).mp4 and Spiel.mp4 share the canonical name Spiel.mp4.
export function kanonischerName(dateiname) {
  const name = String(dateiname).split('/').pop();
  return UPLOAD_FASSUNG.test(name) ? name.replace(UPLOAD_FASSUNG, '.mp4') : name;
}

export const SCHLUESSEL_EINSTELLUNGEN = 'einstellungen';
export const SCHLUESSEL_SZENENTYPEN = 'szenentypen';
export const markerSchluessel = (kanonisch) => 'marker::' + kanonisch;
export const spielSchluessel = (kanonisch) => 'spiel::' + kanonisch;

let fehlerMelden = () => {};
export function beiSpeicherfehler(fn) {
  fehlerMelden = fn;
}

export function lesen(schluessel, standard) {
  try {
    const text = localStorage.getItem(schluessel);
    if (text === null) return standard;
    return JSON.parse(text);
  } catch (_) {
    return standard;
  }
}

export function schreiben(schluessel, wert) {
  try {
    localStorage.setItem(schluessel, JSON.stringify(wert));
    return true;
  } catch (_) {
    fehlerMelden('Speichern auf diesem Rechner nicht möglich – der Speicher ist voll oder gesperrt.');
    return false;
  }
}

export function markerLaden(kanonisch) {
  const liste = lesen(markerSchluessel(kanonisch), []);
  return Array.isArray(liste) ? liste.filter((m) => m && typeof m === 'object') : [];
}

export function markerSpeichern(kanonisch, liste) {
  return schreiben(markerSchluessel(kanonisch), liste);
}

// Moves the entries of a recording to its new canonical name after a rename.
// Entries already under the new name are kept and the moved scenes appended.
export function umziehen(alt, neu) {
  if (alt === neu) return;
  const szenen = markerLaden(alt);
  if (szenen.length > 0) markerSpeichern(neu, markerLaden(neu).concat(szenen));
  const spiel = lesen(spielSchluessel(alt), null);
  if (spiel !== null && lesen(spielSchluessel(neu), null) === null) schreiben(spielSchluessel(neu), spiel);
  try {
    localStorage.removeItem(markerSchluessel(alt));
    localStorage.removeItem(spielSchluessel(alt));
  } catch (_) {
    // nothing to clean up
  }
}

export function neueId() {
  if (globalThis.crypto?.randomUUID) return crypto.randomUUID();
  return 'm-' + Date.now().toString(36) + '-' + Math.random().toString(36).slice(2, 10);
}
