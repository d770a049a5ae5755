// Scene marking and the scene list of the match screen: buttons and keys for
// the scene types (with the coach's own types), each scene with the default
// range of the constants, nudging start and end, excluding, deleting (with
// undo), moving between highlight groups, and jumping to a scene. Every
// change is kept as an undo step of the recording (verlauf.js).

import { element } from './dom.js';
import { meldung } from './hinweise.js';
import { eigeneArtAnlegen, eigeneArtenVerwalten, gruppeAnlegen, gruppenVerwalten } from './namen_verwalten.js';
import { ALLGEMEIN, konstanten, spielminute, spielstandBei, szenenBereich, torListe } from './spielstand.js';
import { torMomentZeile } from './tor_moment.js';
import { neueId } from './speicher.js';
import { SZENEN_ARTEN, dauerText, szenenName } from './texte.js';
import { aenderungFesthalten, schrittZuruecknehmen } from './verlauf.js';
import { aktuelleZeit, springen } from './wiedergabe.js';
import { beiAenderung, spielGeaendert, zustand } from './zustand.js';

const knopfLeiste = document.getElementById('markieren');
const liste = document.getElementById('szenen-liste');
const leer = document.getElementById('szenen-leer');
const gruppeWahl = document.getElementById('gruppe-wahl');

const runden = (s) => Math.round(s * 1000) / 1000;

function ende() {
  return typeof zustand.dauer === 'number' ? zustand.dauer : Infinity;
}

// A new scene at the current position: from the lead-in before the mark to the
// run-out after it, cut off at the recording's start and end.
export function markieren(art) {
  const zeit = runden(aktuelleZeit());
  const marker = { id: neueId(), type: art.type, time: zeit, groupId: zustand.spiel.aktiveGruppe };
  if (art.team) marker.team = art.team;
  if (art.customTypeName) marker.customTypeName = art.customTypeName;
  if (art.type !== 'anpfiff') {
    marker.clipStart = runden(Math.max(0, zeit - konstanten.liveVorlaufS));
    marker.clipEnd = runden(Math.min(ende(), zeit + konstanten.liveNachlaufS));
  }
  zustand.markers.push(marker);
  const schritt = aenderungFesthalten();
  meldung(`${szenenName(marker, zustand.spiel.teams)} bei ${dauerText(zeit)} markiert.`, {
    aktion: () => schrittZuruecknehmen(schritt),
    dauer_ms: 3500,
  });
  return marker;
}

// The row deleted by its ✕, which the next redraw leaves in place.
let stillStehen = null;
// The list shows deleted rows in place and is redrawn when the pointer leaves.
let nachholen = false;

function loeschen(id) {
  const stelle = zustand.markers.findIndex((m) => m.id === id);
  if (stelle < 0) return;
  const [weg] = zustand.markers.splice(stelle, 1);
  stillStehen = id;
  const schritt = aenderungFesthalten();
  meldung(`${szenenName(weg, zustand.spiel.teams)} gelöscht.`, { aktion: () => schrittZuruecknehmen(schritt) });
}

// A deleted row keeps its place and height as a plain note while the pointer is
// over the list, so the second click of a double click (or a quick second
// click) cannot hit the ✕ of the scene that would move up under the pointer.
// Returns false when the list must be redrawn instead.
function stillHalten() {
  const id = stillStehen;
  stillStehen = null;
  const li = id === null ? null : liste.querySelector(`li[data-id="${CSS.escape(id)}"]`);
  if (!li || !liste.matches(':hover')) return false;
  const platz = element('li', 'szene geloescht', 'Gelöscht · Strg+Z holt die Szene zurück');
  platz.style.boxSizing = 'border-box';
  platz.style.height = li.getBoundingClientRect().height + 'px';
  li.replaceWith(platz);
  nachholen = true;
  return true;
}

// Moves a scene edge; the scene keeps at least one second.
export function randSetzen(marker, rand, sekunden) {
  const bereich = szenenBereich(marker);
  if (rand === 'start') marker.clipStart = runden(Math.min(Math.max(0, sekunden), bereich.end - 1));
  else marker.clipEnd = runden(Math.min(Math.max(sekunden, bereich.start + 1), ende()));
  if (marker.clipStart === undefined) marker.clipStart = bereich.start;
  if (marker.clipEnd === undefined) marker.clipEnd = bereich.end;
}

function knopf(text, titel, aktion, klasse = 'knopf klein') {
  const el = element('button', klasse, text);
  el.type = 'button';
  if (titel) el.title = titel;
  el.addEventListener('click', (e) => {
    e.stopPropagation();
    aktion();
  });
  return el;
}

// The two nudge buttons of one scene edge with the edge's name before them.
function stupser(name, rand, aendern) {
  const gruppe = element('span', 'stupser');
  gruppe.setAttribute('role', 'group');
  gruppe.setAttribute('aria-label', name);
  const frueher = knopf('−1 s', `${name} 1 s früher`, aendern(rand, -1));
  const spaeter = knopf('+1 s', `${name} 1 s später`, aendern(rand, 1));
  frueher.setAttribute('aria-label', frueher.title);
  spaeter.setAttribute('aria-label', spaeter.title);
  gruppe.append(element('span', 'stupser-name', name), frueher, spaeter);
  return gruppe;
}

function knoepfeZeichnen() {
  const knoepfe = SZENEN_ARTEN.map((art) => {
    const text = art.type === 'tor' ? szenenName({ type: 'tor', team: art.team }, zustand.spiel.teams) : art.text;
    const el = knopf(text, `Taste ${art.taste}`, () => markieren(art), `knopf marke marke-${art.art}`);
    el.append(element('kbd', null, art.taste));
    return el;
  });
  zustand.szenentypen.forEach((name, i) => {
    const el = knopf(name, i < 9 ? `Taste ${i + 1}` : '', () => markieren({ type: 'custom', customTypeName: name }), 'knopf marke marke-custom');
    if (i < 9) el.append(element('kbd', null, String(i + 1)));
    knoepfe.push(el);
  });
  knoepfe.push(knopf('+ Eigene Art', 'Eigene Szenenart anlegen', eigeneArtAnlegen, 'knopf marke neu'));
  if (zustand.szenentypen.length > 0) {
    knoepfe.push(knopf('✎ Eigene Arten', 'Eigene Szenenarten umbenennen oder löschen', eigeneArtenVerwalten, 'knopf marke neu'));
  }
  knopfLeiste.replaceChildren(...knoepfe);
}

// One choice of a highlight group for a select.
function gruppenOption(gruppe) {
  const option = element('option', null, gruppe.name);
  option.value = gruppe.id;
  return option;
}

function gruppenZeichnen() {
  gruppeWahl.replaceChildren(...zustand.spiel.gruppen.map(gruppenOption));
  gruppeWahl.value = zustand.spiel.aktiveGruppe;
  // A long group name does not fit the narrow box: the tooltip shows it whole.
  gruppeWahl.title = gruppeWahl.selectedOptions[0]?.textContent ?? '';
}

const gruppeVon = (m) => m.groupId || ALLGEMEIN;

// The colour class of a scene: goals in the scoring side's colour, others by type.
export function artKlasse(marker) {
  if (marker.type !== 'tor') return `art-${marker.type}`;
  return marker.team === 'away' ? 'art-tor-gast' : 'art-tor-heim';
}

function zeile(marker, tore) {
  const li = element('li', `szene ${artKlasse(marker)}`);
  if (marker.excluded) li.classList.add('ausgeschlossen');
  li.dataset.id = marker.id;
  const kopf = element('div', 'szene-kopf');
  const titel = element('span', 'szene-titel', szenenName(marker, zustand.spiel.teams));
  if (marker.type === 'tor') {
    const tor = tore.find((t) => t.id === marker.id);
    if (tor) {
      const stand = spielstandBei(tore, tor.time);
      titel.textContent += ` · ${stand.home}:${stand.away}`;
    }
  }
  const zeit = element('span', 'szene-zeit',
    `${dauerText(marker.time)} · ${spielminute(zustand.markers, marker.time, zustand.spiel.halbzeitMinuten)}. Spielminute`);
  zeit.title = 'Zeit in der Aufnahme · Minute auf der Spieluhr';
  kopf.append(titel, zeit, knopf('✕', 'Szene löschen', () => loeschen(marker.id), 'knopf klein loeschen'));
  li.append(kopf);
  if (marker.type === 'tor') {
    const tor = tore.find((t) => t.id === marker.id);
    if (tor) li.append(torMomentZeile(marker, tor.time));
  }
  li.addEventListener('click', () => springen(marker.type === 'anpfiff' ? marker.time : szenenBereich(marker).start));

  const aktionen = element('div', 'szene-aktionen');
  if (marker.type !== 'anpfiff') {
    const bereich = szenenBereich(marker);
    const aendern = (rand, delta) => () => {
      randSetzen(marker, rand, szenenBereich(marker)[rand === 'start' ? 'start' : 'end'] + delta);
      aenderungFesthalten();
    };
    const spanne = element('span', 'szene-bereich', `${dauerText(bereich.start)}–${dauerText(bereich.end)}`);
    aktionen.append(
      stupser('Anfang', 'start', aendern),
      spanne,
      stupser('Ende', 'end', aendern),
    );
    const aus = element('label', 'schalter klein');
    aus.title = 'Die Szene wird nicht geschnitten, zählt aber für Spielstand und Uhr.';
    const kasten = element('input');
    kasten.type = 'checkbox';
    kasten.checked = marker.excluded === true;
    kasten.addEventListener('click', (e) => e.stopPropagation());
    kasten.addEventListener('change', () => {
      if (kasten.checked) marker.excluded = true;
      else delete marker.excluded;
      aenderungFesthalten();
    });
    aus.append(kasten, ' auslassen');
    aus.addEventListener('click', (e) => e.stopPropagation());
    aktionen.append(aus);
    if (zustand.spiel.gruppen.length > 1) {
      const wahlText = element('label', 'gruppe-der-szene', 'Gruppe ');
      wahlText.title = 'Die Szene in eine andere Highlight-Gruppe verschieben';
      wahlText.addEventListener('click', (e) => e.stopPropagation());
      const wahl = element('select', 'klein');
      wahl.title = wahlText.title;
      wahl.append(...zustand.spiel.gruppen.map(gruppenOption));
      wahl.value = gruppeVon(marker);
      wahl.addEventListener('click', (e) => e.stopPropagation());
      wahl.addEventListener('change', () => {
        marker.groupId = wahl.value;
        aenderungFesthalten();
      });
      wahlText.append(wahl);
      aktionen.append(wahlText);
    }
  }
  if (aktionen.childElementCount > 0) li.append(aktionen);
  return li;
}

// The scenes of the chosen group and all kick-offs, in time order.
export function sichtbareSzenen() {
  return zustand.markers
    .filter((m) => m.type === 'anpfiff' || gruppeVon(m) === zustand.spiel.aktiveGruppe)
    .slice()
    .sort((a, b) => (a.time ?? 0) - (b.time ?? 0));
}

export function listeZeichnen() {
  if (stillHalten()) return;
  nachholen = false;
  const tore = torListe(zustand.markers, zustand.dauer ?? undefined);
  const szenen = sichtbareSzenen();
  leer.hidden = szenen.length > 0;
  liste.replaceChildren(...szenen.map((m) => zeile(m, tore)));
}

// Keys for marking; returns true when the key was used.
export function tasteVerarbeiten(e) {
  if (e.ctrlKey || e.metaKey || e.altKey) return false;
  const art = SZENEN_ARTEN.find((a) => a.taste === e.key.toUpperCase());
  if (art) {
    markieren(art);
    return true;
  }
  if (/^[1-9]$/.test(e.key)) {
    const name = zustand.szenentypen[Number(e.key) - 1];
    if (name) {
      markieren({ type: 'custom', customTypeName: name });
      return true;
    }
  }
  return false;
}

export function szenenEinrichten() {
  gruppeWahl.addEventListener('change', () => {
    zustand.spiel.aktiveGruppe = gruppeWahl.value;
    spielGeaendert();
  });
  document.getElementById('gruppe-neu').addEventListener('click', gruppeAnlegen);
  document.getElementById('gruppen-verwalten').addEventListener('click', gruppenVerwalten);
  liste.addEventListener('pointerleave', () => {
    if (nachholen) listeZeichnen();
  });
  beiAenderung((was) => {
    if (was === 'dauer') return;
    if (was === 'aufnahme' || was === 'spiel' || was === 'szenentypen') {
      knoepfeZeichnen();
      gruppenZeichnen();
    }
    listeZeichnen();
  });
  knoepfeZeichnen();
  gruppenZeichnen();
}
