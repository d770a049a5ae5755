// Short notices at the bottom of the page, optionally with one action button
// ("Rückgängig"); they disappear by themselves after a few seconds.

import { element } from './dom.js';

const bereich = document.getElementById('meldungen');

export function meldung(text, { art = 'info', aktion = null, aktionText = 'Rückgängig', dauer_ms = 6000 } = {}) {
  const el = element('div', 'meldung-kasten ' + art);
  el.setAttribute('role', art === 'fehler' ? 'alert' : 'status');
  el.append(element('span', null, text));
  const weg = () => el.remove();
  if (aktion) {
    const knopf = element('button', 'knopf klein', aktionText);
    knopf.type = 'button';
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
