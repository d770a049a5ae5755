// The rows above the scene bar: time labels, small pictures of the recording
// (one-frame previews the program cuts and caches), the match sound's loudness
// as a strip (measured once per recording by the program), and the goals and
// kick-offs as markers. All follow the timeline's window (zeitleiste_ansicht.js).

import { holen } from './api.js';
import { element } from './dom.js';
import { spielstandBei, torListe } from './spielstand.js';
import { dauerText } from './texte.js';
import { anteil, ansicht, runderSchritt } from './zeitleiste_ansicht.js';
import { zustand } from './zustand.js';

const skala = document.getElementById('zeitleiste-skala');
const bilder = document.getElementById('zeitleiste-bilder');
const marken = document.getElementById('zeitleiste-marken');
const laut = document.getElementById('zeitleiste-laut');

const LABEL_ABSTAND_PX = 72;
const BILD_ABSTAND_PX = 64;
// The loudness strip spans this range of levels (dB below full scale).
const LAUT_UNTEN_DB = -60;
const LAUT_OBEN_DB = -6;

let streifen = null;  // {schritt_s, pegel_db} of the open recording, or null
let streifenFuer = null;
const bildCache = new Map();  // "<file>|<t>" → <img>, so zooming back finds them loaded

function dateiname() {
  return zustand.aufnahme ? zustand.aufnahme.file.split('/').pop() : '';
}

function version() {
  const a = zustand.aufnahme;
  return a && a.size !== undefined && a.mtime ? `${a.size}-${a.mtime}` : '';
}

function labelsZeichnen(breite_px) {
  const { start, ende, spanne } = ansicht();
  if (!(spanne > 0) || breite_px <= 0) {
    skala.replaceChildren();
    return;
  }
  const schritt = runderSchritt((spanne * LABEL_ABSTAND_PX) / breite_px);
  const teile = [];
  for (let t = Math.ceil(start / schritt) * schritt; t <= ende + 1e-6; t += schritt) {
    const label = element('span', 'zl-label', dauerText(t));
    label.style.left = anteil(t) + '%';
    if (anteil(t) > 94) label.classList.add('rechts');
    teile.push(label);
  }
  skala.replaceChildren(...teile);
}

function bildFuer(t) {
  const schluessel = `${dateiname()}|${t}`;
  let img = bildCache.get(schluessel);
  if (!img) {
    img = element('img', 'zl-bild');
    img.alt = '';
    img.decoding = 'async';
    img.draggable = false;
    const parameter = { file: dateiname(), t: String(t) };
    if (version()) parameter.v = version();
    img.src = '/api/videos/leistenbild?' + new URLSearchParams(parameter).toString();
    img.addEventListener('error', () => img.classList.add('fehlt'));
    bildCache.set(schluessel, img);
  }
  return img;
}

function bilderZeichnen(breite_px) {
  const { start, ende, spanne, dauer } = ansicht();
  if (!zustand.aufnahme || !(spanne > 0) || breite_px <= 0) {
    bilder.replaceChildren();
    return;
  }
  const schritt = runderSchritt((spanne * BILD_ABSTAND_PX) / breite_px);
  const teile = [];
  // Each picture stands for the step that begins at its moment; the last
  // second may hold no frame to cut.
  for (let t = Math.floor(start / schritt) * schritt; t < ende && t <= dauer - 1; t += schritt) {
    const img = bildFuer(Math.floor(t));
    img.style.left = anteil(t) + '%';
    img.style.width = (schritt / spanne) * 100 + '%';
    teile.push(img);
  }
  bilder.replaceChildren(...teile);
}

function lautZeichnen() {
  const breite = Math.max(1, Math.round(laut.clientWidth * (window.devicePixelRatio || 1)));
  const hoehe = Math.max(1, Math.round(laut.clientHeight * (window.devicePixelRatio || 1)));
  if (laut.width !== breite) laut.width = breite;
  if (laut.height !== hoehe) laut.height = hoehe;
  const stift = laut.getContext('2d');
  stift.clearRect(0, 0, breite, hoehe);
  const pegel = streifen?.pegel_db;
  const { start, spanne } = ansicht();
  if (!Array.isArray(pegel) || pegel.length === 0 || !(spanne > 0)) return;
  const schritt = streifen.schritt_s > 0 ? streifen.schritt_s : 1;
  stift.fillStyle = 'rgba(20, 52, 42, 0.72)';
  for (let x = 0; x < breite; x++) {
    const von = Math.floor((start + (x / breite) * spanne) / schritt);
    const bis = Math.max(von + 1, Math.ceil((start + ((x + 1) / breite) * spanne) / schritt));
    let hoechster = -Infinity;
    for (let i = Math.max(0, von); i < Math.min(pegel.length, bis); i++) hoechster = Math.max(hoechster, pegel[i]);
    if (!Number.isFinite(hoechster)) continue;
    const anteilHoehe = Math.min(1, Math.max(0, (hoechster - LAUT_UNTEN_DB) / (LAUT_OBEN_DB - LAUT_UNTEN_DB)));
    const h = Math.max(1, Math.round(anteilHoehe * hoehe));
    stift.fillRect(x, hoehe - h, 1, h);
  }
}

function markenZeichnen() {
  const teile = [];
  if (ansicht().spanne > 0) {
    const tore = torListe(zustand.markers, zustand.dauer ?? undefined);
    for (const m of zustand.markers) {
      if (m.type !== 'anpfiff' && m.type !== 'tor') continue;
      // A goal stands where the score changes, which a nudge may move off the mark.
      const tor = m.type === 'tor' ? tore.find((t) => t.id === m.id) : null;
      const zeit = tor ? tor.time : m.time;
      const links = anteil(zeit);
      if (links < -1 || links > 101) continue;
      const marke = element('span', m.type === 'anpfiff' ? 'zl-marke anpfiff' : `zl-marke tor ${m.team === 'away' ? 'gast' : 'heim'}`);
      marke.style.left = links + '%';
      if (m.type === 'anpfiff') marke.title = `Anpfiff ${dauerText(zeit)}`;
      else {
        const stand = tor ? spielstandBei(tore, tor.time) : null;
        marke.title = `Tor ${m.team === 'away' ? 'Gast' : 'Heim'}${stand ? ` · ${stand.home}:${stand.away}` : ''} · ${dauerText(zeit)}`;
      }
      teile.push(marke);
    }
  }
  marken.replaceChildren(...teile);
}

export function spurZeichnen() {
  const breite_px = skala.clientWidth;
  labelsZeichnen(breite_px);
  bilderZeichnen(breite_px);
  lautZeichnen();
  markenZeichnen();
}

// Asks the program for the open recording's loudness strip (once per recording
// and page). Without one the strip stays empty and says why in its tooltip.
export async function lautheitLaden() {
  const name = dateiname();
  if (!name || streifenFuer === name) return;
  streifenFuer = name;
  streifen = null;
  laut.title = 'Lautstärke wird gemessen …';
  lautZeichnen();
  try {
    const antwort = await holen('/api/videos/lautheit', { file: name });
    if (streifenFuer !== name) return;
    streifen = antwort;
    laut.title = antwort.tonspur === false ? 'Die Aufnahme hat keinen Ton.' : 'Lautstärke des Spiels';
  } catch (_) {
    if (streifenFuer !== name) return;
    streifenFuer = null;
    laut.title = 'Die Lautstärke ist nicht verfügbar.';
  }
  lautZeichnen();
}
