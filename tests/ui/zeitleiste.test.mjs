// The timeline on a 90-minute recording, in headless chromium against the real
// program: both edges of a 20-s scene are dragged by their knobs, each moving
// only its own edge, with the list and the video following during the drag;
// zoom by keys, buttons, wheel and to the chosen scene; time labels, pictures,
// the loudness strip and the markers of goals and kick-offs.

import assert from 'node:assert/strict';
import { after, before, describe, test } from 'node:test';
import { ADRESSE, Umgebung, langeAufnahme, layoutFehler } from './umgebung.mjs';

const LANG = 'Neunzig.mp4';
const DAUER_S = 90 * 60;
const umgebung = new Umgebung();
let seite;
const fehlgeschlagen = [];

const SZENEN = [
  { id: 'anpfiff1', type: 'anpfiff', time: 0, groupId: 'allgemein' },
  { id: 'tor1', type: 'tor', team: 'home', time: 600, clipStart: 590, clipEnd: 605, groupId: 'allgemein' },
  { id: 'chance1', type: 'chance', time: 2695, clipStart: 2685, clipEnd: 2705, groupId: 'allgemein' },
  { id: 'anpfiff2', type: 'anpfiff', time: 2760, groupId: 'allgemein' },
];

async function gespeicherteSzene(id) {
  return seite.evaluate(([schluessel, gesucht]) => JSON.parse(localStorage.getItem(schluessel)).find((m) => m.id === gesucht),
    ['marker::' + LANG, id]);
}

async function listenBereich(id) {
  return seite.locator(`#szenen-liste li[data-id="${id}"] .szene-bereich`).textContent();
}

async function mitte(auswahl) {
  const box = await seite.locator(auswahl).boundingBox();
  assert.ok(box, auswahl + ' nicht sichtbar');
  return { x: box.x + box.width / 2, y: box.y + box.height / 2 };
}

async function ausschnitt() {
  return seite.locator('#zeitleiste-ausschnitt').textContent();
}

// Seconds shown by the timeline, from its own window text ("44:30–45:20").
async function spanneS() {
  const text = await ausschnitt();
  if (text === 'Ganzes Spiel') return DAUER_S;
  const teile = text.split('–').map((t) => t.split(':').map(Number).reduce((a, b) => a * 60 + b, 0));
  return teile[1] - teile[0];
}

// Drags from a point by dx pixels in small steps and calls `mittendrin` before releasing.
async function ziehen(von, dx, mittendrin) {
  await seite.mouse.move(von.x, von.y);
  await seite.mouse.down();
  await seite.mouse.move(von.x + dx, von.y, { steps: 6 });
  if (mittendrin) await mittendrin();
  await seite.mouse.up();
}

before(async () => {
  langeAufnahme(umgebung.videos, LANG, 90);
  await umgebung.starten();
  await umgebung.browserStarten();
  seite = await umgebung.seite();
  seite.on('response', (antwort) => {
    if (antwort.status() >= 400) fehlgeschlagen.push(`${antwort.status()} ${antwort.url()}`);
  });
  await seite.goto(ADRESSE + '/index.html');
  await seite.evaluate(([schluessel, szenen]) => localStorage.setItem(schluessel, JSON.stringify(szenen)),
    ['marker::' + LANG, SZENEN]);
  await seite.reload();
  await seite.locator('.aufnahme', { hasText: 'Neunzig' }).locator('.knopf.haupt', { hasText: 'Öffnen' }).click();
  await seite.locator('#ansicht-spiel').waitFor();
  await seite.waitForFunction((d) => Math.abs(document.getElementById('video').duration - d) < 2, DAUER_S, { timeout: 20000 });
});

after(async () => {
  await umgebung.aufraeumen();
});

describe('Zeitleiste auf 90 Minuten', () => {
  test('Beide Ränder einer 20-s-Szene lassen sich auf dem ganzen Spiel einzeln ziehen', async () => {
    assert.equal(await listenBereich('chance1'), '44:45–45:05');
    const szene = await seite.locator('.zl-szene[data-id="chance1"]').boundingBox();
    assert.ok(szene.width < 6, `die Szene ist ${szene.width} px breit`);

    await ziehen(await mitte('.zl-szene[data-id="chance1"] .zl-start'), -10, async () => {
      // The list and the video follow before the button is released.
      const bereich = await listenBereich('chance1');
      assert.match(bereich, /–45:05$/);
      assert.notEqual(bereich, '44:45–45:05');
      const start = bereich.split('–')[0].split(':').map(Number).reduce((a, b) => a * 60 + b, 0);
      await seite.waitForFunction((t) => Math.abs(document.getElementById('video').currentTime - t) < 1.5, start);
    });
    const nachStart = await gespeicherteSzene('chance1');
    assert.equal(nachStart.clipEnd, 2705);
    assert.ok(nachStart.clipStart < 2685 - 20, `Anfang ${nachStart.clipStart}`);

    await ziehen(await mitte('.zl-szene[data-id="chance1"] .zl-end'), 10, async () => {
      assert.match(await listenBereich('chance1'), new RegExp(`^${Math.floor(nachStart.clipStart / 60)}:`));
    });
    const nachEnde = await gespeicherteSzene('chance1');
    assert.equal(nachEnde.clipStart, nachStart.clipStart);
    assert.ok(nachEnde.clipEnd > 2705 + 20, `Ende ${nachEnde.clipEnd}`);
  });

  test('Auf die gewählte Szene zoomen und dort beide Ränder sekundengenau ziehen', async () => {
    await seite.evaluate(([schluessel, szenen]) => {
      const alle = JSON.parse(localStorage.getItem(schluessel));
      Object.assign(alle.find((m) => m.id === 'chance1'), szenen.find((m) => m.id === 'chance1'));
      localStorage.setItem(schluessel, JSON.stringify(alle));
    }, ['marker::' + LANG, SZENEN]);
    await seite.reload();
    await seite.locator('#ansicht-spiel').waitFor();
    await seite.waitForFunction((d) => Math.abs(document.getElementById('video').duration - d) < 2, DAUER_S, { timeout: 20000 });
    await seite.locator('#szenen-liste li[data-id="chance1"] .szene-titel').click();
    await seite.locator('#zoom-szene').click();
    assert.ok((await spanneS()) <= 60, await ausschnitt());
    const szene = await seite.locator('.zl-szene[data-id="chance1"]').boundingBox();
    const leiste = await seite.locator('#zeitleiste').boundingBox();
    assert.ok(szene.width > leiste.width / 3, `die Szene ist nur ${szene.width} px breit`);
    const proSekunde = szene.width / 20;

    await ziehen(await mitte('.zl-szene[data-id="chance1"] .zl-start'), -3 * proSekunde);
    let gespeichert = await gespeicherteSzene('chance1');
    assert.ok(Math.abs(gespeichert.clipStart - 2682) <= 1, `Anfang ${gespeichert.clipStart}`);
    assert.equal(gespeichert.clipEnd, 2705);
    await ziehen(await mitte('.zl-szene[data-id="chance1"] .zl-end'), -4 * proSekunde);
    gespeichert = await gespeicherteSzene('chance1');
    assert.ok(Math.abs(gespeichert.clipEnd - 2701) <= 1, `Ende ${gespeichert.clipEnd}`);
    assert.ok(Math.abs(gespeichert.clipStart - 2682) <= 1, `Anfang ${gespeichert.clipStart}`);
    await umgebung.bild(seite, 'zeitleiste-szene');
    await seite.setViewportSize({ width: 1280, height: 720 });
    await seite.screenshot({ path: `${process.env.FIELDREEL_UI_BILDER || '/tmp'}/zeitleiste-szene-1280x720.png` });
    await seite.setViewportSize({ width: 1400, height: 900 });
  });

  test('Zoom mit Tasten, Knöpfen und Mausrad; Zeitmarken, Bilder, Lautstärke und Marker', async () => {
    await seite.locator('#zoom-ganz').click();
    assert.equal(await ausschnitt(), 'Ganzes Spiel');
    const labels = await seite.locator('.zl-label').evaluateAll((els) => els.map((e) => [e.textContent, parseFloat(e.style.left)]));
    for (const [text, minuten] of [['10:00', 10], ['30:00', 30], ['1:20:00', 80]]) {
      const label = labels.find(([t]) => t === text);
      assert.ok(label, `keine Zeitmarke ${text} in ${JSON.stringify(labels)}`);
      assert.ok(Math.abs(label[1] - (minuten * 60 * 100) / DAUER_S) < 0.01, `${text} bei ${label[1]} %`);
    }

    // Goals stand where the score changes (for a scene set by hand: its end
    // less the program's lead), kick-offs where they were marked.
    const konstanten = await seite.evaluate(() => fetch('/api/konstanten').then((a) => a.json()));
    const torZeit = 605 - konstanten.torZaehltVorEndeS;
    const tor = await seite.locator('.zl-marke.tor.heim').evaluate((e) => [parseFloat(e.style.left), e.title]);
    assert.ok(Math.abs(tor[0] - (torZeit * 100) / DAUER_S) < 0.01, `Tor bei ${tor[0]} %`);
    assert.equal(tor[1], `Tor Heim · 1:0 · 10:${String(Math.round(torZeit) - 600).padStart(2, '0')}`);
    const anpfiffe = await seite.locator('.zl-marke.anpfiff').evaluateAll((els) => els.map((e) => parseFloat(e.style.left)));
    assert.deepEqual(anpfiffe.map((a) => Math.round((a * DAUER_S) / 100)), [0, 2760]);

    await seite.waitForFunction(() => {
      const c = document.getElementById('zeitleiste-laut');
      const daten = c.getContext('2d').getImageData(0, 0, c.width, c.height).data;
      let gefuellt = 0;
      for (let i = 3; i < daten.length; i += 4) if (daten[i] > 0) gefuellt++;
      return gefuellt > (c.width * c.height) / 4;
    }, null, { timeout: 30000 });
    assert.equal(await seite.locator('#zeitleiste-laut').getAttribute('title'), 'Lautstärke des Spiels');
    await seite.waitForFunction(() => [...document.querySelectorAll('.zl-bild')].filter((i) => i.complete && i.naturalWidth === 160).length >= 5,
      null, { timeout: 30000 });

    await seite.locator('body').click({ position: { x: 5, y: 5 } });
    await seite.keyboard.press('+');
    assert.equal(await spanneS(), DAUER_S / 2);
    await seite.locator('#zoom-ein').click();
    assert.equal(await spanneS(), DAUER_S / 4);
    await seite.locator('#zoom-aus').click();
    await seite.keyboard.press('-');
    assert.equal(await ausschnitt(), 'Ganzes Spiel');

    // A pinch (wheel with Ctrl) zooms around the pointer: the moment under it stays.
    const leiste = await seite.locator('#zeitleiste').boundingBox();
    const x = leiste.x + leiste.width * 0.25;
    await seite.mouse.move(x, leiste.y + leiste.height / 2);
    await seite.keyboard.down('Control');
    for (let i = 0; i < 5; i++) await seite.mouse.wheel(0, -60);
    await seite.keyboard.up('Control');
    const nachher = await spanneS();
    assert.ok(nachher < DAUER_S / 4, `Spanne ${nachher}`);
    const text = await ausschnitt();
    const anfang = text.split('–')[0].split(':').map(Number).reduce((a, b) => a * 60 + b, 0);
    assert.ok(Math.abs(anfang + 0.25 * nachher - 0.25 * DAUER_S) < 60, `${text} hält 22:30 nicht unter dem Zeiger`);
    assert.ok((await seite.locator('.zl-label').count()) >= 3);
    assert.equal(await seite.locator('#zeitleiste-ueberblick').isVisible(), true);
    // The zoomed window gets pictures of its own moments.
    await seite.waitForFunction(() => {
      const alle = [...document.querySelectorAll('.zl-bild')];
      return alle.length >= 5 && alle.every((i) => i.complete && i.naturalWidth === 160);
    }, null, { timeout: 30000 });
    await umgebung.bild(seite, 'zeitleiste-zoom');
    await seite.setViewportSize({ width: 1280, height: 720 });
    await seite.screenshot({ path: `${process.env.FIELDREEL_UI_BILDER || '/tmp'}/zeitleiste-zoom-1280x720.png` });
    await seite.setViewportSize({ width: 1400, height: 900 });
    assert.deepEqual(await layoutFehler(seite, ['.zeitleiste-rahmen', '.zl-werkzeuge', '.zl-werkzeuge .knopf', '.zl-ausschnitt']), []);
    assert.deepEqual(fehlgeschlagen, []);
    // Failed loads are judged above; chromium's own favicon request is no page request.
    assert.deepEqual(umgebung.konsole.filter((m) => !m.startsWith('Failed to load resource')), []);
  });
});
