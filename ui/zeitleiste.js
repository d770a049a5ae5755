// The timeline under the video: the scenes of the chosen group as ranges on a
// bar (goals in the team's colour, excluded scenes faded), the kick-offs as
// lines and the play position, under the rows of zeitleiste_spur.js. It zooms
// (wheel or pinch, the +/− buttons and keys, and to the chosen scene) and pans
// (horizontal wheel, dragging the picture row or the overview). A click jumps
// there; dragging a scene's edge moves its start or end, with the list and the
// video following. The two edges of a scene never hide each other: the edge
// nearer the pointer wins, within a hit zone of a fixed size however short the
// scene is on screen.

import { element } from './dom.js';
import { szenenBereich } from './spielstand.js';
import { artKlasse, sichtbareSzenen, randSetzen } from './szenen.js';
import { dauerText } from './texte.js';
import { aenderungFesthalten } from './verlauf.js';
import { aktuelleZeit, springen, video } from './wiedergabe.js';
import {
  anteil, ansicht, bereichZeigen, beiAnsicht, dauerSetzen, ganzZeigen, istGanz, naeher, sichtbarHalten, verschieben,
  weiter, zeitBei, zoomen,
} from './zeitleiste_ansicht.js';
import { lautheitLaden, spurZeichnen } from './zeitleiste_spur.js';
import { beiAenderung, markersZiehen, zustand } from './zustand.js';

const leiste = document.getElementById('zeitleiste');
const szenenEbene = document.getElementById('zeitleiste-szenen');
const kopf = document.getElementById('zeitleiste-kopf');
const spur = document.getElementById('zeitleiste-spur');
const ueberblick = document.getElementById('zeitleiste-ueberblick');
const ueberblickFenster = document.getElementById('zeitleiste-ueberblick-fenster');
const zoomText = document.getElementById('zeitleiste-ausschnitt');
const knopfSzene = document.getElementById('zoom-szene');
const knopfGanz = document.getElementById('zoom-ganz');

// Half the width of the zone around an edge that grabs it, in CSS pixels.
const GRIFF_ZONE_PX = 9;

let gewaehlteId = null;

function dauer() {
  if (Number.isFinite(video.duration) && video.duration > 0) return video.duration;
  return zustand.dauer || 0;
}

function bruchteilAn(clientX, element_) {
  const rechteck = element_.getBoundingClientRect();
  return rechteck.width > 0 ? (clientX - rechteck.left) / rechteck.width : 0;
}

const zeitAn = (clientX) => zeitBei(bruchteilAn(clientX, leiste));

function bereiche() {
  return sichtbareSzenen().filter((m) => m.type !== 'anpfiff');
}

function zeichnen() {
  dauerSetzen(dauer());
  const teile = [];
  if (ansicht().spanne > 0) {
    for (const marker of sichtbareSzenen()) {
      if (marker.type === 'anpfiff') {
        const strich = element('div', 'zl-anpfiff');
        strich.style.left = anteil(marker.time) + '%';
        strich.title = 'Anpfiff ' + dauerText(marker.time);
        teile.push(strich);
        continue;
      }
      const { start, end } = szenenBereich(marker);
      if (anteil(end) < -2 || anteil(start) > 102) continue;
      const bereich = element('div', `zl-szene ${artKlasse(marker)}${marker.excluded ? ' ausgeschlossen' : ''}`);
      if (marker.id === gewaehlteId) bereich.classList.add('gewaehlt');
      bereich.style.left = anteil(start) + '%';
      bereich.style.width = Math.max(0, anteil(end) - anteil(start)) + '%';
      bereich.dataset.id = marker.id;
      bereich.title = `${dauerText(start)}–${dauerText(end)}`;
      // The knobs stand outside the range, each on its own side.
      for (const rand of ['start', 'end']) {
        const griff = element('span', 'zl-griff zl-' + rand);
        griff.dataset.rand = rand;
        griff.title = rand === 'start' ? 'Anfang ziehen' : 'Ende ziehen';
        bereich.append(griff);
      }
      teile.push(bereich);
    }
  }
  szenenEbene.replaceChildren(...teile);
  ansichtZeigen();
}

function ansichtZeigen() {
  const { start, ende, spanne, dauer: d } = ansicht();
  const ganz = istGanz();
  zoomText.textContent = !(spanne > 0) ? '' : ganz ? 'Ganzes Spiel' : `${dauerText(start)}–${dauerText(ende)}`;
  knopfGanz.disabled = ganz;
  knopfSzene.disabled = bereiche().length === 0;
  ueberblick.hidden = ganz || !(d > 0);
  if (d > 0) {
    ueberblickFenster.style.left = (start / d) * 100 + '%';
    ueberblickFenster.style.width = (spanne / d) * 100 + '%';
  }
  spurZeichnen();
  kopfSetzen();
}

function kopfSetzen() {
  const links = anteil(aktuelleZeit());
  kopf.hidden = links < 0 || links > 100;
  kopf.style.left = links + '%';
}

// The edge whose zone holds the pointer, the nearer one when two zones meet;
// on a tie the side of the pointer decides (left of the edge: a start).
function randBei(clientX) {
  const rechteck = leiste.getBoundingClientRect();
  if (!(rechteck.width > 0)) return null;
  const x = clientX - rechteck.left;
  let bester = null;
  for (const marker of bereiche()) {
    const bereich = szenenBereich(marker);
    for (const rand of ['start', 'end']) {
      const kante = (anteil(bereich[rand === 'start' ? 'start' : 'end']) / 100) * rechteck.width;
      const abstand = Math.abs(x - kante);
      if (abstand > GRIFF_ZONE_PX) continue;
      const seiteStimmt = rand === 'start' ? x <= kante : x >= kante;
      if (!bester || abstand < bester.abstand || (abstand === bester.abstand && seiteStimmt)) {
        bester = { marker, rand, abstand };
      }
    }
  }
  return bester;
}

function szeneBei(sekunden) {
  return bereiche().find((m) => {
    const { start, end } = szenenBereich(m);
    return sekunden >= start && sekunden <= end;
  });
}

function waehlen(id) {
  if (gewaehlteId === id) return;
  gewaehlteId = id;
  for (const el of szenenEbene.querySelectorAll('.zl-szene')) el.classList.toggle('gewaehlt', el.dataset.id === id);
}

let ziehen = null;

function druecken(e) {
  if (e.button !== 0) return;
  const treffer = randBei(e.clientX);
  leiste.setPointerCapture(e.pointerId);
  e.preventDefault();
  if (treffer) {
    ziehen = { marker: treffer.marker, rand: treffer.rand };
    waehlen(treffer.marker.id);
    return;
  }
  ziehen = { suchen: true };
  const zeit = zeitAn(e.clientX);
  const szene = szeneBei(zeit);
  if (szene) waehlen(szene.id);
  springen(zeit);
}

function bewegen(e) {
  if (!ziehen) {
    leiste.classList.toggle('am-rand', randBei(e.clientX) !== null);
    return;
  }
  if (ziehen.suchen) {
    springen(zeitAn(e.clientX));
    return;
  }
  randSetzen(ziehen.marker, ziehen.rand, zeitAn(e.clientX));
  ziehen.bewegt = true;
  springen(szenenBereich(ziehen.marker)[ziehen.rand === 'start' ? 'start' : 'end']);
  markersZiehen();
}

function loslassen() {
  if (ziehen && ziehen.bewegt) aenderungFesthalten();
  ziehen = null;
}

// Wheel: up/down (or a pinch, which arrives with ctrlKey) zooms around the
// pointer; sideways pans.
function rad(e) {
  if (!(ansicht().dauer > 0)) return;
  e.preventDefault();
  const breite = leiste.getBoundingClientRect().width || 1;
  if (Math.abs(e.deltaX) > Math.abs(e.deltaY) || (e.shiftKey && !e.ctrlKey)) {
    const delta = Math.abs(e.deltaX) > Math.abs(e.deltaY) ? e.deltaX : e.deltaY;
    verschieben((delta / breite) * ansicht().spanne);
    return;
  }
  const zeile = e.deltaMode === 1 ? 40 : 1;
  zoomen(Math.exp((-e.deltaY * zeile) / (e.ctrlKey ? 100 : 300)), bruchteilAn(e.clientX, leiste));
}

function szeneZeigen() {
  const kandidaten = bereiche();
  if (kandidaten.length === 0) return;
  const jetzt = aktuelleZeit();
  const nahe = (m) => Math.abs((szenenBereich(m).start + szenenBereich(m).end) / 2 - jetzt);
  const marker = kandidaten.find((m) => m.id === gewaehlteId) ?? kandidaten.reduce((a, b) => (nahe(b) < nahe(a) ? b : a));
  waehlen(marker.id);
  const { start, end } = szenenBereich(marker);
  bereichZeigen(start, end);
}

// Dragging the picture row or the overview pans; a click without a drag jumps.
function schieberEinrichten(flaeche, vorzeichen) {
  let griff = null;
  flaeche.addEventListener('pointerdown', (e) => {
    if (e.button !== 0) return;
    griff = { x: e.clientX, start: ansicht().start, bewegt: false };
    flaeche.setPointerCapture(e.pointerId);
    e.preventDefault();
  });
  flaeche.addEventListener('pointermove', (e) => {
    if (!griff) return;
    const dx = e.clientX - griff.x;
    if (Math.abs(dx) > 3) griff.bewegt = true;
    if (!griff.bewegt) return;
    const breite = flaeche.getBoundingClientRect().width || 1;
    const proPixel = vorzeichen < 0 ? ansicht().spanne / breite : ansicht().dauer / breite;
    verschieben(griff.start - ansicht().start + vorzeichen * dx * proPixel);
  });
  const ende = (e) => {
    if (griff && !griff.bewegt && e.type === 'pointerup') {
      springen(vorzeichen < 0 ? zeitBei(bruchteilAn(e.clientX, flaeche)) : bruchteilAn(e.clientX, flaeche) * ansicht().dauer);
    }
    griff = null;
  };
  flaeche.addEventListener('pointerup', ende);
  flaeche.addEventListener('pointercancel', ende);
}

function tasten(e) {
  if (e.ctrlKey || e.metaKey || e.altKey || !zustand.aufnahme) return;
  if (document.getElementById('ansicht-spiel').hidden) return;
  const ziel = e.target;
  if (ziel instanceof HTMLElement && (ziel.isContentEditable || /^(INPUT|TEXTAREA|SELECT)$/.test(ziel.tagName))) return;
  const mitte = (anteil(aktuelleZeit()) / 100);
  const um = mitte >= 0 && mitte <= 1 ? mitte : 0.5;
  if (e.key === '+') naeher(um);
  else if (e.key === '-') weiter(um);
  else return;
  e.preventDefault();
}

export function zeitleisteEinrichten() {
  leiste.addEventListener('pointerdown', druecken);
  leiste.addEventListener('pointermove', bewegen);
  leiste.addEventListener('pointerup', loslassen);
  leiste.addEventListener('pointercancel', loslassen);
  for (const flaeche of [leiste, spur, ueberblick]) flaeche.addEventListener('wheel', rad, { passive: false });
  schieberEinrichten(spur, -1);
  schieberEinrichten(ueberblick, 1);
  document.getElementById('zoom-ein').addEventListener('click', () => naeher(0.5));
  document.getElementById('zoom-aus').addEventListener('click', () => weiter(0.5));
  knopfSzene.addEventListener('click', szeneZeigen);
  knopfGanz.addEventListener('click', ganzZeigen);
  document.getElementById('szenen-liste').addEventListener('click', (e) => {
    const zeile = e.target instanceof Element ? e.target.closest('li[data-id]') : null;
    if (zeile) waehlen(zeile.dataset.id);
  });
  document.addEventListener('keydown', tasten);
  video.addEventListener('timeupdate', () => {
    if (!ziehen) sichtbarHalten(aktuelleZeit());
    kopfSetzen();
  });
  video.addEventListener('seeked', () => {
    if (!ziehen) sichtbarHalten(aktuelleZeit());
    kopfSetzen();
  });
  video.addEventListener('loadedmetadata', zeichnen);
  new ResizeObserver(() => ansichtZeigen()).observe(leiste);
  beiAnsicht(zeichnen);
  beiAenderung((was) => {
    if (was === 'aufnahme') {
      gewaehlteId = null;
      lautheitLaden();
    }
    zeichnen();
  });
}
