// Rendering from the page: a group without scenes is refused with the
// renderer's text; with the render route of the program present, two scenes
// become a highlight video whose job advances to done and whose result plays
// in the page with the length of the two scenes; a long job is cancelled with
// its card's button and ends with the program's text.

import assert from 'node:assert/strict';
import { after, before, describe, test } from 'node:test';
import { ADRESSE, Umgebung } from './umgebung.mjs';

const KEINE_SZENEN_TEXT = 'Keine Tor-, Chance-, Aktion- oder eigenen Szenen in dieser Gruppe.';
const umgebung = new Umgebung();
let seite;

// Two scenes of 4 s each in the general group, one goal per side.
const SZENEN = [
  { id: 'a1', type: 'tor', team: 'home', time: 10, clipStart: 8, clipEnd: 12, groupId: 'allgemein' },
  { id: 'a2', type: 'tor', team: 'away', time: 40, clipStart: 38, clipEnd: 42, groupId: 'allgemein' },
];

async function hatRenderRoute() {
  const antwort = await fetch(ADRESSE + '/api/highlights');
  return (antwort.headers.get('content-type') || '').includes('application/json');
}

before(async () => {
  await umgebung.starten();
  await umgebung.browserStarten();
  seite = await umgebung.seite();
  await seite.goto(ADRESSE + '/index.html');
  await seite.evaluate((szenen) => {
    localStorage.setItem('marker::Testspiel.mp4', JSON.stringify(szenen));
    localStorage.setItem('spiel::Testspiel.mp4', JSON.stringify({ teams: { home: 'FC Nordstadt', away: 'SV Bergheim' } }));
  }, SZENEN);
  await seite.reload();
  await seite.locator('.aufnahme .knopf.haupt', { hasText: 'Öffnen' }).click();
  await seite.locator('#szenen-liste .szene').nth(1).waitFor();
});

after(async () => {
  await umgebung.aufraeumen();
});

describe('Highlights erstellen', () => {
  test('Gruppe ohne Szenen zeigt den Text des Renderers', async () => {
    await seite.locator('#gruppe-neu').click();
    await seite.locator('.dialog-kasten .dialog-feld').fill('Leere Gruppe');
    await seite.locator('.dialog-kasten').getByRole('button', { name: 'Anlegen' }).click();
    await seite.waitForFunction(() => document.getElementById('gruppe-wahl').selectedOptions[0]?.textContent === 'Leere Gruppe');
    assert.equal(await seite.locator('#szenen-liste .szene').count(), 0);
    await seite.locator('#knopf-erstellen').click();
    assert.equal(await seite.locator('#erstellen-meldung').textContent(), KEINE_SZENEN_TEXT);
    await seite.locator('#gruppe-wahl').selectOption('allgemein');
    await seite.locator('#szenen-liste .szene').nth(1).waitFor();
  });

  test('Rendern, Fortschritt bis fertig, Ergebnis abspielen', async (t) => {
    await seite.locator('.ansicht-knopf', { hasText: 'Highlights' }).click();
    await umgebung.bild(seite, 'highlights');
    await seite.locator('.ansicht-knopf', { hasText: 'Testspiel' }).click();
    if (!(await hatRenderRoute())) {
      t.skip('das Programm hat die Render-Route noch nicht');
      return;
    }
    await seite.evaluate(() => {
      window.gesehen = [];
      setInterval(() => {
        const li = document.querySelector('.auftrag');
        if (li) window.gesehen.push([li.dataset.status, Number(li.querySelector('.balken').getAttribute('aria-valuenow'))]);
      }, 50);
    });
    await seite.locator('#knopf-erstellen').click();
    await seite.locator('#erstellen-meldung', { hasText: 'Auftrag angenommen' }).waitFor();
    await seite.locator('.ansicht-knopf', { hasText: 'Highlights' }).click();
    const auftrag = seite.locator('.auftrag').first();
    await auftrag.waitFor();
    await umgebung.bild(seite, 'highlights-laeuft');
    await seite.waitForFunction(() => document.querySelector('.auftrag')?.dataset.status === 'done', null, { timeout: 90000 });
    assert.equal(await auftrag.locator('.auftrag-status').textContent(), 'Fertig');
    const gesehen = await seite.evaluate(() => window.gesehen);
    assert.ok(gesehen.some(([status]) => status === 'queued' || status === 'running'), 'der Auftrag war nie als laufend zu sehen');
    const werte = gesehen.map(([, wert]) => wert);
    assert.deepEqual(werte, [...werte].sort((a, b) => a - b), 'der Fortschritt lief rückwärts');
    await auftrag.locator('.abspielen').click();
    await seite.waitForFunction(() => document.getElementById('ergebnis-video').readyState >= 1, null, { timeout: 15000 });
    const dauer = await seite.evaluate(() => document.getElementById('ergebnis-video').duration);
    assert.ok(Math.abs(dauer - 8) < 0.5, `Länge ${dauer} statt 8 s`);
    assert.equal(await seite.locator('#ergebnis-dauer').textContent(), 'Länge 0:08');
    await umgebung.bild(seite, 'highlights-fertig');
  });

  test('Laufenden Auftrag mit „Abbrechen“ beenden', async (t) => {
    if (!(await hatRenderRoute())) {
      t.skip('das Programm hat die Render-Route noch nicht');
      return;
    }
    // 100 one-frame scenes: long enough to be caught while it runs.
    const id = await seite.evaluate(async () => {
      const markers = Array.from({ length: 100 }, (_, i) => ({ type: 'chance', time: 0.5 * i + 0.2, clipStart: 0.5 * i + 0.2, clipEnd: 0.5 * i + 0.24 }));
      const antwort = await fetch('/api/highlights', {
        method: 'POST',
        headers: { 'Content-Type': 'application/json' },
        body: JSON.stringify({ src: 'Testspiel.mp4', settings: { showLogos: false }, markers }),
      });
      return (await antwort.json()).jobId;
    });
    assert.ok(id, 'kein Auftrag angenommen');
    await seite.locator('.ansicht-knopf', { hasText: 'Highlights' }).click();
    const karte = seite.locator(`.auftrag[data-id="${id}"]`);
    const knopf = karte.locator('.abbrechen');
    await knopf.waitFor({ state: 'visible', timeout: 15000 });
    await knopf.click();
    await seite.waitForFunction((i) => document.querySelector(`.auftrag[data-id="${i}"]`)?.dataset.status === 'error', id, { timeout: 30000 });
    assert.equal(await karte.locator('.auftrag-fehler').textContent(), 'Abgebrochen.');
    assert.equal(await knopf.isVisible(), false, 'der Knopf steht noch an einem beendeten Auftrag');
    assert.equal(await seite.locator('.auftrag[data-status="done"] .abbrechen:visible').count(), 0);
  });
});
