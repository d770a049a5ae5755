// Short notices at the top of the page, optionally with one action button
// ("Rückgängig"); they disappear by themselves after a few seconds. They stand
// below the header and below the connection banner while it shows, so they
// never cover what the banner says.

import { element } from './dom.js';

const bereich = document.getElementById('meldungen');
const kopf = document.querySelector('.kopf');
const banner = document.getElementById('verbindung');
const ABSTAND_PX = 8;

function lageSetzen() {
  let unten = kopf ? kopf.getBoundingClientRect().bottom : 0;
  if (banner && !banner.hidden) unten = Math.max(unten, banner.getBoundingClientRect().bottom);
  bereich.style.top = Math.round(unten + ABSTAND_PX) + 'px';
}

// The banner appearing, wrapping to more lines or going away changes its size.
const beobachter = new ResizeObserver(lageSetzen);
for (const el of [kopf, banner]) if (el) beobachter.observe(el);
window.addEventListener('resize', lageSetzen);

// Shows a notice and returns its element.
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
  lageSetzen();
  bereich.append(el);
  setTimeout(weg, dauer_ms);
  while (bereich.children.length > 2) bereich.firstElementChild.remove();
  return el;
}
