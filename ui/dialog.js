// In-page dialogs: asking for a name, asking once before something is deleted,
// and choosing an entry of a list. The window's own prompt() and confirm() are
// never used: in the desktop window their title is the page's address.
//
// One dialog is open at a time; opening another closes the first as cancelled.
// Every dialog answers through a promise and never rejects. Keys pressed inside
// a dialog stay there, so the marking keys of the page do not act behind it.

import { element } from './dom.js';

let offen = null;

// The frame: title, optional text, the content elements and the buttons.
// Escape or "Abbrechen" answers `abbruch`; a button answers its `wert`.
function oeffnen({ titel, text, inhalt = [], knoepfe, abbruch }) {
  offen?.schliessen(offen.abbruch);
  return new Promise((fertig) => {
    const ebene = element('div', 'dialog-ebene');
    const kasten = element('div', 'dialog-kasten');
    kasten.setAttribute('role', 'dialog');
    kasten.setAttribute('aria-modal', 'true');
    const kopf = element('h2', 'dialog-titel', titel);
    kopf.id = 'dialog-titel';
    kasten.setAttribute('aria-labelledby', kopf.id);
    kasten.append(kopf);
    if (text) kasten.append(element('p', 'dialog-text', text));
    kasten.append(...inhalt);
    const leiste = element('div', 'dialog-knoepfe');
    const vorher = document.activeElement;
    const schliessen = (wert) => {
      ebene.remove();
      window.removeEventListener('keydown', auffangen, true);
      document.removeEventListener('focusin', zurueckholen);
      offen = null;
      if (vorher instanceof HTMLElement && vorher.isConnected) vorher.focus();
      fertig(wert);
    };
    for (const k of knoepfe) {
      const knopf = element('button', k.haupt ? 'knopf haupt' : k.gefahr ? 'knopf gefahr' : 'knopf', k.text);
      knopf.type = k.absenden ? 'submit' : 'button';
      if (!k.absenden) knopf.addEventListener('click', () => schliessen(k.wert));
      leiste.append(knopf);
    }
    kasten.append(leiste);
    ebene.append(kasten);
    // Caught on the window before anything else of the page sees the key, so H,
    // G or Space typed in the dialog never mark a scene or start the video
    // behind it; typing itself is the key's default action and still happens.
    function auffangen(e) {
      e.stopImmediatePropagation();
      if (e.key === 'Escape') {
        e.preventDefault();
        schliessen(abbruch);
      }
    }
    // Focus that leaves the dialog (Tab past its last button) comes back, so
    // Enter never presses a button of the page behind it.
    function zurueckholen(e) {
      if (!ebene.contains(e.target)) (kasten.querySelector('input') || leiste.firstElementChild)?.focus();
    }
    window.addEventListener('keydown', auffangen, true);
    document.addEventListener('focusin', zurueckholen);
    offen = { schliessen, abbruch };
    document.body.append(ebene);
    (kasten.querySelector('input') || leiste.querySelector('.haupt, .gefahr') || leiste.firstElementChild)?.focus();
    kasten.schliessen = schliessen;
  });
}

// Asks for a name. `pruefen(name)` returns a German error text or '' for a
// good name; the dialog stays open with the error beside the field until the
// name is good or the coach cancels. Answers the trimmed name or null.
export function nameErfragen({ titel, text, wert = '', hoechstens = 60, okText = 'Speichern', pruefen = () => '' }) {
  const form = element('form', 'dialog-form');
  const feld = element('input', 'dialog-feld');
  feld.type = 'text';
  feld.value = wert;
  feld.maxLength = hoechstens;
  feld.setAttribute('aria-label', titel);
  const fehler = element('p', 'fehler dialog-fehler');
  fehler.hidden = true;
  form.append(feld, fehler);
  const antwort = oeffnen({
    titel, text, inhalt: [form], abbruch: null,
    knoepfe: [{ text: 'Abbrechen', wert: null }, { text: okText, haupt: true, absenden: true }],
  });
  // The buttons live in the dialog frame; the submit button is tied to the form by its id.
  form.id = 'dialog-form';
  form.parentElement.querySelector('button[type="submit"]').setAttribute('form', form.id);
  form.addEventListener('submit', (e) => {
    e.preventDefault();
    const name = feld.value.trim();
    const grund = name ? pruefen(name) : 'Bitte einen Namen eingeben.';
    if (grund) {
      fehler.textContent = grund;
      fehler.hidden = false;
      feld.focus();
      return;
    }
    form.closest('.dialog-kasten').schliessen(name);
  });
  feld.select();
  return antwort;
}

// Asks once before something is removed. Answers true for `jaText`.
export function bestaetigen({ titel, text, jaText = 'Löschen' }) {
  return oeffnen({
    titel, text, abbruch: false,
    knoepfe: [{ text: 'Abbrechen', wert: false }, { text: jaText, gefahr: true, wert: true }],
  });
}

// A list of names, each with its actions ({text, wert, titel}); answers
// {name, wert} of the chosen action, or null when closed.
export function listeZeigen({ titel, text, namen, aktionen }) {
  const liste = element('ul', 'dialog-liste');
  const antwort = oeffnen({ titel, text, inhalt: [liste], abbruch: null, knoepfe: [{ text: 'Schließen', wert: null }] });
  const kasten = liste.closest('.dialog-kasten');
  for (const name of namen) {
    const zeile = element('li', 'dialog-eintrag');
    zeile.append(element('span', 'dialog-name', name));
    for (const aktion of aktionen(name)) {
      const knopf = element('button', 'knopf klein', aktion.text);
      knopf.type = 'button';
      if (aktion.titel) knopf.title = aktion.titel;
      knopf.setAttribute('aria-label', `${aktion.text}: ${name}`);
      knopf.addEventListener('click', () => kasten.schliessen({ name, wert: aktion.wert }));
      zeile.append(knopf);
    }
    liste.append(zeile);
  }
  return antwort;
}
