// The scene rules as the renderer applies them, so that the page shows the same
// scene ranges, running score, match clock and team abbreviations that the
// finished video will show. Pure functions of the markers; the scene constants
// come from the program (GET /api/konstanten) and fall back to the same values.

export const HIGHLIGHT_TYPEN = ['tor', 'chance', 'aktion', 'custom'];
export const ALLGEMEIN = 'allgemein';
const HALBZEIT_NOMINAL_S = 2700;

export const konstanten = {
  szeneStandardlaenge: 10,
  torZaehltVorEndeS: 2.0,
  liveVorlaufS: 15.0,
  liveNachlaufS: 5.0,
  liveTippVersatzS: 3.0,
  geometrieToleranzS: 0.05,
};

// Takes over the numbers of the constants answer; unknown or missing keys stay.
export function konstantenSetzen(antwort) {
  for (const schluessel of Object.keys(konstanten)) {
    if (typeof antwort?.[schluessel] === 'number' && Number.isFinite(antwort[schluessel])) {
      konstanten[schluessel] = antwort[schluessel];
    }
  }
}

const istZahl = (wert) => typeof wert === 'number' && Number.isFinite(wert);
// Nearest whole number, an exact half to the even neighbour, as the program rounds
// (Math.round alone sends every half up).
function rundenGerade(wert) {
  const gerundet = Math.round(wert);
  return gerundet - wert === 0.5 && gerundet % 2 !== 0 ? gerundet - 1 : gerundet;
}
// Whole microseconds: the live-scene test and the goal moment are computed on
// them, so that the 0.05 s tolerance has the program's one exact edge.
const mikros = (sekunden) => rundenGerade(sekunden * 1e6);
const zeitVon = (marker) => (istZahl(marker.time) ? marker.time : 0);
const gruppeVon = (wert) => (wert ? String(wert) : ALLGEMEIN);

// {start, end} of a scene: clipStart or time (never below 0), clipEnd or time + scene length.
export function szenenBereich(marker) {
  const zeit = zeitVon(marker);
  const start = Math.max(0, istZahl(marker.clipStart) ? marker.clipStart : zeit);
  const ende = istZahl(marker.clipEnd) ? marker.clipEnd : zeit + konstanten.szeneStandardlaenge;
  return { start, end: ende };
}

// The merged cut ranges of one group.
export function segmente(markers, gruppe) {
  const ziel = gruppeVon(gruppe);
  const bereiche = markers
    .filter((m) => HIGHLIGHT_TYPEN.includes(m.type) && m.excluded !== true && gruppeVon(m.groupId) === ziel)
    .map(szenenBereich)
    .map((b, i) => ({ ...b, i }))
    .sort((a, b) => a.start - b.start || a.i - b.i);
  const ergebnis = [];
  for (const b of bereiche) {
    const letztes = ergebnis[ergebnis.length - 1];
    if (letztes && b.start <= letztes.end) letztes.end = Math.max(letztes.end, b.end);
    else ergebnis.push({ start: b.start, end: b.end });
  }
  return ergebnis;
}

// Markers without copies (same type, team, own type name and time to the hundredth).
export function ohneKopien(markers) {
  const gesehen = new Set();
  return markers.filter((m) => {
    const schluessel = JSON.stringify([m.type ?? null, m.team ?? '', m.customTypeName ?? '', rundenGerade(zeitVon(m) * 100)]);
    if (gesehen.has(schluessel)) return false;
    gesehen.add(schluessel);
    return true;
  });
}

export function istLiveSzene(marker, videoDauer) {
  if (typeof marker.id === 'string' && (marker.id.startsWith('live-') || marker.id.startsWith('trk-'))) return true;
  if (!istZahl(marker.clipStart) || !istZahl(marker.clipEnd)) return false;
  const tol = mikros(konstanten.geometrieToleranzS);
  const vorlauf = mikros(konstanten.liveVorlaufS);
  const nachlauf = mikros(konstanten.liveNachlaufS);
  const zeit = mikros(zeitVon(marker));
  const anfang = mikros(marker.clipStart);
  const ende = mikros(marker.clipEnd);
  const vorne = Math.abs(zeit - anfang - vorlauf) <= tol || (anfang <= tol && zeit < vorlauf + tol);
  const dateiEnde = istZahl(marker.dateiEnde) ? marker.dateiEnde : videoDauer;
  const hinten = Math.abs(ende - zeit - nachlauf) <= tol ||
    (istZahl(dateiEnde) && Math.abs(ende - mikros(dateiEnde)) <= tol && ende - zeit < nachlauf + tol);
  return vorne && hinten;
}

// The instant at which a goal counts, to the microsecond; clamped into the
// scene, where the start wins when the scene is empty.
export function torZeitpunkt(marker, videoDauer) {
  const { start, end } = szenenBereich(marker);
  const moment = istLiveSzene(marker, videoDauer)
    ? mikros(zeitVon(marker)) - mikros(konstanten.liveTippVersatzS)
    : mikros(end) - mikros(konstanten.torZaehltVorEndeS);
  return Math.max(mikros(start), Math.min(mikros(end), moment)) / 1e6;
}

export function torListe(markers, videoDauer) {
  return ohneKopien(markers)
    .filter((m) => m.type === 'tor')
    .map((m) => ({ ...m, time: torZeitpunkt(m, videoDauer) }));
}

export function spielstandBei(tore, zeit) {
  let home = 0;
  let away = 0;
  for (const tor of tore) {
    if (tor.time > zeit) continue;
    if (tor.team === 'home') home += 1;
    else if (tor.team === 'away') away += 1;
  }
  return { home, away };
}

export function halbzeitSekunden(minuten) {
  if (typeof minuten === 'number' && Number.isInteger(minuten) && minuten >= 5 && minuten <= 60) return minuten * 60;
  return HALBZEIT_NOMINAL_S;
}

export function anpfiffe(markers) {
  return ohneKopien(markers)
    .filter((m) => m.type === 'anpfiff' && istZahl(m.time))
    .map((m) => m.time)
    .sort((a, b) => a - b);
}

// Source time at which the clock reads 0:00 for an instant (the h-th kick-off
// at or before it, less the halves before; the first kick-off before any).
export function uhrBasis(anpfiffZeiten, zeit, halbzeitS) {
  if (anpfiffZeiten.length === 0) return 0;
  const h = anpfiffZeiten.filter((a) => zeit >= a).length;
  if (h === 0) return anpfiffZeiten[0];
  return anpfiffZeiten[h - 1] - (h - 1) * halbzeitS;
}

export function uhrText(sekunden) {
  const ganz = Math.max(0, Math.floor(sekunden));
  return `${Math.floor(ganz / 60)}:${String(ganz % 60).padStart(2, '0')}`;
}

// The clock of the match at a source time as the video will draw it. A cut
// scene keeps the clock base of its first frame (`basisZeit`, its start), so a
// kick-off inside it does not reset its clock.
export function spieluhr(markers, zeit, halbzeitMinuten, basisZeit = zeit) {
  const basis = uhrBasis(anpfiffe(markers), basisZeit, halbzeitSekunden(halbzeitMinuten));
  return uhrText(zeit - basis);
}

// The minute of the match at a source time, counted as football counts it:
// the clock reading 23:45 lies in the 24th minute.
export function spielminute(markers, zeit, halbzeitMinuten) {
  const basis = uhrBasis(anpfiffe(markers), zeit, halbzeitSekunden(halbzeitMinuten));
  return Math.floor(Math.max(0, zeit - basis) / 60) + 1;
}

const VEREINSPRAEFIXE = ['FC', 'SV', 'SC', 'FV', 'SG', 'TV', 'SF', 'BV', 'FK', 'SK'];

// Only ASCII white space separates and is trimmed, as in the program: a
// non-breaking space is part of a word.
const LEERRAUM = ' \t\r\n\f\v';
function getrimmt(name) {
  const text = String(name ?? '');
  let anfang = 0;
  let ende = text.length;
  while (anfang < ende && LEERRAUM.includes(text[anfang])) anfang += 1;
  while (ende > anfang && LEERRAUM.includes(text[ende - 1])) ende -= 1;
  return text.slice(anfang, ende);
}

function woerter(name) {
  return getrimmt(name).split(/[ \t\r\n\f\v\-/]+/).filter((w) => w.length > 0);
}

function gross(text) {
  return Array.from(text).map((z) => (/[a-zà-öø-þ]/.test(z) ? z.toUpperCase() : z)).join('');
}

const nurZiffern = (wort) => /^[0-9]+$/.test(wort);

function allgemeineRegel(liste) {
  if (liste.length === 0) return '???';
  let bestes = null;
  for (const wort of liste) {
    const laenge = Array.from(wort).length;
    if (laenge > 2 && !nurZiffern(wort) && (bestes === null || laenge > Array.from(bestes).length)) bestes = wort;
  }
  return gross(Array.from(bestes ?? liste[0]).slice(0, 3).join(''));
}

export function teamKuerzel(name) {
  const liste = woerter(name);
  if (liste.length >= 2) {
    const praefix = gross(liste[0]);
    if (VEREINSPRAEFIXE.includes(praefix)) {
      for (const wort of liste.slice(1)) {
        if (nurZiffern(wort)) continue;
        const buchstabe = Array.from(wort).find((z) => /[A-Za-z]/.test(z) || (z > '\u00bf' && z !== '\u00d7' && z !== '\u00f7'));
        if (buchstabe) return praefix + gross(buchstabe);
      }
    }
  }
  return allgemeineRegel(liste);
}

// The abbreviations of both sides as the score bar draws them ("HEIM"/"GAST" for blank names).
export function kuerzelPaar(heim, gast) {
  const leer = (n) => getrimmt(n) === '';
  let kHeim = teamKuerzel(heim);
  let kGast = teamKuerzel(gast);
  if (kHeim === kGast && getrimmt(heim) !== getrimmt(gast)) {
    kHeim = allgemeineRegel(woerter(heim));
    kGast = allgemeineRegel(woerter(gast));
  }
  return { heim: leer(heim) ? 'HEIM' : kHeim, gast: leer(gast) ? 'GAST' : kGast };
}
