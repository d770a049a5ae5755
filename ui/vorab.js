// Knowing the highlight before it is rendered: its length shown live beside
// "Highlights erstellen", and the title lines checked by the program against
// the width its title fonts give them at the output size, with a warning where
// a line will be drawn smaller than planned.
//
// The length is first the sum of the group's merged cut ranges, at once on
// every change (also while an edge is dragged); a moment later the program
// answers with the sections the render will cut on the recording's frame grid,
// and that exact length replaces it until the next change.

import { senden } from './api.js';
import { renderAnfrage } from './render.js';
import { segmente } from './spielstand.js';
import { dauerText } from './texte.js';
import { beiAenderung, zustand } from './zustand.js';

const laengeFeld = document.getElementById('erstellen-laenge');
const titelHinweis = document.getElementById('erstellen-titel');
const titelWarnung = document.getElementById('titel-warnung');
const form = document.getElementById('einrichten');

// The program measures with a short pause after the last key, so typing stays smooth.
const PRUEF_PAUSE_MS = 350;
const ZEILEN = [
  { schluessel: 'oben', name: 'Der Titel oben', er: 'er', feld: 'titelOben' },
  { schluessel: 'unten', name: 'Die Zeile unten', er: 'sie', feld: 'titelUnten' },
];

// The program's sections for the scenes as they are now; null after any change until it answers.
let genau = null;
let laengeTimer = null;
let laengeNummer = 0;

// The cut ranges of the chosen group: the program's sections when they are
// current, else the merged ranges, each ending at the latest with the recording.
export function highlightAbschnitte() {
  if (genau) return genau.abschnitte.map((a) => ({ start: a.start, end: a.ende }));
  const ende = typeof zustand.dauer === 'number' ? zustand.dauer : Infinity;
  return segmente(zustand.markers, zustand.spiel.aktiveGruppe)
    .map((s) => ({ start: s.start, end: Math.min(s.end, ende) }))
    .filter((s) => s.end > s.start);
}

function laengeZeigen() {
  const abschnitte = highlightAbschnitte();
  const sekunden = genau ? genau.sekunden : abschnitte.reduce((summe, a) => summe + (a.end - a.start), 0);
  laengeFeld.dataset.sekunden = String(sekunden);
  laengeFeld.dataset.genau = genau ? 'ja' : 'nein';
  laengeFeld.textContent = abschnitte.length === 0
    ? 'Noch keine Szenen in dieser Gruppe.'
    : `Das Video wird ${dauerText(sekunden)} lang · ${abschnitte.length} ${abschnitte.length === 1 ? 'Szene' : 'Szenen'}`;
}

async function laengeMessen() {
  const nummer = ++laengeNummer;
  if (!zustand.aufnahme) return;
  let antwort = null;
  try {
    antwort = await senden('/api/highlights/laenge', renderAnfrage());
  } catch (_) {
    // The sum of the ranges stays; it differs from the cut by less than a frame per scene.
  }
  if (nummer !== laengeNummer || !antwort || !Array.isArray(antwort.abschnitte)) return;
  genau = antwort;
  laengeZeigen();
}

function geaendert() {
  genau = null;
  laengeNummer += 1;
  laengeZeigen();
  clearTimeout(laengeTimer);
  laengeTimer = setTimeout(laengeMessen, PRUEF_PAUSE_MS);
}

let pruefTimer = null;
let pruefNummer = 0;

function warnungenSetzen(antwort) {
  const texte = [];
  for (const zeile of ZEILEN) {
    const passung = antwort?.[zeile.schluessel];
    const zuLang = Boolean(passung && passung.passt === false);
    form[zeile.feld].classList.toggle('zu-lang', zuLang);
    if (!zuLang) continue;
    const prozent = Math.max(1, Math.round((passung.schriftPx / passung.vollPx) * 100));
    texte.push(`${zeile.name} ist zu lang: In voller Größe passen nur ${passung.passend} von ${passung.zeichen} ` +
      `Zeichen. Im Video wird ${zeile.er} auf ${prozent} % verkleinert.`);
  }
  titelWarnung.textContent = texte.join(' ');
  titelWarnung.hidden = texte.length === 0;
  titelHinweis.textContent = texte.length === 0 ? '' : 'Der Titel ist zu lang für das Video und wird verkleinert – kürzen unter „Spiel & Video“.';
  titelHinweis.hidden = texte.length === 0;
}

async function titelPruefen() {
  const nummer = ++pruefNummer;
  if (!zustand.aufnahme) return;
  const anfrage = renderAnfrage();
  if (!anfrage.titel || anfrage.settings.showTitel === false) {
    warnungenSetzen(null);
    return;
  }
  let antwort = null;
  try {
    antwort = await senden('/api/titel/passung', {
      src: anfrage.src, resolution: anfrage.settings.resolution, oben: anfrage.titel.oben, unten: anfrage.titel.unten,
    });
  } catch (_) {
    // Without the program's measure the page does not guess; the render still shrinks a long line.
  }
  if (nummer === pruefNummer) warnungenSetzen(antwort);
}

function titelPruefenBald() {
  clearTimeout(pruefTimer);
  pruefTimer = setTimeout(titelPruefen, PRUEF_PAUSE_MS);
}

export function vorabEinrichten() {
  beiAenderung((was) => {
    if (was === 'aufnahme' || was === 'spiel' || was === 'einstellungen') titelPruefenBald();
    if (was !== 'einstellungen') geaendert();
  });
  // Dragging a scene edge changes the scene before the drag ends.
  document.getElementById('zeitleiste').addEventListener('pointermove', (e) => {
    if (e.buttons & 1) geaendert();
  });
  geaendert();
}
