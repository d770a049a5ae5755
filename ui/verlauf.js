// The undo history of the scenes, one per recording. Every step the coach
// makes (a mark, a delete, nudging or dragging an edge, excluding, a move
// between groups) is kept with the state of each scene it changed, before and
// after; Ctrl+Z takes the last step back and Ctrl+Shift+Z (or Ctrl+Y) makes it
// again, as many steps as the coach made. A step belongs to the recording it
// was made in and is never applied to another one, also not from a notice that
// is still on screen after another recording was opened.
//
// Changes are found by comparing the scenes with their state at the last
// recorded step, so a drag that moved an edge many times is one step.

import { meldung } from './hinweise.js';
import { neueId } from './speicher.js';
import { szenenName } from './texte.js';
import { beiAenderung, markersGeaendert, zustand } from './zustand.js';

// Canonical name → { zurueck: steps to take back, vor: steps to make again }.
const verlaeufe = new Map();
// Each scene of the open recording as last recorded: id → { text, stelle }.
let stand = new Map();

function verlaufVon(kanonisch) {
  if (!verlaeufe.has(kanonisch)) verlaeufe.set(kanonisch, { zurueck: [], vor: [] });
  return verlaeufe.get(kanonisch);
}

function standAufnehmen() {
  stand = new Map();
  zustand.markers.forEach((marker, stelle) => {
    // Scenes from older data may lack an id; the next saved step keeps it.
    if (typeof marker.id !== 'string' || marker.id === '') marker.id = neueId();
    stand.set(marker.id, { text: JSON.stringify(marker), stelle });
  });
}

function beschreiben(aenderungen) {
  const teams = zustand.spiel.teams;
  if (aenderungen.length !== 1) return `${aenderungen.length} Szenen geändert`;
  const [{ vorher, nachher }] = aenderungen;
  if (vorher === null) return `${szenenName(nachher, teams)} markiert`;
  if (nachher === null) return `${szenenName(vorher, teams)} gelöscht`;
  return `${szenenName(nachher, teams)} geändert`;
}

// Saves the scenes of the open recording and keeps what changed since the last
// step as one new step (none when nothing changed). Returns the step or null.
// Every change of the scenes goes through here; the timeline calls it when a
// drag ends.
export function aenderungFesthalten() {
  const aenderungen = [];
  const gesehen = new Set();
  zustand.markers.forEach((marker, stelle) => {
    if (typeof marker.id !== 'string' || marker.id === '') marker.id = neueId();
    gesehen.add(marker.id);
    const text = JSON.stringify(marker);
    const alt = stand.get(marker.id);
    if (alt?.text !== text) {
      aenderungen.push({ id: marker.id, vorher: alt ? JSON.parse(alt.text) : null, nachher: JSON.parse(text), stelle });
    }
  });
  for (const [id, alt] of stand) {
    if (!gesehen.has(id)) aenderungen.push({ id, vorher: JSON.parse(alt.text), nachher: null, stelle: alt.stelle });
  }
  standAufnehmen();
  markersGeaendert();
  if (aenderungen.length === 0 || !zustand.kanonisch) return null;
  const schritt = { kanonisch: zustand.kanonisch, aufnahmeName: zustand.aufnahme?.name ?? '', text: beschreiben(aenderungen), aenderungen };
  const verlauf = verlaufVon(zustand.kanonisch);
  verlauf.zurueck.push(schritt);
  verlauf.vor = [];
  return schritt;
}

// True when every scene of the step is now as the step's side `von` has it.
function passt(schritt, von) {
  return schritt.aenderungen.every((a) => {
    const jetzt = zustand.markers.find((m) => m.id === a.id);
    const soll = a[von];
    return soll === null ? jetzt === undefined : jetzt !== undefined && JSON.stringify(jetzt) === JSON.stringify(soll);
  });
}

// Puts every scene of the step into the state of side `nach`.
function anwenden(schritt, nach) {
  for (const a of schritt.aenderungen) {
    const stelle = zustand.markers.findIndex((m) => m.id === a.id);
    const ziel = a[nach];
    if (ziel === null) {
      if (stelle >= 0) zustand.markers.splice(stelle, 1);
    } else if (stelle >= 0) {
      zustand.markers[stelle] = structuredClone(ziel);
    } else {
      zustand.markers.splice(Math.min(a.stelle, zustand.markers.length), 0, structuredClone(ziel));
    }
  }
  standAufnehmen();
  markersGeaendert();
}

// Takes one step back (richtung 'zurueck') or makes it again ('vor').
function bewegen(richtung) {
  if (!zustand.kanonisch) return;
  aenderungFesthalten();
  const verlauf = verlaufVon(zustand.kanonisch);
  const von = richtung === 'zurueck' ? verlauf.zurueck : verlauf.vor;
  const schritt = von.pop();
  if (!schritt) {
    meldung(richtung === 'zurueck' ? 'Nichts zum Rückgängigmachen.' : 'Nichts zum Wiederholen.', { dauer_ms: 2500 });
    return;
  }
  anwenden(schritt, richtung === 'zurueck' ? 'vorher' : 'nachher');
  (richtung === 'zurueck' ? verlauf.vor : verlauf.zurueck).push(schritt);
  meldung(richtung === 'zurueck' ? `Rückgängig: ${schritt.text}.` : `Wiederholt: ${schritt.text}.`, { dauer_ms: 2500 });
}

export const rueckgaengig = () => bewegen('zurueck');
export const wiederholen = () => bewegen('vor');

// The "Rückgängig" of a notice: takes back exactly this step, in its own
// recording only, and only while its scenes are as the step left them.
export function schrittZuruecknehmen(schritt) {
  if (schritt.kanonisch !== zustand.kanonisch) {
    meldung(`Das gehört zu „${schritt.aufnahmeName}“ – dort mit Strg+Z rückgängig machen.`, { art: 'fehler' });
    return;
  }
  aenderungFesthalten();
  const verlauf = verlaufVon(schritt.kanonisch);
  const stelle = verlauf.zurueck.indexOf(schritt);
  if (stelle < 0) return;
  if (!passt(schritt, 'nachher')) {
    meldung('Die Szene wurde inzwischen geändert – Strg+Z nimmt die Schritte der Reihe nach zurück.', { art: 'fehler' });
    return;
  }
  verlauf.zurueck.splice(stelle, 1);
  anwenden(schritt, 'vorher');
  verlauf.vor.push(schritt);
}

// After a rename the history follows the recording to its new canonical name.
export function verlaufUmziehen(alt, neu, neuerName) {
  const verlauf = verlaeufe.get(alt);
  if (!verlauf || alt === neu) return;
  verlaeufe.delete(alt);
  for (const schritt of [...verlauf.zurueck, ...verlauf.vor]) {
    schritt.kanonisch = neu;
    schritt.aufnahmeName = neuerName;
  }
  verlaeufe.set(neu, verlauf);
}

// Ctrl+Z, Ctrl+Shift+Z and Ctrl+Y; returns true when the key was used.
export function tasteVerarbeiten(e) {
  if (!(e.ctrlKey || e.metaKey) || e.altKey) return false;
  const taste = e.key.toLowerCase();
  if (taste === 'z') {
    if (e.shiftKey) wiederholen();
    else rueckgaengig();
    return true;
  }
  if (taste === 'y' && !e.shiftKey) {
    wiederholen();
    return true;
  }
  return false;
}

export function verlaufEinrichten() {
  beiAenderung((was) => {
    if (was === 'aufnahme') standAufnehmen();
  });
}
