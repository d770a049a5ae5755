// The test surroundings of the browser tests: a private copy of the program
// folder (so the development data folder beside it is fresh), a home folder
// whose video folder holds a recording made by ffmpeg, the real program started
// with --ohne-fenster on 127.0.0.1:8000, and Debian's chromium driven headless.
// The tests run inside their own network namespace (see lauf.sh), so port 8000
// is theirs alone.

import assert from 'node:assert/strict';
import { spawn, spawnSync } from 'node:child_process';
import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import { chromium } from 'playwright-core';

export const ADRESSE = 'http://127.0.0.1:8000';
export const AUFNAHME = 'Testspiel.mp4';
export const AUFNAHME_DAUER_S = 60;
// The window sizes every screen is looked at.
export const GROESSEN = [[1400, 900], [1280, 720], [900, 600]];

const programmQuelle = process.env.FIELDREEL_PROGRAMM || path.resolve('../../build/programm');
const arbeitsordner = process.env.FIELDREEL_UI_ARBEIT || path.join(os.tmpdir(), 'fieldreel-ui');
export const bilderOrdner = process.env.FIELDREEL_UI_BILDER || path.join(arbeitsordner, 'bilder');

function chromiumFinden() {
  for (const name of ['chromium', 'chromium-browser']) {
    const gefunden = spawnSync('sh', ['-c', `command -v ${name}`], { encoding: 'utf8' }).stdout.trim();
    if (gefunden) return gefunden;
  }
  throw new Error('chromium nicht gefunden (Debian-Paket chromium installieren: scripts/setup.sh)');
}

// The program folder copied into a fresh run folder: the executable hard-linked
// (copied when linking fails), the interface files copied.
function programmKopieren(lauf) {
  const ziel = path.join(lauf, 'programm');
  fs.mkdirSync(ziel, { recursive: true });
  for (const eintrag of fs.readdirSync(programmQuelle, { withFileTypes: true })) {
    const von = path.join(programmQuelle, eintrag.name);
    const nach = path.join(ziel, eintrag.name);
    if (eintrag.isDirectory()) fs.cpSync(von, nach, { recursive: true });
    else if (eintrag.name === 'fieldreel') {
      try {
        fs.linkSync(von, nach);
      } catch (_) {
        fs.copyFileSync(von, nach);
        fs.chmodSync(nach, 0o755);
      }
    } else fs.copyFileSync(von, nach);
  }
  return path.join(ziel, 'fieldreel');
}

// A recording made by ffmpeg: test picture with a frame counter and a tone.
// `kodierung` are the x264 options (the default is quick to make, not small).
export function aufnahmeMachen(ordner, name = AUFNAHME, dauer_s = AUFNAHME_DAUER_S, kodierung = ['-preset', 'ultrafast']) {
  fs.mkdirSync(ordner, { recursive: true });
  const ergebnis = spawnSync('ffmpeg', [
    '-hide_banner', '-loglevel', 'error', '-y',
    '-f', 'lavfi', '-i', `testsrc2=size=640x360:rate=25:duration=${dauer_s}`,
    '-f', 'lavfi', '-i', `sine=frequency=440:sample_rate=48000:duration=${dauer_s}`,
    '-c:v', 'libx264', ...kodierung, '-pix_fmt', 'yuv420p', '-g', '50', '-keyint_min', '50', '-sc_threshold', '0',
    '-c:a', 'aac', '-b:a', '96k', '-movflags', '+faststart', '-shortest',
    path.join(ordner, name),
  ], { encoding: 'utf8' });
  if (ergebnis.status !== 0) throw new Error('ffmpeg: ' + ergebnis.stderr);
}

export class Umgebung {
  constructor() {
    fs.mkdirSync(arbeitsordner, { recursive: true });
    fs.mkdirSync(bilderOrdner, { recursive: true });
    this.lauf = fs.mkdtempSync(path.join(arbeitsordner, 'lauf-'));
    this.home = path.join(this.lauf, 'home');
    this.videos = path.join(this.home, 'Documents', 'Fieldreel', 'Videos');
    // A development run keeps its highlights beside the program folder.
    this.highlights = path.join(this.lauf, 'entwicklungsdaten', 'Highlights');
    this.programm = programmKopieren(this.lauf);
    aufnahmeMachen(this.videos);
    this.protokoll = '';
    this.prozess = null;
  }

  // What the program has logged: its console output and its log file.
  protokollLesen() {
    let datei = '';
    try {
      datei = fs.readFileSync(path.join(this.home, '.local', 'state', 'Fieldreel', 'protokoll.txt'), 'utf8');
    } catch (_) {
      // no log file (yet)
    }
    return this.protokoll + datei;
  }

  // Starts the program and waits until /api/version answers.
  async starten() {
    this.prozess = spawn(this.programm, ['--ohne-fenster'], {
      env: { ...process.env, HOME: this.home, XDG_STATE_HOME: path.join(this.home, '.local', 'state') },
      stdio: ['ignore', 'pipe', 'pipe'],
    });
    this.prozess.stdout.on('data', (d) => { this.protokoll += d.toString(); });
    this.prozess.stderr.on('data', (d) => { this.protokoll += d.toString(); });
    const ende = Date.now() + 20000;
    while (Date.now() < ende) {
      if (this.prozess.exitCode !== null) throw new Error('Programm beendet:\n' + this.protokoll);
      try {
        const antwort = await fetch(ADRESSE + '/api/version');
        if (antwort.ok) return;
      } catch (_) {
        // not listening yet
      }
      await new Promise((r) => setTimeout(r, 100));
    }
    throw new Error('Programm antwortet nicht:\n' + this.protokoll);
  }

  async anhalten() {
    if (!this.prozess || this.prozess.exitCode !== null) return;
    const beendet = new Promise((r) => this.prozess.once('exit', r));
    this.prozess.kill('SIGTERM');
    const zeit = setTimeout(() => this.prozess.kill('SIGKILL'), 5000);
    await beendet;
    clearTimeout(zeit);
  }

  async browserStarten() {
    const argumente = ['--disable-gpu', '--disable-quic', '--no-first-run', '--disable-background-networking',
      '--disable-component-update', '--disable-sync', '--autoplay-policy=no-user-gesture-required'];
    if (process.getuid?.() === 0) argumente.push('--no-sandbox');
    this.browser = await chromium.launch({ executablePath: chromiumFinden(), headless: true, args: argumente });
    return this.browser;
  }

  async seite(breite = 1400, hoehe = 900) {
    this.kontext = await this.browser.newContext({ viewport: { width: breite, height: hoehe }, locale: 'de-DE' });
    const seite = await this.kontext.newPage();
    seite.setDefaultTimeout(10000);
    this.konsole = [];
    seite.on('console', (m) => { if (m.type() === 'error') this.konsole.push(m.text()); });
    seite.on('pageerror', (e) => this.konsole.push(String(e)));
    return seite;
  }

  // Photographs the page at 1400×900, 1280×720 and 900×600 into the pictures
  // folder and fails when the page's own check finds anything wrong at one of
  // them (overlapping, cut-off or raw text); the page is left at 1400×900.
  async bild(seite, name) {
    const befunde = [];
    for (const [breite, hoehe] of GROESSEN) {
      await seite.setViewportSize({ width: breite, height: hoehe });
      await seite.waitForTimeout(150);
      await seite.screenshot({ path: path.join(bilderOrdner, `${name}-${breite}x${hoehe}.png`) });
      for (const befund of await layoutFehler(seite)) befunde.push(`${breite}×${hoehe}: ${befund}`);
    }
    await seite.setViewportSize({ width: 1400, height: 900 });
    assert.deepEqual(befunde, [], `auf dem Bild ${name}`);
  }

  async aufraeumen() {
    await this.browser?.close().catch(() => {});
    await this.anhalten();
    fs.rmSync(this.lauf, { recursive: true, force: true });
  }
}

// What the page's own check (seitenpruefung.js, shared with the window test)
// finds on the screen now showing: text sticking out at the side, cut off,
// lying over other text, or raw program words. Only the elements matching the
// selectors are looked at; none given: every visible text and control.
export async function layoutFehler(seite, auswahl = []) {
  if (!(await seite.evaluate(() => typeof window.seitenFehler === 'function'))) {
    await seite.addScriptTag({ path: new URL('./seitenpruefung.js', import.meta.url).pathname });
  }
  return seite.evaluate((auswahlen) => window.seitenFehler(auswahlen), auswahl);
}

// Moves the match video to a time and waits until the picture is there.
export async function springenAuf(seite, sekunden) {
  await seite.evaluate((t) => { document.getElementById('video').currentTime = t; }, sekunden);
  await seite.waitForFunction((t) => {
    const v = document.getElementById('video');
    return Math.abs(v.currentTime - t) < 0.2 && !v.seeking && v.readyState >= 2;
  }, sekunden);
}

// A long recording in `ordner`: a 60-s recording joined `minuten` times
// without re-encoding, made once and kept in the work folder, then hard-linked
// (copied when linking fails). Its minute is encoded small (about 2.5 MB), so
// that 90 minutes stay near 220 MB.
export function langeAufnahme(ordner, name, minuten) {
  const vorrat = path.join(arbeitsordner, `lang-${minuten}.mp4`);
  if (!fs.existsSync(vorrat)) {
    const stueck = path.join(arbeitsordner, 'stueck-60.mp4');
    if (!fs.existsSync(stueck)) aufnahmeMachen(arbeitsordner, 'stueck-60.mp4', 60, ['-preset', 'veryfast', '-crf', '38']);
    const liste = path.join(arbeitsordner, `lang-${minuten}.txt`);
    fs.writeFileSync(liste, Array.from({ length: minuten }, () => `file '${stueck}'`).join('\n') + '\n');
    const teil = vorrat + '.teil.mp4';
    const ergebnis = spawnSync('ffmpeg', ['-hide_banner', '-loglevel', 'error', '-y', '-f', 'concat', '-safe', '0',
      '-i', liste, '-c', 'copy', '-movflags', '+faststart', teil], { encoding: 'utf8' });
    if (ergebnis.status !== 0) throw new Error('ffmpeg: ' + ergebnis.stderr);
    fs.renameSync(teil, vorrat);
  }
  fs.mkdirSync(ordner, { recursive: true });
  try {
    fs.linkSync(vorrat, path.join(ordner, name));
  } catch (_) {
    fs.copyFileSync(vorrat, path.join(ordner, name));
  }
}
