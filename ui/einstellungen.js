// The match setup form: team names (with the abbreviations as the score bar will
// draw them), half length, title lines and the render settings. Every input is
// stored at once; the form is filled again when another recording is opened.

import { kuerzelOhneKurzname, kurznameFehler, kurznameNormal, leistenKuerzel } from './kurznamen.js';
import { beiAenderung, einstellungenGeaendert, spielGeaendert, zustand } from './zustand.js';

const form = document.getElementById('einrichten');
const vorschau = document.getElementById('kuerzel-vorschau');
const SCHALTER = ['showScore', 'showClock', 'showTitel', 'showLogos'];
const halbzeitFehler = document.getElementById('halbzeit-fehler');
const HALBZEIT_TEXT = 'Bitte 5 bis 60 Minuten angeben.';
const KURZ_FELDER = { heimKurz: 'home', gastKurz: 'away' };

// Shows or clears the message under a field; the field is marked invalid with it.
function feldMelden(feld, text) {
  feld.setCustomValidity(text);
  const ziel = document.getElementById(feld.getAttribute('aria-describedby'));
  ziel.textContent = text;
  ziel.hidden = text === '';
}

function fuellen() {
  const { spiel, einstellungen } = zustand;
  form.heim.value = spiel.teams.home;
  form.gast.value = spiel.teams.away;
  form.halbzeit.value = spiel.halbzeitMinuten;
  feldMelden(form.halbzeit, '');
  for (const [name, seite] of Object.entries(KURZ_FELDER)) {
    form[name].value = spiel.kurz[seite];
    feldMelden(form[name], '');
  }
  form.titelOben.value = spiel.titel.oben;
  form.titelUnten.value = spiel.titel.unten;
  form.resolution.value = String(einstellungen.resolution);
  for (const name of SCHALTER) form[name].checked = einstellungen[name] !== false;
  vorschauZeigen();
}

function vorschauZeigen() {
  const k = leistenKuerzel(zustand.spiel);
  vorschau.textContent = `${k.heim} 0:0 ${k.gast}`;
  for (const [name, seite] of Object.entries(KURZ_FELDER)) form[name].placeholder = kuerzelOhneKurzname(zustand.spiel, seite);
}

function uebernehmen(e) {
  const { spiel, einstellungen } = zustand;
  const feld = e.target;
  switch (feld.name) {
    case 'heim':
      spiel.teams.home = feld.value;
      break;
    case 'gast':
      spiel.teams.away = feld.value;
      break;
    case 'halbzeit': {
      const minuten = Number(feld.value);
      const gueltig = Number.isInteger(minuten) && minuten >= 5 && minuten <= 60;
      feldMelden(feld, gueltig ? '' : HALBZEIT_TEXT);
      if (!gueltig) return;
      spiel.halbzeitMinuten = minuten;
      break;
    }
    case 'heimKurz':
    case 'gastKurz': {
      const grund = kurznameFehler(feld.value);
      feldMelden(feld, grund);
      if (grund) return;
      spiel.kurz[KURZ_FELDER[feld.name]] = kurznameNormal(feld.value);
      // Once typed, the field shows the short name as the video will draw it.
      if (e.type === 'change') feld.value = spiel.kurz[KURZ_FELDER[feld.name]];
      break;
    }
    case 'titelOben':
      spiel.titel.oben = feld.value;
      break;
    case 'titelUnten':
      spiel.titel.unten = feld.value;
      break;
    case 'resolution':
      einstellungen.resolution = feld.value;
      einstellungenGeaendert();
      return;
    default:
      if (SCHALTER.includes(feld.name)) {
        einstellungen[feld.name] = feld.checked;
        einstellungenGeaendert();
      }
      return;
  }
  vorschauZeigen();
  spielGeaendert();
}

export function einstellungenEinrichten() {
  form.addEventListener('input', uebernehmen);
  form.addEventListener('change', uebernehmen);
  form.addEventListener('submit', (e) => e.preventDefault());
  beiAenderung((was) => {
    if (was === 'aufnahme') fuellen();
  });
  fuellen();
}
