// Own music uploaded from the page: chromium's fetch sends the whole body of
// an oversized file and must still read the program's refusal (413 and its
// text), not a failed load.

import assert from 'node:assert/strict';
import { after, before, test } from 'node:test';
import { ADRESSE, Umgebung } from './umgebung.mjs';

const umgebung = new Umgebung();
let seite;

before(async () => {
  await umgebung.starten();
  await umgebung.browserStarten();
  seite = await umgebung.seite();
  await seite.goto(ADRESSE + '/index.html');
});

after(async () => {
  await umgebung.aufraeumen();
});

test('Eine Musikdatei über 50 MB wird mit 413 und dem Text des Programms abgelehnt', async () => {
  const ergebnis = await seite.evaluate(async () => {
    const antwort = await fetch('/api/musik/eigen', {
      method: 'POST',
      headers: { 'Content-Type': 'application/octet-stream', 'X-Dateiname': 'gross.mp3' },
      body: new Uint8Array(51 * 1024 * 1024),
    });
    return { status: antwort.status, koerper: await antwort.json() };
  });
  assert.equal(ergebnis.status, 413);
  assert.deepEqual(ergebnis.koerper, { error: 'Die Musikdatei ist größer als 50 MB.', fehlerCode: 'musik_eigen_gross' });
});
