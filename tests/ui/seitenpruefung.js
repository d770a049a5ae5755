// What a coach would see as broken on the screen now showing, found in the
// page itself so that chromium and the real window check alike:
//  - text or controls that stick out of the window at the side,
//  - text cut off by its box (an ellipsis counts only when the full text is in
//    the tooltip) or spilling over it,
//  - two pieces of text or controls lying on each other,
//  - raw program words in visible text ("undefined", "NaN", "[object", "Error").
// Loaded as a plain script; it defines window.seitenFehler(auswahlen), which
// returns a list of findings (empty: nothing wrong). Without selectors it looks
// at every visible text and control.
(() => {
  const STANDARD = 'button, select, input, textarea, label, a, h1, h2, h3, p, li, td, th, span, strong, code, output, summary';
  const ROH = /\b(undefined|NaN|null)\b|\[object |\bError\b|Exception|TypeError/;

  // The part of the element the coach can see: its box cut by every
  // ancestor that clips (a scrolling list shows only what is scrolled in).
  // null when nothing of it shows.
  function sichtbarerTeil(el) {
    const stil = getComputedStyle(el);
    if (stil.visibility === 'hidden' || Number(stil.opacity) < 0.05) return null;
    const r = el.getBoundingClientRect();
    let teil = { left: r.left, right: r.right, top: r.top, bottom: r.bottom };
    for (let e = el.parentElement; e && e !== document.documentElement; e = e.parentElement) {
      const s = getComputedStyle(e);
      if (s.overflowX === 'visible' && s.overflowY === 'visible') continue;
      const rahmen = e.getBoundingClientRect();
      teil = {
        left: Math.max(teil.left, rahmen.left), right: Math.min(teil.right, rahmen.right),
        top: Math.max(teil.top, rahmen.top), bottom: Math.min(teil.bottom, rahmen.bottom),
      };
    }
    return teil.right - teil.left >= 1 && teil.bottom - teil.top >= 1 ? teil : null;
  }

  function name(el) {
    const text = (el.innerText || el.value || el.getAttribute('aria-label') || '').trim().replace(/\s+/g, ' ');
    const kennung = el.id ? '#' + el.id : el.className && typeof el.className === 'string' ? '.' + el.className.trim().split(/\s+/).join('.') : '';
    return `${el.tagName.toLowerCase()}${kennung} „${text.slice(0, 40)}“`;
  }

  // Inside the video's frame the score bar lies over the picture on purpose.
  function imVideo(el) {
    return Boolean(el.closest('.video-rahmen, video'));
  }

  function festeEbene(el) {
    for (let e = el; e && e !== document.body; e = e.parentElement) {
      const lage = getComputedStyle(e).position;
      if (lage === 'fixed' || lage === 'sticky') return e;
    }
    return null;
  }

  // A select box is cut when it is narrower than the same box holding only
  // its chosen entry at its natural width (the engine's own arrow and
  // padding). A box whose tooltip holds the whole entry counts as an ellipsis
  // with its tooltip.
  function auswahlAbgeschnitten(el) {
    const gewaehlt = el.selectedOptions && el.selectedOptions[0];
    if (!gewaehlt || el.title.trim() === gewaehlt.textContent.trim()) return false;
    const probe = el.cloneNode(false);
    probe.removeAttribute('id');
    probe.append(gewaehlt.cloneNode(true));
    probe.style.cssText = 'position:absolute;visibility:hidden;width:auto;min-width:0;max-width:none;flex:none;left:0;top:0';
    el.parentElement.append(probe);
    const noetig = probe.getBoundingClientRect().width;
    probe.remove();
    return el.getBoundingClientRect().width < noetig - 1;
  }

  function abgeschnitten(el) {
    if (el.tagName === 'SELECT') return auswahlAbgeschnitten(el);
    if (/^(INPUT|TEXTAREA)$/.test(el.tagName)) return false;
    const stil = getComputedStyle(el);
    if (/(auto|scroll)/.test(stil.overflowX)) return false;
    if (el.scrollWidth <= el.clientWidth + 1) return false;
    if (stil.textOverflow === 'ellipsis' && el.title && el.title.trim() === el.textContent.trim()) return false;
    return true;
  }

  function blatt(el, alle) {
    for (const kind of el.querySelectorAll('*')) if (alle.has(kind)) return false;
    return true;
  }

  function ueberlappen(a, b) {
    const breite = Math.min(a.right, b.right) - Math.max(a.left, b.left);
    const hoehe = Math.min(a.bottom, b.bottom) - Math.max(a.top, b.top);
    return breite > 2 && hoehe > 2;
  }

  window.seitenFehler = function seitenFehler(auswahlen) {
    const fehler = [];
    const fensterBreite = document.documentElement.clientWidth;
    const kandidaten = [...document.querySelectorAll(auswahlen && auswahlen.length ? auswahlen.join(',') : STANDARD)]
      .filter((el) => sichtbarerTeil(el) && (el.innerText || el.value || el.tagName === 'SELECT' || el.tagName === 'INPUT'));
    const menge = new Set(kandidaten);
    for (const el of kandidaten) {
      const r = el.getBoundingClientRect();
      if (r.right > fensterBreite + 1 || r.left < -1) {
        fehler.push(`${name(el)} ragt seitlich heraus (${Math.round(r.left)}–${Math.round(r.right)} von ${fensterBreite})`);
      }
      if (abgeschnitten(el)) fehler.push(`${name(el)} ist abgeschnitten (${el.scrollWidth} von ${el.clientWidth} px)`);
      const text = el.innerText || '';
      if (blatt(el, menge) && ROH.test(text)) fehler.push(`${name(el)} zeigt rohen Programmtext`);
    }
    const blaetter = kandidaten.filter((el) => blatt(el, menge) && !imVideo(el));
    for (let i = 0; i < blaetter.length; i += 1) {
      for (let j = i + 1; j < blaetter.length; j += 1) {
        const a = blaetter[i];
        const b = blaetter[j];
        if (a.contains(b) || b.contains(a)) continue;
        const ebeneA = festeEbene(a);
        const ebeneB = festeEbene(b);
        // A floating layer (a notice) may lie over the page, but not over
        // another floating layer such as the connection banner.
        if ((ebeneA === null) !== (ebeneB === null)) continue;
        if (ueberlappen(sichtbarerTeil(a), sichtbarerTeil(b))) {
          fehler.push(`${name(a)} liegt über ${name(b)}`);
        }
      }
    }
    return fehler;
  };
})();
