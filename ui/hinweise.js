// Short notices at the bottom of the page, optionally with one action button
// ("Rückgängig"); they disappear by themselves after a few seconds.

const bereich = document.getElementById('meldungen');

export function meldung(text, { art = 'info', aktion = null, aktionText = 'Rückgängig', dauer_ms = 6000 } = {}) {
  const el = document.createElement('div');
  el.className = 'meldung-kasten ' + art;
  el.setAttribute('role', art === 'fehler' ? 'alert' : 'status');
  const textEl = document.createElement('span');
  textEl.textContent = text;
  el.append(textEl);
  const weg = () => el.remove();
  if (aktion) {
    const knopf = document.createElement('button');
    knopf.type = 'button';
    knopf.className = 'knopf klein';
    knopf.textContent = aktionText;
    knopf.addEventListener('click', () => {
      aktion();
      weg();
    });
    el.append(knopf);
  }
  bereich.append(el);
  setTimeout(weg, dauer_ms);
  while (bereich.children.length > 2) bereich.firstElementChild.remove();
}
