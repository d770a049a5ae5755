// Knowing the result before rendering, in the page against the real program:
// the highlight's length beside "Highlights erstellen" follows every mark,
// drag and delete at once, then takes the program's sections on the frame
// grid, and equals the length of the video the renderer cuts from the same
// scenes; a title too long for the video is warned about
// with the program's measure; the preview plays the scenes one after another
// with the score and clock the video will show.

import assert from 'node:assert/strict';
import { spawnSync } from 'node:child_process';
import fs from 'node:fs';
import path from 'node:path';
import { after, before, describe, test } from 'node:test';
import { ADRESSE, Umgebung, bilderOrdner, layoutFehler } from './umgebung.mjs';

const umgebung = new Umgebung();
let seite;

// A kick-off at 2 s, a home goal (counts 2 s before its scene ends, at 10 s),
// a chance, its copy, an excluded scene and a scene of another group.
const SZENEN = [
  { id: 'k1', type: 'anpfiff', time: 2, groupId: 'allgemein' },
  { id: 't1', type: 'tor', team: 'home', time: 10, clipStart: 8, clipEnd: 12, groupId: 'allgemein' },
  { id: 'c1', type: 'chance', time: 40, clipStart: 38, clipEnd: 42, groupId: 'allgemein' },
  { id: 'c2', type: 'chance', time: 40, clipStart: 38, clipEnd: 42, groupId: 'allgemein' },
  { id: 'x1', type: 'aktion', time: 50, clipStart: 48, clipEnd: 55, groupId: 'allgemein', excluded: true },
  { id: 'g1', type: 'aktion', time: 30, clipStart: 25, clipEnd: 35, groupId: 'g-andere' },
];
const SPIEL = {
  teams: { home: 'FC Nordstadt', away: 'SV Bergheim' },
  gruppen: [{ id: 'allgemein', name: 'Highlights' }, { id: 'g-andere', name: 'Spieler Nr. 7' }],
};
const LANGER_TITEL = 'Kreisliga A Staffel 2, Saison 2025/26 Rückrunde, 3. Spieltag – FC Nordstadt – SV';

const laenge = () => seite.evaluate(() => Number(document.getElementById('erstellen-laenge').dataset.sekunden));
const laengeText = () => seite.locator('#erstellen-laenge').textContent();

async function szenenSetzen(szenen, spiel = SPIEL) {
  await seite.evaluate(([s, sp]) => {
    localStorage.setItem('marker::Testspiel.mp4', JSON.stringify(s));
    localStorage.setItem('spiel::Testspiel.mp4', JSON.stringify(sp));
  }, [szenen, spiel]);
  await seite.reload();
  await seite.waitForFunction(() => document.body.classList.contains('bereit'));
  if (await seite.locator('#ansicht-spiel').isHidden()) await seite.locator('.aufnahme .knopf.haupt', { hasText: 'Öffnen' }).click();
  await seite.locator('#szenen-liste .szene').first().waitFor();
  await seite.waitForFunction(() => Number.isFinite(document.getElementById('video').duration));
}

async function bilder(name) {
  await umgebung.bild(seite, name);
  await seite.setViewportSize({ width: 1280, height: 720 });
  await seite.waitForTimeout(150);
  await seite.screenshot({ path: path.join(bilderOrdner, `${name}-1280x720.png`) });
  await seite.setViewportSize({ width: 1400, height: 900 });
}

// The frames of the finished video's picture, counted by ffprobe.
async function bilderImErgebnis(datei) {
  const antwort = await fetch(ADRESSE + '/' + datei.split('/').map(encodeURIComponent).join('/'));
  assert.equal(antwort.status, 200, 'das fertige Video wird nicht ausgeliefert');
  const ziel = path.join(umgebung.lauf, 'ergebnis.mp4');
  fs.writeFileSync(ziel, Buffer.from(await antwort.arrayBuffer()));
  const probe = spawnSync('ffprobe', ['-v', 'error', '-select_streams', 'v:0', '-count_packets',
    '-show_entries', 'stream=nb_read_packets', '-of', 'csv=p=0', ziel], { encoding: 'utf8' });
  assert.equal(probe.status, 0, probe.stderr);
  return Number(probe.stdout.trim());
}

before(async () => {
  await umgebung.starten();
  await umgebung.browserStarten();
  seite = await umgebung.seite();
  await seite.goto(ADRESSE + '/index.html');
  await szenenSetzen(SZENEN);
});

after(async () => {
  await umgebung.aufraeumen();
});

describe('Vor dem Rendern wissen, was herauskommt', () => {
  test('Die Länge folgt jeder Änderung und ist die des gerenderten Videos', async () => {
    // 8–12 and 38–42 once (the copy adds nothing, the excluded and the other group's scene are not cut).
    assert.equal(await laenge(), 8);
    assert.equal(await laengeText(), 'Das Video wird 0:08 lang · 2 Szenen');

    // A chance marked by key at 20 s runs from 5 s to 25 s and swallows the goal's scene.
    await seite.evaluate(() => { document.getElementById('video').currentTime = 20; document.activeElement?.blur(); });
    await seite.waitForFunction(() => Math.abs(document.getElementById('video').currentTime - 20) < 0.01);
    await seite.keyboard.press('c');
    await seite.waitForFunction(() => document.getElementById('erstellen-laenge').dataset.sekunden === '24');
    assert.equal(await laengeText(), 'Das Video wird 0:24 lang · 2 Szenen');

    // Dragging the end of the chance at 40 s (its copy lies on top): the length changes before the button is let go.
    const griff = await seite.locator('.zl-szene[data-id="c2"] .zl-end').boundingBox();
    const bahn = await seite.locator('#zeitleiste').boundingBox();
    await seite.mouse.move(griff.x + griff.width / 2, griff.y + griff.height / 2);
    await seite.mouse.down();
    await seite.mouse.move(bahn.x + (bahn.width * 50) / 60, griff.y + griff.height / 2, { steps: 5 });
    const beimZiehen = await laenge();
    await seite.mouse.up();
    const ende = await seite.evaluate(() => JSON.parse(localStorage.getItem('marker::Testspiel.mp4')).find((m) => m.id === 'c2').clipEnd);
    assert.ok(Math.abs(ende - 50) < 0.5, `das Ende liegt bei ${ende} s statt bei 50 s`);
    assert.equal(beimZiehen, 20 + (ende - 38), 'die Länge folgte dem Ziehen nicht');
    assert.ok(Math.abs((await laenge()) - (20 + (ende - 38))) <= 2 / 25, 'die Länge folgte dem Loslassen nicht');

    // Deleting the added chance leaves the goal's and the dragged scene.
    const hinzugefuegt = seite.locator('#szenen-liste .szene', { hasText: 'Chance' }).first();
    assert.match(await hinzugefuegt.textContent(), /^Chance0:20/);
    await hinzugefuegt.locator('.loeschen').click();
    await seite.waitForFunction((s) => Math.abs(Number(document.getElementById('erstellen-laenge').dataset.sekunden) - s) <= 2 / 25, 4 + (ende - 38));
    await bilder('vorab-laenge');

    // The program's answer replaces the sum with the sections the render cuts on the frame grid.
    await seite.waitForFunction(() => document.getElementById('erstellen-laenge').dataset.genau === 'ja');
    const sekunden = await laenge();
    assert.ok(Math.abs(sekunden - (4 + (ende - 38))) <= 2 / 25, `${sekunden} s auf dem Bildraster`);

    // The renderer cuts the same scenes: its picture has exactly the shown length.
    await seite.locator('#knopf-erstellen').click();
    await seite.locator('#erstellen-meldung', { hasText: 'Auftrag angenommen' }).waitFor();
    let job = null;
    for (let i = 0; i < 600 && !(job && (job.status === 'done' || job.status === 'error')); i += 1) {
      await new Promise((r) => setTimeout(r, 200));
      job = (await (await fetch(ADRESSE + '/api/highlights')).json()).jobs[0];
    }
    assert.equal(job?.status, 'done', JSON.stringify(job));
    assert.equal(await bilderImErgebnis(job.resultFile), Math.round(sekunden * 25), `die Seite zeigt ${sekunden} s`);
  });

  test('Ein zu langer Titel wird mit dem Maß des Programms gewarnt', async () => {
    await szenenSetzen(SZENEN);
    await seite.locator('.reiter-knopf[data-reiter="einrichten"]').click();
    const oben = seite.locator('input[name="titelOben"]');
    const warnung = seite.locator('#titel-warnung');
    const gemessen = () => seite.waitForResponse((a) => a.url().endsWith('/api/titel/passung'));

    let antwort = gemessen();
    await oben.fill('Kreisliga, 5. Spieltag');
    assert.equal((await antwort).status(), 200);
    assert.equal(await warnung.isVisible(), false, 'ein kurzer Titel wird gewarnt');

    antwort = gemessen();
    await oben.fill(LANGER_TITEL);
    const messung = await (await antwort).json();
    assert.equal(messung.oben.passt, false, JSON.stringify(messung));
    await warnung.waitFor({ state: 'visible' });
    const text = await warnung.textContent();
    assert.match(text, new RegExp(`^Der Titel oben ist zu lang: In voller Größe passen nur ${messung.oben.passend} von 80 Zeichen\\. ` +
      'Im Video wird er auf [0-9]+ % verkleinert\\.$'));
    assert.ok(messung.oben.passend > 10 && messung.oben.passend < 80, JSON.stringify(messung));
    assert.deepEqual(await layoutFehler(seite, ['#titel-warnung', '.einrichten fieldset']), []);
    await bilder('vorab-titel-warnung');

    // The scene tab says so beside the button too.
    await seite.locator('.reiter-knopf[data-reiter="szenen"]').click();
    await seite.locator('#erstellen-titel').waitFor({ state: 'visible' });
    await bilder('vorab-titel-hinweis');

    // Shortened, the warning goes; with the title switched off there is nothing to warn about.
    await seite.locator('.reiter-knopf[data-reiter="einrichten"]').click();
    antwort = gemessen();
    await oben.fill(LANGER_TITEL.slice(0, messung.oben.passend));
    assert.equal((await (await antwort).json()).oben.passt, true);
    await warnung.waitFor({ state: 'hidden' });
    await oben.fill(LANGER_TITEL);
    await warnung.waitFor({ state: 'visible' });
    await seite.locator('input[name="showTitel"]').uncheck();
    await warnung.waitFor({ state: 'hidden' });
    await seite.locator('input[name="showTitel"]').check();
    await seite.locator('.reiter-knopf[data-reiter="szenen"]').click();
  });

  test('Die Vorschau springt von Szene zu Szene und zeigt den Stand nach dem Tor', async () => {
    await szenenSetzen(SZENEN);
    // Sampled on every painted frame after the preview's own step, so each sample sees that frame's score bar.
    await seite.evaluate(() => {
      document.getElementById('knopf-vorschau').click();
      window.gesehen = [];
      const v = document.getElementById('video');
      const schritt = () => {
        window.gesehen.push({
          t: v.currentTime,
          stand: document.getElementById('tafel-stand').textContent,
          uhr: document.getElementById('tafel-uhr').textContent,
          stelle: document.querySelector('.probelauf-stelle')?.textContent ?? '',
        });
        if (!window.gesehenEnde) requestAnimationFrame(schritt);
      };
      requestAnimationFrame(schritt);
    });
    await seite.locator('.probelauf-leiste').waitFor({ state: 'visible' });
    await seite.waitForFunction(() => document.getElementById('video').currentTime > 38.5, null, { timeout: 20000 });
    await bilder('vorab-vorschau');
    await seite.locator('.probelauf-leiste').waitFor({ state: 'hidden', timeout: 20000 });
    const gesehen = await seite.evaluate(() => { window.gesehenEnde = true; return window.gesehen; });
    assert.equal(await seite.evaluate(() => document.getElementById('video').paused), true, 'nach der letzten Szene läuft das Video weiter');

    const erste = gesehen.filter((g) => g.stelle === 'Vorschau · Szene 1 von 2' && g.t >= 8 && g.t < 9.9);
    const zweite = gesehen.filter((g) => g.stelle === 'Vorschau · Szene 2 von 2' && g.t > 38.3 && g.t < 42);
    assert.ok(erste.length > 0 && zweite.length > 0, 'nicht beide Szenen gespielt');
    assert.ok(erste.every((g) => g.stand === '0:0'), 'vor dem Tor steht nicht 0:0');
    assert.ok(zweite.every((g) => g.stand === '1:0'), 'nach dem Tor steht nicht 1:0');
    // The clock runs from the kick-off at 2 s: 38.3–42 s of the recording are 0:36–0:40.
    const falsch = zweite.filter((g) => g.uhr !== `0:${Math.floor(g.t - 2)}`);
    assert.deepEqual(falsch, [], 'die Uhr zeigt nicht die Spielzeit');
    const zwischen = gesehen.filter((g) => g.stelle && g.t > 12.3 && g.t < 37.9);
    assert.deepEqual(zwischen, [], 'die Vorschau spielte zwischen den Szenen weiter');
    assert.ok(!gesehen.some((g) => g.t > 42.3), 'die Vorschau spielte über die letzte Szene hinaus');
  });
});
