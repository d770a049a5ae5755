// A coach's evening in one go, in headless chromium against the real program,
// with a stand-in of the desktop bridge that records its calls: a 90-minute
// recording is opened, both kick-offs, goals of both sides and chances are
// marked by keys, the timeline is zoomed to a scene and both its edges are
// dragged, a scene is deleted and brought back, the open recording is renamed
// and marking goes on, the highlight is rendered, found by its name in the job
// card, its folder opened and the video played in its own window; after a
// reload every scene is where it was put.

import assert from 'node:assert/strict';
import fs from 'node:fs';
import path from 'node:path';
import { after, before, test } from 'node:test';
import { ADRESSE, Umgebung, langeAufnahme, springenAuf } from './umgebung.mjs';

const umgebung = new Umgebung();
const ALT = 'Abendspiel.mp4';
const NEU = 'Abendspiel Nordstadt.mp4';
const DAUER_S = 90 * 60;
let seite;

// The marks of the evening: [second, key, expected type, team].
const MARKEN = [
  [5, 'p', 'anpfiff', undefined],
  [600, 'h', 'tor', 'home'],
  [1500, 'c', 'chance', undefined],
  [2400, 'g', 'tor', 'away'],
  [2905, 'p', 'anpfiff', undefined],
  [3600, 'h', 'tor', 'home'],
  [4500, 'c', 'chance', undefined],
];

const gespeichert = (datei) => seite.evaluate((k) => JSON.parse(localStorage.getItem(k)), 'marker::' + datei);

async function mitte(auswahl) {
  const box = await seite.locator(auswahl).boundingBox();
  assert.ok(box, auswahl + ' nicht sichtbar');
  return { x: box.x + box.width / 2, y: box.y + box.height / 2 };
}

async function ziehen(auswahl, dx) {
  const von = await mitte(auswahl);
  await seite.mouse.move(von.x, von.y);
  await seite.mouse.down();
  await seite.mouse.move(von.x + dx, von.y, { steps: 6 });
  await seite.mouse.up();
}

async function markenZahl(datei, zahl) {
  await seite.waitForFunction(([k, n]) => (JSON.parse(localStorage.getItem(k)) || []).length === n, ['marker::' + datei, zahl]);
}

before(async () => {
  langeAufnahme(umgebung.videos, ALT, 90);
  await umgebung.starten();
  await umgebung.browserStarten();
  seite = await umgebung.seite();
  await seite.addInitScript(() => {
    window.aufrufe = [];
    window.fieldreel = { api: {} };
    for (const name of ['open_player_window', 'open_highlights_folder']) {
      window.fieldreel.api[name] = (...argumente) => {
        window.aufrufe.push([name, argumente]);
        return Promise.resolve(null);
      };
    }
  });
});

after(async () => {
  await umgebung.aufraeumen();
});

test('Ein Abend: 90 Minuten markieren, umbenennen, rendern, finden, neu laden — nichts geht verloren', async () => {
  await seite.goto(ADRESSE + '/index.html');
  await seite.locator('.aufnahme', { hasText: 'Abendspiel' }).locator('.knopf.haupt', { hasText: 'Öffnen' }).click();
  await seite.waitForFunction((d) => Math.abs(document.getElementById('video').duration - d) < 2, DAUER_S, { timeout: 20000 });

  await seite.locator('.reiter-knopf[data-reiter="einrichten"]').click();
  await seite.locator('input[name="heim"]').fill('FC Nordstadt');
  await seite.locator('input[name="gast"]').fill('SV Bergheim');
  await seite.locator('.reiter-knopf[data-reiter="szenen"]').click();

  for (const [sekunde, taste] of MARKEN) {
    await springenAuf(seite, sekunde);
    await seite.keyboard.press(taste);
  }
  await markenZahl(ALT, MARKEN.length);
  const markiert = await gespeichert(ALT);
  assert.deepEqual(markiert.map((m) => [Math.round(m.time), m.type, m.team]), MARKEN.map(([s, , art, team]) => [s, art, team]));
  await umgebung.bild(seite, 'abend-markiert');

  // Zoomed to the chance at 25:00, both edges dragged by their handles.
  const chance = markiert.find((m) => m.type === 'chance');
  await seite.locator(`#szenen-liste li[data-id="${chance.id}"] .szene-titel`).click();
  await seite.locator('#zoom-szene').click();
  const szene = await seite.locator(`.zl-szene[data-id="${chance.id}"]`).boundingBox();
  const leiste = await seite.locator('#zeitleiste').boundingBox();
  assert.ok(szene.width > leiste.width / 4, `gezoomt ist die Szene nur ${szene.width} px breit`);
  const proSekunde = szene.width / (chance.clipEnd - chance.clipStart);
  await ziehen(`.zl-szene[data-id="${chance.id}"] .zl-start`, -3 * proSekunde);
  await ziehen(`.zl-szene[data-id="${chance.id}"] .zl-end`, 2 * proSekunde);
  await seite.waitForFunction(([k, id, ende]) => {
    const m = JSON.parse(localStorage.getItem(k)).find((x) => x.id === id);
    return Math.abs(m.clipEnd - ende) <= 1;
  }, ['marker::' + ALT, chance.id, chance.clipEnd + 2]);
  const gezogen = (await gespeichert(ALT)).find((m) => m.id === chance.id);
  assert.ok(Math.abs(gezogen.clipStart - (chance.clipStart - 3)) <= 1, `Anfang ${gezogen.clipStart} statt ${chance.clipStart - 3}`);
  assert.ok(Math.abs(gezogen.clipEnd - (chance.clipEnd + 2)) <= 1, `Ende ${gezogen.clipEnd} statt ${chance.clipEnd + 2}`);
  await seite.locator('#zoom-ganz').click();

  // The second chance deleted by its ✕, then brought back with Ctrl+Z.
  const zweite = markiert.filter((m) => m.type === 'chance')[1];
  await seite.locator(`#szenen-liste li[data-id="${zweite.id}"] .loeschen`).click();
  await markenZahl(ALT, MARKEN.length - 1);
  await seite.mouse.move(5, 5);
  await seite.keyboard.press('Control+z');
  await markenZahl(ALT, MARKEN.length);
  const vorDemUmbenennen = await gespeichert(ALT);
  assert.deepEqual(vorDemUmbenennen.find((m) => m.id === zweite.id), zweite);

  // The open recording renamed; marking goes on under the new name.
  await seite.locator('.ansicht-knopf[data-ansicht="bibliothek"]').click();
  const eintrag = seite.locator('.aufnahme', { hasText: 'Abendspiel' });
  await eintrag.locator('.knopf', { hasText: 'Umbenennen' }).click();
  await eintrag.locator('input.name-feld').fill('Abendspiel Nordstadt');
  await eintrag.locator('input.name-feld').press('Enter');
  await seite.locator('.aufnahme', { hasText: 'Abendspiel Nordstadt' }).waitFor();
  assert.ok(fs.existsSync(path.join(umgebung.videos, NEU)));
  await seite.locator('.ansicht-knopf[data-ansicht="spiel"]').click();
  await seite.waitForFunction((n) => decodeURIComponent(document.getElementById('video').currentSrc).endsWith('/Videos/' + n)
    && document.getElementById('video').readyState >= 2, NEU, { timeout: 15000 });
  await springenAuf(seite, 5000);
  await seite.keyboard.press('c');
  await markenZahl(NEU, MARKEN.length + 1);
  assert.equal(await gespeichert(ALT), null, 'unter dem alten Namen liegt noch etwas');
  const vorDemRendern = await gespeichert(NEU);
  assert.deepEqual(vorDemRendern.slice(0, MARKEN.length), vorDemUmbenennen);

  // Rendered, found by its name in the job card, folder and own window.
  await seite.locator('#knopf-erstellen').click();
  await seite.locator('#erstellen-meldung', { hasText: 'Auftrag angenommen' }).waitFor();
  await seite.locator('.ansicht-knopf[data-ansicht="highlights"]').click();
  const karte = seite.locator('.auftrag[data-status="done"]').first();
  await karte.waitFor({ timeout: 180000 });
  const datei = (await karte.locator('.ergebnis-datei').textContent()).trim();
  assert.match(datei, /\.mp4$/);
  assert.ok(fs.existsSync(path.join(umgebung.highlights, datei)), `${datei} liegt nicht im Highlights-Ordner`);
  await karte.locator('.ergebnis-ordner').click();
  await karte.getByRole('button', { name: 'Im eigenen Fenster abspielen' }).click();
  assert.deepEqual(await seite.evaluate(() => window.aufrufe), [
    ['open_highlights_folder', ['Highlights/' + datei]],
    ['open_player_window', ['Highlights/' + datei]],
  ]);
  await umgebung.bild(seite, 'abend-fertig');

  // After a reload the renamed match comes back with every scene in place.
  await seite.reload();
  await seite.locator('.ansicht-knopf[data-ansicht="highlights"]').waitFor();
  assert.deepEqual(await gespeichert(NEU), vorDemRendern);
  await seite.locator('.ansicht-knopf[data-ansicht="bibliothek"]').click();
  await seite.locator('.aufnahme', { hasText: 'Abendspiel Nordstadt' }).locator('.knopf.haupt', { hasText: 'Öffnen' }).click();
  await seite.locator('#szenen-liste .szene').nth(vorDemRendern.length - 1).waitFor();
  assert.equal(await seite.locator('#szenen-liste .szene').count(), vorDemRendern.length);
});
