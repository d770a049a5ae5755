// German words for the program's codes: the hints of a running highlight job and
// the error codes of a failed one, and the labels of the scene types.

export const HINWEIS_TEXTE = {
  musik_laedt: 'Musik wird geladen …',
  musik_bereit: 'Musik ist bereit – wartet auf den Start.',
  export_laeuft: 'Fassung mit Musik-Nennung wird erstellt …',
  schnitte_takt: 'Schnitte werden auf die Musik gelegt …',
  rendern: 'Szenen werden geschnitten …',
  ton_mischen: 'Ton wird gemischt und zusammengefügt …',
  naht_pruefen: 'Übergänge werden geprüft …',
  naht_abweichung: 'Fertig – an einigen Übergängen gab es kleine Abweichungen.',
  render_rueckfall: 'Fertig – auf dem bewährten Weg erstellt.',
};

export const FEHLER_TEXTE = {
  keine_szenen: 'Keine Tor-, Chance-, Aktion- oder eigenen Szenen in dieser Gruppe.',
  render_fehler: 'Das Video konnte nicht erstellt werden.',
  abgebrochen: 'Der Auftrag wurde abgebrochen.',
  musik_ungueltig: 'Die Musik-Angaben sind unvollständig.',
  musik_nicht_geladen: 'Die Musik konnte nicht geladen werden.',
  musik_pruefsumme: 'Die geladene Musik ist beschädigt (Prüfsumme stimmt nicht).',
  musik_url_abgelaufen: 'Der Musik-Link ist abgelaufen – bitte erneut starten.',
  musik_unvollstaendig: 'Die Musikdatei ist unvollständig.',
  musik_lesefehler: 'Die Musik konnte beim Mischen nicht gelesen werden.',
  ausgabe_leer: 'Beim Mischen entstand keine Datei.',
  musik_zu_kurz: 'Die Musik ist zu kurz für diese Szenen.',
  musik_plan_ungueltig: 'Für diese Musik ließ sich kein passender Schnitt planen.',
  musik_nennung: 'Die Musik-Nennung dieses Videos ist nicht lesbar.',
  ohne_musik: 'Dieses Video hat keine Musik.',
  quelle_fehlt: 'Eine Aufnahme oder ein Foto fehlt.',
  platz: 'Auf dem Laufwerk ist kein Platz mehr.',
  fassung_fehler: 'Die Upload-Fassung konnte nicht erstellt werden.',
  quellen_uneinheitlich: 'Die Aufnahmen haben unterschiedliche Bildformate.',
};

export const STATUS_TEXTE = {
  queued: 'Wartet',
  running: 'Läuft',
  done: 'Fertig',
  error: 'Fehlgeschlagen',
};

// The text shown for a failed job: the program's own message, else the code's words.
export function fehlerText(job) {
  if (job.error) return job.error;
  return FEHLER_TEXTE[job.fehlerCode] || FEHLER_TEXTE.render_fehler;
}

export const SZENEN_ARTEN = [
  { art: 'tor-heim', type: 'tor', team: 'home', text: 'Tor Heim', taste: 'H' },
  { art: 'tor-gast', type: 'tor', team: 'away', text: 'Tor Gast', taste: 'G' },
  { art: 'chance', type: 'chance', text: 'Chance', taste: 'C' },
  { art: 'aktion', type: 'aktion', text: 'Aktion', taste: 'M' },
  { art: 'anpfiff', type: 'anpfiff', text: 'Anpfiff', taste: 'P' },
];

export function szenenName(marker, teams) {
  if (marker.type === 'tor') {
    const seite = marker.team === 'away' ? teams?.away || 'Gast' : teams?.home || 'Heim';
    return 'Tor ' + seite;
  }
  if (marker.type === 'custom') return marker.customTypeName || 'Eigene Szene';
  const art = SZENEN_ARTEN.find((a) => a.type === marker.type);
  return art ? art.text : 'Szene';
}

// One rule for every time and length the page shows: the whole seconds passed,
// as the match clock of the renderer counts them (30.6 s is 0:30 in the time
// field, the notices, the list and the timeline alike). Times are kept to the
// millisecond, so a value less than half of one below a whole second (float
// noise) counts as that second.
export function dauerText(sekunden) {
  if (typeof sekunden !== 'number' || !Number.isFinite(sekunden)) return '–';
  const ganz = Math.max(0, Math.floor(sekunden + 0.0005));
  const h = Math.floor(ganz / 3600);
  const m = Math.floor((ganz % 3600) / 60);
  const s = ganz % 60;
  const zwei = (n) => String(n).padStart(2, '0');
  return h > 0 ? `${h}:${zwei(m)}:${zwei(s)}` : `${m}:${zwei(s)}`;
}

export function groesseText(bytes) {
  if (typeof bytes !== 'number') return '–';
  const einheiten = ['B', 'KB', 'MB', 'GB', 'TB'];
  let wert = bytes;
  let i = 0;
  while (wert >= 1024 && i < einheiten.length - 1) {
    wert /= 1024;
    i += 1;
  }
  return (i === 0 ? String(wert) : wert.toLocaleString('de-DE', { maximumFractionDigits: 1 })) + ' ' + einheiten[i];
}

export function datumText(iso) {
  if (typeof iso !== 'string' || iso.length < 10) return '–';
  const [jahr, monat, tag] = iso.slice(0, 10).split('-');
  return `${tag}.${monat}.${jahr}`;
}
