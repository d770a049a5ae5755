// The main page: switches between the screens (recordings, match, highlights),
// shows the connection notice, loads the shared constants, routes the keyboard
// and brings the coach back to the same recording, screen and position after a
// reload.

import { holen, verbindungBeobachten } from './api.js';
import { aufnahmeFinden, beimOeffnen, bibliothekLaden } from './bibliothek.js';
import { einstellungenEinrichten } from './einstellungen.js';
import { meldung } from './hinweise.js';
import { probelaufEinrichten } from './probelauf.js';
import { auftraegeLaden, renderEinrichten } from './render.js';
import { konstantenSetzen } from './spielstand.js';
import { beiSpeicherfehler, lesen, schreiben } from './speicher.js';
import { szenenEinrichten, tasteVerarbeiten as szenenTaste } from './szenen.js';
import { aufnahmeAbspielen, tasteVerarbeiten as playerTaste, video, wiedergabeEinrichten } from './wiedergabe.js';
import { zeitleisteEinrichten } from './zeitleiste.js';
import { tasteVerarbeiten as verlaufTaste, verlaufEinrichten } from './verlauf.js';
import { vorabEinrichten } from './vorab.js';
import { aufnahmeSetzen, beiAenderung, zustand } from './zustand.js';

const SCHLUESSEL_ZULETZT = 'zuletzt';
let ansicht = 'bibliothek';

function zuletztMerken() {
  schreiben(SCHLUESSEL_ZULETZT, {
    ansicht,
    datei: zustand.aufnahme?.file ?? null,
    zeit: zustand.aufnahme ? Math.round((video.currentTime || 0) * 10) / 10 : 0,
  });
}

function ansichtZeigen(name) {
  ansicht = name;
  for (const sektion of document.querySelectorAll('main > .ansicht')) sektion.hidden = sektion.dataset.ansicht !== name;
  for (const knopf of document.querySelectorAll('.ansicht-knopf')) knopf.classList.toggle('aktiv', knopf.dataset.ansicht === name);
  if (name !== 'spiel') video.pause();
  if (name === 'highlights') auftraegeLaden();
  if (name === 'bibliothek') bibliothekLaden();
  zuletztMerken();
}

function oeffnen(aufnahme, zeit = 0) {
  aufnahmeSetzen(aufnahme);
  aufnahmeAbspielen(aufnahme, zeit);
  ansichtZeigen('spiel');
}

// The match tab names the open recording (also after it was renamed).
function spielKnopfSetzen() {
  const knopf = document.querySelector('.ansicht-knopf[data-ansicht="spiel"]');
  knopf.disabled = false;
  knopf.textContent = zustand.aufnahme.name;
  knopf.title = zustand.aufnahme.name;
}

function reiterZeigen(name) {
  for (const knopf of document.querySelectorAll('.reiter-knopf')) knopf.classList.toggle('aktiv', knopf.dataset.reiter === name);
  for (const inhalt of document.querySelectorAll('.reiter-inhalt')) inhalt.hidden = inhalt.dataset.reiter !== name;
}

// Inputs whose keys are not text: on them (as on buttons, select boxes and
// the page itself) the keys of the match screen work.
const OHNE_TEXT = new Set(['checkbox', 'radio', 'button', 'submit', 'reset', 'range', 'color', 'file', 'image']);

function schreibtText(ziel) {
  if (!(ziel instanceof HTMLElement)) return false;
  if (ziel.isContentEditable || ziel instanceof HTMLTextAreaElement) return true;
  return ziel instanceof HTMLInputElement && !OHNE_TEXT.has(ziel.type);
}

// The keys of the player, of marking and of undo, wherever no text is being
// typed. A used key does nothing else: a focused select box neither jumps to
// the option of that letter nor opens, a focused button is not pressed.
function tastatur(e) {
  if (ansicht !== 'spiel' || !zustand.aufnahme) return;
  const ziel = e.target;
  if (schreibtText(ziel)) return;
  if (e.repeat && e.key !== 'ArrowLeft' && e.key !== 'ArrowRight') return;
  if (verlaufTaste(e) || playerTaste(e) || szenenTaste(e)) {
    e.preventDefault();
    if (ziel instanceof HTMLButtonElement || ziel instanceof HTMLSelectElement) ziel.blur();
  }
}

async function versionZeigen() {
  try {
    const info = await holen('/api/version');
    document.getElementById('version').textContent = 'Version ' + info.version;
  } catch (_) {
    // shown again once the program answers
  }
}

async function konstantenLaden() {
  try {
    konstantenSetzen(await holen('/api/konstanten'));
  } catch (_) {
    // the same values are built in
  }
}

async function start() {
  beiSpeicherfehler((text) => meldung(text, { art: 'fehler', dauer_ms: 10000 }));
  wiedergabeEinrichten();
  verlaufEinrichten();
  beiAenderung((was) => {
    if (was === 'aufnahme') spielKnopfSetzen();
  });
  szenenEinrichten();
  zeitleisteEinrichten();
  einstellungenEinrichten();
  renderEinrichten();
  vorabEinrichten();
  probelaufEinrichten();
  beimOeffnen((aufnahme) => oeffnen(aufnahme));
  for (const knopf of document.querySelectorAll('.ansicht-knopf')) {
    knopf.addEventListener('click', () => ansichtZeigen(knopf.dataset.ansicht));
  }
  for (const knopf of document.querySelectorAll('.reiter-knopf')) {
    knopf.addEventListener('click', () => reiterZeigen(knopf.dataset.reiter));
  }
  document.getElementById('bibliothek-neu').addEventListener('click', () => bibliothekLaden());
  document.addEventListener('keydown', tastatur);
  const banner = document.getElementById('verbindung');
  verbindungBeobachten((getrennt) => {
    banner.hidden = !getrennt;
    document.body.classList.toggle('getrennt', getrennt);
    if (!getrennt) {
      versionZeigen();
      if (ansicht === 'bibliothek') bibliothekLaden();
      auftraegeLaden();
    }
  });
  setInterval(zuletztMerken, 2000);
  window.addEventListener('pagehide', zuletztMerken);

  versionZeigen();
  await konstantenLaden();
  await bibliothekLaden();
  const zuletzt = lesen(SCHLUESSEL_ZULETZT, null);
  const aufnahme = zuletzt?.datei ? aufnahmeFinden(zuletzt.datei) : null;
  if (aufnahme && zuletzt.ansicht === 'spiel') oeffnen(aufnahme, Number(zuletzt.zeit) || 0);
  else ansichtZeigen(zuletzt?.ansicht === 'highlights' ? 'highlights' : 'bibliothek');
  document.body.classList.add('bereit');
}

start();
