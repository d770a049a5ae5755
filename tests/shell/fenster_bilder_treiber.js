// Walks the real interface in the program's own window through its screens:
// the library, the match with its scenes and its set-up tab, the highlights
// with a finished video, and that video playing. At each screen it reports
// what window.seitenFehler finds (GET /bildfehler?<json>), asks for a
// screenshot (GET /bild?<name>) and waits until the test has taken it (the
// test then writes weiter-<name>.txt into the program folder). The test
// starts the walk by writing weiter-los.txt once the window has its size.

const AUFNAHME = 'Testspiel.mp4';
const SZENEN = [
  { id: 'b1', type: 'tor', team: 'home', time: 10, clipStart: 8, clipEnd: 12, groupId: 'allgemein' },
  { id: 'b2', type: 'chance', team: 'away', time: 25, clipStart: 23, clipEnd: 27, groupId: 'allgemein' },
  { id: 'b3', type: 'tor', team: 'away', time: 40, clipStart: 38, clipEnd: 42, groupId: 'allgemein' },
];

const warten = (ms) => new Promise((fertig) => setTimeout(fertig, ms));

async function bisDa(pruefung, was, frist_ms = 20000) {
  const ende = Date.now() + frist_ms;
  while (!pruefung()) {
    if (Date.now() > ende) throw new Error('nicht erschienen: ' + was);
    await warten(100);
  }
}

async function freigabe(name) {
  for (;;) {
    const antwort = await fetch(`weiter-${name}.txt`, { cache: 'no-store' });
    if (antwort.ok) return;
    await warten(100);
  }
}

async function zeigen(name) {
  await warten(500);
  const befund = { name, fehler: window.seitenFehler() };
  await fetch('/bildfehler?' + encodeURIComponent(JSON.stringify(befund)));
  await fetch('/bild?' + name);
  await freigabe(name);
}

function klicken(auswahl) {
  const el = document.querySelector(auswahl);
  if (!el) throw new Error('kein ' + auswahl);
  el.click();
}

const fertigerAuftrag = () => document.querySelector('.auftrag[data-status="done"]');

async function ablauf() {
  await bisDa(() => document.body.classList.contains('bereit'), 'die Seite');
  await freigabe('los');
  if (!localStorage.getItem('marker::' + AUFNAHME)) {
    localStorage.setItem('marker::' + AUFNAHME, JSON.stringify(SZENEN));
    localStorage.setItem('spiel::' + AUFNAHME, JSON.stringify({ teams: { home: 'FC Nordstadt', away: 'SV Bergheim' } }));
    location.reload();
    return;
  }
  klicken('.ansicht-knopf[data-ansicht="bibliothek"]');
  await bisDa(() => document.querySelector('.aufnahme'), 'die Aufnahme in der Bibliothek');
  await zeigen('bibliothek');

  klicken('.aufnahme .knopf.haupt');
  await bisDa(() => document.querySelectorAll('#szenen-liste .szene').length === SZENEN.length, 'die Szenen');
  await zeigen('spiel');
  klicken('.reiter-knopf[data-reiter="einrichten"]');
  await zeigen('einrichten');
  klicken('.reiter-knopf[data-reiter="szenen"]');

  klicken('.ansicht-knopf[data-ansicht="highlights"]');
  await warten(1500);
  if (!fertigerAuftrag()) {
    klicken('.ansicht-knopf[data-ansicht="spiel"]');
    klicken('#knopf-erstellen');
    klicken('.ansicht-knopf[data-ansicht="highlights"]');
    await bisDa(fertigerAuftrag, 'das fertige Highlight-Video', 120000);
  }
  await zeigen('highlights');
  fertigerAuftrag().querySelector('.abspielen').click();
  await bisDa(() => !document.getElementById('ergebnis').hidden, 'das Ergebnis');
  await zeigen('ergebnis');
  await fetch('/fertig');
}

ablauf().catch((fehler) => fetch('/treiberfehler?' + encodeURIComponent(String(fehler))));
