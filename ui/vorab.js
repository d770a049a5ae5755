// Knowing the highlight before it is rendered: its length (the cut ranges of
// the chosen group as the renderer merges them, within the recording) shown
// live beside "Highlights erstellen", and the title lines checked by the
// program against the width its title fonts give them at the output size, with
// a warning where a line will be drawn smaller than planned.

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

// The cut ranges of the chosen group, each ending at the latest where the recording ends.
export function highlightAbschnitte() {
  const ende = typeof zustand.dauer === 'number' ? zustand.dauer : Infinity;
  return segmente(zustand.markers, zustand.spiel.aktiveGruppe)
    .map((s) => ({ start: s.start, end: Math.min(s.end, ende) }))
    .filter((s) => s.end > s.start);
}

function laengeZeigen() {
  const abschnitte = highlightAbschnitte();
  const sekunden = abschnitte.reduce((summe, a) => summe + (a.end - a.start), 0);
  laengeFeld.dataset.sekunden = String(sekunden);
  laengeFeld.textContent = abschnitte.length === 0
    ? 'Noch keine Szenen in dieser Gruppe.'
    : `Das Video wird ${dauerText(sekunden)} lang · ${abschnitte.length} ${abschnitte.length === 1 ? 'Szene' : 'Szenen'}`;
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
    laengeZeigen();
  });
  // Dragging a scene edge changes the scene before the drag ends.
  document.getElementById('zeitleiste').addEventListener('pointermove', laengeZeigen);
  laengeZeigen();
}
