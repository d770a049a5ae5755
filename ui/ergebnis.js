// A finished highlight video in its job card: the file name, length, size and
// the time it was made, so that two cards of the same match are told apart;
// "Abspielen" in the page (the player opens inside the card, in view),
// "Im eigenen Fenster abspielen", "Ordner öffnen", "Speichern unter…" and
// renaming the file. In the desktop window the second window, the folder and
// the save dialog go through the window's bridge (window.fieldreel.api); in a
// browser the second window is window.open, saving is a download, and the
// folder cannot be shown.

import { senden, videoAdresse } from './api.js';
import { formular } from './bibliothek.js';
import { element } from './dom.js';
import { meldung } from './hinweise.js';
import { datumText, dauerText, groesseText } from './texte.js';

// Length and size of each result file, by file and time made: a rendered
// file never changes under the same name and time.
const fakten = new Map();

function bruecke() {
  return window.fieldreel?.api || null;
}

function dateiname(datei) {
  return String(datei).split('/').pop();
}

// "2026-12-21T09:14:03" → "21.12.2026, 09:14 Uhr".
function zeitpunktText(iso) {
  if (typeof iso !== 'string' || iso.length < 16) return '–';
  return `${datumText(iso)}, ${iso.slice(11, 16)} Uhr`;
}

function knopf(klasse, text, titel, aktion) {
  const k = element('button', 'knopf klein ' + klasse, text);
  k.type = 'button';
  if (titel) k.title = titel;
  k.addEventListener('click', aktion);
  return k;
}

function faktenZeigen(li, eintrag) {
  li.querySelector('.ergebnis-laenge').textContent = 'Länge ' + (eintrag.dauer_s === null ? '–' : dauerText(eintrag.dauer_s));
  li.querySelector('.ergebnis-groesse').textContent = eintrag.bytes === null ? '' : groesseText(eintrag.bytes);
}

// Every card that shows `datei` again, once a fact has arrived.
function faktenAuffrischen(datei, eintrag) {
  for (const li of document.querySelectorAll('.auftrag')) {
    if (li.dataset.datei === datei && li.querySelector('.ergebnis-laenge')) faktenZeigen(li, eintrag);
  }
}

// The length from the video's own header and the size from the server's
// answer head, each asked once per file.
function fakt(datei, schluessel) {
  let eintrag = fakten.get(schluessel);
  if (eintrag) return eintrag;
  eintrag = { dauer_s: null, bytes: null };
  fakten.set(schluessel, eintrag);
  const adresse = videoAdresse(datei);
  const probe = document.createElement('video');
  probe.preload = 'metadata';
  probe.muted = true;
  probe.addEventListener('loadedmetadata', () => {
    eintrag.dauer_s = probe.duration;
    probe.removeAttribute('src');
    probe.load();
    faktenAuffrischen(datei, eintrag);
  }, { once: true });
  probe.src = adresse;
  fetch(adresse, { method: 'HEAD', cache: 'no-store' }).then((antwort) => {
    const laenge = Number(antwort.headers.get('Content-Length'));
    if (antwort.ok && Number.isFinite(laenge)) eintrag.bytes = laenge;
    faktenAuffrischen(datei, eintrag);
  }).catch(() => {});
  return eintrag;
}

function speichernImBrowser(datei) {
  const a = element('a');
  a.href = videoAdresse(datei);
  a.download = dateiname(datei);
  document.body.append(a);
  a.click();
  a.remove();
}

async function speichernUnter(li, knopfSpeichern) {
  const api = bruecke();
  if (!api) {
    speichernImBrowser(li.dataset.datei);
    return;
  }
  const fehler = li.querySelector('.ergebnis-fehler');
  fehler.hidden = true;
  knopfSpeichern.disabled = true;
  try {
    const ziel = await api.highlight_speichern_unter(li.dataset.datei);
    if (ziel) meldung('Kopie gespeichert: ' + ziel);
  } catch (f) {
    fehler.textContent = f?.message || 'Die Kopie ist fehlgeschlagen.';
    fehler.hidden = false;
  } finally {
    knopfSpeichern.disabled = false;
  }
}

function imEigenenFenster(datei) {
  const api = bruecke();
  if (api) {
    api.open_player_window(datei).catch(() => meldung('Das Wiedergabefenster ließ sich nicht öffnen.', { art: 'fehler' }));
    return;
  }
  const fenster = window.open('player.html?datei=' + encodeURIComponent(datei), 'fieldreel-player');
  if (!fenster) meldung('Der Browser hat das zweite Fenster blockiert. Bitte Pop-ups für Fieldreel erlauben.', { art: 'fehler' });
}

function umbenennenZeigen(li, nachUmbenennen) {
  const feld = element('input', 'name-feld');
  feld.type = 'text';
  const name = dateiname(li.dataset.datei);
  feld.value = name.replace(/\.[^.]+$/, '');
  feld.setAttribute('aria-label', 'Neuer Name des Videos');
  formular(li.querySelector('.ergebnis-bearbeiten'), li.querySelector('.ergebnis-fehler'), feld, async (neuerName) => {
    const antwort = await senden('/api/highlights/rename', { file: li.dataset.datei, newName: neuerName });
    meldung('Umbenannt in ' + dateiname(antwort.file) + '.');
    nachUmbenennen(antwort.file);
  });
}

// The part of a job card for a finished video. `abspielen(li)` plays it in
// the page; `nachUmbenennen(datei)` is told the new name after a rename.
export function ergebnisTeil(li, { abspielen, nachUmbenennen }) {
  const teil = element('div', 'ergebnis-teil');
  const angaben = element('p', 'details ergebnis-angaben');
  angaben.append(element('span', 'ergebnis-datei'), element('span', 'ergebnis-zeit'),
    element('span', 'ergebnis-laenge'), element('span', 'ergebnis-groesse'));
  const knoepfe = element('div', 'knoepfe');
  const speichern = knopf('ergebnis-speichern', 'Speichern unter…', 'Eine Kopie des Videos an einem Ort deiner Wahl speichern', () => speichernUnter(li, speichern));
  const ordner = knopf('ergebnis-ordner', 'Ordner öffnen', 'Den Ordner mit dem Video im Dateimanager zeigen',
    () => bruecke()?.open_highlights_folder(li.dataset.datei).catch(() => meldung('Der Ordner ließ sich nicht öffnen.', { art: 'fehler' })));
  ordner.hidden = !bruecke();
  knoepfe.append(
    knopf('haupt abspielen', 'Abspielen', '', () => abspielen(li)),
    knopf('ergebnis-fenster', 'Im eigenen Fenster abspielen', 'Das Video in einem zweiten Fenster abspielen, etwa auf dem Fernseher', () => imEigenenFenster(li.dataset.datei)),
    ordner,
    speichern,
    knopf('ergebnis-umbenennen', 'Umbenennen', 'Dem Video einen anderen Dateinamen geben', () => umbenennenZeigen(li, nachUmbenennen)),
  );
  const fehler = element('p', 'fehler feld-fehler ergebnis-fehler');
  fehler.hidden = true;
  teil.append(angaben, knoepfe, element('div', 'ergebnis-bearbeiten'), fehler);
  return teil;
}

// Fills the card's facts for `job` (done, with its result file).
export function ergebnisSetzen(li, job) {
  const datei = job.resultFile;
  li.querySelector('.ergebnis-datei').textContent = dateiname(datei);
  // The program renames videos of the highlights folder only, not its exports.
  li.querySelector('.ergebnis-umbenennen').hidden = datei.startsWith('Highlights/Export/');
  li.querySelector('.ergebnis-zeit').textContent = 'erstellt ' + zeitpunktText(job.createdAt);
  faktenZeigen(li, fakt(datei, datei + '|' + job.createdAt));
}
