// The timeline under the video: the whole recording as one bar with the scenes
// of the chosen group as ranges (goals in the team's colour, excluded scenes
// faded), the kick-offs as lines and the play position. A click jumps there;
// dragging a scene's edge moves its start or end.

import { element } from './dom.js';
import { szenenBereich } from './spielstand.js';
import { artKlasse, sichtbareSzenen, randSetzen } from './szenen.js';
import { dauerText } from './texte.js';
import { aenderungFesthalten } from './verlauf.js';
import { aktuelleZeit, springen, video } from './wiedergabe.js';
import { beiAenderung, zustand } from './zustand.js';

const leiste = document.getElementById('zeitleiste');
const szenenEbene = document.getElementById('zeitleiste-szenen');
const kopf = document.getElementById('zeitleiste-kopf');

function dauer() {
  if (Number.isFinite(video.duration) && video.duration > 0) return video.duration;
  return zustand.dauer || 0;
}

const anteil = (sekunden) => {
  const d = dauer();
  return d > 0 ? Math.min(100, Math.max(0, (sekunden / d) * 100)) : 0;
};

function zeitAn(clientX) {
  const rechteck = leiste.getBoundingClientRect();
  const x = Math.min(Math.max(0, clientX - rechteck.left), rechteck.width);
  return rechteck.width > 0 ? (x / rechteck.width) * dauer() : 0;
}

function zeichnen() {
  const teile = [];
  if (dauer() > 0) {
    for (const marker of sichtbareSzenen()) {
      if (marker.type === 'anpfiff') {
        const strich = element('div', 'zl-anpfiff');
        strich.style.left = anteil(marker.time) + '%';
        strich.title = 'Anpfiff ' + dauerText(marker.time);
        teile.push(strich);
        continue;
      }
      const { start, end } = szenenBereich(marker);
      const bereich = element('div', `zl-szene ${artKlasse(marker)}${marker.excluded ? ' ausgeschlossen' : ''}`);
      bereich.style.left = anteil(start) + '%';
      bereich.style.width = Math.max(0.3, anteil(end) - anteil(start)) + '%';
      bereich.dataset.id = marker.id;
      bereich.title = `${dauerText(start)}–${dauerText(end)}`;
      for (const rand of ['start', 'end']) {
        const griff = element('span', 'zl-griff zl-' + rand);
        griff.dataset.rand = rand;
        bereich.append(griff);
      }
      teile.push(bereich);
    }
  }
  szenenEbene.replaceChildren(...teile);
  kopfSetzen();
}

function kopfSetzen() {
  kopf.style.left = anteil(aktuelleZeit()) + '%';
}

let ziehen = null;

function druecken(e) {
  if (e.button !== 0) return;
  const griff = e.target.closest('.zl-griff');
  if (griff) {
    const marker = zustand.markers.find((m) => m.id === griff.parentElement.dataset.id);
    if (marker) {
      ziehen = { marker, rand: griff.dataset.rand };
      leiste.setPointerCapture(e.pointerId);
      e.preventDefault();
      return;
    }
  }
  ziehen = { suchen: true };
  leiste.setPointerCapture(e.pointerId);
  springen(zeitAn(e.clientX));
}

function bewegen(e) {
  if (!ziehen) return;
  if (ziehen.suchen) {
    springen(zeitAn(e.clientX));
    return;
  }
  randSetzen(ziehen.marker, ziehen.rand, zeitAn(e.clientX));
  zeichnen();
}

function loslassen() {
  if (ziehen && !ziehen.suchen) aenderungFesthalten();
  ziehen = null;
}

export function zeitleisteEinrichten() {
  leiste.addEventListener('pointerdown', druecken);
  leiste.addEventListener('pointermove', bewegen);
  leiste.addEventListener('pointerup', loslassen);
  leiste.addEventListener('pointercancel', loslassen);
  video.addEventListener('timeupdate', kopfSetzen);
  video.addEventListener('seeked', kopfSetzen);
  video.addEventListener('loadedmetadata', zeichnen);
  beiAenderung(zeichnen);
}
