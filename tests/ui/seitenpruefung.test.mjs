// The page check itself, on small pages made by the test: each kind of fault
// is found and named, and a page without faults gives nothing — so that a
// screen test passing means the screen is clean, not that the check is blind.

import assert from 'node:assert/strict';
import { after, before, test } from 'node:test';
import { Umgebung, layoutFehler } from './umgebung.mjs';

const umgebung = new Umgebung();
let seite;

before(async () => {
  await umgebung.browserStarten();
  seite = await umgebung.seite(900, 600);
});

after(async () => {
  await umgebung.aufraeumen();
});

const FAELLE = [
  ['sauber', '<p>Tor für FC Nordstadt</p><button>Öffnen</button><select><option>Highlights</option></select>', null],
  ['überlappend', '<p style="position:absolute;top:10px;left:10px">Erste Zeile</p><p style="position:absolute;top:14px;left:20px">Zweite Zeile</p>', 'liegt über'],
  ['abgeschnitten', '<p style="width:60px;overflow:hidden;white-space:nowrap">Borussia Mönchengladbach</p>', 'abgeschnitten'],
  ['ausgelassen ohne Tooltip', '<p style="width:60px;overflow:hidden;white-space:nowrap;text-overflow:ellipsis">Borussia Mönchengladbach</p>', 'abgeschnitten'],
  ['übergelaufen', '<p style="width:60px;white-space:nowrap">Borussia Mönchengladbach</p>', 'abgeschnitten'],
  ['Auswahl zu schmal', '<select style="width:70px"><option>Highlights der Rückrunde</option></select>', 'abgeschnitten'],
  ['seitlich heraus', '<button style="position:absolute;left:860px">Highlights erstellen</button>', 'ragt seitlich heraus'],
  ['roher Text', '<p>Länge undefined</p>', 'rohen Programmtext'],
  ['Meldung über dem Verbindungshinweis', '<div style="position:fixed;top:0;left:0;width:400px"><p>Das Programm ist nicht erreichbar.</p></div><div style="position:fixed;top:5px;left:5px"><p>Szene gelöscht</p></div>', 'liegt über'],
];

test('jede Art von Fehler wird gefunden, eine saubere Seite gibt nichts', async () => {
  for (const [name, html, erwartet] of FAELLE) {
    await seite.setContent(`<!doctype html><meta charset="utf-8"><body style="margin:0">${html}</body>`);
    const fehler = await layoutFehler(seite);
    if (erwartet === null) assert.deepEqual(fehler, [], name);
    else assert.ok(fehler.some((f) => f.includes(erwartet)), `${name}: ${JSON.stringify(fehler)}`);
  }
});

test('ausgelassener Text mit vollem Tooltip und Text in einer Rollliste zählen nicht', async () => {
  await seite.setContent(`<!doctype html><meta charset="utf-8"><body style="margin:0">
    <p title="Borussia Mönchengladbach" style="width:60px;overflow:hidden;white-space:nowrap;text-overflow:ellipsis">Borussia Mönchengladbach</p>
    <div style="height:40px;overflow:auto"><p style="margin:0;height:30px">Szene 1</p><p style="margin:0;height:30px">Szene 2</p></div>
    <p style="margin:0">Darunter</p></body>`);
  assert.deepEqual(await layoutFehler(seite), []);
});
