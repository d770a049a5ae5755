// Finding the finished video: the job list shows the newest first, each card
// with file name, length, size and the time it was made; the video plays in its
// card, in view also at 900×600; it can be renamed in the card; in a browser it
// is saved as a download and plays in a second window through window.open; in
// the desktop window the second window, the folder and the save dialog go
// through the window's bridge (a stand-in injected by the test records the calls).

import assert from 'node:assert/strict';
import { spawnSync } from 'node:child_process';
import fs from 'node:fs';
import path from 'node:path';
import { after, before, describe, test } from 'node:test';
import { ADRESSE, Umgebung } from './umgebung.mjs';

const umgebung = new Umgebung();
const highlights = umgebung.highlights;

// Two videos of the same match and one of another; the newest has the name
// the program lists last (it lists the folder in descending name order).
const VIDEOS = [
  { name: 'Highlights_B_Jugend_vs_TuS_Ost_20261221_101500.mp4', dauer_s: 2, zeit: new Date(2026, 11, 21, 10, 15, 0), text: '21.12.2026, 10:15 Uhr' },
  { name: 'Highlights_FC_Nordstadt_vs_SV_Bergheim_20261220_190000.mp4', dauer_s: 5, zeit: new Date(2026, 11, 20, 19, 0, 0), text: '20.12.2026, 19:00 Uhr' },
  { name: 'Highlights_FC_Nordstadt_vs_SV_Bergheim_20261220_180500.mp4', dauer_s: 3, zeit: new Date(2026, 11, 20, 18, 5, 0), text: '20.12.2026, 18:05 Uhr' },
];

function videoMachen(datei, dauer_s, zeit) {
  const ergebnis = spawnSync('ffmpeg', ['-hide_banner', '-loglevel', 'error', '-y',
    '-f', 'lavfi', '-i', `testsrc2=size=320x180:rate=25:duration=${dauer_s}`,
    '-f', 'lavfi', '-i', `sine=frequency=660:sample_rate=48000:duration=${dauer_s}`,
    '-c:v', 'libx264', '-preset', 'ultrafast', '-pix_fmt', 'yuv420p', '-c:a', 'aac', '-movflags', '+faststart', '-shortest', datei],
  { encoding: 'utf8' });
  if (ergebnis.status !== 0) throw new Error('ffmpeg: ' + ergebnis.stderr);
  fs.utimesSync(datei, zeit, zeit);
}

// The size as a coach reads it: kilobytes with one decimal in German.
function kilobyteText(bytes) {
  return new Intl.NumberFormat('de-DE', { maximumFractionDigits: 1 }).format(bytes / 1024) + ' KB';
}

const karte = (seite, name) => seite.locator('.auftrag', { has: seite.locator('.ergebnis-datei', { hasText: name }) });

async function highlightsZeigen(seite) {
  await seite.goto(ADRESSE + '/index.html');
  await seite.locator('.ansicht-knopf', { hasText: 'Highlights' }).click();
  await seite.locator('.auftrag').nth(VIDEOS.length - 1).waitFor();
}

// A page whose window has the desktop bridge: a stand-in that records every
// call and answers highlight_speichern_unter from a list the test fills.
async function seiteMitBruecke() {
  const seite = await umgebung.seite();
  await seite.addInitScript(() => {
    window.aufrufe = [];
    window.speichernAntworten = [];
    const merken = (name) => (...argumente) => {
      window.aufrufe.push([name, argumente]);
      if (name !== 'highlight_speichern_unter') return Promise.resolve(null);
      const antwort = window.speichernAntworten.shift();
      return antwort && antwort.fehler ? Promise.reject(new Error(antwort.fehler)) : Promise.resolve(antwort ?? null);
    };
    window.fieldreel = { api: {} };
    for (const name of ['open_player_window', 'open_highlights_folder', 'highlight_speichern_unter']) window.fieldreel.api[name] = merken(name);
    window.open = (...argumente) => {
      window.aufrufe.push(['window.open', argumente]);
      return null;
    };
  });
  return seite;
}

before(async () => {
  fs.mkdirSync(highlights, { recursive: true });
  for (const video of VIDEOS) videoMachen(path.join(highlights, video.name), video.dauer_s, video.zeit);
  await umgebung.starten();
  await umgebung.browserStarten();
});

after(async () => {
  await umgebung.aufraeumen();
});

describe('Wo ist mein Video', () => {
  test('neueste zuerst, jede Karte mit Name, Zeit, Länge und Größe', async () => {
    const seite = await umgebung.seite();
    await highlightsZeigen(seite);
    const namen = await seite.locator('.auftrag .ergebnis-datei').allTextContents();
    assert.deepEqual(namen, VIDEOS.map((v) => v.name));
    for (const video of VIDEOS) {
      const angaben = karte(seite, video.name).locator('.ergebnis-angaben');
      const bytes = fs.statSync(path.join(highlights, video.name)).size;
      await angaben.locator('.ergebnis-groesse', { hasText: 'KB' }).waitFor();
      await angaben.locator('.ergebnis-laenge', { hasText: /\d/ }).waitFor();
      assert.equal(await angaben.locator('.ergebnis-zeit').textContent(), 'erstellt ' + video.text);
      assert.equal(await angaben.locator('.ergebnis-laenge').textContent(), `Länge 0:0${video.dauer_s}`);
      assert.equal(await angaben.locator('.ergebnis-groesse').textContent(), kilobyteText(bytes));
    }
    const [, spaet, frueh] = await seite.locator('.auftrag .ergebnis-angaben').allTextContents();
    assert.equal(await karte(seite, VIDEOS[1].name).locator('.auftrag-titel').textContent(),
      await karte(seite, VIDEOS[2].name).locator('.auftrag-titel').textContent(), 'beide Karten gehören zu einem Spiel');
    assert.notEqual(spaet.replace(VIDEOS[1].name, ''), frueh.replace(VIDEOS[2].name, ''), 'zwei Karten desselben Spiels lesen sich gleich');
    await umgebung.bild(seite, 'ergebnis-liste');
    await seite.close();
  });

  test('der Spieler öffnet in der Karte und steht ganz im Bild, auch bei 900×600', async () => {
    const seite = await umgebung.seite(900, 600);
    await highlightsZeigen(seite);
    await karte(seite, VIDEOS[0].name).locator('.abspielen').click();
    await seite.waitForFunction(() => document.getElementById('ergebnis-video').readyState >= 1, null, { timeout: 15000 });
    const lage = await seite.evaluate(() => {
      const r = document.getElementById('ergebnis').getBoundingClientRect();
      return { oben: r.top, unten: r.bottom, kopf: document.querySelector('.kopf').getBoundingClientRect().bottom, hoehe: innerHeight };
    });
    assert.ok(lage.oben >= lage.kopf && lage.unten <= lage.hoehe, `Spieler bei ${Math.round(lage.oben)}–${Math.round(lage.unten)} von ${lage.kopf}–${lage.hoehe}`);
    assert.ok(await seite.evaluate(() => document.getElementById('ergebnis').closest('.auftrag')?.querySelector('.ergebnis-datei')?.textContent), 'der Spieler steht nicht in seiner Karte');
    assert.equal(await seite.locator('#ergebnis-dauer').textContent(), 'Länge 0:02');
    await umgebung.bild(seite, 'ergebnis-spieler');
    await seite.locator('#ergebnis-schliessen').click();
    assert.equal(await seite.locator('#ergebnis').isVisible(), false);
    await seite.close();
  });

  test('im Browser: Download und zweites Fenster über window.open, kein Ordner-Knopf', async () => {
    const seite = await umgebung.seite();
    await highlightsZeigen(seite);
    const video = VIDEOS[1];
    const k = karte(seite, video.name);
    assert.equal(await k.locator('.ergebnis-ordner').isVisible(), false, 'ohne Programmfenster kann kein Ordner geöffnet werden');

    const [download] = await Promise.all([seite.waitForEvent('download'), k.locator('.ergebnis-speichern').click()]);
    assert.equal(download.suggestedFilename(), video.name);
    assert.ok(fs.readFileSync(await download.path()).equals(fs.readFileSync(path.join(highlights, video.name))), 'der Download ist nicht das Video');

    const [fenster] = await Promise.all([
      umgebung.kontext.waitForEvent('page'),
      k.getByRole('button', { name: 'Im eigenen Fenster abspielen' }).click(),
    ]);
    await fenster.waitForFunction(() => document.getElementById('video').readyState >= 1, null, { timeout: 15000 });
    assert.equal(new URL(fenster.url()).searchParams.get('datei'), 'Highlights/' + video.name);
    assert.equal(await fenster.locator('#dauer').textContent(), 'Länge 0:05');
    assert.equal(await fenster.locator('#meldung').isVisible(), false);
    await fenster.close();
    await seite.close();
  });

  test('im Programmfenster: zweites Fenster, Ordner und Speichern über die Brücke', async () => {
    const seite = await seiteMitBruecke();
    let neueSeiten = 0;
    umgebung.kontext.on('page', () => { neueSeiten += 1; });
    let downloads = 0;
    seite.on('download', () => { downloads += 1; });
    await highlightsZeigen(seite);
    const datei = 'Highlights/' + VIDEOS[2].name;
    const k = karte(seite, VIDEOS[2].name);

    await k.getByRole('button', { name: 'Im eigenen Fenster abspielen' }).click();
    await k.locator('.ergebnis-ordner').click();
    await seite.evaluate(() => window.speichernAntworten.push('/home/trainer/Für die Eltern.mp4', null, { fehler: 'Am gewählten Ort ist nicht genug Platz für die Kopie.' }));
    await k.locator('.ergebnis-speichern').click();
    await seite.locator('.meldung-kasten', { hasText: 'Kopie gespeichert: /home/trainer/Für die Eltern.mp4' }).waitFor();
    await k.locator('.ergebnis-speichern').click();
    await seite.waitForFunction(() => window.speichernAntworten.length === 1);
    assert.equal(await k.locator('.ergebnis-fehler').isVisible(), false, 'ein abgebrochener Dialog ist kein Fehler');
    await k.locator('.ergebnis-speichern').click();
    await k.locator('.ergebnis-fehler', { hasText: 'Am gewählten Ort ist nicht genug Platz für die Kopie.' }).waitFor();

    assert.deepEqual(await seite.evaluate(() => window.aufrufe), [
      ['open_player_window', [datei]],
      ['open_highlights_folder', [datei]],
      ['highlight_speichern_unter', [datei]],
      ['highlight_speichern_unter', [datei]],
      ['highlight_speichern_unter', [datei]],
    ]);
    assert.equal(neueSeiten, 0, 'im Programmfenster öffnet die Seite selbst kein Fenster');
    assert.equal(downloads, 0, 'im Programmfenster speichert der Dialog, kein Download');
    await seite.close();
  });

  test('ein Export aus dem Export-Ordner: Angaben und Download, aber kein Umbenennen', async () => {
    const name = 'Highlights_FC_Nordstadt_vs_SV_Bergheim_20261220_190000_Abspann.mp4';
    const zeit = new Date(2026, 11, 21, 11, 30, 0);
    fs.mkdirSync(path.join(highlights, 'Export'), { recursive: true });
    videoMachen(path.join(highlights, 'Export', name), 4, zeit);
    const seite = await umgebung.seite();
    // The program keeps export jobs in memory only: the list the page gets is
    // the program's own with one finished export added in front.
    await seite.route('**/api/highlights', async (weg) => {
      const antwort = await weg.fetch();
      const liste = await antwort.json();
      liste.jobs.unshift({ id: 'export-1', kind: 'export', status: 'done', progress: 100, matchLabel: 'FC_Nordstadt_vs_SV_Bergheim',
        createdAt: '2026-12-21T11:30:00', resultFile: 'Highlights/Export/' + name });
      await weg.fulfill({ response: antwort, json: liste });
    });
    await seite.goto(ADRESSE + '/index.html');
    await seite.locator('.ansicht-knopf', { hasText: 'Highlights' }).click();
    const k = karte(seite, name);
    await k.locator('.ergebnis-laenge', { hasText: 'Länge 0:04' }).waitFor();
    assert.equal(await seite.locator('.auftrag .ergebnis-datei').first().textContent(), name);
    assert.equal(await k.locator('.ergebnis-zeit').textContent(), 'erstellt 21.12.2026, 11:30 Uhr');
    assert.equal(await k.locator('.ergebnis-umbenennen').isVisible(), false);
    const [download] = await Promise.all([seite.waitForEvent('download'), k.locator('.ergebnis-speichern').click()]);
    assert.ok(fs.readFileSync(await download.path()).equals(fs.readFileSync(path.join(highlights, 'Export', name))), 'der Download ist nicht der Export');
    await seite.close();
  });

  test('Umbenennen in der Karte; ein vergebener Name wird mit dem Grund abgelehnt', async () => {
    const seite = await umgebung.seite();
    await highlightsZeigen(seite);
    const alt = VIDEOS[2].name;
    await karte(seite, alt).locator('.ergebnis-umbenennen').click();
    const feld = seite.locator('.ergebnis-bearbeiten input');
    await feld.fill('');
    await feld.pressSequentially('Spiel gegen');
    // The list is polled while the coach types: the field keeps its focus and text.
    await seite.waitForResponse((r) => new URL(r.url()).pathname === '/api/highlights', { timeout: 12000 });
    await seite.evaluate(() => new Promise((fertig) => requestAnimationFrame(() => requestAnimationFrame(fertig))));
    await seite.keyboard.type(' Bergheim');
    assert.equal(await feld.inputValue(), 'Spiel gegen Bergheim');
    await seite.keyboard.press('Enter');
    await karte(seite, 'Spiel gegen Bergheim.mp4').waitFor();
    assert.ok(fs.existsSync(path.join(highlights, 'Spiel gegen Bergheim.mp4')));
    assert.equal(fs.existsSync(path.join(highlights, alt)), false);
    assert.equal(await karte(seite, alt).count(), 0, 'die Karte des alten Namens steht noch da');

    const anderer = karte(seite, VIDEOS[1].name);
    await anderer.locator('.ergebnis-umbenennen').click();
    await anderer.locator('.ergebnis-bearbeiten input').fill('Spiel gegen Bergheim');
    await anderer.locator('.ergebnis-bearbeiten input').press('Enter');
    await anderer.locator('.ergebnis-fehler', { hasText: '"Spiel gegen Bergheim.mp4" existiert bereits.' }).waitFor();
    assert.ok(fs.existsSync(path.join(highlights, VIDEOS[1].name)), 'das andere Video wurde trotzdem angefasst');
    await seite.close();
  });
});
