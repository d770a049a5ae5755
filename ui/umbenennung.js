// Renaming a recording from the library, as far as the rest of the page is
// concerned: refused while a highlight job waits for or reads the recording
// (the job list names each job's recording; a renamed source would fail the
// job), and when the open match is the renamed recording it follows the new
// name: the video plays on from the new address at the same place, its scenes,
// setup and undo history live under the new canonical name, and render
// requests name the new file.

import { holen } from './api.js';
import { kanonischerName } from './speicher.js';
import { verlaufUmziehen } from './verlauf.js';
import { aktuelleZeit, aufnahmeAbspielen, videoLoslassen } from './wiedergabe.js';
import { aufnahmeSetzen, zustand } from './zustand.js';

// A rename moves the recording together with its upload versions, which share
// the canonical stem.
const stamm = (datei) => kanonischerName(datei).replace(/\.[^.]*$/, '');
const gleicheAufnahme = (a, b) => stamm(a) === stamm(b);

// The waiting or running highlight job that reads this recording, or null.
export async function auftragFuer(datei) {
  const antwort = await holen('/api/highlights');
  const jobs = Array.isArray(antwort.jobs) ? antwort.jobs : [];
  const offen = (job) => job.status === 'queued' || job.status === 'running';
  return jobs.find((job) => offen(job) && typeof job.quelle?.src === 'string' && gleicheAufnahme(job.quelle.src, datei)) || null;
}

export function auftragText(job) {
  return `Gerade entsteht „${job.matchLabel || 'Highlights'}“ aus dieser Aufnahme. `
    + 'Umbenennen geht, sobald der Auftrag unter „Highlights“ fertig oder abgebrochen ist.';
}

// When the open match is the recording about to be renamed, its video lets go
// of the file (no delivery of it stays in progress); returns what
// offeneFolgen needs to put it back, or null.
export function offeneLoslassen(datei) {
  const aufnahme = zustand.aufnahme;
  if (!aufnahme || !gleicheAufnahme(aufnahme.file, datei)) return null;
  const zeit = aktuelleZeit();
  videoLoslassen();
  return { aufnahme, zeit };
}

// After the rename: `paare` is the answer's list of renamed files (empty when
// the rename failed), `finden` looks a file up in the reloaded library.
export function offeneFolgen(halt, paare, finden) {
  if (!halt) return;
  const paar = paare.find((p) => p.from === halt.aufnahme.file);
  let aufnahme = halt.aufnahme;
  if (paar) {
    const name = String(paar.to).split('/').pop().replace(/\.[^.]*$/, '');
    aufnahme = finden(paar.to) || { ...halt.aufnahme, file: paar.to, name };
    verlaufUmziehen(kanonischerName(halt.aufnahme.file), kanonischerName(paar.to), aufnahme.name);
    aufnahmeSetzen(aufnahme);
  }
  aufnahmeAbspielen(aufnahme, halt.zeit);
}
