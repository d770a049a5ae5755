// The coach's own names: scene types (for every recording) and highlight groups
// (of the open recording) are created, renamed and deleted through in-page
// dialogs. Nothing marked is lost: a deleted group's scenes move to the standard
// group, and scenes of a deleted or renamed type keep the name they were marked with.

import { bestaetigen, listeZeigen, nameErfragen } from './dialog.js';
import { meldung } from './hinweise.js';
import { ALLGEMEIN } from './spielstand.js';
import { neueId } from './speicher.js';
import { markersGeaendert, spielGeaendert, szenentypenGeaendert, zustand } from './zustand.js';

const ART_HOECHSTENS = 40;
const GRUPPE_HOECHSTENS = 60;

const schonDa = (namen, ausser) => (name) =>
  namen().some((n) => n !== ausser && n.toLocaleLowerCase('de') === name.toLocaleLowerCase('de'))
    ? `„${name}“ gibt es schon.`
    : '';

const artNamen = () => zustand.szenentypen;
const gruppenNamen = () => zustand.spiel.gruppen.map((g) => g.name);

export async function eigeneArtAnlegen() {
  const name = await nameErfragen({
    titel: 'Neue Szenenart',
    text: 'Zum Beispiel „Ecke“ oder „Parade“. Die ersten neun Arten bekommen die Tasten 1 bis 9.',
    hoechstens: ART_HOECHSTENS,
    okText: 'Anlegen',
    pruefen: schonDa(artNamen),
  });
  if (!name) return;
  zustand.szenentypen.push(name);
  szenentypenGeaendert();
}

async function artUmbenennen(alt) {
  const name = await nameErfragen({
    titel: 'Szenenart umbenennen',
    text: 'Schon markierte Szenen behalten ihren bisherigen Namen.',
    wert: alt,
    hoechstens: ART_HOECHSTENS,
    pruefen: schonDa(artNamen, alt),
  });
  const stelle = zustand.szenentypen.indexOf(alt);
  if (!name || stelle < 0) return;
  zustand.szenentypen[stelle] = name;
  szenentypenGeaendert();
}

async function artLoeschen(name) {
  const ja = await bestaetigen({
    titel: 'Szenenart löschen',
    text: `„${name}“ verschwindet aus den Knöpfen. Schon markierte Szenen dieser Art bleiben erhalten.`,
  });
  const stelle = zustand.szenentypen.indexOf(name);
  if (!ja || stelle < 0) return;
  zustand.szenentypen.splice(stelle, 1);
  szenentypenGeaendert();
}

// The list of own types; after each change the list opens again until closed.
export async function eigeneArtenVerwalten() {
  for (;;) {
    const wahl = await listeZeigen({
      titel: 'Eigene Szenenarten',
      namen: [...zustand.szenentypen],
      aktionen: () => [
        { text: 'Umbenennen', wert: 'umbenennen' },
        { text: 'Löschen', wert: 'loeschen' },
      ],
    });
    if (!wahl) return;
    if (wahl.wert === 'umbenennen') await artUmbenennen(wahl.name);
    else await artLoeschen(wahl.name);
    if (zustand.szenentypen.length === 0) return;
  }
}

export async function gruppeAnlegen() {
  const name = await nameErfragen({
    titel: 'Neue Highlight-Gruppe',
    text: 'Zum Beispiel „Spieler Nr. 7“. Neue Szenen kommen in die gewählte Gruppe.',
    hoechstens: GRUPPE_HOECHSTENS,
    okText: 'Anlegen',
    pruefen: schonDa(gruppenNamen),
  });
  if (!name) return;
  const gruppe = { id: 'g-' + neueId(), name };
  zustand.spiel.gruppen.push(gruppe);
  zustand.spiel.aktiveGruppe = gruppe.id;
  spielGeaendert();
}

async function gruppeUmbenennen(gruppe) {
  const name = await nameErfragen({
    titel: 'Gruppe umbenennen',
    wert: gruppe.name,
    hoechstens: GRUPPE_HOECHSTENS,
    pruefen: schonDa(gruppenNamen, gruppe.name),
  });
  if (!name) return;
  gruppe.name = name;
  spielGeaendert();
}

async function gruppeLoeschen(gruppe) {
  const standard = zustand.spiel.gruppen.find((g) => g.id === ALLGEMEIN);
  const szenen = zustand.markers.filter((m) => m.groupId === gruppe.id);
  const ja = await bestaetigen({
    titel: 'Gruppe löschen',
    text: szenen.length === 0
      ? `Die Gruppe „${gruppe.name}“ ist leer und wird gelöscht.`
      : `${szenen.length === 1 ? 'Ihre Szene kommt' : `Ihre ${szenen.length} Szenen kommen`} in die Gruppe „${standard.name}“.`,
  });
  const stelle = zustand.spiel.gruppen.indexOf(gruppe);
  if (!ja || stelle < 0) return;
  for (const marker of zustand.markers) if (marker.groupId === gruppe.id) marker.groupId = ALLGEMEIN;
  zustand.spiel.gruppen.splice(stelle, 1);
  if (zustand.spiel.aktiveGruppe === gruppe.id) zustand.spiel.aktiveGruppe = ALLGEMEIN;
  if (szenen.length > 0) markersGeaendert();
  spielGeaendert();
  meldung(`Gruppe „${gruppe.name}“ gelöscht.`);
}

// The groups of the open recording; the standard group can be renamed but not deleted.
export async function gruppenVerwalten() {
  for (;;) {
    const gruppen = zustand.spiel.gruppen;
    const wahl = await listeZeigen({
      titel: 'Highlight-Gruppen',
      text: 'Jede Gruppe wird ein eigenes Video. Die erste Gruppe bleibt immer da.',
      namen: gruppen.map((g) => g.name),
      aktionen: (name) => {
        const gruppe = gruppen.find((g) => g.name === name);
        const liste = [{ text: 'Umbenennen', wert: 'umbenennen' }];
        if (gruppe.id !== ALLGEMEIN) liste.push({ text: 'Löschen', wert: 'loeschen' });
        return liste;
      },
    });
    if (!wahl) return;
    const gruppe = zustand.spiel.gruppen.find((g) => g.name === wahl.name);
    if (!gruppe) continue;
    if (wahl.wert === 'umbenennen') await gruppeUmbenennen(gruppe);
    else await gruppeLoeschen(gruppe);
  }
}
