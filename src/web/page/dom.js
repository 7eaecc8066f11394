// Building the page's nodes (text only, never markup), text helpers and
// the small builders every page uses.

// ---- DOM building: text only, never markup

const SVG_NS = 'http://www.w3.org/2000/svg';

function addKids(node, kids) {
  for (const k of kids) {
    if (k === null || k === undefined || k === false) continue;
    if (Array.isArray(k)) addKids(node, k);
    else if (k instanceof Node) node.appendChild(k);
    else node.appendChild(document.createTextNode(String(k)));
  }
}

function setProps(node, props) {
  if (!props) return;
  for (const [key, v] of Object.entries(props)) {
    if (v === null || v === undefined || v === false) continue;
    if (key === 'class') node.setAttribute('class', v);
    else if (key === 'text') node.textContent = String(v);
    else if (key === 'value') node.value = String(v);
    else if (key.startsWith('on') && typeof v === 'function') {
      node.addEventListener(key.slice(2), v);
    } else if (key === 'style') {
      throw new Error('inline styles are refused by the page policy; set node.style.x instead');
    } else node.setAttribute(key, v === true ? '' : String(v));
  }
}

// el('p', {class: 'x', onclick: f}, 'text', child, [more]): one HTML element.
function el(tag, props, ...kids) {
  const node = document.createElement(tag);
  setProps(node, props);
  addKids(node, kids);
  return node;
}

function svgEl(tag, props, ...kids) {
  const node = document.createElementNS(SVG_NS, tag);
  setProps(node, props);
  addKids(node, kids);
  return node;
}

function byId(id) {
  return document.getElementById(id);
}

// ---- text helpers

const collator = new Intl.Collator(undefined, { numeric: true, sensitivity: 'base' });

function fold(s) {
  return String(s ?? '').toLocaleLowerCase();
}

function natcmp(a, b) {
  return collator.compare(String(a ?? ''), String(b ?? ''));
}

function plural(n, one, many) {
  return n + ' ' + (n === 1 ? one : many);
}

// The digits (and "-") of a text as a whole number, or null.
function count(text) {
  const n = parseInt(String(text ?? '').replace(/[^0-9-]/g, ''), 10);
  return Number.isNaN(n) ? null : n;
}

// ---- small builders

function linkButton(text, onclick, extra) {
  return el('button', { type: 'button', class: extra ? 'link ' + extra : 'link', onclick }, text);
}

function dot(tone) {
  return el('span', { class: tone ? 'dot ' + tone : 'dot', 'aria-hidden': 'true' });
}

function quiet(text) {
  return el('span', { class: 'quiet' }, text);
}
