// The player of the match screen: the <video> element playing the recording
// from /Videos/… (the program delivers byte ranges, so any point of a long file
// is reached at once), its buttons, the keyboard and the score bar drawn by the
// renderer's rules over the picture.

import { holen, videoAdresse } from './api.js';
import { leistenKuerzel } from './kurznamen.js';
import { spieluhr, spielstandBei, torListe } from './spielstand.js';
import { dauerText } from './texte.js';
import { beiAenderung, dauerSetzen, zustand } from './zustand.js';

export const video = document.getElementById('video');
const knopfAbspielen = document.getElementById('knopf-abspielen');
const zeitFeld = document.getElementById('zeit');
const tempoFeld = document.getElementById('tempo');
const tafel = {
  heim: document.getElementById('tafel-heim'),
  stand: document.getElementById('tafel-stand'),
  gast: document.getElementById('tafel-gast'),
  uhr: document.getElementById('tafel-uhr'),
  ganz: document.getElementById('anzeigetafel'),
};

const TEMPI = [0.25, 0.5, 1, 1.5, 2, 4];
let bildrate = 25;
// The start of the cut scene being previewed, whose clock base the clock keeps; null outside a preview.
let szenenStart = null;

export function szenenUhrSetzen(start) {
  szenenStart = start;
  anzeigen();
}

// Plays the recording from ab_s seconds on (paused).
export function aufnahmeAbspielen(aufnahme, ab_s = 0) {
  video.pause();
  video.playbackRate = 1;
  video.src = videoAdresse(aufnahme.file);
  video.load();
  if (ab_s > 0) video.addEventListener('loadedmetadata', () => springen(ab_s), { once: true });
  bildrate = 25;
  holen('/api/videos/probe', { file: aufnahme.file.split('/').pop() })
    .then((probe) => {
      if (typeof probe.fps === 'number' && probe.fps > 0) bildrate = probe.fps;
    })
    .catch(() => {});
  anzeigen();
}

// Stops loading and playing the recording, so none of it is being delivered.
export function videoLoslassen() {
  video.pause();
  video.removeAttribute('src');
  video.load();
}

export function springen(sekunden) {
  const ende = Number.isFinite(video.duration) ? video.duration : zustand.dauer ?? Infinity;
  video.currentTime = Math.min(Math.max(0, sekunden), ende);
  anzeigen();
}

export function aktuelleZeit() {
  return video.currentTime || 0;
}

export function umschalten() {
  if (video.paused || video.ended) video.play().catch(() => {});
  else video.pause();
}

function tempoSetzen(wert) {
  video.playbackRate = wert;
  tempoFeld.textContent = String(wert).replace('.', ',') + '×';
}

function schneller() {
  if (video.paused) {
    tempoSetzen(1);
    video.play().catch(() => {});
    return;
  }
  const naechstes = TEMPI.find((t) => t > video.playbackRate);
  if (naechstes) tempoSetzen(naechstes);
}

function langsamer() {
  const kleinere = TEMPI.filter((t) => t < video.playbackRate);
  if (kleinere.length) tempoSetzen(kleinere[kleinere.length - 1]);
}

function bildSchritt(richtung) {
  video.pause();
  springen(video.currentTime + richtung / bildrate);
}

// Keys of the player; returns true when the key was used.
export function tasteVerarbeiten(e) {
  switch (e.key) {
    case ' ':
      umschalten();
      return true;
    case 'ArrowLeft':
      if (e.shiftKey) bildSchritt(-1);
      else springen(video.currentTime - 5);
      return true;
    case 'ArrowRight':
      if (e.shiftKey) bildSchritt(1);
      else springen(video.currentTime + 5);
      return true;
    case 'j':
    case 'J':
      langsamer();
      return true;
    case 'k':
    case 'K':
      video.pause();
      return true;
    case 'l':
    case 'L':
      schneller();
      return true;
    default:
      return false;
  }
}

// Score bar and time, by the same rules the renderer draws them.
export function anzeigen() {
  const zeit = video.currentTime || 0;
  const dauer = Number.isFinite(video.duration) ? video.duration : zustand.dauer;
  zeitFeld.textContent = `${dauerText(zeit)} / ${dauerText(dauer)}`;
  const { einstellungen, spiel, markers } = zustand;
  const kuerzel = leistenKuerzel(spiel);
  const stand = spielstandBei(torListe(markers, zustand.dauer ?? undefined), zeit);
  tafel.heim.textContent = kuerzel.heim;
  tafel.gast.textContent = kuerzel.gast;
  tafel.stand.textContent = `${stand.home}:${stand.away}`;
  tafel.uhr.textContent = spieluhr(markers, zeit, spiel.halbzeitMinuten, szenenStart ?? zeit);
  tafel.heim.hidden = tafel.gast.hidden = tafel.stand.hidden = !einstellungen.showScore;
  tafel.uhr.hidden = !einstellungen.showClock;
  tafel.ganz.querySelector('.trenner').hidden = !(einstellungen.showScore && einstellungen.showClock);
  tafel.ganz.hidden = !einstellungen.showScore && !einstellungen.showClock;
}

function knopfBeschriften() {
  knopfAbspielen.textContent = video.paused ? '▶ Abspielen' : '❚❚ Pause';
}

export function wiedergabeEinrichten() {
  knopfAbspielen.addEventListener('click', umschalten);
  document.getElementById('knopf-zurueck').addEventListener('click', () => springen(video.currentTime - 5));
  document.getElementById('knopf-vor').addEventListener('click', () => springen(video.currentTime + 5));
  video.addEventListener('click', umschalten);
  video.addEventListener('play', knopfBeschriften);
  video.addEventListener('pause', knopfBeschriften);
  video.addEventListener('timeupdate', anzeigen);
  video.addEventListener('seeked', anzeigen);
  video.addEventListener('loadedmetadata', () => {
    dauerSetzen(video.duration);
    anzeigen();
  });
  video.addEventListener('ratechange', () => {
    tempoFeld.textContent = String(video.playbackRate).replace('.', ',') + '×';
  });
  beiAenderung(anzeigen);
}
