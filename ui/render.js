// Rendering: "Highlights erstellen" posts the render request of the open
// recording and chosen group; the job list polls /api/highlights and shows each
// job, newest first, with its progress, hint and error in words, lets a waiting
// or running highlight job be cancelled, and hands finished videos to
// ergebnis.js, playing them in the page inside their card. Nothing here blocks
// the page.

import { holen, senden, videoAdresse } from './api.js';
import { leistenNamen } from './kurznamen.js';
import { element } from './dom.js';
import { ergebnisSetzen, ergebnisTeil } from './ergebnis.js';
import { meldung } from './hinweise.js';
import { ALLGEMEIN, segmente } from './spielstand.js';
import { FEHLER_TEXTE, HINWEIS_TEXTE, STATUS_TEXTE, dauerText, fehlerText } from './texte.js';
import { ausblendenWennErreichbar } from './verbindungsfehler.js';
import { beiAenderung, zustand } from './zustand.js';

const knopfErstellen = document.getElementById('knopf-erstellen');
const erstellenMeldung = document.getElementById('erstellen-meldung');
const liste = document.getElementById('auftraege-liste');
const leer = document.getElementById('auftraege-leer');
const fehlerFeld = document.getElementById('auftraege-fehler');
const zahl = document.getElementById('auftraege-zahl');
const ergebnis = document.getElementById('ergebnis');
const ergebnisVideo = document.getElementById('ergebnis-video');
const ergebnisHeimat = ergebnis.parentElement;

const zeilen = new Map();
let timer = null;

export function renderAnfrage() {
  const { aufnahme, markers, spiel, einstellungen } = zustand;
  const gruppe = spiel.gruppen.find((g) => g.id === spiel.aktiveGruppe) || { id: ALLGEMEIN, name: 'Highlights' };
  const aufloesung = /^[0-9]+$/.test(String(einstellungen.resolution)) ? Number(einstellungen.resolution) : 'original';
  const anfrage = {
    src: aufnahme.file.split('/').pop(),
    markers,
    groupId: gruppe.id,
    groupName: gruppe.name,
    halbzeitMinuten: spiel.halbzeitMinuten,
    // The renderer abbreviates these names itself: a set short name goes in place of the club name.
    teams: leistenNamen(spiel),
    settings: {
      resolution: aufloesung,
      showScore: einstellungen.showScore,
      showClock: einstellungen.showClock,
      showTitel: einstellungen.showTitel,
      showLogos: einstellungen.showLogos,
    },
  };
  if (spiel.titel.oben.trim() || spiel.titel.unten.trim()) {
    anfrage.titel = { oben: spiel.titel.oben.trim(), unten: spiel.titel.unten.trim() };
  }
  return anfrage;
}

function erstellenMelden(text, istFehler) {
  erstellenMeldung.textContent = text;
  erstellenMeldung.classList.toggle('fehler', istFehler);
  erstellenMeldung.hidden = false;
}

async function erstellen() {
  if (!zustand.aufnahme) return;
  if (segmente(zustand.markers, zustand.spiel.aktiveGruppe).length === 0) {
    erstellenMelden(FEHLER_TEXTE.keine_szenen, true);
    return;
  }
  knopfErstellen.disabled = true;
  try {
    await senden('/api/highlights', renderAnfrage());
    erstellenMelden('Auftrag angenommen – der Fortschritt steht unter „Highlights“.', false);
    meldung('Highlights werden erstellt. Du kannst währenddessen weiterarbeiten.');
    auftraegeLaden();
  } catch (fehler) {
    erstellenMelden(fehler.status === 404 && !fehler.antwort
      ? 'Das Erstellen von Highlights ist in dieser Version noch nicht verfügbar.'
      : fehler.message, true);
    ausblendenWennErreichbar(erstellenMeldung, fehler);
  } finally {
    knopfErstellen.disabled = false;
  }
}

function neueZeile(job) {
  const li = element('li', 'auftrag');
  li.dataset.id = job.id;
  const kopf = element('div', 'auftrag-kopf');
  kopf.append(element('h3', 'auftrag-titel'), element('span', 'auftrag-status'));
  const balken = element('div', 'balken');
  balken.setAttribute('role', 'progressbar');
  balken.setAttribute('aria-valuemin', '0');
  balken.setAttribute('aria-valuemax', '100');
  balken.append(element('div', 'balken-fuellung'));
  const fertig = ergebnisTeil(li, { abspielen: ergebnisZeigen, nachUmbenennen: auftraegeLaden });
  const steuerung = element('div', 'auftrag-steuerung');
  const abbrechenKnopf = element('button', 'knopf klein abbrechen', 'Abbrechen');
  abbrechenKnopf.type = 'button';
  abbrechenKnopf.addEventListener('click', () => abbrechen(li, abbrechenKnopf));
  steuerung.append(abbrechenKnopf);
  li.append(kopf, balken, element('p', 'auftrag-hinweis'), element('p', 'fehler auftrag-fehler'), fertig, steuerung);
  return li;
}

async function abbrechen(li, knopf) {
  knopf.disabled = true;
  try {
    await senden('/api/highlights/' + encodeURIComponent(li.dataset.id) + '/abbrechen');
  } catch (fehler) {
    ausblendenWennErreichbar(meldung(fehler.message, { art: 'fehler' }), fehler);
  } finally {
    knopf.disabled = false;
  }
  auftraegeLaden();
}

function zeileSetzen(li, job) {
  const fortschritt = Math.max(0, Math.min(100, Number(job.progress) || 0));
  li.dataset.status = job.status;
  li.dataset.datei = job.resultFile || '';
  li.dataset.titel = job.matchLabel || 'Highlights';
  li.querySelector('.auftrag-titel').textContent = job.matchLabel || 'Highlights';
  const status = STATUS_TEXTE[job.status] || job.status;
  li.querySelector('.auftrag-status').textContent = job.status === 'running' ? `${status} · ${fortschritt.toLocaleString('de-DE')} %` : status;
  const balken = li.querySelector('.balken');
  balken.hidden = job.status === 'done' || job.status === 'error';
  balken.setAttribute('aria-valuenow', String(fortschritt));
  balken.querySelector('.balken-fuellung').style.width = fortschritt + '%';
  const hinweis = li.querySelector('.auftrag-hinweis');
  hinweis.textContent = HINWEIS_TEXTE[job.hinweisCode] || '';
  hinweis.hidden = !hinweis.textContent;
  const fehler = li.querySelector('.auftrag-fehler');
  fehler.textContent = job.status === 'error' ? fehlerText(job) : '';
  fehler.hidden = job.status !== 'error';
  const istFertig = job.status === 'done' && Boolean(job.resultFile);
  li.querySelector('.ergebnis-teil').hidden = !istFertig;
  if (istFertig) ergebnisSetzen(li, job);
  const laeuftNoch = job.status === 'queued' || job.status === 'running';
  li.querySelector('.auftrag-steuerung').hidden = !(job.kind === 'highlight' && laeuftNoch);
}

// Newest first: the video just made is on top, whatever order the program lists.
function neuesteZuerst(a, b) {
  const zeitA = String(a.createdAt || '');
  const zeitB = String(b.createdAt || '');
  return zeitA < zeitB ? 1 : zeitA > zeitB ? -1 : 0;
}

function zeichnen(jobs) {
  const gesehen = new Set();
  const reihe = [...jobs].sort(neuesteZuerst).map((job) => {
    gesehen.add(job.id);
    let li = zeilen.get(job.id);
    if (!li) {
      li = neueZeile(job);
      zeilen.set(job.id, li);
    }
    zeileSetzen(li, job);
    return li;
  });
  for (const id of [...zeilen.keys()]) if (!gesehen.has(id)) zeilen.delete(id);
  // The player belongs to its card: a card that has gone takes it along.
  if (!ergebnis.hidden && !reihe.includes(ergebnis.closest('.auftrag'))) ergebnisSchliessen();
  // Unchanged order: the cards stay where they are, so a name being typed
  // into a card keeps its focus while the list is polled.
  const istGleich = reihe.length === liste.children.length && reihe.every((li, i) => liste.children[i] === li);
  if (!istGleich) liste.replaceChildren(...reihe);
  leer.hidden = jobs.length > 0;
  const aktiv = jobs.filter((j) => j.status === 'queued' || j.status === 'running').length;
  zahl.textContent = String(aktiv);
  zahl.hidden = aktiv === 0;
  return aktiv;
}

export async function auftraegeLaden() {
  clearTimeout(timer);
  let aktiv = 0;
  try {
    const antwort = await holen('/api/highlights');
    fehlerFeld.hidden = true;
    aktiv = zeichnen(Array.isArray(antwort.jobs) ? antwort.jobs : []);
  } catch (fehler) {
    if (!fehler.istVerbindung) {
      fehlerFeld.textContent = fehler.status === 404 && !fehler.antwort
        ? 'Die Highlight-Liste ist in dieser Version noch nicht verfügbar.'
        : 'Die Highlight-Liste konnte nicht geladen werden: ' + fehler.message;
      fehlerFeld.hidden = false;
    }
  }
  timer = setTimeout(auftraegeLaden, aktiv > 0 ? 1000 : 5000);
}

// The player opens inside the card that was clicked and is scrolled into
// view there, not below a long list.
function ergebnisZeigen(li) {
  const datei = li.dataset.datei;
  if (!datei) return;
  document.getElementById('ergebnis-titel').textContent = li.dataset.titel;
  document.getElementById('ergebnis-dauer').textContent = '';
  ergebnisVideo.src = videoAdresse(datei);
  li.append(ergebnis);
  ergebnis.hidden = false;
  ergebnis.scrollIntoView({ block: 'nearest' });
  ergebnisVideo.play().catch(() => {});
}

function ergebnisSchliessen() {
  ergebnisVideo.pause();
  ergebnisVideo.removeAttribute('src');
  ergebnisVideo.load();
  ergebnis.hidden = true;
  ergebnisHeimat.append(ergebnis);
}

export function renderEinrichten() {
  knopfErstellen.addEventListener('click', erstellen);
  // What was said about the last recording's request does not belong under the next one.
  beiAenderung((was) => {
    if (was === 'aufnahme') erstellenMeldung.hidden = true;
  });
  document.getElementById('ergebnis-schliessen').addEventListener('click', ergebnisSchliessen);
  ergebnisVideo.addEventListener('loadedmetadata', () => {
    document.getElementById('ergebnis-dauer').textContent = 'Länge ' + dauerText(ergebnisVideo.duration);
    // The picture's height is known only now: the player is brought into view again.
    ergebnis.scrollIntoView({ block: 'nearest' });
  });
  auftraegeLaden();
}
