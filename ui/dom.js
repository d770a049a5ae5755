// Small helpers for building the page's elements.

// A new element with an optional class and text.
export function element(tag, klasse, text) {
  const el = document.createElement(tag);
  if (klasse) el.className = klasse;
  if (text !== undefined) el.textContent = text;
  return el;
}
