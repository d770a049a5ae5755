// The coach's main path and the error notices, in headless chromium against the
// real program with a recording made by ffmpeg. Screenshots of every screen at
// 1400 × 900 and 900 × 600 go into the build tree.

import assert from 'node:assert/strict';
import fs from 'node:fs';
import path from 'node:path';
import { after, before, describe, test } from 'node:test';
import { ADRESSE, AUFNAHME, AUFNAHME_DAUER_S, Umgebung, layoutFehler, springenAuf } from './umgebung.mjs';

const umgebung = new Umgebung();
let seite;

async function videoZeit(s) {
  return s.evaluate(() => document.getElementById('video').currentTime);
}

before(async () => {
  await umgebung.starten();
  await umgebung.browserStarten();
  seite = await umgebung.seite();
});

after(async () => {
  await umgebung.aufraeumen();
});

describe('Hauptweg des Trainers', () => {
  test('Bibliothek zeigt die Aufnahme mit Vorschau, Dauer und Größe', async () => {
    await seite.goto(ADRESSE + '/index.html');
    const eintrag = seite.locator('.aufnahme', { hasText: 'Testspiel' });
    await eintrag.waitFor();
    await seite.waitForFunction(() => {
      const img = document.querySelector('.aufnahme .vorschau img');
      return img && img.complete && img.naturalWidth > 0;
    }, null, { timeout: 20000 });
    assert.equal(await seite.locator('.aufnahme .vorschau img').evaluate((img) => img.naturalWidth), 360);
    await seite.waitForFunction(() => document.querySelector('.aufnahme .dauer')?.textContent === 'Länge 1:00', null, { timeout: 15000 });
    assert.match(await eintrag.locator('.groesse').textContent(), /(KB|MB)$/);
    assert.equal(await eintrag.locator('.szenen-zahl').textContent(), '0 Szenen');
    await umgebung.bild(seite, 'bibliothek');
    assert.deepEqual(await layoutFehler(seite, ['.aufnahme', '.aufnahme .knoepfe']), []);
  });

  test('Abspielen und Springen in die Mitte mit Byte-Bereich', async () => {
    const bereiche = [];
    seite.on('request', (anfrage) => {
      if (anfrage.url().includes('/Videos/' + AUFNAHME) && anfrage.headers().range) bereiche.push(anfrage.headers().range);
    });
    const antworten206 = [];
    seite.on('response', (antwort) => {
      if (antwort.url().includes('/Videos/' + AUFNAHME) && antwort.status() === 206) antworten206.push(antwort.url());
    });
    await seite.locator('.aufnahme .knopf.haupt', { hasText: 'Öffnen' }).click();
    await seite.locator('#ansicht-spiel').waitFor();
    await seite.waitForFunction(() => document.getElementById('video').readyState >= 2, null, { timeout: 15000 });
    const spielbar = await seite.evaluate(() => document.getElementById('video').canPlayType('video/mp4; codecs="avc1.64001E, mp4a.40.2"'));
    assert.notEqual(spielbar, '', 'chromium spielt kein H.264');

    await seite.keyboard.press('Space');
    await seite.waitForFunction(() => document.getElementById('video').currentTime > 0.5, null, { timeout: 10000 });
    await seite.keyboard.press('KeyK');
    assert.equal(await seite.evaluate(() => document.getElementById('video').paused), true);

    const leiste = await seite.locator('#zeitleiste').boundingBox();
    await seite.mouse.click(leiste.x + leiste.width / 2, leiste.y + leiste.height / 2);
    await seite.waitForFunction(() => {
      const v = document.getElementById('video');
      return !v.seeking && v.readyState >= 2 && Math.abs(v.currentTime - 30) < 1;
    }, null, { timeout: 10000 });
    assert.ok(Math.abs((await videoZeit(seite)) - AUFNAHME_DAUER_S / 2) < 1);
    assert.match(await seite.locator('#zeit').textContent(), /^0:(29|30) \/ 1:00$/);
    assert.ok(bereiche.some((b) => /^bytes=[1-9][0-9]*-/.test(b)), 'keine Bereichsanfrage mitten in die Datei: ' + bereiche.join(', '));
    assert.ok(antworten206.length > 0, 'keine 206-Antwort');
    assert.match(umgebung.protokollLesen(), new RegExp(`"GET /Videos/${AUFNAHME} HTTP/1\\.[01]" 206`));
  });

  test('Zwei Tore und eine Chance per Tastatur, Mannschaften eintragen', async () => {
    await springenAuf(seite, 20);
    await seite.keyboard.press('KeyP');
    await springenAuf(seite, 30);
    await seite.keyboard.press('KeyH');
    await springenAuf(seite, 40);
    await seite.keyboard.press('KeyG');
    await springenAuf(seite, 45);
    await seite.keyboard.press('KeyC');
    await seite.locator('#szenen-liste .szene').nth(3).waitFor();
    const titel = await seite.locator('#szenen-liste .szene-titel').allTextContents();
    assert.deepEqual(titel, ['Anpfiff', 'Tor Heim · 1:0', 'Tor Gast · 1:1', 'Chance']);

    const gespeichert = await seite.evaluate(() => JSON.parse(localStorage.getItem('marker::Testspiel.mp4')));
    assert.equal(gespeichert.length, 4);
    const tor = gespeichert.find((m) => m.type === 'tor' && m.team === 'home');
    assert.ok(Math.abs(tor.time - 30) < 0.1);
    assert.ok(Math.abs(tor.clipStart - 15) < 0.1 && Math.abs(tor.clipEnd - 35) < 0.1);
    assert.equal(tor.groupId, 'allgemein');

    await seite.locator('.reiter-knopf', { hasText: 'Spiel & Video' }).click();
    await seite.locator('input[name="heim"]').fill('FC Nordstadt');
    await seite.locator('input[name="gast"]').fill('SV Bergheim');
    await seite.locator('input[name="titelOben"]').fill('Kreisliga, 5. Spieltag');
    assert.equal(await seite.locator('#kuerzel-vorschau').textContent(), 'FCN 0:0 SVB');

    // Home goal counts 3 s before its mark (27 s), away at 37 s; the clock runs from the kick-off at 20 s.
    await springenAuf(seite, 36);
    assert.equal(await seite.locator('#tafel-stand').textContent(), '1:0');
    assert.equal(await seite.locator('#tafel-heim').textContent(), 'FCN');
    assert.equal(await seite.locator('#tafel-gast').textContent(), 'SVB');
    assert.equal(await seite.locator('#tafel-uhr').textContent(), '0:16');
    await springenAuf(seite, 50);
    assert.equal(await seite.locator('#tafel-stand').textContent(), '1:1');
    await umgebung.bild(seite, 'spiel-einrichten');
    await seite.locator('.reiter-knopf', { hasText: 'Szenen' }).click();
    await umgebung.bild(seite, 'spiel-szenen');
    assert.deepEqual(await layoutFehler(seite, ['.steuerung', '.markieren', '.spiel-seite', '.szene']), []);
  });

  test('Nach dem Neuladen sind Szenen, Mannschaften und Position wieder da', async () => {
    await seite.waitForTimeout(2100);
    await seite.reload();
    await seite.locator('#ansicht-spiel').waitFor();
    await seite.locator('#szenen-liste .szene').nth(3).waitFor();
    assert.deepEqual(await seite.locator('#szenen-liste .szene-titel').allTextContents(),
      ['Anpfiff', 'Tor FC Nordstadt · 1:0', 'Tor SV Bergheim · 1:1', 'Chance']);
    await seite.waitForFunction(() => Math.abs(document.getElementById('video').currentTime - 50) < 1, null, { timeout: 10000 });
    assert.equal(await seite.locator('#tafel-stand').textContent(), '1:1');
    await seite.locator('.ansicht-knopf', { hasText: 'Aufnahmen' }).click();
    await seite.waitForFunction(() => document.querySelector('.aufnahme .szenen-zahl')?.textContent === '4 Szenen');
  });

  test('Szene auslassen und löschen mit Rückgängig', async () => {
    await seite.locator('.aufnahme .knopf.haupt', { hasText: 'Öffnen' }).click();
    const chance = seite.locator('#szenen-liste .szene', { hasText: 'Chance' });
    await chance.locator('input[type="checkbox"]').check();
    await seite.waitForFunction(() => JSON.parse(localStorage.getItem('marker::Testspiel.mp4')).find((m) => m.type === 'chance').excluded === true);
    await chance.locator('.loeschen').click();
    await seite.locator('#szenen-liste .szene', { hasText: 'Chance' }).waitFor({ state: 'detached' });
    await seite.locator('.meldung-kasten button', { hasText: 'Rückgängig' }).click();
    await seite.locator('#szenen-liste .szene', { hasText: 'Chance' }).waitFor();
    assert.equal(await seite.evaluate(() => JSON.parse(localStorage.getItem('marker::Testspiel.mp4')).length), 4);
  });
});

describe('Fehler werden gezeigt', () => {
  test('Umbenennen in "con" zeigt die Meldung des Programms', async () => {
    await seite.locator('.ansicht-knopf', { hasText: 'Aufnahmen' }).click();
    const eintrag = seite.locator('.aufnahme', { hasText: 'Testspiel' });
    await eintrag.locator('.knopf', { hasText: 'Umbenennen' }).click();
    await eintrag.locator('input.name-feld').fill('con');
    await eintrag.locator('input.name-feld').press('Enter');
    const meldung = eintrag.locator('.feld-fehler');
    await meldung.waitFor();
    assert.equal(await meldung.textContent(), '"con" ist unter Windows ein reservierter Name.');
    assert.ok(fs.existsSync(path.join(umgebung.videos, AUFNAHME)));
    await umgebung.bild(seite, 'bibliothek-fehler');
    await eintrag.locator('.knopf', { hasText: 'Abbrechen' }).click();
  });

  test('Ein offenes Umbenennen übersteht das Neuladen der Liste mit Text und Fokus', async () => {
    const eintrag = seite.locator('.aufnahme', { hasText: 'Testspiel' });
    await eintrag.locator('.knopf', { hasText: 'Umbenennen' }).click();
    const feld = eintrag.locator('input.name-feld');
    await feld.fill('Testspiel gegen Bergh');
    // The list reloads as when the screen is shown again: without a click that takes the focus.
    const geladen = seite.waitForResponse((r) => new URL(r.url()).pathname === '/api/videos');
    await seite.locator('#bibliothek-neu').dispatchEvent('click');
    await geladen;
    await seite.waitForTimeout(200);
    assert.equal(await feld.inputValue(), 'Testspiel gegen Bergh');
    assert.ok(await feld.evaluate((el) => el === document.activeElement), 'das Namensfeld hat den Fokus verloren');
    await seite.keyboard.type('eim');
    assert.equal(await feld.inputValue(), 'Testspiel gegen Bergheim');
    await eintrag.locator('.knopf', { hasText: 'Abbrechen' }).click();
  });

  test('Leere Bibliothek nennt den Videoordner', async () => {
    const weg = path.join(umgebung.lauf, AUFNAHME);
    fs.renameSync(path.join(umgebung.videos, AUFNAHME), weg);
    try {
      await seite.locator('#bibliothek-neu').click();
      await seite.locator('#bibliothek-leer').waitFor();
      assert.equal(await seite.locator('#videos-ordner').textContent(), umgebung.videos);
      await umgebung.bild(seite, 'bibliothek-leer');
    } finally {
      fs.renameSync(weg, path.join(umgebung.videos, AUFNAHME));
    }
    await seite.locator('#bibliothek-neu').click();
    await seite.locator('.aufnahme', { hasText: 'Testspiel' }).waitFor();
  });

  test('Die späte Antwort einer früheren Anfrage hebt den Hinweis auf die Trennung nicht auf', async () => {
    let freigeben;
    const gehalten = new Promise((weiter) => { freigeben = weiter; });
    let angekommen;
    const haelt = new Promise((da) => { angekommen = da; });
    await seite.route('**/api/videos', async (route) => {
      angekommen();
      await gehalten;
      await route.continue();
    });
    await seite.locator('#bibliothek-neu').click();
    await haelt;
    await seite.route('**/api/**', (route) => route.abort('connectionrefused'));
    await seite.locator('#bibliothek-neu').click();
    await seite.locator('#verbindung').waitFor();
    // Every moment the notice goes, even one undone by the next failing request.
    await seite.evaluate(() => {
      window.hinweisWeg = 0;
      const banner = document.getElementById('verbindung');
      new MutationObserver(() => { if (banner.hidden) window.hinweisWeg += 1; })
        .observe(banner, { attributes: true, attributeFilter: ['hidden'] });
    });
    const spaet = seite.waitForResponse((r) => new URL(r.url()).pathname === '/api/videos');
    freigeben();
    await spaet;
    await seite.waitForTimeout(300);
    assert.equal(await seite.evaluate(() => window.hinweisWeg), 0, 'eine Antwort von vor der Trennung meldete das Programm zurück');
    await seite.unroute('**/api/**');
    await seite.unroute('**/api/videos');
    await seite.locator('#verbindung').waitFor({ state: 'hidden', timeout: 10000 });
  });

  test('Programm weg: klarer Hinweis, danach geht es von selbst weiter', async () => {
    await umgebung.anhalten();
    await seite.locator('#bibliothek-neu').click();
    await seite.locator('#verbindung').waitFor();
    assert.match(await seite.locator('#verbindung').textContent(), /Keine Verbindung zu Fieldreel/);
    await umgebung.bild(seite, 'getrennt');
    await umgebung.starten();
    await seite.locator('#verbindung').waitFor({ state: 'hidden', timeout: 10000 });
    await seite.locator('.aufnahme', { hasText: 'Testspiel' }).waitFor();
    assert.deepEqual(umgebung.konsole.filter((t) => !/Failed to load resource|ERR_CONNECTION_REFUSED/.test(t)), []);
  });
});
