// The words and small details of the page, in headless chromium against the
// real program: the library's length, the match minute, labelled nudge
// buttons, the goal moment explained, own scene types and groups through
// in-page dialogs (never the window's prompt), team short names up to the
// render request, the half length message, notices that go out of date, the
// notices' place below the connection banner and the icon of the program.

import assert from 'node:assert/strict';
import fs from 'node:fs';
import path from 'node:path';
import { after, before, describe, test } from 'node:test';
import { ADRESSE, AUFNAHME, GROESSEN, Umgebung, bilderOrdner, layoutFehler } from './umgebung.mjs';

const ZWEITE = 'Zweites Spiel.mp4';
const umgebung = new Umgebung();
fs.copyFileSync(path.join(umgebung.videos, AUFNAHME), path.join(umgebung.videos, ZWEITE));
let seite;

// Kick-offs at 2 s and 10 s (the second half's clock starts at 45:00), a goal
// marked live at 30 s (counts 3 s before the mark) and chances in both halves.
const SZENEN = [
  { id: 'k1', type: 'anpfiff', time: 2, groupId: 'allgemein' },
  { id: 'c1', type: 'chance', time: 5, clipStart: 3, clipEnd: 8, groupId: 'allgemein' },
  { id: 'k2', type: 'anpfiff', time: 10, groupId: 'allgemein' },
  { id: 't1', type: 'tor', team: 'home', time: 30, clipStart: 15, clipEnd: 35, groupId: 'allgemein' },
  { id: 'c2', type: 'chance', time: 40, clipStart: 35, clipEnd: 45, groupId: 'allgemein' },
];

const gespeichert = (schluessel) => seite.evaluate((s) => JSON.parse(localStorage.getItem(s)), schluessel);

async function springenAuf(sekunden) {
  await seite.evaluate((t) => { document.getElementById('video').currentTime = t; }, sekunden);
  await seite.waitForFunction((t) => {
    const v = document.getElementById('video');
    return Math.abs(v.currentTime - t) < 0.2 && !v.seeking && v.readyState >= 2;
  }, sekunden);
}

const oeffnen = async (name) => {
  await seite.locator('.ansicht-knopf', { hasText: 'Aufnahmen' }).click();
  await seite.locator('.aufnahme', { hasText: name }).locator('.knopf.haupt', { hasText: 'Öffnen' }).click();
  await seite.locator('#ansicht-spiel').waitFor();
  await seite.locator('.reiter-knopf', { hasText: 'Szenen' }).click();
};

before(async () => {
  await umgebung.starten();
  await umgebung.browserStarten();
  seite = await umgebung.seite();
  // The window's own dialogs are recorded and answered empty: the page must not use them.
  await umgebung.kontext.addInitScript(() => {
    window.fensterDialoge = [];
    for (const name of ['prompt', 'confirm', 'alert']) {
      window[name] = (...argumente) => {
        window.fensterDialoge.push([name, ...argumente]);
        return null;
      };
    }
  });
  await seite.goto(ADRESSE + '/index.html');
  await seite.evaluate(([szenen, zweite]) => {
    localStorage.setItem('marker::Testspiel.mp4', JSON.stringify(szenen));
    localStorage.setItem('marker::' + zweite, JSON.stringify([{ id: 'z1', type: 'chance', time: 20, clipStart: 18, clipEnd: 24 }]));
  }, [SZENEN, ZWEITE]);
  await seite.reload();
});

after(async () => {
  await umgebung.aufraeumen();
});

describe('Worte und Einzelheiten', () => {
  test('Bibliothek nennt die Länge als Länge; das Programm liefert sein Symbol', async () => {
    const eintrag = seite.locator('.aufnahme', { hasText: 'Testspiel' });
    await seite.waitForFunction(() => document.querySelector('.aufnahme .dauer')?.textContent !== 'Länge –', null, { timeout: 15000 });
    assert.equal(await eintrag.locator('.dauer').textContent(), 'Länge 1:00');

    const symbol = await seite.evaluate(() => document.querySelector('link[rel="icon"]')?.href);
    assert.equal(symbol, ADRESSE + '/favicon.svg');
    const antwort = await fetch(symbol);
    assert.equal(antwort.status, 200);
    assert.match(antwort.headers.get('content-type') || '', /^image\/svg\+xml/);
    assert.match(await antwort.text(), /^<svg [^>]*xmlns="http:\/\/www\.w3\.org\/2000\/svg"/);
    const spieler = await (await fetch(ADRESSE + '/player.html')).text();
    assert.match(spieler, /<link rel="icon" href="favicon\.svg"/);
    await umgebung.bild(seite, 'worte-bibliothek');
    assert.deepEqual(await layoutFehler(seite, ['.aufnahme', '.aufnahme .details']), []);
  });

  test('Szenenliste: Spielminute, beschriftete Knöpfe und warum der Torzeitpunkt wandert', async () => {
    await oeffnen('Testspiel');
    const zeilen = seite.locator('#szenen-liste .szene');
    await zeilen.nth(4).waitFor();
    assert.deepEqual(await seite.locator('#szenen-liste .szene-zeit').allTextContents(), [
      '0:02 · 1. Spielminute', '0:05 · 1. Spielminute', '0:10 · 46. Spielminute',
      '0:30 · 46. Spielminute', '0:40 · 46. Spielminute',
    ]);
    const tor = zeilen.nth(3);
    assert.equal(await tor.locator('.szene-tormoment').textContent(), 'Spielstand wechselt bei 0:27 (3 s vor dem Markieren)');
    assert.match(await tor.locator('.szene-tormoment').getAttribute('title'), /Wird Anfang oder Ende verschoben, zählt es 2 s vor dem Ende/);
    await springenAuf(30);
    assert.equal(await seite.locator('#tafel-stand').textContent(), '1:0');

    assert.equal(await tor.getByRole('group', { name: 'Anfang' }).locator('.stupser-name').textContent(), 'Anfang');
    await tor.getByRole('button', { name: 'Ende 1 s später', exact: true }).click();
    await seite.waitForFunction(() => document.querySelectorAll('#szenen-liste .szene')[3]
      ?.querySelector('.szene-tormoment')?.textContent.includes('0:34'));
    assert.equal(await zeilen.nth(3).locator('.szene-tormoment').textContent(), 'Spielstand wechselt bei 0:34 (2 s vor Szenenende)');
    assert.equal((await gespeichert('marker::Testspiel.mp4')).find((m) => m.id === 't1').clipEnd, 36);
    // The rule itself stays: after the nudge the goal counts at 34 s, so at 30 s it is still 0:0.
    assert.equal(await seite.locator('#tafel-stand').textContent(), '0:0');
    await zeilen.nth(3).getByRole('button', { name: 'Anfang 1 s früher', exact: true }).click();
    await seite.waitForFunction(() => document.querySelectorAll('#szenen-liste .szene')[3]?.textContent.includes('0:14–0:36'));
    await umgebung.bild(seite, 'worte-spiel-szenen');
    assert.deepEqual(await layoutFehler(seite, ['.spiel-seite', '.szene', '.szene-aktionen', '.markieren']), []);
  });

  test('Eigene Arten und Gruppen: anlegen, umbenennen, löschen im Dialog der Seite', async () => {
    const anzahl = (await gespeichert('marker::Testspiel.mp4')).length;
    const dialog = seite.locator('.dialog-kasten');
    await seite.locator('#markieren .knopf', { hasText: '+ Eigene Art' }).click();
    await dialog.waitFor();
    assert.equal(await dialog.locator('.dialog-titel').textContent(), 'Neue Szenenart');
    // "Ecke" holds C, the key for a chance: typed in the dialog it must mark nothing.
    await seite.keyboard.type('Ecke');
    await seite.keyboard.press('Enter');
    await dialog.waitFor({ state: 'detached' });
    await seite.locator('#markieren .marke-custom', { hasText: 'Ecke' }).waitFor();
    assert.deepEqual(await gespeichert('szenentypen'), ['Ecke']);
    assert.equal((await gespeichert('marker::Testspiel.mp4')).length, anzahl);

    await seite.locator('#markieren .knopf', { hasText: '+ Eigene Art' }).click();
    await seite.keyboard.type('ecke');
    await seite.keyboard.press('Enter');
    assert.equal(await dialog.locator('.dialog-fehler').textContent(), '„ecke“ gibt es schon.');
    for (let i = 0; i < 4; i += 1) await seite.keyboard.press('Tab');
    assert.equal(await seite.evaluate(() => Boolean(document.activeElement?.closest('.dialog-kasten'))), true,
      'Tab führt aus dem Dialog auf die Seite dahinter');
    await seite.keyboard.press('Escape');
    await dialog.waitFor({ state: 'detached' });
    assert.deepEqual(await gespeichert('szenentypen'), ['Ecke']);

    await seite.locator('#markieren .knopf', { hasText: 'Eigene Arten' }).click();
    await dialog.getByRole('button', { name: 'Umbenennen: Ecke' }).click();
    assert.equal(await dialog.locator('.dialog-feld').inputValue(), 'Ecke');
    await dialog.locator('.dialog-feld').fill('Eckball');
    await dialog.getByRole('button', { name: 'Speichern' }).click();
    await dialog.getByRole('button', { name: 'Löschen: Eckball' }).waitFor();
    await seite.locator('#markieren .marke-custom', { hasText: 'Eckball' }).waitFor();
    await umgebung.bild(seite, 'worte-dialog-liste');
    await dialog.getByRole('button', { name: 'Löschen: Eckball' }).click();
    await dialog.getByRole('button', { name: 'Löschen', exact: true }).click();
    await dialog.waitFor({ state: 'detached' });
    assert.deepEqual(await gespeichert('szenentypen'), []);
    assert.equal(await seite.locator('#markieren .marke-custom').count(), 0);

    await seite.locator('#gruppe-neu').click();
    await seite.keyboard.type('Spieler Nr. 7');
    await umgebung.bild(seite, 'worte-dialog-name');
    await seite.keyboard.press('Enter');
    await dialog.waitFor({ state: 'detached' });
    assert.equal(await seite.locator('#gruppe-wahl option:checked').textContent(), 'Spieler Nr. 7');
    await seite.locator('#markieren .knopf', { hasText: 'Chance' }).click();
    await seite.locator('#szenen-liste .szene.art-chance').waitFor();
    const neue = (await gespeichert('marker::Testspiel.mp4')).at(-1);
    assert.match(neue.groupId, /^g-/);

    await seite.locator('#gruppen-verwalten').click();
    assert.equal(await dialog.getByRole('button', { name: 'Löschen: Highlights' }).count(), 0, 'die erste Gruppe darf nicht löschbar sein');
    await dialog.getByRole('button', { name: 'Umbenennen: Spieler Nr. 7' }).click();
    await dialog.locator('.dialog-feld').fill('Nr. 7');
    await seite.keyboard.press('Enter');
    await dialog.getByRole('button', { name: 'Löschen: Nr. 7' }).click();
    assert.equal(await dialog.locator('.dialog-text').textContent(), 'Ihre Szene kommt in die Gruppe „Highlights“.');
    await dialog.getByRole('button', { name: 'Löschen', exact: true }).click();
    await dialog.getByRole('button', { name: 'Schließen' }).click();
    await dialog.waitFor({ state: 'detached' });
    const spiel = await gespeichert('spiel::Testspiel.mp4');
    assert.deepEqual(spiel.gruppen.map((g) => g.name), ['Highlights']);
    assert.equal(spiel.aktiveGruppe, 'allgemein');
    const nachher = await gespeichert('marker::Testspiel.mp4');
    assert.equal(nachher.length, anzahl + 1);
    assert.equal(nachher.find((m) => m.id === neue.id).groupId, 'allgemein');
    assert.deepEqual(await seite.evaluate(() => window.fensterDialoge), []);
  });

  test('Kurzname je Mannschaft bis in den Render-Auftrag', async () => {
    await seite.locator('.reiter-knopf', { hasText: 'Spiel & Video' }).click();
    await seite.locator('input[name="heim"]').fill("Borussia M'gladbach");
    await seite.locator('input[name="gast"]').fill('Borussia Dortmund');
    assert.equal(await seite.locator('#kuerzel-vorschau').textContent(), "M'G 0:0 BOR");
    assert.equal(await seite.locator('input[name="heimKurz"]').getAttribute('placeholder'), "M'G");

    const kurz = seite.locator('input[name="heimKurz"]');
    const fehler = seite.locator('#heim-kurz-fehler');
    for (const [eingabe, grund] of [
      ['B M', 'Das Kürzel ist ein Wort ohne Leerzeichen, „-“ oder „/“.'],
      ['B-M', 'Das Kürzel ist ein Wort ohne Leerzeichen, „-“ oder „/“.'],
    ]) {
      await kurz.fill(eingabe);
      assert.equal(await fehler.textContent(), grund, eingabe);
      assert.equal(await fehler.isVisible(), true, eingabe);
      assert.equal(await seite.locator('#kuerzel-vorschau').textContent(), "M'G 0:0 BOR", eingabe);
    }
    await kurz.fill('bmg');
    await kurz.press('Tab');
    assert.equal(await kurz.inputValue(), 'BMG');
    assert.equal(await fehler.isVisible(), false);
    assert.equal(await seite.locator('#kuerzel-vorschau').textContent(), 'BMG 0:0 BOR');
    assert.equal(await seite.locator('#tafel-heim').textContent(), 'BMG');
    assert.deepEqual((await gespeichert('spiel::Testspiel.mp4')).kurz, { home: 'BMG', away: '' });

    await seite.locator('.reiter-knopf', { hasText: 'Szenen' }).click();
    const anfrage = seite.waitForRequest((r) => r.url() === ADRESSE + '/api/highlights' && r.method() === 'POST');
    await seite.locator('#knopf-erstellen').click();
    const teams = (await anfrage).postDataJSON().teams;
    assert.deepEqual(teams, { home: 'BMG', away: 'Borussia Dortmund' });
    await seite.locator('#erstellen-meldung', { hasText: 'Auftrag angenommen' }).waitFor();
  });

  test('Ungültige Halbzeit sagt, was gilt, und ändert nichts', async () => {
    await seite.locator('.reiter-knopf', { hasText: 'Spiel & Video' }).click();
    const feld = seite.locator('input[name="halbzeit"]');
    const fehler = seite.locator('#halbzeit-fehler');
    for (const eingabe of ['3', '61', '']) {
      await feld.fill(eingabe);
      assert.equal(await fehler.isVisible(), true, `„${eingabe}“`);
      assert.equal(await fehler.textContent(), 'Bitte 5 bis 60 Minuten angeben.');
      assert.equal((await gespeichert('spiel::Testspiel.mp4')).halbzeitMinuten, 45);
    }
    await umgebung.bild(seite, 'worte-spiel-einrichten');
    assert.deepEqual(await layoutFehler(seite, ['.einrichten fieldset', '.team-zeile', '.feld-fehler']), []);
    await feld.fill('40');
    assert.equal(await fehler.isVisible(), false);
    assert.equal((await gespeichert('spiel::Testspiel.mp4')).halbzeitMinuten, 40);
    await seite.locator('.reiter-knopf', { hasText: 'Szenen' }).click();
  });

  test('Veraltete Hinweise verschwinden', async () => {
    await oeffnen('Testspiel');
    await seite.locator('#knopf-erstellen').click();
    await seite.locator('#erstellen-meldung', { hasText: 'Auftrag angenommen' }).waitFor();
    await oeffnen('Zweites Spiel');
    await seite.locator('#szenen-liste .szene').first().waitFor();
    assert.equal(await seite.locator('#erstellen-meldung').isVisible(), false, '„Auftrag angenommen“ steht unter der anderen Aufnahme');

    await seite.route('**/api/**', (r) => r.abort('connectionrefused'));
    await seite.locator('#knopf-erstellen').click();
    await seite.locator('#erstellen-meldung', { hasText: 'Das Programm ist nicht erreichbar.' }).waitFor();
    await seite.locator('#verbindung').waitFor();
    await seite.unroute('**/api/**');
    await seite.locator('#verbindung').waitFor({ state: 'hidden' });
    await seite.waitForFunction(() => document.getElementById('erstellen-meldung').hidden, null, { timeout: 5000 });
  });

  test('Meldungen liegen unter dem Verbindungsbanner', async () => {
    await seite.route('**/api/**', (r) => r.abort('connectionrefused'));
    await seite.locator('.ansicht-knopf', { hasText: 'Aufnahmen' }).click();
    const banner = seite.locator('#verbindung');
    await banner.waitFor();
    await oeffnen('Zweites Spiel');
    for (const [breite, hoehe] of GROESSEN) {
      await seite.setViewportSize({ width: breite, height: hoehe });
      await seite.locator('#markieren .knopf', { hasText: 'Aktion' }).click();
      const lage = await seite.evaluate(() => {
        const kaesten = [...document.querySelectorAll('#meldungen .meldung-kasten')];
        return {
          banner: document.getElementById('verbindung').getBoundingClientRect().bottom,
          oben: Math.min(...kaesten.map((k) => k.getBoundingClientRect().top)),
        };
      });
      assert.ok(lage.oben >= lage.banner, `${breite}×${hoehe}: Meldung bei ${lage.oben} px über dem Bannerende ${lage.banner} px`);
      await seite.screenshot({ path: path.join(bilderOrdner, `worte-getrennt-${breite}x${hoehe}.png`) });
    }
    await seite.setViewportSize({ width: 1400, height: 900 });
    assert.doesNotMatch(await banner.textContent(), /Browser/);
    await seite.unroute('**/api/**');
    await banner.waitFor({ state: 'hidden' });
  });

  test('Highlights-Ansicht', async () => {
    await seite.locator('.ansicht-knopf', { hasText: 'Highlights' }).click();
    await seite.locator('.auftrag').first().waitFor();
    await umgebung.bild(seite, 'worte-highlights');
    assert.deepEqual(await layoutFehler(seite, ['.auftrag', '.auftrag-kopf']), []);
    assert.deepEqual(umgebung.konsole.filter((z) => !/Failed to load resource/.test(z)), []);
  });
});
