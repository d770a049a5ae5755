// The short names of the two teams in the score bar. The render request carries
// the teams as names only, and the renderer abbreviates each name by its own
// rule; so a short name set by the coach is sent in place of the club name. It
// is therefore limited to what that rule leaves unchanged: one word of at most
// three characters, in capitals. The page's bar and the video's bar are both
// drawn from `leistenNamen`, so they cannot disagree.

import { kuerzelPaar, teamKuerzel } from './spielstand.js';

export const KURZNAME_ZEICHEN = 3;

// '' for a good short name (blank means "none"), else the German reason.
export function kurznameFehler(text) {
  const name = String(text ?? '').trim();
  if (name === '') return '';
  if (/[\s\-/]/.test(name)) return 'Das Kürzel ist ein Wort ohne Leerzeichen, „-“ oder „/“.';
  if (Array.from(name).length > KURZNAME_ZEICHEN) return `Das Kürzel hat höchstens ${KURZNAME_ZEICHEN} Zeichen.`;
  const gross = teamKuerzel(name);
  if (teamKuerzel(gross) !== gross) return 'Dieses Kürzel kann das Video nicht zeigen.';
  return '';
}

// A good short name as the bar shows it ('' for none).
export function kurznameNormal(text) {
  const name = String(text ?? '').trim();
  return name === '' ? '' : teamKuerzel(name);
}

// The names the score bar is drawn from: each side's short name when set, else its club name.
export function leistenNamen(spiel) {
  const kurz = spiel.kurz || {};
  return {
    home: (kurz.home || spiel.teams.home).trim(),
    away: (kurz.away || spiel.teams.away).trim(),
  };
}

// The abbreviations as the video's score bar will draw them.
export function leistenKuerzel(spiel) {
  const namen = leistenNamen(spiel);
  return kuerzelPaar(namen.home, namen.away);
}

// What the bar would show for `seite` ('home' or 'away') without its short name.
export function kuerzelOhneKurzname(spiel, seite) {
  const paar = leistenKuerzel({ ...spiel, kurz: { ...spiel.kurz, [seite]: '' } });
  return seite === 'home' ? paar.heim : paar.gast;
}
