// The part of the recording the timeline shows: a window [start, start + spanne]
// that zooms around a point, pans and follows the play position. Every row of
// the timeline (labels, pictures, loudness, scenes) maps time to position
// through this one window, so they stay aligned.

export const KLEINSTE_SPANNE_S = 10;
const ZOOM_SCHRITT = 2;

const fenster = { start: 0, spanne: 0, dauer: 0 };
const beobachter = new Set();

// fn() is called whenever the window changes.
export function beiAnsicht(fn) {
  beobachter.add(fn);
}

function melden() {
  for (const fn of beobachter) fn();
}

function begrenzen() {
  const d = fenster.dauer;
  if (!(d > 0)) {
    fenster.start = 0;
    fenster.spanne = 0;
    return;
  }
  fenster.spanne = Math.min(d, Math.max(Math.min(KLEINSTE_SPANNE_S, d), fenster.spanne || d));
  fenster.start = Math.min(Math.max(0, fenster.start), d - fenster.spanne);
}

// A new recording length; a different length shows the whole recording again.
export function dauerSetzen(dauer_s) {
  const d = Number.isFinite(dauer_s) && dauer_s > 0 ? dauer_s : 0;
  if (d === fenster.dauer) return;
  fenster.dauer = d;
  fenster.start = 0;
  fenster.spanne = d;
  begrenzen();
  melden();
}

export function ansicht() {
  return { start: fenster.start, spanne: fenster.spanne, ende: fenster.start + fenster.spanne, dauer: fenster.dauer };
}

export function istGanz() {
  return fenster.spanne >= fenster.dauer;
}

// Position of a moment as a percentage of the width (outside 0…100 when not shown).
export function anteil(sekunden) {
  return fenster.spanne > 0 ? ((sekunden - fenster.start) / fenster.spanne) * 100 : 0;
}

// The moment at a fraction (0…1) of the width.
export function zeitBei(bruchteil) {
  return fenster.start + Math.min(1, Math.max(0, bruchteil)) * fenster.spanne;
}

// Zooms by `faktor` (> 1 closer) keeping the moment at `bruchteil` of the width where it is.
export function zoomen(faktor, bruchteil = 0.5) {
  if (!(fenster.dauer > 0) || !(faktor > 0)) return;
  const fest = zeitBei(bruchteil);
  fenster.spanne = fenster.spanne / faktor;
  begrenzen();
  fenster.start = fest - bruchteil * fenster.spanne;
  begrenzen();
  melden();
}

export const naeher = (bruchteil) => zoomen(ZOOM_SCHRITT, bruchteil);
export const weiter = (bruchteil) => zoomen(1 / ZOOM_SCHRITT, bruchteil);

export function ganzZeigen() {
  fenster.start = 0;
  fenster.spanne = fenster.dauer;
  begrenzen();
  melden();
}

// Shows [von, bis] with a third of its length around it (at least KLEINSTE_SPANNE_S).
export function bereichZeigen(von, bis) {
  const laenge = Math.max(0, bis - von);
  fenster.spanne = Math.max(KLEINSTE_SPANNE_S, laenge * 1.6);
  fenster.start = von - (fenster.spanne - laenge) / 2;
  begrenzen();
  melden();
}

export function verschieben(sekunden) {
  fenster.start += sekunden;
  begrenzen();
  melden();
}

// Keeps a moment in view: a moment outside the window pages the window so that
// it stands at a tenth of the width.
export function sichtbarHalten(sekunden) {
  if (istGanz() || !(fenster.spanne > 0)) return;
  if (sekunden >= fenster.start && sekunden <= fenster.start + fenster.spanne) return;
  fenster.start = sekunden - fenster.spanne * 0.1;
  begrenzen();
  melden();
}

// A step of round length (1 s … 30 min) for marks at least `mindestens_s` apart.
export function runderSchritt(mindestens_s) {
  for (const schritt of [1, 2, 5, 10, 15, 30, 60, 120, 300, 600, 900, 1800, 3600]) {
    if (schritt >= mindestens_s) return schritt;
  }
  return 3600;
}
