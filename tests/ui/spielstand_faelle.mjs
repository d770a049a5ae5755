// The interface's copy of the scene rules (ui/spielstand.js) against the case
// file that tests/render/spielstand_faelle_test.cpp checks the program with.
// Plain node, no browser: spielstand.js touches no page.
import assert from 'node:assert/strict';
import { readFileSync } from 'node:fs';
import { describe, it } from 'node:test';

// spielstand.js imports nothing, so it loads from its text as it stands; a plain
// import of a ".js" file outside a "type": "module" package needs node 20's
// syntax detection, and Debian 12 ships node 18.
const quelle = readFileSync(new URL('../../ui/spielstand.js', import.meta.url), 'utf8');
const {
  kuerzelPaar, segmente, spielstandBei, spieluhr, szenenBereich, teamKuerzel, torListe, torZeitpunkt, uhrText,
} = await import(`data:text/javascript;base64,${Buffer.from(quelle).toString('base64')}`);

const faelle = JSON.parse(readFileSync(new URL('../faelle/spielstand_faelle.json', import.meta.url), 'utf8'));

// One test per case, named by its reason.
function pruefen(abschnitt, pruefung) {
  describe(abschnitt, () => {
    for (const fall of faelle[abschnitt]) it(fall.grund, () => pruefung(fall));
  });
}

pruefen('bereich', (f) => assert.deepEqual(szenenBereich(f.marker), f.erwartet));
pruefen('segmente', (f) => assert.deepEqual(segmente(f.markers, f.gruppe), f.erwartet));
pruefen('torzeitpunkt', (f) => assert.equal(torZeitpunkt(f.marker, f.videoDauer), f.erwartet));
pruefen('spielstand', (f) => assert.deepEqual(spielstandBei(torListe(f.markers, f.videoDauer), f.zeit), f.erwartet));
pruefen('spieluhr', (f) => assert.equal(spieluhr(f.markers, f.zeit, f.halbzeitMinuten), f.erwartet));
pruefen('uhrtext', (f) => assert.equal(uhrText(f.sekunden), f.erwartet));
pruefen('kuerzel', (f) => assert.equal(teamKuerzel(f.name), f.erwartet));
pruefen('kuerzelPaar', (f) => assert.deepEqual(kuerzelPaar(f.heim, f.gast), f.erwartet));
