// Working on the scenes of a match in headless chromium against the real
// program: one rule for times, the keys wherever no text is typed, a double
// click on ✕ deleting one scene, undo and redo of every kind of change, undo
// staying with its recording, and renaming the open recording (refused while
// a render of it waits or runs).

import assert from 'node:assert/strict';
import fs from 'node:fs';
import path from 'node:path';
import { after, before, describe, test } from 'node:test';
import { ADRESSE, AUFNAHME, Umgebung, bilderOrdner, layoutFehler, springenAuf } from './umgebung.mjs';

const umgebung = new Umgebung();
let seite;

const ZWEITE = 'Zweitspiel.mp4';
const GRUPPEN = { gruppen: [{ id: 'allgemein', name: 'Highlights' }, { id: 'g-abwehr', name: 'Abwehr' }], aktiveGruppe: 'allgemein' };
const chance = (id, zeit) => ({ id, type: 'chance', time: zeit, clipStart: zeit - 4, clipEnd: zeit + 4, groupId: 'allgemein' });

const gespeichert = (datei = AUFNAHME) => seite.evaluate((k) => JSON.parse(localStorage.getItem(k)), 'marker::' + datei);
const zeilen = () => seite.locator('#szenen-liste .szene:not(.geloescht)');

// A fresh browser (empty storage) with the given storage entries, showing the library.
async function frisch(eintraege = {}) {
  await seite?.context().close();
  seite = await umgebung.seite();
  await seite.goto(ADRESSE + '/index.html');
  await seite.evaluate((e) => {
    for (const [schluessel, wert] of Object.entries(e)) localStorage.setItem(schluessel, JSON.stringify(wert));
  }, eintraege);
  await seite.reload();
  await seite.locator('.aufnahme').first().waitFor();
}

async function oeffnen(name) {
  await seite.locator('.ansicht-knopf[data-ansicht="bibliothek"]').click();
  await seite.locator('.aufnahme', { hasText: name }).locator('.knopf.haupt').click();
  await seite.locator('#ansicht-spiel').waitFor();
  await seite.waitForFunction(() => document.getElementById('video').readyState >= 2, null, { timeout: 15000 });
}

// Waits until the stored scenes differ from `vorher`, and returns them.
async function geaendert(vorher, datei = AUFNAHME) {
  await seite.waitForFunction(([k, v]) => JSON.stringify(JSON.parse(localStorage.getItem(k))) !== v,
    ['marker::' + datei, JSON.stringify(vorher)]);
  return gespeichert(datei);
}

async function abwarten(erwartet, grund) {
  try {
    await seite.waitForFunction(([k, e]) => JSON.stringify(JSON.parse(localStorage.getItem(k))) === e,
      ['marker::' + AUFNAHME, JSON.stringify(erwartet)], { timeout: 3000 });
  } catch (_) {
    assert.deepEqual(await gespeichert(), erwartet, grund);
  }
}

// Cancels every job that waits or runs, from the page (the program admits its own origin only).
async function auftraegeAbbrechen() {
  await seite.evaluate(async () => {
    const { jobs } = await (await fetch('/api/highlights')).json();
    for (const job of jobs.filter((j) => j.status === 'queued' || j.status === 'running')) {
      await fetch(`/api/highlights/${encodeURIComponent(job.id)}/abbrechen`, { method: 'POST' });
    }
  });
}

before(async () => {
  fs.copyFileSync(path.join(umgebung.videos, AUFNAHME), path.join(umgebung.videos, ZWEITE));
  await umgebung.starten();
  await umgebung.browserStarten();
});

after(async () => {
  await umgebung.aufraeumen();
});

describe('Szenen bearbeiten', () => {
  test('Zeitfeld, Meldung und Liste zeigen eine Zeit gleich', async () => {
    await frisch();
    await oeffnen('Testspiel');
    await springenAuf(seite, 30.6);
    await seite.keyboard.press('KeyC');
    const meldung = seite.locator('.meldung-kasten', { hasText: 'markiert' });
    assert.equal(await meldung.locator('span').textContent(), 'Chance bei 0:30 markiert.');
    assert.match(await seite.locator('#zeit').textContent(), /^0:30 \/ 1:00$/);
    assert.match(await zeilen().first().locator('.szene-zeit').textContent(), /^0:30 · /);
    assert.equal(await zeilen().first().locator('.szene-bereich').textContent(), '0:15–0:35');
  });

  test('Markiertasten wirken überall, wo kein Text getippt wird', async () => {
    await frisch({ ['spiel::' + AUFNAHME]: GRUPPEN });
    await oeffnen('Testspiel');
    await seite.locator('#gruppe-wahl').selectOption('g-abwehr');
    await seite.keyboard.press('KeyH');
    let szenen = await geaendert(null);
    assert.equal(szenen.length, 1);
    assert.equal(szenen[0].groupId, 'g-abwehr', 'H hat die Gruppe umgeschaltet statt zu markieren');
    assert.equal(await seite.locator('#gruppe-wahl').inputValue(), 'g-abwehr');
    await seite.locator('#gruppe-wahl').focus();
    await seite.keyboard.press('Space');
    await seite.waitForFunction(() => !document.getElementById('video').paused);
    await seite.keyboard.press('KeyK');

    const faelle = [
      { ziel: '#gruppe-wahl', reiter: 'Szenen', markiert: true },
      { ziel: '#knopf-vor', reiter: 'Szenen', markiert: true },
      { ziel: 'input[name="showScore"]', reiter: 'Spiel & Video', markiert: true },
      { ziel: 'select[name="resolution"]', reiter: 'Spiel & Video', markiert: true },
      { ziel: 'input[name="heim"]', reiter: 'Spiel & Video', markiert: false },
      { ziel: 'input[name="halbzeit"]', reiter: 'Spiel & Video', markiert: false },
    ];
    for (const fall of faelle) {
      await seite.locator('.reiter-knopf', { hasText: fall.reiter }).click();
      const vorher = (await gespeichert()).length;
      await seite.locator(fall.ziel).focus();
      await seite.keyboard.press('KeyM');
      if (fall.markiert) assert.equal((await geaendert(szenen)).length, vorher + 1, fall.ziel);
      else {
        await seite.waitForTimeout(200);
        assert.equal((await gespeichert()).length, vorher, fall.ziel);
      }
      szenen = await gespeichert();
    }
    assert.equal(await seite.locator('select[name="resolution"]').inputValue(), 'original');
    assert.equal(await seite.locator('input[name="heim"]').inputValue(), 'm');
  });

  test('Doppelklick auf ✕ löscht eine Szene; Rückgängig so oft wie gelöscht', async () => {
    const drei = [chance('c1', 10), chance('c2', 25), chance('c3', 40)];
    await frisch({ ['marker::' + AUFNAHME]: drei });
    await oeffnen('Testspiel');
    await zeilen().nth(2).waitFor();
    await zeilen().first().locator('.loeschen').dblclick();
    assert.deepEqual((await geaendert(drei)).map((m) => m.id), ['c2', 'c3']);
    assert.equal(await seite.locator('#szenen-liste .szene').count(), 3, 'die Liste ist unter dem Zeiger verrutscht');
    await seite.screenshot({ path: path.join(bilderOrdner, 'szenen-geloescht-1400x900.png') });
    await seite.mouse.move(5, 5);
    await seite.locator('#szenen-liste .szene.geloescht').waitFor({ state: 'detached' });
    assert.equal(await zeilen().count(), 2);

    await zeilen().first().locator('.loeschen').click();
    await geaendert([chance('c2', 25), chance('c3', 40)]);
    await seite.mouse.move(5, 5);
    await seite.keyboard.press('Control+z');
    await seite.keyboard.press('Control+z');
    await abwarten(drei, 'zwei Löschungen, zweimal Rückgängig');
    await zeilen().nth(2).waitFor();
    await seite.keyboard.press('Control+Shift+z');
    await abwarten([chance('c2', 25), chance('c3', 40)], 'Wiederholen löscht die erste Szene wieder');
  });

  test('Strg+Z und Strg+Umschalt+Z für jede Art von Änderung', async () => {
    await frisch({ ['marker::' + AUFNAHME]: [chance('c1', 20)], ['spiel::' + AUFNAHME]: GRUPPEN });
    await oeffnen('Testspiel');
    await zeilen().first().waitFor();
    const erste = () => zeilen().first();
    const aktionen = [
      ['Markieren', async () => { await springenAuf(seite, 45); await seite.keyboard.press('KeyC'); }],
      ['Anfang später', () => erste().locator('button[title="Anfang 1 s später"]').click()],
      ['Auslassen', () => erste().locator('input[type="checkbox"]').check()],
      ['Ende ziehen', async () => {
        const griff = await seite.locator('.zl-szene[data-id="c1"] .zl-end').boundingBox();
        const y = griff.y + griff.height / 2;
        await seite.mouse.move(griff.x + griff.width / 2, y);
        await seite.mouse.down();
        await seite.mouse.move(griff.x + 40, y, { steps: 5 });
        await seite.mouse.move(griff.x + 80, y, { steps: 5 });
        await seite.mouse.up();
      }],
      ['Löschen', async () => { await erste().locator('.loeschen').click(); await seite.mouse.move(5, 5); }],
      ['Gruppe wechseln', () => erste().locator('select').selectOption('g-abwehr')],
    ];
    for (const [name, aktion] of aktionen) {
      const vorher = await gespeichert();
      await aktion();
      const nachher = await geaendert(vorher);
      await seite.keyboard.press('Control+z');
      await abwarten(vorher, `${name}: Strg+Z stellt den Stand davor her`);
      await seite.keyboard.press('Control+Shift+z');
      await abwarten(nachher, `${name}: Strg+Umschalt+Z stellt den Stand danach her`);
    }
  });

  test('Rückgängig einer Meldung bleibt bei ihrer Aufnahme', async () => {
    await frisch({ ['marker::' + AUFNAHME]: [chance('c1', 10), chance('c2', 30)] });
    await oeffnen('Testspiel');
    await zeilen().first().locator('.loeschen').click();
    await geaendert([chance('c1', 10), chance('c2', 30)]);
    await oeffnen('Zweitspiel');
    const knopf = seite.locator('.meldung-kasten', { hasText: 'gelöscht' }).locator('button');
    if (await knopf.count()) await knopf.click();
    await seite.keyboard.press('Control+z');
    await seite.waitForTimeout(300);
    assert.deepEqual(await gespeichert(ZWEITE) ?? [], [], 'die Szene ist in der anderen Aufnahme gelandet');
    assert.equal(await zeilen().count(), 0);
    assert.deepEqual(await gespeichert(), [chance('c2', 30)]);

    await oeffnen('Testspiel');
    await seite.keyboard.press('Control+z');
    await abwarten([chance('c1', 10), chance('c2', 30)], 'in ihrer eigenen Aufnahme wirkt Rückgängig');
  });
});

describe('Die offene Aufnahme umbenennen', () => {
  test('Danach folgt das Spiel dem neuen Namen: Video, Szenen, Erstellen', async () => {
    await frisch({ ['marker::' + AUFNAHME]: [chance('c1', 10)] });
    await oeffnen('Testspiel');
    await springenAuf(seite, 20);
    await seite.locator('.ansicht-knopf[data-ansicht="bibliothek"]').click();
    const eintrag = seite.locator('.aufnahme', { hasText: 'Testspiel' });
    await eintrag.locator('.knopf', { hasText: 'Umbenennen' }).click();
    await eintrag.locator('input.name-feld').fill('Umbenannt');
    await eintrag.locator('input.name-feld').press('Enter');
    await seite.locator('.aufnahme', { hasText: 'Umbenannt' }).waitFor();
    assert.ok(fs.existsSync(path.join(umgebung.videos, 'Umbenannt.mp4')));

    const spiel = seite.locator('.ansicht-knopf[data-ansicht="spiel"]');
    assert.equal(await spiel.textContent(), 'Umbenannt');
    await spiel.click();
    await seite.waitForFunction(() => {
      const v = document.getElementById('video');
      return v.currentSrc.endsWith('/Videos/Umbenannt.mp4') && v.readyState >= 2 && !v.seeking && Math.abs(v.currentTime - 20) < 1;
    }, null, { timeout: 15000 });
    await seite.keyboard.press('KeyC');
    assert.equal((await geaendert([chance('c1', 10)], 'Umbenannt.mp4')).length, 2);
    assert.equal(await gespeichert(), null);
    await seite.reload();
    await seite.locator('.ansicht-knopf[data-ansicht="spiel"]', { hasText: 'Umbenannt' }).waitFor();
    await zeilen().nth(1).waitFor();
    assert.equal(await zeilen().count(), 2);

    const anfrage = seite.waitForRequest((r) => r.method() === 'POST' && new URL(r.url()).pathname === '/api/highlights');
    await seite.locator('#knopf-erstellen').click();
    assert.equal(JSON.parse((await anfrage).postData()).src, 'Umbenannt.mp4');
    await seite.locator('#erstellen-meldung', { hasText: 'Auftrag angenommen' }).waitFor();
    await auftraegeAbbrechen();
  });

  test('Während ein Auftrag der Aufnahme wartet oder läuft, lehnt die Seite ab', async () => {
    // About 90 s of 1080p output: this job runs while the second one waits.
    const viele = [9, 27, 45].map((t, i) => ({ ...chance('v' + i, t), clipStart: t - 9, clipEnd: t + 9 }));
    await frisch({
      'marker::Umbenannt.mp4': viele,
      ['marker::' + ZWEITE]: [chance('z1', 30)],
      einstellungen: { resolution: '1080' },
    });
    await oeffnen('Umbenannt');
    await seite.locator('#knopf-erstellen').click();
    await seite.locator('#erstellen-meldung', { hasText: 'Auftrag angenommen' }).waitFor();
    await oeffnen('Zweitspiel');
    await seite.locator('#knopf-erstellen').click();
    await seite.locator('#erstellen-meldung', { hasText: 'Auftrag angenommen' }).waitFor();

    await seite.locator('.ansicht-knopf[data-ansicht="bibliothek"]').click();
    const eintrag = seite.locator('.aufnahme', { hasText: 'Zweitspiel' });
    await eintrag.locator('.knopf', { hasText: 'Umbenennen' }).click();
    await eintrag.locator('input.name-feld').fill('Zweitspiel neu');
    await eintrag.locator('input.name-feld').press('Enter');
    const meldung = eintrag.locator('.feld-fehler');
    await meldung.waitFor();
    assert.match(await meldung.textContent(), /^Gerade entsteht „.+“ aus dieser Aufnahme\. Umbenennen geht, sobald/);
    assert.ok(fs.existsSync(path.join(umgebung.videos, ZWEITE)));
    assert.ok(!fs.existsSync(path.join(umgebung.videos, 'Zweitspiel neu.mp4')));
    await umgebung.bild(seite, 'umbenennen-abgelehnt');
    assert.deepEqual(await layoutFehler(seite, ['.aufnahme', '.aufnahme .feld-fehler']), []);
    await auftraegeAbbrechen();
  });
});
