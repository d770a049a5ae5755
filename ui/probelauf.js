// The preview of the highlight without rendering: the main player plays the
// cut ranges of the chosen group one after another, with the score bar and
// the match clock as the video will draw them (each scene keeps the clock base
// of its start, as the renderer does).
//
// The end of a scene is watched on every painted frame rather than on
// timeupdate, which fires only a few times a second and would let a quarter of
// a second of uncut match run into the preview.

import { element } from './dom.js';
import { FEHLER_TEXTE } from './texte.js';
import { highlightAbschnitte } from './vorab.js';
import { anzeigen, springen, szenenUhrSetzen, video } from './wiedergabe.js';
import { beiAenderung } from './zustand.js';

const knopf = document.getElementById('knopf-vorschau');
const meldungFeld = document.getElementById('erstellen-meldung');
const leiste = element('div', 'probelauf-leiste');
const stelle = element('span', 'probelauf-stelle');
const beenden = element('button', 'knopf klein', 'Vorschau beenden');

// {abschnitte, i, springt (a jump of its own is under way)} while the preview runs; null otherwise.
let lauf = null;

function abschnittStarten(i) {
  lauf.i = i;
  const abschnitt = lauf.abschnitte[i];
  stelle.textContent = `Vorschau · Szene ${i + 1} von ${lauf.abschnitte.length}`;
  szenenUhrSetzen(abschnitt.start);
  lauf.springt = true;
  springen(abschnitt.start);
}

function beobachten() {
  if (!lauf) return;
  const abschnitt = lauf.abschnitte[lauf.i];
  if (video.currentTime >= abschnitt.end || video.ended) {
    if (lauf.i + 1 < lauf.abschnitte.length) abschnittStarten(lauf.i + 1);
    else {
      video.pause();
      anhalten();
      return;
    }
  }
  // The score bar follows every frame, so the goal and each second show when the video will show them.
  anzeigen();
  requestAnimationFrame(beobachten);
}

function anhalten() {
  if (!lauf) return;
  lauf = null;
  leiste.hidden = true;
  knopf.textContent = '▶ Vorschau ansehen';
  szenenUhrSetzen(null);
}

function starten() {
  const abschnitte = highlightAbschnitte();
  if (abschnitte.length === 0) {
    meldungFeld.textContent = FEHLER_TEXTE.keine_szenen;
    meldungFeld.classList.add('fehler');
    meldungFeld.hidden = false;
    return;
  }
  lauf = { abschnitte, i: 0, springt: false };
  leiste.hidden = false;
  knopf.textContent = '■ Vorschau beenden';
  abschnittStarten(0);
  video.play().catch(() => {});
  requestAnimationFrame(beobachten);
}

export function probelaufEinrichten() {
  leiste.hidden = true;
  beenden.type = 'button';
  beenden.addEventListener('click', () => {
    video.pause();
    anhalten();
  });
  leiste.append(stelle, beenden);
  document.querySelector('.video-rahmen').append(leiste);
  knopf.addEventListener('click', () => {
    if (lauf) {
      video.pause();
      anhalten();
    } else starten();
  });
  // The coach jumping elsewhere ends the preview; its own jumps do not.
  video.addEventListener('seeking', () => {
    if (!lauf) return;
    if (lauf.springt) {
      lauf.springt = false;
      return;
    }
    const abschnitt = lauf.abschnitte[lauf.i];
    if (video.currentTime < abschnitt.start || video.currentTime > abschnitt.end) anhalten();
  });
  beiAenderung((was) => {
    if (was === 'aufnahme') anhalten();
    else if (lauf && was === 'markers') {
      // Scenes changed while the preview runs: go on with the new ranges from the scene now playing.
      lauf.abschnitte = highlightAbschnitte();
      if (lauf.abschnitte.length === 0) anhalten();
      else lauf.i = Math.min(lauf.i, lauf.abschnitte.length - 1);
    }
  });
}
