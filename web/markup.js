// How the page writes what it shows: its elements by id, a number beside the
// core's, text made safe inside markup, and an element with its text.
export const body = document.body;
export const $ = (id) => document.getElementById(id);

// A number as the page writes it beside the core's: hexadecimal, then
// decimal.
export const hexDec = (n) => `${n < 0 ? '-' : ''}${Math.abs(n).toString(16).toUpperCase()} (${n})`;
export const hex = (n) => n.toString(16).toUpperCase();
const escapes = { '&': '&amp;', '<': '&lt;', '>': '&gt;', '"': '&quot;', "'": '&#39;' };
export const escape = (text) => String(text).replace(/[&<>"']/g, (c) => escapes[c]);

export const capitalised = (text) => text.charAt(0).toUpperCase() + text.slice(1);

export function element(tag, text, className) {
  const node = document.createElement(tag);
  if (text !== undefined) node.textContent = text;
  if (className) node.className = className;
  return node;
}
