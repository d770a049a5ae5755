// The library screen: the recordings of the video folder with preview, name,
// date, duration, size and the number of marked scenes; renaming and changing
// the date with the program's own messages shown beside the field; an empty
// state that names the video folder.

import { holen, senden, vorschauAdresse } from './api.js';
import { element } from './dom.js';
import { kanonischerName, markerLaden, umziehen } from './speicher.js';
import { datumText, dauerText, groesseText } from './texte.js';
import { fehlerZeigen } from './verbindungsfehler.js';
import { auftragFuer, auftragText, offeneFolgen, offeneLoslassen } from './umbenennung.js';

const liste = document.getElementById('bibliothek-liste');
const leer = document.getElementById('bibliothek-leer');
const fehlerFeld = document.getElementById('bibliothek-fehler');
const ordnerFeld = document.getElementById('videos-ordner');

let oeffnen = () => {};
let aufnahmen = [];

// fn(aufnahme) is called when the coach opens a recording.
export function beimOeffnen(fn) {
  oeffnen = fn;
}

export function aufnahmeFinden(datei) {
  return aufnahmen.find((a) => a.file === datei) || null;
}

const dateiname = (aufnahme) => aufnahme.file.split('/').pop();
// "Länge 12:00": a bare "12:00" beside the date reads as a time of day.
const laengeText = (sekunden) => 'Länge ' + dauerText(sekunden);

export async function bibliothekLaden() {
  try {
    const antwort = await holen('/api/videos');
    fehlerFeld.hidden = true;
    aufnahmen = Array.isArray(antwort.videos) ? antwort.videos : [];
    ordnerFeld.textContent = antwort.videosDir || '';
    zeichnen();
    metaNachladen();
  } catch (fehler) {
    // A lost connection is told by the page's own notice.
    fehlerFeld.textContent = 'Die Aufnahmen konnten nicht geladen werden: ' + fehler.message;
    fehlerFeld.hidden = fehler.istVerbindung;
  }
  return aufnahmen;
}

// An entry whose rename or date form is open is kept as it is, with what the
// coach has typed and the focus: the list reloads whenever the screen is
// shown, often just after the coach has opened a form.
function zeichnen() {
  leer.hidden = aufnahmen.length > 0;
  const offen = new Map([...liste.querySelectorAll('.aufnahme')]
    .filter((li) => li.querySelector('form.inline'))
    .map((li) => [li.dataset.datei, li]));
  const fokus = document.activeElement;
  const auswahl = fokus instanceof HTMLInputElement ? [fokus.selectionStart, fokus.selectionEnd] : null;
  liste.replaceChildren(...aufnahmen.map((a) => offen.get(a.file) ?? eintrag(a)));
  if (fokus instanceof HTMLElement && fokus !== document.activeElement && liste.contains(fokus)) {
    fokus.focus();
    if (auswahl && auswahl[0] !== null) fokus.setSelectionRange(auswahl[0], auswahl[1]);
  }
}

function eintrag(aufnahme) {
  const li = element('li', 'aufnahme');
  li.dataset.datei = aufnahme.file;
  const bild = element('button', 'vorschau');
  bild.type = 'button';
  bild.title = 'Öffnen';
  const img = element('img');
  img.alt = '';
  img.loading = 'lazy';
  img.src = vorschauAdresse(dateiname(aufnahme), aufnahme);
  img.addEventListener('error', () => bild.classList.add('ohne-bild'), { once: true });
  bild.append(img);
  bild.addEventListener('click', () => oeffnen(aufnahme));

  const text = element('div', 'angaben');
  const name = element('h3', 'name', aufnahme.name);
  const details = element('p', 'details');
  const szenen = markerLaden(kanonischerName(dateiname(aufnahme))).length;
  details.append(
    element('span', 'datum', datumText(aufnahme.mtime)),
    element('span', 'dauer', laengeText(aufnahme.dauer)),
    element('span', 'groesse', groesseText(aufnahme.size)),
    element('span', 'szenen-zahl', szenen === 1 ? '1 Szene' : `${szenen} Szenen`),
  );
  const bearbeiten = element('div', 'bearbeiten');
  const meldung = element('p', 'fehler feld-fehler');
  meldung.hidden = true;
  text.append(name, details, bearbeiten, meldung);

  const knoepfe = element('div', 'knoepfe');
  const auf = element('button', 'knopf haupt', 'Öffnen');
  auf.type = 'button';
  auf.addEventListener('click', () => oeffnen(aufnahme));
  const umbenennen = element('button', 'knopf', 'Umbenennen');
  umbenennen.type = 'button';
  umbenennen.addEventListener('click', () => umbenennenZeigen(aufnahme, bearbeiten, meldung));
  const datum = element('button', 'knopf', 'Datum ändern');
  datum.type = 'button';
  datum.addEventListener('click', () => datumZeigen(aufnahme, bearbeiten, meldung));
  knoepfe.append(auf, umbenennen, datum);

  li.append(bild, text, knoepfe);
  return li;
}

// A small inline form: one field, save and cancel; Enter saves, Escape cancels.
export function formular(bearbeiten, meldung, feld, speichern) {
  const form = element('form', 'inline');
  const ok = element('button', 'knopf haupt klein', 'Speichern');
  ok.type = 'submit';
  const abbrechen = element('button', 'knopf klein', 'Abbrechen');
  abbrechen.type = 'button';
  const schliessen = () => {
    bearbeiten.replaceChildren();
    meldung.hidden = true;
  };
  abbrechen.addEventListener('click', schliessen);
  feld.addEventListener('keydown', (e) => {
    if (e.key === 'Escape') schliessen();
  });
  form.addEventListener('submit', async (e) => {
    e.preventDefault();
    ok.disabled = true;
    try {
      await speichern(feld.value);
    } catch (fehler) {
      fehlerZeigen(meldung, fehler);
      feld.focus();
    } finally {
      ok.disabled = false;
    }
  });
  form.append(feld, ok, abbrechen);
  bearbeiten.replaceChildren(form);
  meldung.hidden = true;
  feld.focus();
  feld.select?.();
}

function umbenennenZeigen(aufnahme, bearbeiten, meldung) {
  const feld = element('input', 'name-feld');
  feld.type = 'text';
  feld.value = aufnahme.name;
  feld.setAttribute('aria-label', 'Neuer Name');
  formular(bearbeiten, meldung, feld, async (neuerName) => {
    const auftrag = await auftragFuer(aufnahme.file);
    if (auftrag) throw new Error(auftragText(auftrag));
    const halt = offeneLoslassen(aufnahme.file);
    let antwort;
    try {
      antwort = await senden('/api/videos/rename', { file: aufnahme.file, newName: neuerName });
    } catch (fehler) {
      offeneFolgen(halt, [], aufnahmeFinden);
      throw fehler;
    }
    const alt = kanonischerName(dateiname(aufnahme));
    // The canonical names follow the renamed files themselves: the answer's
    // canonical pair always ends in ".mp4", also for other containers.
    for (const paar of antwort.renamed || []) {
      const von = kanonischerName(paar.from);
      if (von === alt) umziehen(alt, kanonischerName(paar.to));
    }
    await bibliothekLaden();
    offeneFolgen(halt, antwort.renamed || [], aufnahmeFinden);
  });
}

function datumZeigen(aufnahme, bearbeiten, meldung) {
  const feld = element('input', 'datum-feld');
  feld.type = 'date';
  feld.value = (aufnahme.mtime || '').slice(0, 10);
  feld.setAttribute('aria-label', 'Neues Datum');
  formular(bearbeiten, meldung, feld, async (datum) => {
    await senden('/api/videos/datum', { file: aufnahme.file, datum });
    await bibliothekLaden();
  });
}

// Recordings listed without duration are probed one after another (each
// answer is stored by the program, so this happens once per recording).
let nachladenLaeuft = false;
async function metaNachladen() {
  if (nachladenLaeuft) return;
  nachladenLaeuft = true;
  try {
    for (const aufnahme of aufnahmen.filter((a) => typeof a.dauer !== 'number')) {
      try {
        const meta = await holen('/api/videos/meta', { file: dateiname(aufnahme) });
        if (typeof meta.dauer === 'number') {
          aufnahme.dauer = meta.dauer;
          const feld = liste.querySelector(`li[data-datei="${CSS.escape(aufnahme.file)}"] .dauer`);
          if (feld) feld.textContent = laengeText(meta.dauer);
        }
      } catch (_) {
        // the list works without the duration
      }
    }
  } finally {
    nachladenLaeuft = false;
  }
}
