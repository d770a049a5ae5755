// Messages that only say the program could not be reached ("Das Programm ist
// nicht erreichbar.") are out of date the moment it answers again; they are
// hidden then, so the coach never reads that the program is gone while it runs.

import { verbindungBeobachten } from './api.js';

// Element → the text it showed when it was registered.
const felder = new Map();

verbindungBeobachten((getrennt) => {
  if (getrennt) return;
  for (const [feld, text] of felder) {
    // A field that shows something else by now keeps it.
    if (feld.textContent === text) feld.hidden = true;
  }
  felder.clear();
});

// Shows `fehler.message` in `feld`; a message about the lost connection goes
// away once the program answers again.
export function fehlerZeigen(feld, fehler) {
  feld.textContent = fehler.message;
  feld.hidden = false;
  ausblendenWennErreichbar(feld, fehler);
}

// Registers a field that already shows the message of `fehler`, when that
// message is about the lost connection.
export function ausblendenWennErreichbar(feld, fehler) {
  if (fehler?.istVerbindung) felder.set(feld, feld.textContent);
  else felder.delete(feld);
}
