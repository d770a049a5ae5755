// The state of the open recording: its scenes and its match setup, kept in local
// storage on every change, and the page-wide render settings. Screens subscribe
// to changes and redraw; only this module writes the storage entries.

import { ALLGEMEIN } from './spielstand.js';
import {
  SCHLUESSEL_EINSTELLUNGEN, SCHLUESSEL_SZENENTYPEN, kanonischerName, lesen, markerLaden, markerSpeichern,
  schreiben, spielSchluessel,
} from './speicher.js';

export const STANDARD_EINSTELLUNGEN = {
  resolution: 'original', showScore: true, showClock: true, showTitel: true, showLogos: true,
};

const STANDARD_SPIEL = {
  teams: { home: '', away: '' },
  kurz: { home: '', away: '' },
  halbzeitMinuten: 45,
  titel: { oben: '', unten: '' },
  gruppen: [{ id: ALLGEMEIN, name: 'Highlights' }],
  aktiveGruppe: ALLGEMEIN,
};

export const zustand = {
  aufnahme: null,
  kanonisch: null,
  markers: [],
  spiel: structuredClone(STANDARD_SPIEL),
  einstellungen: { ...STANDARD_EINSTELLUNGEN, ...lesen(SCHLUESSEL_EINSTELLUNGEN, {}) },
  szenentypen: lesen(SCHLUESSEL_SZENENTYPEN, []).filter((t) => typeof t === 'string'),
  dauer: null,
};

const beobachter = new Set();
export function beiAenderung(fn) {
  beobachter.add(fn);
}
function melden(was) {
  for (const fn of beobachter) fn(was);
}

function spielLaden(kanonisch) {
  const gespeichert = lesen(spielSchluessel(kanonisch), {});
  const spiel = { ...structuredClone(STANDARD_SPIEL), ...(gespeichert && typeof gespeichert === 'object' ? gespeichert : {}) };
  if (!Array.isArray(spiel.gruppen) || !spiel.gruppen.some((g) => g.id === ALLGEMEIN)) {
    spiel.gruppen = [{ id: ALLGEMEIN, name: 'Highlights' }, ...(Array.isArray(spiel.gruppen) ? spiel.gruppen : [])];
  }
  if (!spiel.gruppen.some((g) => g.id === spiel.aktiveGruppe)) spiel.aktiveGruppe = ALLGEMEIN;
  spiel.teams = { home: '', away: '', ...spiel.teams };
  spiel.kurz = { home: '', away: '', ...spiel.kurz };
  spiel.titel = { oben: '', unten: '', ...spiel.titel };
  return spiel;
}

export function aufnahmeSetzen(aufnahme) {
  zustand.aufnahme = aufnahme;
  zustand.kanonisch = kanonischerName(aufnahme.file);
  zustand.markers = markerLaden(zustand.kanonisch);
  zustand.spiel = spielLaden(zustand.kanonisch);
  zustand.dauer = typeof aufnahme.dauer === 'number' ? aufnahme.dauer : null;
  melden('aufnahme');
}

export function markersGeaendert() {
  if (zustand.kanonisch) markerSpeichern(zustand.kanonisch, zustand.markers);
  melden('markers');
}

// While an edge is being dragged: the screens follow, nothing is stored yet
// (the end of the drag calls markersGeaendert once).
export function markersZiehen() {
  melden('ziehen');
}

export function spielGeaendert() {
  if (zustand.kanonisch) schreiben(spielSchluessel(zustand.kanonisch), zustand.spiel);
  melden('spiel');
}

export function einstellungenGeaendert() {
  schreiben(SCHLUESSEL_EINSTELLUNGEN, zustand.einstellungen);
  melden('einstellungen');
}

export function szenentypenGeaendert() {
  schreiben(SCHLUESSEL_SZENENTYPEN, zustand.szenentypen);
  melden('szenentypen');
}

export function dauerSetzen(sekunden) {
  if (typeof sekunden === 'number' && Number.isFinite(sekunden) && sekunden > 0) {
    zustand.dauer = sekunden;
    melden('dauer');
  }
}
