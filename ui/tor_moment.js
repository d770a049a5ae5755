// The line under a goal in the scene list that says when the score changes in
// the video and why: a goal marked live counts a few seconds before the key was
// pressed; once its start or end has been moved it is no longer a live scene and
// counts shortly before the scene's end. Without these words a nudge that moves
// the score change by many seconds looks like a fault.

import { element } from './dom.js';
import { istLiveSzene, konstanten } from './spielstand.js';
import { dauerText } from './texte.js';
import { zustand } from './zustand.js';

const sekundenText = (s) => s.toLocaleString('de-DE', { maximumFractionDigits: 1 }) + ' s';

// `moment_s` is the goal's instant as the score bar uses it.
export function torMomentZeile(marker, moment_s) {
  const live = istLiveSzene(marker, zustand.dauer ?? undefined);
  const grund = live
    ? `${sekundenText(konstanten.liveTippVersatzS)} vor dem Markieren`
    : `${sekundenText(konstanten.torZaehltVorEndeS)} vor Szenenende`;
  const zeile = element('p', 'szene-tormoment', `Spielstand wechselt bei ${dauerText(moment_s)} (${grund})`);
  zeile.title = `Ein live markiertes Tor zählt ${sekundenText(konstanten.liveTippVersatzS)} vor dem Tastendruck. ` +
    `Wird Anfang oder Ende verschoben, zählt es ${sekundenText(konstanten.torZaehltVorEndeS)} vor dem Ende der Szene – ` +
    'so springt der Spielstand im Video mit dem Ende mit.';
  return zeile;
}
