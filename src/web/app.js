'use strict';
// ==== shell, data flow, gates, editing (owner: shell developer) ====
//
// What the two halves of this file call of each other:
// - the pages half defines drawPage(main, key), which fills the emptied main
//   element for the page key; drawDrawer(), select(code, row) and
//   closeDrawer(). While state.form is set, drawDrawer puts formView() alone
//   into the drawer; otherwise it puts editBar(code, row) (null for people
//   who cannot edit) under the notice.
// - this half gives the state, the DOM builders el/svgEl, the column index
//   COL with fv(), the text and row helpers below, api, loadAll, draw, toast,
//   go, and for changes openForm, send(change, row) and isSending().
//   send returns a promise; set state.refocus to a function first to have it
//   called once a successful answer has been drawn. The body class while the
//   drawer shows is drawer-open; buttons of class sender are turned off while
//   a change is on its way.

const POLL_MS = 5000;

const PAGES = [
  ['overview', 'Overview'],
  ['inventory', 'Inventory'],
  ['connections', 'Connections'],
  ['stock', 'Stock'],
  ['racks', 'Racks'],
  ['checks', 'Checks'],
  ['history', 'History'],
  ['lists', 'Lists'],
];

const LOOKS = [
  ['auto', 'Auto (follows the system)'],
  ['light', 'Vesprine light'],
  ['winter', 'Winter'],
  ['harbor', 'Harbor'],
  ['dusk', 'Dusk'],
  ['vesprine', 'Vesprine'],
  ['spring', 'Spring'],
  ['autumn', 'Autumn'],
  ['ember', 'Ember'],
  ['samhain', 'Samhain'],
];

const state = {
  me: null,
  schema: {},
  tables: {},
  last: null,
  checks: [],
  history: [],
  histMore: false,
  sort: {},
  query: {},
  filter: {},
  site: null,
  selected: null,
  listTab: 'sites',
  form: null,
  confirm: null,
  notice: null,
  sending: false,
  stale: false,
  updated: null,
  gated: false,
  refocus: null,
};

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

// ---- the column index: COL[code][label] is the field's index

const COLUMNS_NEEDED = {
  items: ['Asset Tag', 'Serial Number', 'Component Type', 'Manufacturer', 'Model', 'Status', 'Site',
    'Room', 'Location', 'Position (U)', 'Height (U)', 'Hostname', 'Project'],
  connections: ['Cable ID', 'Status', 'Type', 'Speed', 'A Device', 'A Port', 'B Device', 'B Port',
    'A Rack/Location', 'B Rack/Location', 'A Serial', 'B Serial'],
  ports: ['Device', 'Port', 'Kind', 'Port Type'],
  supplies: ['Item', 'Quantity', 'Minimum Qty', 'Category', 'Class'],
  racks: ['Site', 'Room', 'Name', 'Units', 'Kind', 'Notes'],
  sites: ['Name'],
  rooms: ['Site', 'Name'],
  models: ['Model'],
};

const COL = {};

function buildColumns() {
  for (const [code, labels] of Object.entries(COLUMNS_NEEDED)) {
    const fields = state.schema[code] ? state.schema[code].fields : [];
    COL[code] = {};
    for (const label of labels) {
      const i = fields.findIndex(f => f.label === label);
      if (i < 0) throw new Error('no field ' + label + ' in ' + code);
      COL[code][label] = i;
    }
  }
}

// A row's value by field label (a row object with f, or a values list).
function fv(code, row, label) {
  const values = Array.isArray(row) ? row : row.f;
  return values[COL[code][label]] ?? '';
}

function rowsOf(code) {
  return state.tables[code] || [];
}

function findRow(code, n) {
  return rowsOf(code).find(r => r.row === n) || null;
}

function singular(code) {
  const t = state.schema[code];
  return t ? fold(t.singular) : code;
}

// ---- row helpers

function item(name) {
  const key = fold(name);
  if (!key) return null;
  const rows = rowsOf('items');
  return rows.find(r => fold(fv('items', r, 'Asset Tag')) === key)
    || rows.find(r => fv('items', r, 'Serial Number') !== '' && fold(fv('items', r, 'Serial Number')) === key)
    || null;
}

function deviceName(row) {
  return fv('items', row, 'Asset Tag') || fv('items', row, 'Serial Number') || 'item ' + row.row;
}

function sites() {
  const seen = new Set();
  const out = [];
  const add = name => {
    const k = fold(name);
    if (k === '' || seen.has(k)) return;
    seen.add(k);
    out.push(name);
  };
  for (const r of rowsOf('sites')) add(fv('sites', r, 'Name'));
  for (const r of rowsOf('items')) add(fv('items', r, 'Site'));
  return out;
}

// Where an item is listed: 'shelf', 'decom' or 'service'.
function itemPlace(row) {
  const s = fold(fv('items', row, 'Status'));
  if (s === 'stock' || s === 'reserved') return 'shelf';
  if (s === 'decommissioned') return 'decom';
  return 'service';
}

function linkRetired(row) {
  return fold(fv('connections', row, 'Status')) === 'decommissioned';
}

// 'supply', 'part' or 'cable'.
function supplyClass(row) {
  const c = fold(fv('supplies', row, 'Class'));
  if (c === 'supply' || c === 'part' || c === 'cable') return c;
  if (/(^|[^\p{L}\p{N}])(cable|cables|cord|cords|fiber|fibre)($|[^\p{L}\p{N}])/u.test(fold(fv('supplies', row, 'Category')))) {
    return 'cable';
  }
  return 'supply';
}

// 'good', 'warn', 'bad' or '' for a status value of a table.
function statusClass(code, value) {
  const v = fold(value);
  if (code === 'items') {
    if (v === 'deployed') return 'good';
    if (v === 'stock' || v === 'reserved') return 'warn';
  } else if (code === 'connections') {
    if (v === 'active') return 'good';
    if (v === 'planned') return 'warn';
    if (v === 'disabled') return 'bad';
  }
  return '';
}

// The name of a row in texts, from its values.
function rowName(code, values) {
  if (!state.schema[code] || !values) return '';
  const g = label => values[COL[code] ? COL[code][label] : -1] ?? '';
  switch (code) {
    case 'items': return g('Asset Tag') || g('Serial Number') || 'an item';
    case 'connections':
      return g('Cable ID') || (g('A Device') + ' ' + g('A Port') + ' to ' + g('B Device') + ' ' + g('B Port')).trim();
    case 'ports': return g('Device') + ' ' + g('Port');
    case 'supplies': return g('Item');
    case 'racks': return 'rack ' + g('Name');
    case 'models': return g('Model');
    default: return values[0] ?? '';
  }
}

// ---- reading the API

async function readJson(res) {
  try {
    return await res.json();
  } catch (e) {
    return null;
  }
}

async function api(path) {
  const res = await fetch(path, {
    credentials: 'same-origin',
    cache: 'no-store',
    headers: { Accept: 'application/json' },
  });
  const body = await readJson(res);
  if (res.status < 200 || res.status > 299) {
    const msg = body && typeof body.error === 'string' ? body.error : 'The server answered ' + res.status + '.';
    const err = new Error(msg);
    err.status = res.status;
    err.closed = !!(body && body.closed === true);
    throw err;
  }
  return body;
}

async function loadAll() {
  const [data, checks, hist] = await Promise.all([
    api('/api/v1/data'),
    api('/api/v1/checks'),
    api('/api/v1/history?limit=300'),
  ]);
  state.tables = data.tables || {};
  state.last = data.last;
  state.checks = checks.checks || [];
  state.history = hist.entries || [];
  state.histMore = !!hist.more;
  state.updated = new Date();
}

// ---- toast

let toastTimer = null;

function toast(text, bad) {
  let t = byId('toast');
  if (!t) {
    t = el('div', { id: 'toast', role: 'status', 'aria-live': 'polite' });
    document.body.appendChild(t);
  }
  t.className = bad ? 'toast bad' : 'toast';
  t.textContent = text;
  t.hidden = false;
  placeToast(t);
  clearTimeout(toastTimer);
  toastTimer = setTimeout(() => { t.hidden = true; }, 4500);
}

// Where the drawer covers the whole width, a toast over an open form sits
// above its Save and Cancel bar; wider, the style sheet moves it beside the
// drawer.
const NARROW_PX = 860;

function placeToast(t) {
  t.style.bottom = '';
  const bar = document.querySelector('#drawer:not([hidden]) .formactions');
  if (!bar || window.innerWidth > NARROW_PX) return;
  t.style.bottom = Math.max(22, Math.round(window.innerHeight - bar.getBoundingClientRect().top + 8)) + 'px';
}

// ---- looks

function currentLook() {
  let v = null;
  try {
    v = localStorage.getItem('cv-look');
  } catch (e) {
    v = null;
  }
  // A stored value that names no look is left alone and not used.
  return LOOKS.some(l => l[0] === v) ? v : 'auto';
}

// The look chosen in this page even when storage refuses it.
let lookHere = null;

const darkQuery = window.matchMedia ? window.matchMedia('(prefers-color-scheme: dark)') : null;

function applyLook() {
  const key = lookHere || currentLook();
  const look = key === 'auto' ? (darkQuery && darkQuery.matches ? 'auto-dark' : 'light') : key;
  document.documentElement.setAttribute('data-look', look);
}

function setLook(key) {
  if (!LOOKS.some(l => l[0] === key)) return;
  lookHere = key;
  try {
    localStorage.setItem('cv-look', key);
  } catch (e) {
    // Storage may be off; the look still holds for this page.
  }
  applyLook();
}

// ---- routes

function route() {
  const parts = location.hash.replace(/^#/, '').replace(/^\//, '').split('/');
  return PAGES.some(p => p[0] === parts[0]) ? parts[0] : 'overview';
}

function go(key) {
  location.hash = '#/' + key;
}

// ---- drawing the shell

function draw() {
  if (state.gated) return;
  drawNav();
  drawWho();
  const main = byId('main');
  clearMain(main);
  if (typeof drawPage === 'function') drawPage(main, route());
  if (typeof drawDrawer === 'function') drawDrawer();
}

function navCount(key) {
  if (key === 'checks') {
    if (!state.checks.length) return null;
    const bad = state.checks.some(c => c.sev === 'error');
    return el('span', { class: bad ? 'count bad' : 'count' }, String(state.checks.length));
  }
  if (key === 'inventory') {
    // Counted once per load: the rail is drawn again with every page.
    const n = once('count:service', () => rowsOf('items').filter(r => itemPlace(r) === 'service').length);
    return el('span', { class: 'count' }, String(n));
  }
  if (key === 'connections') return el('span', { class: 'count' }, String(rowsOf('connections').length));
  return null;
}

function drawNav() {
  const nav = document.querySelector('.rail .nav');
  const here = route();
  nav.replaceChildren(...PAGES.map(([key, name]) => el('a', {
    href: '#/' + key,
    'aria-current': key === here ? 'page' : null,
  }, el('span', { class: 'navname' }, name), navCount(key))));
}

function liveLine() {
  if (state.stale) return 'Not reaching the server';
  if (!state.updated) return 'Live';
  return 'Live · updated ' + state.updated.toLocaleTimeString(undefined, { hour: '2-digit', minute: '2-digit' });
}

function drawWho() {
  const who = document.querySelector('.rail .who');
  const badge = byId('netbadge');
  badge.hidden = !state.stale;
  const me = state.me;
  if (!me) {
    who.hidden = true;
    return;
  }
  const roles = ['viewer', 'editor', 'admin'].filter(r => me.roles && me.roles[r]);
  const live = el('p', { class: 'live' },
    el('span', { class: state.stale ? 'dot warn' : 'dot good', 'aria-hidden': 'true' }), liveLine());
  let pick = byId('look');
  if (!pick) {
    // Made once and kept, so that a redraw never closes it under the pointer.
    pick = el('select', { id: 'look', onchange: e => setLook(e.target.value) },
      LOOKS.map(([key, name]) => el('option', { value: key }, name)));
    who.replaceChildren(
      el('p', { class: 'whoname' }, el('b', null, me.name), ' (' + roles.join(', ') + ')'),
      live,
      el('label', { class: 'lookpick', for: 'look' }, 'Look'),
      pick,
      el('p', { class: 'quiet' }, (me.writes ? 'Can edit' : 'Read-only') + ' · ' + me.version));
  } else {
    who.querySelector('.live').replaceWith(live);
  }
  if (document.activeElement !== pick) pick.value = lookHere || currentLook();
  who.hidden = false;
}

// ---- gates

function gate(title, text) {
  state.gated = true;
  state.form = null;
  state.selected = null;
  state.confirm = null;
  state.notice = null;
  state.tables = {};
  state.checks = [];
  state.history = [];
  const drawer = byId('drawer');
  drawer.replaceChildren();
  drawer.hidden = true;
  document.body.classList.remove('drawer-open');
  document.querySelector('.rail .who').hidden = true;
  document.querySelector('.rail .who').replaceChildren();
  byId('netbadge').hidden = true;
  document.querySelector('.rail .nav').replaceChildren();
  byId('main').replaceChildren(el('div', { class: 'gate' }, el('h1', null, title), el('p', null, text)));
}

function reopen(wait) {
  setTimeout(async () => {
    try {
      await api('/api/v1/last');
      location.reload();
    } catch (e) {
      reopen(2 * POLL_MS);
    }
  }, wait);
}

// ---- following changes

function typing() {
  const a = document.activeElement;
  return !!a && (a.tagName === 'INPUT' || a.tagName === 'SELECT' || a.tagName === 'TEXTAREA');
}

// Polling stops only when a poll itself meets a gate. A gate put up by a
// change keeps it going, so that the next poll arranges the reopening.
async function poll() {
  try {
    const body = await api('/api/v1/last');
    if (state.gated) {
      // The page was gated by a change and the server answers again.
      location.reload();
      return;
    }
    if (body.last !== state.last) {
      const x = window.scrollX;
      const y = window.scrollY;
      await loadAll();
      if (!state.gated) {
        if (typing() || state.form || (typeof dragging === 'function' && dragging())) {
          drawNav();
          drawWho();
        } else {
          draw();
          window.scrollTo(x, y);
        }
      }
    }
    if (state.stale && !state.gated) {
      state.stale = false;
      drawWho();
    }
  } catch (e) {
    if (e.status === 503 && e.closed) {
      gate('The web page is closed', e.message);
      reopen(POLL_MS);
      return;
    }
    if (e.status === 403) {
      gate('This page is no longer open to you',
        e.message + '. An administrator can give your name a role in the server’s users file.');
      reopen(2 * POLL_MS);
      return;
    }
    if (!state.stale && !state.gated) {
      state.stale = true;
      drawWho();
    }
  }
  setTimeout(poll, POLL_MS);
}

// ---- start

async function start() {
  applyLook();
  if (darkQuery) {
    if (darkQuery.addEventListener) darkQuery.addEventListener('change', applyLook);
    else if (darkQuery.addListener) darkQuery.addListener(applyLook);
  }
  try {
    state.me = await api('/api/v1/me');
  } catch (e) {
    if (e.status === 503 && e.closed) {
      gate('The web page is closed', e.message);
      reopen(2 * POLL_MS);
    } else if (e.status === 403) {
      gate('This page is not open to you', e.message + '. An administrator can give your name a role in the server’s users file; the page also needs a certificate from your organisation’s Corvanum authority.');
    } else {
      gate('The server cannot be reached', e.message + ' Try again in a moment.');
    }
    return;
  }
  try {
    const schema = await api('/api/v1/schema');
    state.schema = {};
    for (const t of schema.tables || []) state.schema[t.code] = t;
    buildColumns();
    await loadAll();
  } catch (e) {
    gate('The data could not be read', e.message);
    return;
  }
  window.addEventListener('hashchange', () => {
    state.selected = null;
    draw();
    // A new page starts at its top: focus alone would scroll a long page's
    // heading under the rail, which stays at the top of a narrow screen.
    window.scrollTo(0, 0);
    byId('main').focus({ preventScroll: true });
  });
  document.addEventListener('keydown', e => {
    if (e.key !== 'Escape' || state.gated) return;
    if (state.form) escapeForm();
    else if (state.selected && typeof closeDrawer === 'function') closeDrawer();
  });
  draw();
  setTimeout(poll, POLL_MS);
}

// ---- editing: the edit bar and its question

function canEdit() {
  return !!(state.me && state.me.writes);
}

function isSending() {
  return state.sending;
}

// A button that sends a change: off while another change is on its way.
function sender(props, ...kids) {
  const b = el('button', Object.assign({ type: 'button' }, props), ...kids);
  b.classList.add('sender');
  b.disabled = state.sending;
  return b;
}

function goesToDecom(code, r) {
  return (code === 'items' && itemPlace(r) !== 'decom') || (code === 'connections' && !linkRetired(r));
}

function editBar(code, row) {
  if (!canEdit()) return null;
  const r = typeof row === 'number' ? findRow(code, row) : row;
  if (!r) return null;
  const c = state.confirm;
  if (c && c.code === code && c.row === r.row) return confirmBox(code, r);
  const bar = el('div', { class: 'editbar' },
    el('button', { type: 'button', class: 'primary', onclick: () => openForm(code, r.row) }, 'Edit'));
  if (code === 'supplies') {
    const stock = delta => () => send({ op: 'stock', table: 'supplies', row: r.row, ver: r.ver, delta }, r.row);
    bar.append(
      sender({ 'aria-label': 'One fewer on hand', onclick: stock(-1) }, '− 1'),
      sender({ 'aria-label': 'One more on hand', onclick: stock(1) }, '+ 1'));
  }
  bar.append(el('button', {
    type: 'button',
    class: 'quiet',
    onclick: () => {
      state.confirm = { code, row: r.row };
      drawDrawer();
      const keep = document.querySelector('#drawer .confirm .keep');
      if (keep) keep.focus();
    },
  }, 'Delete…'));
  return bar;
}

function confirmBox(code, r) {
  const decom = goesToDecom(code, r);
  const name = singular(code) + ' ' + (rowName(code, r.f) || r.row);
  let extra = '';
  if (decom && code === 'items') {
    extra = ' It becomes Decommissioned: it leaves any rack it is in, and its connections in service are decommissioned with it. It can be given a status again later.';
  } else if (decom) {
    extra = ' It becomes Decommissioned and can be given a status again later.';
  } else if (code === 'items') {
    extra = ' Its ports go with it; connections that name it stay, and the Checks page will list them.';
  }
  const what = decom ? 'Move to Decom' : 'Delete';
  return el('div', { class: 'confirm', role: 'alertdialog', 'aria-label': what },
    el('p', null, el('b', null, decom ? 'Move ' + name + ' to Decom?' : 'Delete ' + name + ' for good?'),
      extra + ' The history keeps a record of it.'),
    el('div', { class: 'actions' },
      sender({ class: 'danger', onclick: () => send({ op: 'delete', table: code, row: r.row, ver: r.ver }, r.row) }, what),
      el('button', {
        type: 'button',
        class: 'keep',
        onclick: () => {
          state.confirm = null;
          drawDrawer();
        },
      }, 'Keep it')));
}

// ---- editing: the form

let formSeq = 0;

function openForm(code, row, presets) {
  const t = state.schema[code];
  if (!t || !canEdit()) return;
  const r = row === null || row === undefined ? null : findRow(code, row);
  const values = r ? r.f.slice() : t.fields.map(f => f.default ?? '');
  while (values.length < t.fields.length) values.push('');
  for (const [i, v] of Object.entries(presets || {})) values[Number(i)] = String(v);
  if (!r && code === 'connections') fillEnds(values);
  formSeq += 1;
  state.form = {
    id: formSeq,
    code,
    row: r ? r.row : null,
    ver: r ? r.ver : null,
    values,
    base: values.slice(),
    error: null,
    field: null,
    choices: {},
    busy: false,
    askDiscard: false,
  };
  state.confirm = null;
  state.notice = null;
  drawDrawer();
  refreshChoices();
  focusFirstControl();
}

function formNode() {
  return document.querySelector('#drawer form.editform');
}

function focusFirstControl() {
  const f = formNode();
  const c = f && f.querySelector('input, select');
  if (c) c.focus();
}

function control(i) {
  const f = formNode();
  return f ? f.querySelector('#ff-' + i) : null;
}

// Every control's value into the form's values; a missing one counts as empty.
function readControls() {
  const form = state.form;
  if (!form || !formNode()) return;
  form.values = form.values.map((v, i) => {
    const c = control(i);
    return c ? c.value : '';
  });
}

function itemSpot(it) {
  const loc = fv('items', it, 'Location');
  const pos = fv('items', it, 'Position (U)');
  let span = '';
  if (loc !== '' && pos !== '') {
    const start = count(pos);
    const height = count(fv('items', it, 'Height (U)'));
    span = start !== null && height !== null && height > 1 ? 'U' + start + '-' + (start + height - 1) : 'U' + pos;
  }
  return [fv('items', it, 'Site'), fv('items', it, 'Room'), loc, span].filter(p => p !== '').join(' / ');
}

function fillEnds(values) {
  const c = COL.connections;
  let filled = false;
  for (const side of ['A', 'B']) {
    const it = item(values[c[side + ' Device']]);
    if (!it) continue;
    const li = c[side + ' Rack/Location'];
    const si = c[side + ' Serial'];
    if (values[li] === '') {
      const spot = itemSpot(it);
      if (spot !== '') {
        values[li] = spot;
        filled = true;
      }
    }
    if (values[si] === '') {
      const serial = fv('items', it, 'Serial Number');
      if (serial !== '') {
        values[si] = serial;
        filled = true;
      }
    }
  }
  return filled;
}

function fillOptions(i) {
  const form = state.form;
  const field = state.schema[form.code].fields[i];
  const list = form.choices[i];
  const current = form.values[i] ?? '';
  if (field.kind === 'menu') {
    const sel = control(i);
    if (!sel) return;
    const opts = [];
    if (list) {
      opts.push(el('option', { value: '' }, ''));
      for (const ch of list) opts.push(el('option', { value: ch.value }, ch.note ? ch.value + ' (' + ch.note + ')' : ch.value));
      if (current !== '' && !list.some(ch => fold(ch.value) === fold(current))) {
        opts.push(el('option', { value: current }, current));
      }
    } else {
      opts.push(el('option', { value: current }, current));
    }
    sel.replaceChildren(...opts);
    const same = [...sel.options].find(o => o.value === current)
      || [...sel.options].find(o => fold(o.value) === fold(current));
    if (same) sel.value = same.value;
  } else {
    const dl = formNode() && formNode().querySelector('#fl-' + i);
    if (!dl) return;
    dl.replaceChildren(...(list || []).map(ch => el('option', { value: ch.value, label: ch.note || null })));
  }
}

let choicesTimer = null;

function refreshChoices() {
  clearTimeout(choicesTimer);
  choicesTimer = setTimeout(() => {
    const form = state.form;
    if (!form) return;
    readControls();
    const id = form.id;
    let tail = form.values.map(v => '&v=' + encodeURIComponent(v)).join('');
    if (form.row !== null) tail += '&row=' + form.row;
    state.schema[form.code].fields.forEach((f, i) => {
      if (f.kind !== 'menu' && f.kind !== 'suggest') return;
      api('/api/v1/choices?table=' + encodeURIComponent(form.code) + '&field=' + i + tail).then(body => {
        if (!state.form || state.form.id !== id || !body || !Array.isArray(body.choices)) return;
        state.form.choices[i] = body.choices;
        fillOptions(i);
      }, () => {
        // Without choices the field still takes typed text.
      });
    });
  }, 120);
}

function withdrawQuestion() {
  const form = state.form;
  if (!form || !form.askDiscard) return;
  form.askDiscard = false;
  const box = document.querySelector('#drawer .discard');
  if (box) box.remove();
}

function fieldControl(form, f, i) {
  const value = form.values[i] ?? '';
  const bad = form.field === i && form.error !== null;
  const common = {
    id: 'ff-' + i,
    name: f.key,
    'aria-invalid': bad ? 'true' : null,
    'aria-describedby': bad ? 'fe-' + i : null,
    oninput: e => {
      form.values[i] = e.target.value;
      withdrawQuestion();
    },
    onchange: e => {
      form.values[i] = e.target.value;
      if (form.code === 'connections' && (i === COL.connections['A Device'] || i === COL.connections['B Device'])) {
        readControls();
        if (fillEnds(form.values)) {
          for (const side of ['A', 'B']) {
            for (const label of [side + ' Rack/Location', side + ' Serial']) {
              const k = COL.connections[label];
              const c = control(k);
              if (c) c.value = form.values[k];
            }
          }
        }
      }
      refreshChoices();
    },
  };
  if (f.kind === 'menu') {
    return [el('select', common, el('option', { value }, value))];
  }
  const input = el('input', Object.assign(common, {
    type: 'text',
    autocomplete: 'off',
    spellcheck: f.label === 'Notes' ? 'true' : 'false',
    list: f.kind === 'suggest' ? 'fl-' + i : null,
    inputmode: f.kind === 'number' ? 'numeric' : null,
    placeholder: f.kind === 'date' ? 'YYYY-MM-DD' : null,
  }));
  input.value = value;
  return [input, f.kind === 'suggest' ? el('datalist', { id: 'fl-' + i }) : null];
}

// The form as the drawer shows it.
function formView() {
  const form = state.form;
  const t = state.schema[form.code];
  const live = form.row !== null ? findRow(form.code, form.row) : null;
  const name = form.row !== null ? rowName(form.code, live ? live.f : form.base) : '';
  const title = form.row !== null ? 'Edit ' + (name || fold(t.singular)) : 'New ' + fold(t.singular);
  const node = el('form', {
    class: 'editform',
    novalidate: true,
    onsubmit: e => {
      e.preventDefault();
      save();
    },
  });
  node.append(el('div', { class: 'formhead' },
    el('div', null, el('h2', { tabindex: '-1' }, title),
      el('p', { class: 'quiet' }, 'Checked by the same rules as the terminal program’s form.')),
    el('button', { type: 'button', class: 'quiet', onclick: cancelForm }, 'Cancel')));
  if (form.askDiscard) {
    node.append(el('div', { class: 'confirm discard', role: 'alertdialog', 'aria-label': 'Discard what you typed?' },
      el('p', null, el('b', null, 'Discard what you typed?'), ' Press Esc again to discard it, or keep editing.'),
      el('div', { class: 'actions' },
        el('button', { type: 'button', class: 'danger', onclick: cancelForm }, 'Discard'),
        el('button', { type: 'button', class: 'keep', onclick: keepEditing }, 'Keep editing'))));
  }
  if (form.error !== null && form.field === null) {
    node.append(el('p', { class: 'notice bad', role: 'alert' }, form.error));
  }
  t.fields.forEach((f, i) => {
    const bad = form.field === i && form.error !== null;
    node.append(el('div', { class: bad ? 'field invalid' : 'field' },
      el('label', { for: 'ff-' + i }, f.label),
      fieldControl(form, f, i),
      bad ? el('p', { class: 'fielderr', id: 'fe-' + i }, form.error) : null));
  });
  const saveBtn = el('button', { type: 'submit', class: 'primary' }, form.busy ? 'Saving…' : 'Save');
  saveBtn.disabled = form.busy || state.sending;
  node.append(el('div', { class: 'actions formactions' }, saveBtn,
    el('button', { type: 'button', onclick: cancelForm }, 'Cancel')));
  // Fill the menus and suggestion lists once the controls are in the page.
  queueMicrotask(() => {
    if (state.form === form) for (const i of Object.keys(form.choices)) fillOptions(Number(i));
  });
  return node;
}

function cancelForm() {
  state.form = null;
  draw();
}

function keepEditing() {
  if (!state.form) return;
  state.form.askDiscard = false;
  drawDrawer();
  focusFirstControl();
}

function escapeForm() {
  const form = state.form;
  if (!form || form.busy) return;
  readControls();
  const changed = form.values.some((v, i) => (v ?? '') !== (form.base[i] ?? ''));
  if (form.askDiscard || !changed) {
    cancelForm();
    return;
  }
  form.askDiscard = true;
  drawDrawer();
  const keep = document.querySelector('#drawer .discard .keep');
  if (keep) keep.focus();
}

function save() {
  const form = state.form;
  if (!form || form.busy || state.sending) return;
  readControls();
  form.busy = true;
  withdrawQuestion();
  const b = formNode() && formNode().querySelector('button[type=submit]');
  if (b) {
    b.textContent = 'Saving…';
    b.disabled = true;
  }
  return send({ op: 'save', table: form.code, row: form.row, ver: form.ver, fields: form.values.slice() }, form.row);
}

// ---- sending one change

async function send(change, row) {
  if (state.sending || state.gated) return;
  state.sending = true;
  for (const b of document.querySelectorAll('button.sender')) b.disabled = true;
  try {
    await sendNow(change, row);
  } finally {
    state.sending = false;
    for (const b of document.querySelectorAll('button.sender')) b.disabled = false;
    const f = state.form;
    const sb = f && !f.busy && formNode() && formNode().querySelector('button[type=submit]');
    if (sb) sb.disabled = false;
  }
}

async function reloadQuietly() {
  try {
    await loadAll();
    return true;
  } catch (e) {
    return false;
  }
}

async function sendNow(change, row) {
  let res;
  try {
    res = await fetch('/api/v1/change', {
      method: 'POST',
      credentials: 'same-origin',
      cache: 'no-store',
      headers: {
        'Content-Type': 'application/json',
        Accept: 'application/json',
        'X-CSRF-Token': state.me.token,
      },
      body: JSON.stringify(change),
    });
  } catch (e) {
    // The request may have reached the server and been committed before the
    // answer was lost: never say nothing was changed, show what stands now.
    state.refocus = null;
    const read = await reloadQuietly();
    if (state.gated) return;
    failed(null, 'The answer from the server was lost, so the change may or may not have been made. ' + (read
      ? 'The page has read the data again; check it before you try again.'
      : 'Check the data once the server answers again, before you try again.'));
    if (state.form) {
      drawNav();
      drawWho();
    } else {
      draw();
    }
    return;
  }
  const body = await readJson(res);
  const status = res.status;
  const b = body && typeof body === 'object' ? body : {};
  const msg = typeof b.message === 'string' ? b.message
    : typeof b.error === 'string' ? b.error : 'The server answered ' + status + '.';
  if (state.gated) return;
  if (status >= 200 && status <= 299) {
    state.form = null;
    state.confirm = null;
    await reloadQuietly();
    if (state.gated) return;
    if (change.op === 'delete') {
      state.selected = null;
      state.notice = null;
      toast(msg);
      draw();
    } else {
      const code = change.op === 'stock' ? 'supplies' : change.table;
      state.selected = { code, row: typeof b.row === 'number' ? b.row : row };
      state.notice = { tone: 'good', text: msg };
      toast(msg);
      draw();
    }
    const again = state.refocus;
    state.refocus = null;
    if (typeof again === 'function') again();
    return;
  }
  state.refocus = null;
  if (status === 409 && state.form && change.op === 'save') {
    const form = state.form;
    await reloadQuietly();
    if (state.gated || state.form !== form) return;
    const t = state.schema[form.code];
    const what = fold(t.singular);
    const r = form.row !== null ? findRow(form.code, form.row) : null;
    if (r) {
      const diffs = [];
      t.fields.forEach((f, i) => {
        if ((form.base[i] ?? '') !== (r.f[i] ?? '')) diffs.push(f.label + ' is now “' + (r.f[i] ?? '') + '”');
      });
      let text = 'Someone else changed this ' + what + ' while you were editing it';
      if (diffs.length) {
        text += ' (' + diffs.slice(0, 3).join('; ') + (diffs.length > 3 ? ', and ' + (diffs.length - 3) + ' more' : '') + ')';
      }
      text += '. What you typed is kept below: Save again to put it in place of their change, or Cancel to see theirs.';
      form.error = text;
      form.ver = r.ver;
      form.base = r.f.slice();
    } else {
      form.error = 'Someone else deleted this ' + what + ' while you were editing it. What you typed is kept below so that you can copy it; it cannot be saved here.';
    }
    form.field = null;
    form.busy = false;
    draw();
    return;
  }
  if (status === 409) {
    state.form = null;
    state.confirm = null;
    await reloadQuietly();
    if (state.gated) return;
    state.notice = { tone: 'bad', text: msg };
    draw();
    return;
  }
  if (status === 503 && b.closed === true) {
    gate('The web page is closed', msg);
    return;
  }
  failed(Number.isInteger(b.field) ? b.field : null, msg);
}

function failed(field, message) {
  const form = state.form;
  if (form) {
    form.busy = false;
    form.error = message;
    form.field = field;
    drawDrawer();
    toast(message, true);
    const c = field !== null ? control(field) : null;
    if (c) {
      // Focus alone would stop at the control's edge, under the sticky bar.
      c.focus({ preventScroll: true });
      revealField(c.closest('.field') || c);
    } else focusFirstControl();
    return;
  }
  state.confirm = null;
  state.notice = { tone: 'bad', text: message };
  drawDrawer();
  toast(message, true);
}

// Scrolls the drawer so that a field, its message with it, stands clear of
// the Save and Cancel bar and of a toast over the form.
function revealField(node) {
  const drawer = byId('drawer');
  const bar = drawer.querySelector('.formactions');
  const box = drawer.getBoundingClientRect();
  const r = node.getBoundingClientRect();
  let bottom = bar ? bar.getBoundingClientRect().top : box.bottom;
  const t = byId('toast');
  if (t && !t.hidden) {
    const tr = t.getBoundingClientRect();
    if (tr.left < r.right && tr.right > r.left && tr.top < bottom) bottom = tr.top;
  }
  const room = 12;
  if (r.bottom > bottom - room) drawer.scrollTop += r.bottom - (bottom - room);
  else if (r.top < box.top + room) drawer.scrollTop -= box.top + room - r.top;
}

document.addEventListener('DOMContentLoaded', start);


// ==== end shell ====

// ==== pages, tables, rack drawings, drawer (owner: pages developer) ====
//
// What this half gives the shell: drawPage(main, key), drawDrawer(),
// select(code, row), closeDrawer(), and dragging(): true while a rack device
// is being dragged. A poll that finds new data should then leave the main
// element alone (it would drop the pointer capture); the drag's end draws
// the fresh data itself.

// ---- what many rows look up, built once for each reading of the data

let derivedOf = null;
let derivedData = null;

function derived() {
  if (derivedOf !== state.tables) {
    derivedOf = state.tables;
    derivedData = { lazy: new Map() };
  }
  return derivedData;
}

// One value per reading of the data, worked out on first use.
function once(name, make) {
  const d = derived();
  if (!d.lazy.has(name)) d.lazy.set(name, make());
  return d.lazy.get(name);
}

function rowByNumber(code) {
  return once('rows:' + code, () => new Map(rowsOf(code).map(r => [r.row, r])));
}

// Each row's place in its table's order.
function rowPlaces(code) {
  return once('places:' + code, () => new Map(rowsOf(code).map((r, i) => [r, i])));
}

function placeKey(site, room, loc) {
  return fold(site) + '\u0000' + fold(room) + '\u0000' + fold(loc);
}

// Inventory rows by the folded site, room and location they name.
function itemsByPlace() {
  return once('byPlace', () => {
    const m = new Map();
    for (const r of rowsOf('items')) {
      const k = placeKey(fv('items', r, 'Site'), fv('items', r, 'Room'), fv('items', r, 'Location'));
      let list = m.get(k);
      if (!list) m.set(k, list = []);
      list.push(r);
    }
    return m;
  });
}

function siteList() {
  return once('sites', () => sites());
}

// Rows of a table grouped by the folded value of one field.
function groupBy(code, label) {
  return once('group:' + code + ':' + label, () => {
    const m = new Map();
    for (const r of rowsOf(code)) {
      const k = fold(fv(code, r, label));
      if (k === '') continue;
      let list = m.get(k);
      if (!list) m.set(k, list = []);
      list.push(r);
    }
    return m;
  });
}

// The folded text of every value of each row, for searching.
function haystacks(code) {
  return once('hay:' + code, () => {
    const m = new Map();
    for (const r of rowsOf(code)) m.set(r, fold(r.f.join('\n')));
    return m;
  });
}

// The place of each value of a field in natural order: rows then sort by
// whole numbers instead of comparing texts again and again.
function sortRanks(code, col) {
  return once('rank:' + code + ':' + col, () => {
    const distinct = new Map();
    for (const r of rowsOf(code)) {
      const v = r.f[col] ?? '';
      if (!distinct.has(v)) distinct.set(v, 0);
    }
    const values = [...distinct.keys()].sort(natcmp);
    let rank = 0;
    values.forEach((v, i) => {
      if (i > 0 && natcmp(values[i - 1], v) !== 0) rank += 1;
      distinct.set(v, rank);
    });
    return distinct;
  });
}

// All rows of a table in the order of one column, ties by row number.
function sortedRows(code, col, dir) {
  return once('sorted:' + code + ':' + col + ':' + dir, () => {
    const ranks = sortRanks(code, col);
    const keyed = rowsOf(code).map(r => ({ r, k: ranks.get(r.f[col] ?? '') * dir }));
    keyed.sort((a, b) => (a.k - b.k) || (a.r.row - b.r.row));
    return keyed.map(x => x.r);
  });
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

function isEditor() {
  return canEdit();
}

// ---- page heads and tools

const DATE_TIME = { year: 'numeric', month: 'short', day: 'numeric', hour: '2-digit', minute: '2-digit' };

function printLine() {
  return 'Corvanum · printed ' + new Date().toLocaleString(undefined, DATE_TIME)
    + ' by ' + (state.me ? state.me.name : '') + ' · data as of change ' + state.last;
}

function head(title, lede, tools) {
  const kids = [el('h1', null, title)];
  const t = (tools || []).filter(Boolean);
  if (t.length) kids.push(el('div', { class: 'tools' }, t));
  if (lede) kids.push(el('p', { class: 'lede' }, el('span', null, lede)));
  kids.push(el('p', { class: 'printinfo' }, printLine()));
  return el('header', { class: 'head' }, kids);
}

function printButton() {
  return el('button', { type: 'button', class: 'noprint', onclick: () => window.print() }, 'Print');
}

const SEARCH_PAUSE_MS = 150;
const searchTimers = {};

function searchBox(key, label) {
  const input = el('input', {
    type: 'search',
    class: 'search',
    placeholder: label,
    'aria-label': label,
    autocomplete: 'off',
    spellcheck: 'false',
  });
  input.value = state.query[key] || '';
  input.addEventListener('input', () => {
    state.query[key] = input.value;
    // One redraw per pause in typing, not one per key.
    clearTimeout(searchTimers[key]);
    searchTimers[key] = setTimeout(() => redrawTable(key), SEARCH_PAUSE_MS);
  });
  return input;
}

function addButton(code, label) {
  if (!isEditor()) return null;
  return el('button', { type: 'button', class: 'primary', onclick: () => openForm(code, null, {}) }, label);
}

function chipGroup(label, buttons) {
  return el('div', { class: 'chips', role: 'group', 'aria-label': label },
    el('span', { class: 'chiplabel', 'aria-hidden': 'true' }, label), buttons);
}

function chip(text, pressed, onclick) {
  return el('button', { type: 'button', class: 'chip', 'aria-pressed': pressed ? 'true' : 'false', onclick }, text);
}

// choices: [value, text] pairs.
function chipRow(label, key, choices, dflt) {
  const now = state.filter[key] ?? dflt;
  return chipGroup(label, choices.map(([value, text]) => chip(text, value === now, () => {
    state.filter[key] = value;
    draw();
  })));
}

function siteChips() {
  const list = siteList();
  if (list.length < 2) return null;
  const cur = fold(currentSite());
  return chipGroup('Site', list.map(s => chip(s, fold(s) === cur, () => {
    state.site = s;
    draw();
  })));
}

function currentSite() {
  const list = siteList();
  if (state.site !== null && state.site !== undefined) {
    const k = fold(state.site);
    const hit = list.find(s => fold(s) === k);
    if (hit !== undefined) return hit;
  }
  if (!list.length) return null;
  const placed = once('placedBySite', () => {
    const m = new Map();
    for (const r of rowsOf('items')) {
      if (fv('items', r, 'Location') === '') continue;
      const k = fold(fv('items', r, 'Site'));
      m.set(k, (m.get(k) || 0) + 1);
    }
    return m;
  });
  let best = list[0];
  let most = -1;
  for (const s of list) {
    const n = placed.get(fold(s)) || 0;
    if (n > most) {
      best = s;
      most = n;
    }
  }
  return best;
}

// ---- data tables

const WIDE = new Set(['Notes', 'Address']);
const WRAP = new Set(['Project', 'Model', 'Item', 'Type / Spec', 'A Rack/Location', 'B Rack/Location', 'Room',
  'Category', 'Memory', 'CPU', 'Optic / SFP', 'Name']);

// Rows in one body of a table; the first body, of LEAD_ROWS, is drawn at
// once, the rest follow in slices of SLICE_MS between frames.
const CHUNK = 200;
const LEAD_ROWS = 40;
const SLICE_MS = 40;

// Table key to its box on the page and how to draw it again.
const tableViews = new Map();

function redrawTable(key) {
  const v = tableViews.get(key);
  if (v && v.box.isConnected) v.render();
}

function markText(text, q) {
  if (!q) return [text];
  const low = fold(text);
  let at = low.indexOf(q);
  if (at < 0) return [text];
  let len = q.length;
  if (low.length !== text.length) {
    // Folding changed the length: find the match in the text itself.
    at = -1;
    for (let i = 0; i < text.length && at < 0; i++) {
      for (let j = i + 1; j <= text.length; j++) {
        const f = fold(text.slice(i, j));
        if (f === q) {
          at = i;
          len = j - i;
          break;
        }
        if (!q.startsWith(f)) break;
      }
    }
    if (at < 0) return [text];
  }
  return [text.slice(0, at), el('mark', null, text.slice(at, at + len)), text.slice(at + len)];
}

function meter(row) {
  const q = count(fv('supplies', row, 'Quantity')) ?? 0;
  const min = count(fv('supplies', row, 'Minimum Qty'));
  const scale = Math.max(q, min === null ? 0 : 2 * min, 1);
  const cls = q <= 0 ? 'meter out' : (min !== null && q <= min ? 'meter low' : 'meter');
  const fill = el('span', { class: 'fill' });
  fill.style.width = Math.max(0, Math.min(100, (q / scale) * 100)) + '%';
  return el('span', { class: cls, title: min === null ? String(q) : q + ' (minimum ' + min + ')' },
    el('span', { class: 'num' }, fv('supplies', row, 'Quantity')),
    el('span', { class: 'bar' }, fill));
}

function isLow(row) {
  const q = count(fv('supplies', row, 'Quantity'));
  const min = count(fv('supplies', row, 'Minimum Qty'));
  return q !== null && min !== null && q <= min;
}

function isSelected(code, row) {
  const s = state.selected;
  return !!s && s.code === code && s.row === row;
}

// options: filter (row → bool), ids (labels shown monospaced), keep (labels
// always shown), lead (labels of the columns that follow the first).
//
// A table of a hundred thousand rows cannot be laid out at once, so the rows
// sit in bodies of CHUNK rows that the browser lays out only near the screen
// (content-visibility), the columns take widths measured from the data, and
// the bodies are filled in slices between frames: the first at once, the
// rest in the background, and any that scrolls into view before its turn.
function dataTable(key, code, options) {
  const opts = options || {};
  const t = state.schema[code];
  const box = el('div', { class: 'dtable', 'data-key': key });
  const view = { box, code, gen: 0, render: null, rowNodes: new Map(), base: null };
  tableViews.set(key, view);
  const labelIndex = label => t.fields.findIndex(f => f.label === label);
  const ids = new Set((opts.ids || []).map(labelIndex));
  const keep = new Set((opts.keep || []).map(labelIndex));
  // Columns drawn right after the first, so that they are in sight however
  // many others there are.
  const lead = (opts.lead || []).map(labelIndex);
  const statusCol = labelIndex('Status');
  const qtyCol = code === 'supplies' ? labelIndex('Quantity') : -1;

  view.render = () => {
    view.gen += 1;
    const gen = view.gen;
    const started = performance.now();
    if (view.observer) view.observer.disconnect();
    view.observer = null;
    const s = state.sort[key] || { col: t.sort, dir: 1 };
    // The rows and columns before searching stay the same while only the
    // search text changes.
    let base = view.base;
    if (!base || base.data !== state.tables || base.col !== s.col || base.dir !== s.dir) {
      let all = sortedRows(code, s.col, s.dir);
      if (opts.filter) all = all.filter(opts.filter);
      // A column is shown when some row that passes the filter fills it:
      // looked up among the rows known to fill it, not by scanning them all.
      const filled = valueStats(code).filled;
      let cols = t.cols.filter(c => {
        if (keep.has(c)) return true;
        const e = filled[c];
        if (!e.count) return false;
        if (!opts.filter || e.rows.some(opts.filter)) return true;
        return e.rows.length < e.count && all.some(r => (r.f[c] ?? '') !== '');
      });
      if (!cols.length) cols = t.cols.slice(0, 3);
      if (lead.length) {
        const first = lead.filter(c => c !== cols[0] && cols.includes(c));
        cols = [cols[0], ...first, ...cols.slice(1).filter(c => !first.includes(c))];
      }
      base = view.base = { data: state.tables, col: s.col, dir: s.dir, all, cols };
    }
    const { all, cols } = base;
    const typed = state.query[key] || '';
    const q = fold(typed).trim();
    let shown = all;
    if (q) {
      const hay = haystacks(code);
      shown = all.filter(r => hay.get(r).includes(q));
    }

    const parts = [];
    const rowNodes = view.rowNodes = new Map();
    view.marked = null;
    let start = null;
    if (!shown.length) {
      parts.push(el('p', { class: 'empty' },
        q ? 'Nothing matches “' + typed + '”.' : 'No ' + fold(t.plural) + ' yet.'));
    } else {
      const table = el('table', { class: 'data', role: 'grid', 'aria-readonly': 'true', 'aria-rowcount': String(shown.length + 1) });
      const widths = cols.map(c => columnWidth(code, c, ids.has(c), c === statusCol, c === qtyCol));
      table.style.setProperty('--cols', widths.map((w, i) => i === widths.length - 1 ? 'minmax(' + w + 'px, 1fr)' : w + 'px').join(' '));
      // On paper the columns keep their shares of the width.
      table.style.setProperty('--print-cols', widths.map(w => 'minmax(0, ' + w + 'fr)').join(' '));
      table.append(el('thead', { role: 'rowgroup' }, el('tr', { role: 'row' }, cols.map((c, i) => {
        const f = t.fields[c];
        const sorted = c === s.col;
        const th = el('th', { scope: 'col', role: 'columnheader', class: 'c' + (i + 1) + (f.align === 'right' ? ' right' : '') },
          el('button', {
            type: 'button',
            class: 'sortbtn',
            title: f.label,
            onclick: () => {
              state.sort[key] = sorted ? { col: c, dir: -s.dir } : { col: c, dir: 1 };
              view.render();
            },
          }, f.col + (sorted ? (s.dir > 0 ? ' ▲' : ' ▼') : '')));
        if (sorted) th.setAttribute('aria-sort', s.dir > 0 ? 'ascending' : 'descending');
        return th;
      }))));
      // A row is known by where its node sits among the bodies, so that no
      // row needs an attribute of its own.
      const rowOf = tr => {
        const i = bodies.indexOf(tr.parentNode);
        return i < 0 ? null : shown[from[i] + Array.prototype.indexOf.call(tr.parentNode.children, tr)];
      };
      const activate = e => {
        const tr = e.target.closest('tr');
        const r = tr && rowOf(tr);
        if (r) select(code, r.row);
      };
      table.addEventListener('click', activate);
      table.addEventListener('keydown', e => {
        if ((e.key === 'Enter' || e.key === ' ') && e.target.matches('tbody tr')) {
          e.preventDefault();
          activate(e);
        }
      });
      // Each cell names its column, so that empty ones can be left out: a
      // row is then only as many nodes as it has values.
      const cellClass = cols.map((c, i) => {
        const f = t.fields[c];
        const k = ['c' + (i + 1)];
        if (ids.has(c)) k.push('mono');
        if (WIDE.has(f.label)) k.push('wide');
        else if (WRAP.has(f.label)) k.push('wrap');
        if (f.align === 'right') k.push('right');
        return k.join(' ');
      });
      const sel = state.selected && state.selected.code === code ? state.selected.row : null;
      const rowProto = el('tr', { role: 'row', tabindex: '0' });
      const cellProtos = cellClass.map(k => el('td', { class: k }));
      const kept = i => i === 0 || cols[i] === qtyCol;
      // Rows of one shape (which cells are filled, and the tone of the status
      // dot) are deep clones of one model row with their texts put in: one
      // call makes a row's nodes instead of one call each.
      const shapes = new Map();
      const shapeRow = (r, tone) => {
        const tr = rowProto.cloneNode(false);
        for (let i = 0; i < cols.length; i++) {
          const c = cols[i];
          const v = r.f[c] ?? '';
          if (v === '' && !kept(i)) continue;
          const td = cellProtos[i].cloneNode(false);
          if (c === statusCol && v !== '') td.appendChild(dot(tone));
          tr.appendChild(td);
        }
        return tr;
      };
      const makeRow = r => {
        let shape = '';
        let tone = '';
        for (let i = 0; i < cols.length; i++) {
          const v = r.f[cols[i]] ?? '';
          shape += v === '' ? '0' : '1';
          if (cols[i] === statusCol && v !== '') tone = statusClass(code, v) || '';
        }
        shape += tone;
        let proto = shapes.get(shape);
        if (!proto) shapes.set(shape, (proto = shapeRow(r, tone)));
        const tr = proto.cloneNode(true);
        rowNodes.set(r.row, tr);
        if (r.row === sel) {
          tr.setAttribute('aria-selected', 'true');
          view.marked = tr;
        }
        let td = tr.firstChild;
        for (let i = 0; i < cols.length; i++) {
          const c = cols[i];
          const v = r.f[c] ?? '';
          if (v === '' && !kept(i)) continue;
          if (c === qtyCol) td.appendChild(meter(r));
          else if (v !== '') {
            if (q) addKids(td, markText(v, q));
            else if (c === statusCol) td.append(v);
            else td.textContent = v;
          }
          td = td.nextSibling;
        }
        return tr;
      };
      // Where each body's rows begin: a short first one, then CHUNK each.
      const bodies = [];
      const from = [];
      for (let at = 0; at < shown.length; at = at === 0 ? LEAD_ROWS : at + CHUNK) {
        const body = document.createElement('tbody');
        body.setAttribute('role', 'rowgroup');
        bodies.push(body);
        from.push(at);
      }
      from.push(shown.length);
      // The first body is drawn at once and always laid out: its rows are
      // the first screen, and they give the height of a row.
      bodies[0].className = 'lead';
      table.append(...bodies);
      let rowHeight = 36;
      const fill = i => {
        const body = bodies[i];
        if (!body || body.firstChild) return;
        const frag = document.createDocumentFragment();
        for (let j = from[i]; j < from[i + 1]; j++) frag.appendChild(makeRow(shown[j]));
        body.appendChild(frag);
        if (view.observer) view.observer.unobserve(body);
      };
      fill(0);
      const scroller = el('div', { class: 'tablebox', 'data-rows': String(shown.length) }, table);
      scroller.addEventListener('scroll', () => {
        if (tableScroll[key] && scroller.isConnected && view.gen === gen) tableScroll[key].top = scroller.scrollTop;
      }, { passive: true });
      parts.push(scroller);
      if (bodies.length > 1) {
        start = () => {
          const h = bodies[0].getBoundingClientRect().height / from[1];
          if (h > 0) rowHeight = h;
          let least = rowHeight;
          for (const tr of bodies[0].children) least = Math.min(least, tr.getBoundingClientRect().height);
          // A body out of sight keeps the height of its rows as drawn, or
          // this guess until it has been drawn once. A body that comes into
          // sight before it is filled keeps at least the height of its rows
          // on one line each, so that the rows after it stay where they are.
          for (let i = 1; i < bodies.length; i++) {
            const n = from[i + 1] - from[i];
            bodies[i].style.containIntrinsicSize = 'auto ' + Math.round(n * rowHeight) + 'px';
            bodies[i].style.minHeight = Math.floor(n * least) + 'px';
          }
          // A body that comes into view before its turn is filled at once.
          if (typeof IntersectionObserver === 'function') {
            view.observer = new IntersectionObserver(entries => {
              for (const e of entries) if (e.isIntersecting) fill(bodies.indexOf(e.target));
            }, { rootMargin: '400px' });
            for (let i = 1; i < bodies.length; i++) view.observer.observe(bodies[i]);
          }
          let next = 1;
          const slice = () => {
            // A table taken off the page is not filled any further.
            if (view.gen !== gen || !box.isConnected || scroller.classList.contains('retired')) {
              if (view.observer && view.gen === gen) view.observer.disconnect();
              return;
            }
            const until = performance.now() + SLICE_MS;
            while (next < bodies.length && performance.now() < until) fill(next++);
            if (next < bodies.length) soon(slice);
            else tableDrawn(view, code, started);
          };
          soon(slice);
        };
      }
    }
    const whole = plural(all.length, fold(t.singular), fold(t.plural));
    parts.push(el('p', { class: 'tablecount' }, shown.length === all.length ? whole : shown.length + ' of ' + whole));
    // A table taken off the page is emptied in the background: removing a
    // hundred thousand rows at once would hold up the new ones.
    for (const old of [...box.children]) {
      if (old.classList.contains('tablebox')) retire(old);
      else old.remove();
    }
    box.prepend(...parts);
    // Drawn again with the same search, as after a poll: the rows stay where
    // they were scrolled to. A new search or sort starts at the top.
    const sig = JSON.stringify([typed, s.col, s.dir, state.filter]);
    const keepAt = tableScroll[key] && tableScroll[key].sig === sig && (view.gen > 1 || redrawSamePage)
      ? tableScroll[key].top : 0;
    tableScroll[key] = { sig, top: keepAt };
    box.dataset.drawn = start ? 'part' : 'all';
    box.dataset.firstMs = String(Math.round(performance.now() - started));
    const scrollBack = () => {
      const sc = box.querySelector('.tablebox');
      if (keepAt && sc) sc.scrollTop = keepAt;
    };
    if (start) {
      // The sizes can be read once the table is on the page.
      if (box.isConnected) {
        start();
        scrollBack();
      } else {
        Promise.resolve().then(() => {
          if (view.gen !== gen) return;
          start();
          scrollBack();
        });
      }
    } else {
      if (box.isConnected) scrollBack();
      Promise.resolve().then(() => {
        if (view.gen !== gen) return;
        scrollBack();
        tableDrawn(view, code, started);
      });
    }
  };
  view.render();
  return box;
}

// A task that runs as soon as the page is free, without the delay that
// nested timers get.
const soonChannel = typeof MessageChannel === 'function' ? new MessageChannel() : null;
const soonQueue = [];
if (soonChannel) {
  soonChannel.port1.onmessage = () => {
    const f = soonQueue.shift();
    if (f) f();
  };
}

function soon(f) {
  if (!soonChannel) {
    setTimeout(f, 0);
    return;
  }
  soonQueue.push(f);
  soonChannel.port2.postMessage(0);
}

// top, when given, is the element that goes once every table retired in it
// is empty.
function retire(node, top) {
  // Not hidden: that would take the whole table's layout apart at once.
  node.classList.add('retired');
  const table = node.querySelector('table');
  // Its head goes at once: a few cells, and no lookup of a column head
  // should find the old one beside the new.
  if (table && table.tHead) table.tHead.remove();
  const step = () => {
    const until = performance.now() + SLICE_MS;
    while (table && table.lastChild && performance.now() < until) table.lastChild.remove();
    if (table && table.lastChild) setTimeout(step, 0);
    else if (!top) node.remove();
    else if (--top.retiring === 0) top.remove();
  };
  setTimeout(step, 0);
}

// Rows in a table above which emptying the page would be felt.
const RETIRE_ROWS = 2000;

// Takes the page off the main area. Its large tables stay where they are,
// out of sight and stripped of every name a lookup could find, and are emptied
// in the background (as are those of earlier pages still being emptied):
// removing a hundred thousand rows at once would hold up the page drawn
// next. Everything else goes at once.
function clearMain(main) {
  const big = [...main.querySelectorAll('.tablebox')].filter(b => Number(b.dataset.rows) > RETIRE_ROWS);
  const chain = new Set();
  for (const b of big) for (let n = b.parentNode; n !== main; n = n.parentNode) chain.add(n);
  const prune = node => {
    for (const kid of [...node.childNodes]) {
      if (kid.retiring) continue;
      if (chain.has(kid)) prune(kid);
      else if (!big.includes(kid)) kid.remove();
    }
  };
  prune(main);
  for (const n of chain) {
    while (n.attributes.length) n.removeAttribute(n.attributes[0].name);
    if (n.parentNode === main) n.className = 'retired';
  }
  for (const b of big) {
    let top = b;
    while (top.parentNode !== main) top = top.parentNode;
    top.retiring = (top.retiring || 0) + 1;
    b.removeAttribute('data-rows');
    retire(b, top);
  }
}

function tableDrawn(view, code, started) {
  view.box.dataset.drawn = 'all';
  view.box.dataset.allMs = String(Math.round(performance.now() - started));
  // What a search and the drawer will need is worked out while the page
  // is idle, one piece per task.
  const data = state.tables;
  const steps = [
    () => haystacks(code),
    () => groupBy('items', 'Asset Tag'),
    () => groupBy('items', 'Serial Number'),
    () => groupBy('ports', 'Device'),
    () => groupBy('connections', 'A Device'),
    () => groupBy('connections', 'B Device'),
    () => rowPlaces('connections'),
    () => rowByNumber(code),
  ];
  const next = () => {
    if (!steps.length || state.tables !== data || !view.box.isConnected) return;
    steps.shift()();
    setTimeout(next, 20);
  };
  setTimeout(next, 50);
}

// The width of a column in pixels, from its longest values as drawn.
function columnWidth(code, col, mono, status, meterCol) {
  return once('width:' + code + ':' + col + ':' + (mono ? 'm' : ''), () => {
    const t = state.schema[code];
    const f = t.fields[col];
    const ctx = measureContext();
    const px = (s, font) => {
      ctx.font = font;
      return ctx.measureText(s).width;
    };
    const fonts = cellFonts();
    const font = mono ? fonts.mono : fonts.text;
    let w = 0;
    for (const v of valueStats(code).longest[col]) w = Math.max(w, px(v, font));
    if (status) w += 14;
    if (meterCol) w = Math.max(w, px('0', fonts.text) * 9 + 70);
    const ch = px('0', fonts.text);
    if (WIDE.has(f.label)) w = Math.min(Math.max(w, 18 * ch), 46 * ch);
    else if (WRAP.has(f.label)) w = Math.min(Math.max(w, 12 * ch), 30 * ch);
    const head = px(f.col + ' ▼', fonts.head) + 8;
    return Math.ceil(Math.max(w, head) + 26);
  });
}

// For every field of a table, in one pass: its three longest values, which
// stand for the widest as drawn, and the rows that fill it (the first
// FILLED_ROWS of them) with their number.
const FILLED_ROWS = 2000;

function valueStats(code) {
  return once('stats:' + code, () => {
    const n = state.schema[code].fields.length;
    const top = Array.from({ length: n }, () => ['', '', '']);
    const filled = Array.from({ length: n }, () => ({ count: 0, rows: [] }));
    for (const r of rowsOf(code)) {
      const f = r.f;
      for (let i = 0; i < n; i++) {
        const v = f[i];
        if (!v) continue;
        const e = filled[i];
        e.count += 1;
        if (e.rows.length < FILLED_ROWS) e.rows.push(r);
        const t = top[i];
        if (v.length > t[2].length) {
          if (v.length > t[0].length) {
            t[2] = t[1];
            t[1] = t[0];
            t[0] = v;
          } else if (v.length > t[1].length) {
            t[2] = t[1];
            t[1] = v;
          } else t[2] = v;
        }
      }
    }
    return { longest: top, filled };
  });
}

let measureCanvas = null;

function measureContext() {
  if (!measureCanvas) measureCanvas = document.createElement('canvas');
  return measureCanvas.getContext('2d');
}

function cellFonts() {
  const family = getComputedStyle(document.body).fontFamily || 'sans-serif';
  const mono = getComputedStyle(document.documentElement).getPropertyValue('--mono').trim() || 'monospace';
  return { text: '14px ' + family, mono: (14 * 0.92) + 'px ' + mono, head: '600 13px ' + family };
}

// ---- findings and history wording

function checkItem(finding) {
  const code = finding.table;
  const exists = code && typeof finding.row === 'number' && rowByNumber(code).has(finding.row);
  return el('li', { class: 'finding ' + finding.sev },
    exists ? linkButton(finding.msg, () => select(code, finding.row)) : finding.msg);
}

function when(text) {
  const d = new Date(text);
  return Number.isNaN(d.getTime()) ? String(text) : d.toLocaleString(undefined, DATE_TIME);
}

// A journal text is free text: each is drawn in an isolate of its own
// direction, with its control and invisible format characters shown by their
// codes, so that none can reorder or hide the text around it. The joiners
// stay: they shape letters and emoji, and move nothing.
const HIDDEN_CHAR = /(?![\u200c\u200d])[\p{Cc}\p{Cf}\p{Zl}\p{Zp}]/gu;

function journalText(text) {
  const s = String(text ?? '');
  const out = el('bdi');
  let at = 0;
  for (const m of s.matchAll(HIDDEN_CHAR)) {
    if (m.index > at) out.append(s.slice(at, m.index));
    const code = 'U+' + m[0].codePointAt(0).toString(16).toUpperCase().padStart(4, '0');
    out.append(el('span', { class: 'ctl', title: 'The character ' + code }, code));
    at = m.index + m[0].length;
  }
  if (at < s.length) out.append(s.slice(at));
  return out;
}

const VIA = { web: 'on the web page', tui: 'in the terminal program' };
const CAME = { web: 'Opened the web page', ssh: 'Connected through SSH', local: 'Connected on the server' };

function via(origin) {
  return Object.prototype.hasOwnProperty.call(VIA, origin) ? VIA[origin] : ['via ', journalText(origin)];
}

function oldLines(entries) {
  const m = new Map();
  for (const e of entries) if (e.op === 'old') m.set(e.txn + '\u0000' + e.table + '\u0000' + e.row, e.fields);
  return m;
}

function oldLineOf(olds, e) {
  return e.op === 'upd' ? olds.get(e.txn + '\u0000' + e.table + '\u0000' + e.row) || null : null;
}

function describe(e, old) {
  const t = state.schema[e.table];
  const word = t ? fold(t.singular) : journalText(e.table);
  const fields = e.fields || [];
  const name = t ? rowName(e.table, fields) : '';
  const f0 = fields[0] || '';
  switch (e.op) {
    case 'ins': return ['Added ', word, ' ', el('b', null, journalText(name))];
    case 'del': return ['Deleted ', word, ' ', el('b', null, journalText(name || '#' + e.row))];
    case 'upd': {
      const out = ['Changed ', word, ' ', el('b', null, journalText(name))];
      if (old && t) {
        const diffs = [];
        for (let i = 0; i < t.fields.length && diffs.length < 4; i++) {
          const was = old[i] ?? '';
          const now = fields[i] ?? '';
          if (was === now) continue;
          diffs.push([t.fields[i].label + ': ', was !== '' ? [el('del', null, journalText(was)), ' '] : null,
            el('ins', null, now === '' ? '(empty)' : journalText(now))]);
        }
        diffs.forEach((d, i) => out.push(i === 0 ? ': ' : '; ', d));
      }
      return out;
    }
    case 'aud':
      if (e.key === 'login') {
        const came = Object.prototype.hasOwnProperty.call(CAME, f0) ? CAME[f0] : ['Came in (', journalText(f0 || '?'), ')'];
        return [came, ' as ', journalText((fields[1] || '?').split(',').join(', '))];
      }
      if (e.key === 'denied') return [el('span', { class: 'refused' }, dot('bad'), 'Refused'), ' ', journalText(f0)];
      if (e.key === 'export') return ['Exported the data'];
      return [journalText([e.key, ...fields].join(' ').trim())];
    default:
      return [journalText(e.op + ' ' + e.table)];
  }
}

// ---- the pages

// Where each table was scrolled to, and whether the page being drawn is the
// one drawn last (a poll's redraw) rather than another.
const tableScroll = {};
let lastPageKey = null;
let redrawSamePage = false;

function drawPage(main, key) {
  redrawSamePage = key === lastPageKey;
  lastPageKey = key;
  for (const v of tableViews.values()) if (v.observer) v.observer.disconnect();
  tableViews.clear();
  deviceNodes.clear();
  const pages = {
    overview: overviewPage,
    inventory: inventoryPage,
    connections: connectionsPage,
    stock: stockPage,
    racks,
    checks: checksPage,
    history: historyPage,
    lists: listsPage,
  };
  addKids(main, (pages[key] || overviewPage)());
}

function overviewPage() {
  const site = currentSite();
  const items = rowsOf('items');
  const shelf = items.filter(r => fold(fv('items', r, 'Status')) === 'stock').length;
  const links = rowsOf('connections');
  const active = links.filter(r => fold(fv('connections', r, 'Status')) === 'active').length;
  const low = rowsOf('supplies').filter(isLow).length;
  const problems = state.checks.filter(c => c.sev === 'error').length;
  const glance = el('p', { class: 'glance' },
    plural(items.length, 'item', 'items') + ', ' + (items.length - shelf) + ' in service and '
      + shelf + ' on the shelf; ',
    plural(links.length, 'connection', 'connections') + ', ' + active + ' active. ',
    low ? el('a', { href: '#/stock' }, low + ' ' + (low === 1 ? 'supply runs' : 'supplies run') + ' low')
      : 'No supply is running low',
    problems ? [', and ', el('a', { href: '#/checks', class: 'bad' },
      problems + ' ' + (problems === 1 ? 'problem needs' : 'problems need') + ' a look'), '.'] : '.');

  const finds = state.checks.slice(0, 6);
  const needs = el('section', { class: 'needs' }, el('h2', null, 'Needs a look'),
    finds.length ? el('ul', { class: 'findings' }, finds.map(checkItem)) : el('p', null, 'The checks find nothing wrong.'),
    state.checks.length > 6 ? el('p', null, el('a', { href: '#/checks' }, 'All ' + state.checks.length + ' checks')) : null);

  const olds = oldLines(state.history);
  const recent = state.history.filter(e => e.op !== 'aud' && e.op !== 'old').slice(0, 7);
  const changes = el('section', { class: 'recent' }, el('h2', null, 'Recent changes'),
    recent.length ? el('ul', { class: 'changes' }, recent.map(e => el('li', null,
      el('p', null, describe(e, oldLineOf(olds, e))),
      el('p', { class: 'quiet' }, journalText(e.actor), ', ', journalText(when(e.time))))))
      : el('p', null, 'Nothing has changed yet.'),
    el('p', null, el('a', { href: '#/history' }, 'The whole history')));

  return [
    head(site !== null ? site + ' at a glance' : 'At a glance', null, [siteChips()]),
    glance,
    site !== null ? siteRacks(site, true) : el('p', null, 'No sites yet.'),
    el('div', { class: 'columns' }, needs, changes),
  ];
}

function inventoryPage() {
  const place = state.filter.items ?? 'service';
  const tools = [
    chipRow('Status', 'items', [['service', 'In service'], ['shelf', 'On the shelf'], ['decom', 'Decom'], ['all', 'All']], 'service'),
    searchBox('items', 'Search the inventory'),
    addButton('items', 'Add an item'),
    printButton(),
  ];
  const lede = place === 'decom'
    ? 'Equipment taken out of service, kept on record. Edit one to give it a status again; Delete here deletes it for good.'
    : 'The equipment in service. Select one for its details, ports and connections.';
  return [
    head('Inventory', lede, tools),
    dataTable('items', 'items', {
      filter: place === 'all' ? null : r => itemPlace(r) === place,
      ids: ['Asset Tag', 'Serial Number'],
    }),
  ];
}

function connectionsPage() {
  const which = state.filter.connections ?? 'live';
  return [
    head('Connections', 'The cabling between ports, both ends.', [
      chipRow('Status', 'connections', [['live', 'Not decommissioned'], ['decom', 'Decom'], ['all', 'All']], 'live'),
      searchBox('connections', 'Search connections'),
      addButton('connections', 'Add a connection'),
      printButton(),
    ]),
    dataTable('connections', 'connections', {
      filter: which === 'all' ? null : which === 'decom' ? linkRetired : r => !linkRetired(r),
      ids: ['Cable ID', 'A Port', 'B Port'],
    }),
  ];
}

function stockPage() {
  const cls = state.filter.sclass ?? 'all';
  const lowOnly = !!state.filter.stock;
  const classes = chipRow('Class', 'sclass', [['all', 'All'], ['supply', 'Supplies'], ['part', 'Parts'], ['cable', 'Cables']], 'all');
  classes.append(chip('Running low', lowOnly, () => {
    state.filter.stock = !lowOnly;
    draw();
  }));
  const onShelf = rowsOf('items').some(r => itemPlace(r) === 'shelf');
  return [
    head('Stock', 'Supplies, parts and cables with their counts against the minimum, and the equipment on the shelf (in stock or reserved).', [
      classes,
      searchBox('supplies', 'Search supplies'),
      addButton('supplies', 'Add a supply line'),
      printButton(),
    ]),
    dataTable('supplies', 'supplies', {
      filter: (cls === 'all' && !lowOnly) ? null
        : r => (cls === 'all' || supplyClass(r) === cls) && (!lowOnly || isLow(r)),
      keep: ['Quantity'],
      lead: ['Quantity', 'Minimum Qty'],
    }),
    el('h2', null, 'Equipment on the shelf'),
    onShelf ? dataTable('shelf', 'items', { filter: r => itemPlace(r) === 'shelf', ids: ['Asset Tag', 'Serial Number'] })
      : el('p', null, 'None.'),
  ];
}

const FINDING_GROUPS = [['error', 'Problems', 'bad'], ['alert', 'Warnings', 'warn'], ['note', 'Notes', '']];

function checksPage() {
  const out = [head('Checks', 'What the terminal program’s Checks page finds, worked out again for every change.')];
  if (!state.checks.length) {
    out.push(el('p', null, 'The checks find nothing wrong.'));
    return out;
  }
  for (const [sev, title, tone] of FINDING_GROUPS) {
    const list = state.checks.filter(c => c.sev === sev);
    if (!list.length) continue;
    out.push(el('section', { class: 'findgroup ' + sev },
      el('h2', null, title, ' ', el('span', { class: tone ? 'badge ' + tone : 'badge' }, dot(tone), String(list.length))),
      el('ul', { class: 'findings' }, list.map(checkItem))));
  }
  return out;
}

function historyPage() {
  const admin = !!(state.me && state.me.roles && state.me.roles.admin);
  const out = [head('History', admin ? 'Every change, newest first, with logins and refusals.' : 'Every change, newest first.')];
  const olds = oldLines(state.history);
  const groups = [];
  for (const e of state.history) {
    if (e.op === 'old') continue;
    const g = groups[groups.length - 1];
    if (g && g.txn === e.txn) g.lines.push(e);
    else groups.push({ txn: e.txn, lines: [e] });
  }
  if (!groups.length) out.push(el('p', null, 'Nothing has changed yet.'));
  else {
    out.push(el('ol', { class: 'history' }, groups.map(g => {
      const first = g.lines[0];
      const rest = g.lines.length - 12;
      return el('li', { class: 'hgroup' },
        el('div', { class: 'htime' }, journalText(when(first.time))),
        el('div', { class: 'hbody' },
          el('p', { class: 'hwho' }, el('b', null, journalText(first.actor)), quiet([' ', via(first.origin)])),
          el('ul', { class: 'hlines' }, g.lines.slice(0, 12).map(e => el('li', null, describe(e, oldLineOf(olds, e))))),
          rest > 0 ? el('p', { class: 'quiet' }, 'and ' + rest + ' more in the same change') : null));
    })));
  }
  if (state.histMore) {
    out.push(el('button', { type: 'button', class: 'more', onclick: olderHistory }, 'Show older changes'));
  }
  return out;
}

async function olderHistory() {
  const oldest = state.history[state.history.length - 1];
  try {
    const body = await api('/api/v1/history?limit=300' + (oldest ? '&before=' + oldest.seq : ''));
    state.history = state.history.concat(body.entries || []);
    state.histMore = !!body.more;
    draw();
  } catch (e) {
    toast(e.message, true);
  }
}

const LIST_TABS = ['sites', 'floors', 'rooms', 'racks', 'types', 'manufacturers', 'models', 'cpus', 'memory', 'porttypes', 'ports'];

function listsPage() {
  const code = LIST_TABS.includes(state.listTab) && state.schema[state.listTab] ? state.listTab : 'sites';
  const t = state.schema[code];
  const key = 'list-' + code;
  const tabs = chipGroup('List', LIST_TABS.filter(c => state.schema[c]).map(c => chip(state.schema[c].title, c === code, () => {
    state.listTab = c;
    draw();
  })));
  return [
    head('Lists', 'The lists behind the menus: places, makers, models and kinds, and every port.', [
      tabs,
      searchBox(key, 'Search ' + fold(t.title)),
      addButton(code, 'Add to ' + t.title),
    ]),
    dataTable(key, code, { ids: code === 'ports' ? ['Port'] : [] }),
  ];
}

// ---- rack drawings

const TONES = ['#a9c7b4', '#e2c98f', '#a9bfd6', '#e0a294', '#c4b6e0', '#c5d49a', '#e8e4d4', '#b8c2c4', '#d9b3c8', '#9fd0cc'];

const RACK_FULL = { ppu: 15, inner: 236, rail: 14, margin: 12 };
const RACK_SMALL = { ppu: 11, inner: 168, rail: 14, margin: 12 };

function tone(type) {
  const places = once('tones', () => {
    const seen = new Set();
    for (const r of rowsOf('items')) {
      const k = fold(fv('items', r, 'Component Type'));
      if (k !== '') seen.add(k);
    }
    const m = new Map();
    [...seen].sort(natcmp).forEach((k, i) => m.set(k, i));
    return m;
  });
  const i = places.get(fold(type));
  return TONES[i === undefined ? 0 : i % TONES.length];
}

function rackUnits(rack) {
  const n = count(fv('racks', rack, 'Units'));
  if (n === null || n === 0) return 42;
  return Math.max(1, Math.min(60, n));
}

// The units a device fills, or null when it has no start.
function span(r) {
  const start = count(fv('items', r, 'Position (U)'));
  if (start === null || start < 1) return null;
  const h = Math.max(1, count(fv('items', r, 'Height (U)')) ?? 1);
  return { start, end: start + h - 1, height: h };
}

function heightOf(r) {
  return Math.max(1, count(fv('items', r, 'Height (U)')) ?? 1);
}

function isRack(loc) {
  const k = fold(fv('racks', loc, 'Kind'));
  return k === 'rack' || k === '';
}

function devicesAt(site, room, name) {
  return itemsByPlace().get(placeKey(site, room, name)) || [];
}

function occupant(site, room, rack, start, end, leave) {
  for (const r of devicesAt(site, room, rack)) {
    if (r === leave || (leave && r.row === leave.row)) continue;
    const s = span(r);
    if (s && s.start <= end && s.end >= start) return r;
  }
  return null;
}

function findRack(site, room, name) {
  const k = placeKey(site, room, name);
  return rowsOf('racks').find(l => placeKey(fv('racks', l, 'Site'), fv('racks', l, 'Room'), fv('racks', l, 'Name')) === k) || null;
}

function racks() {
  const site = currentSite();
  const lede = isEditor()
    ? 'Each rack as it stands, front view, by room. Select a device for its details; drag it to another unit or rack to move it.'
    : 'Each rack as it stands, front view, by room. Select a device for its details.';
  return [
    head(site !== null ? 'Racks at ' + site : 'Racks', lede, [siteChips(), printButton()]),
    site !== null ? siteRacks(site, false) : el('p', null, 'No racks yet. Add them under Lists (Locations, kind Rack).'),
  ];
}

function siteRacks(site, small) {
  const key = fold(site);
  const list = rowsOf('racks').filter(l => fold(fv('racks', l, 'Site')) === key && isRack(l));
  const out = el('div', { class: small ? 'siteracks small' : 'siteracks' });
  if (!list.length) {
    out.append(el('p', null, 'No racks at ' + site + '.'));
  } else {
    const rooms = new Map();
    for (const l of list) {
      const k = fold(fv('racks', l, 'Room'));
      if (!rooms.has(k)) rooms.set(k, { name: fv('racks', l, 'Room'), racks: [] });
      rooms.get(k).racks.push(l);
    }
    const used = new Map();
    for (const room of rooms.values()) {
      out.append(el('section', { class: 'room' },
        el('h2', null, room.name !== '' ? room.name : 'No room given'),
        el('div', { class: 'racks' }, room.racks.map(l => drawRack(site, l, small, used)))));
    }
    const types = [...used].sort((a, b) => natcmp(a[1], b[1]));
    out.append(el('div', { class: 'legend', role: 'group', 'aria-label': 'Colours by type' },
      types.map(([k, label]) => {
        const sw = el('span', { class: 'swatch', 'aria-hidden': 'true' });
        sw.style.background = tone(k);
        return el('span', { class: 'legenditem' }, sw, label);
      })));
  }
  if (!small) {
    const loose = rowsOf('items').filter(r => fold(fv('items', r, 'Site')) === key
      && (fv('items', r, 'Location') === '' || span(r) === null));
    if (loose.length) {
      // A site may hold thousands of these: one button copied, one listener.
      const proto = el('button', { type: 'button', class: 'link mono' });
      const p = el('p', { class: 'loose' }, 'Not in a rack unit at ' + site + ': ');
      loose.forEach((r, i) => {
        if (i) p.appendChild(document.createTextNode(', '));
        const b = proto.cloneNode(false);
        b.setAttribute('data-row', r.row);
        b.textContent = deviceName(r);
        p.appendChild(b);
      });
      p.appendChild(document.createTextNode('.'));
      p.addEventListener('click', e => {
        const b = e.target.closest('button[data-row]');
        if (b) select('items', Number(b.dataset.row));
      });
      out.append(p);
    }
  }
  return out;
}

const PORTED = new Set(['switch', 'patch panel', 'router', 'firewall']);

function drawRack(site, rack, small, used) {
  const g = small ? RACK_SMALL : RACK_FULL;
  const units = rackUnits(rack);
  const room = fv('racks', rack, 'Room');
  const name = fv('racks', rack, 'Name');
  const width = g.inner + 2 * g.rail;
  const height = units * g.ppu + 2 * g.margin;
  const top = u => g.margin + (units - u) * g.ppu;
  const devices = devicesAt(site, room, name);
  const placed = devices.filter(r => span(r) !== null);
  const svg = svgEl('svg', {
    class: 'rackdraw',
    role: 'img',
    width,
    height,
    viewBox: '0 0 ' + width + ' ' + height,
    'aria-label': 'Rack ' + name + ', ' + units + ' units, ' + plural(placed.length, 'device', 'devices'),
  });
  Object.assign(svg.dataset, {
    site, room, rack: name, units: String(units), ppu: String(g.ppu), margin: String(g.margin),
    rail: String(g.rail), inner: String(g.inner),
  });
  svg.append(rackBackground(units, small).cloneNode(true));
  const byRow = new Map();
  let filled = 0;
  for (const r of placed) {
    const s = span(r);
    filled += s.height;
    if (s.start > units) continue;
    const type = fv('items', r, 'Component Type');
    const tk = fold(type);
    if (!used.has(tk)) used.set(tk, type === '' ? 'Other' : type);
    byRow.set(r.row, r);
    svg.append(deviceShape(r, s, Math.min(s.end, units), g, top, small));
  }
  // One set of listeners for all the devices of a drawing.
  const devOf = e => {
    const d = e.target.closest ? e.target.closest('g.dev') : null;
    return d ? byRow.get(Number(d.dataset.row)) : null;
  };
  svg.addEventListener('click', e => {
    const r = devOf(e);
    if (!r) return;
    if (swallowClick) {
      e.stopPropagation();
      return;
    }
    select('items', r.row);
  });
  svg.addEventListener('keydown', e => {
    const r = devOf(e);
    if (!r) return;
    if (e.key === 'Enter' || e.key === ' ') {
      e.preventDefault();
      select('items', r.row);
    } else if (e.shiftKey && (e.key === 'ArrowUp' || e.key === 'ArrowDown') && isEditor()) {
      e.preventDefault();
      nudge(r, e.key === 'ArrowUp' ? 1 : -1);
    }
  });
  if (!small && isEditor()) {
    svg.addEventListener('pointerdown', e => {
      const r = devOf(e);
      if (r) startDrag(e, r, e.target.closest('g.dev'));
    });
  }
  const free = Math.max(0, units - filled);
  const fig = el('figure', { class: 'rack' }, svg,
    el('figcaption', null, el('b', null, name), ' ', quiet(units + 'U, ' + free + ' free')));
  // A drawing out of sight is not rendered; this is the room it keeps.
  fig.style.containIntrinsicSize = 'auto ' + width + 'px auto ' + (height + 30) + 'px';
  return fig;
}

// An SVG element with its attributes, for the many shapes of the drawings.
function shape(tag, attrs, text) {
  const n = document.createElementNS(SVG_NS, tag);
  for (const k in attrs) n.setAttribute(k, attrs[k]);
  if (text !== undefined) n.textContent = text;
  return n;
}

// The frame, rails, slots and unit numbers of a drawing, the same for every
// rack of a size: drawn once and copied.
const rackBackgrounds = new Map();

function rackBackground(units, small) {
  const k = units + (small ? 's' : 'f');
  if (rackBackgrounds.has(k)) return rackBackgrounds.get(k);
  const g = small ? RACK_SMALL : RACK_FULL;
  const width = g.inner + 2 * g.rail;
  const height = units * g.ppu + 2 * g.margin;
  const top = u => g.margin + (units - u) * g.ppu;
  const bg = shape('g', { class: 'rackbg' });
  bg.append(shape('rect', { class: 'frame', x: 0, y: 0, width, height, rx: 5 }));
  for (const x of [3, width - g.rail + 2]) {
    bg.append(shape('rect', { class: 'rail', x, y: g.margin - 4, width: g.rail - 5, height: units * g.ppu + 8, rx: 1.5 }));
  }
  for (let u = 1; u <= units; u++) {
    bg.append(shape('rect', { class: 'slot', x: g.rail, y: top(u) + 0.5, width: g.inner, height: g.ppu - 1, rx: 1 }));
    if (!small || u === 1 || u % 5 === 0) {
      bg.append(shape('text', { class: 'unum', x: g.rail - 3, y: top(u) + g.ppu / 2 + 2.5, 'text-anchor': 'end' }, String(u)));
    }
  }
  rackBackgrounds.set(k, bg);
  return bg;
}

// The port dots of a device, around its middle at 0: drawn once per count.
const dotRows = new Map();

function portDots(g, n, two) {
  const k = n + (two ? 'b' : 'a');
  if (dotRows.has(k)) return dotRows.get(k);
  const grp = shape('g', { class: 'pdots' });
  for (const cy of two ? [-5, 1.5] : [-2]) {
    for (let i = 0; i < n; i++) {
      grp.append(shape('rect', { class: 'pdot', x: g.rail + g.inner - 8 - (n - i) * 5.2, y: cy - 1.7, width: 3.6, height: 3.4, rx: 0.6 }));
    }
  }
  dotRows.set(k, grp);
  return grp;
}

function deviceShape(r, s, shownEnd, g, top, small) {
  const name = deviceName(r);
  const model = fv('items', r, 'Model');
  const makeModel = (fv('items', r, 'Manufacturer') + ' ' + model).trim();
  const type = fv('items', r, 'Component Type');
  const label = name + ', ' + model + ', U' + s.start + (s.end > s.start ? '-' + s.end : '');
  const tip = [name, fv('items', r, 'Hostname'), makeModel, 'U' + s.start + (s.end > s.start ? '–' + s.end : '')]
    .filter(x => x !== '').join(' · ');
  const sel = isSelected('items', r.row);
  const dev = shape('g', { class: sel ? 'dev selected' : 'dev', tabindex: '0', role: 'button', 'aria-label': label, 'data-row': r.row });
  if (sel) dev.setAttribute('aria-selected', 'true');
  deviceNodes.set(r.row, dev);
  const x = g.rail + 1;
  const y = top(shownEnd) + 1;
  const w = g.inner - 2;
  const h = (shownEnd - s.start + 1) * g.ppu - 2;
  dev.append(shape('title', {}, tip));
  dev.append(shape('rect', { class: 'body', x, y, width: w, height: h, rx: 2, fill: tone(type) }));
  dev.append(shape('circle', { class: 'light', cx: x + 7, cy: y + Math.min(h / 2, 6), r: 1.8 }));
  const tk = fold(type);
  if (!small && PORTED.has(tk)) {
    const n = Math.min(tk === 'patch panel' ? 24 : 12, Math.floor((0.42 * g.inner) / 5.2));
    const dots = portDots(g, n, tk === 'patch panel' && h > 14).cloneNode(true);
    dots.setAttribute('transform', 'translate(0 ' + (y + h / 2) + ')');
    dev.append(dots);
  }
  dev.append(shape('text', { class: 'devname', x: x + 13, y: y + Math.min(h / 2 + 3, 10.5) }, name));
  if (!small && h >= 26 && makeModel !== '') {
    dev.append(shape('text', { class: 'devmodel', x: x + 13, y: y + 21 }, makeModel));
  }
  return dev;
}

// Item row number to its drawing on the page.
const deviceNodes = new Map();

function focusDevice(rowNo) {
  const d = document.querySelector('#main g.dev[data-row="' + rowNo + '"]');
  if (d) d.focus();
}

// ---- moves

function moveTo(r, site, room, rack, start, focusAfter) {
  if (isSending()) return;
  const end = start + heightOf(r) - 1;
  const target = findRack(site, room, rack);
  const units = target ? rackUnits(target) : 42;
  const name = deviceName(r);
  if (start < 1 || end > units) {
    toast(name + ' would not fit there (the rack has ' + units + ' units).', true);
    return;
  }
  const other = occupant(site, room, rack, start, end, r);
  if (other) {
    toast('U' + start + (end > start ? '-' + end : '') + ' in ' + rack + ' is taken by ' + deviceName(other) + '.', true);
    return;
  }
  const values = r.f.slice();
  values[COL.items.Site] = site;
  values[COL.items.Room] = room;
  values[COL.items.Location] = rack;
  values[COL.items['Position (U)']] = String(start);
  state.refocus = focusAfter ? () => focusDevice(r.row) : null;
  send({ op: 'save', table: 'items', row: r.row, ver: r.ver, fields: values }, r.row);
}

function nudge(r, step) {
  const s = span(r);
  if (!s) return;
  moveTo(r, fv('items', r, 'Site'), fv('items', r, 'Room'), fv('items', r, 'Location'), s.start + step, true);
}

// ---- dragging a device to another unit or rack

let drag = null;
let swallowClick = false;

function dragging() {
  return drag !== null;
}

// The unit under a pointer in a drawing, or null. The range is half-open,
// so the bottom edge of unit 1 still counts as unit 1, never as unit 0.
function unitAt(svg, clientY) {
  const d = svg.dataset;
  const units = Number(d.units);
  const ppu = Number(d.ppu);
  const box = svg.getBoundingClientRect();
  const scale = box.height / Number(svg.getAttribute('height')) || 1;
  const y = (clientY - box.top) / scale - Number(d.margin);
  if (!(y >= 0 && y < units * ppu)) return null;
  return units - Math.floor(y / ppu);
}

function startDrag(e, r, dev) {
  if (e.button !== 0 || (e.pointerType !== 'mouse' && e.pointerType !== 'pen') || drag) return;
  const s = span(r);
  if (!s) return;
  e.preventDefault();
  const svg = dev.ownerSVGElement;
  const under = unitAt(svg, e.clientY);
  drag = {
    row: r,
    dev,
    svg,
    height: s.height,
    start: s.start,
    grab: under === null ? 0 : Math.min(s.end, Number(svg.dataset.units)) - under,
    x: e.clientX,
    y: e.clientY,
    id: e.pointerId,
    moved: false,
    target: null,
    ghost: null,
    data: state.tables,
  };
  try {
    dev.setPointerCapture(e.pointerId);
  } catch (err) {
    // Capture is a help, not a need: the moves still reach the window.
  }
  window.addEventListener('pointermove', dragMove);
  window.addEventListener('pointerup', dragUp);
  window.addEventListener('pointercancel', dragCancel);
  window.addEventListener('keydown', dragKey, true);
  window.addEventListener('blur', dragCancel);
  dev.addEventListener('lostpointercapture', dragLost);
}

function dragMove(e) {
  if (!drag || e.pointerId !== drag.id) return;
  if (!drag.moved) {
    if (Math.hypot(e.clientX - drag.x, e.clientY - drag.y) < 5) return;
    drag.moved = true;
    drag.dev.classList.add('lifted');
    document.body.classList.add('dragging');
  }
  const hit = document.elementFromPoint(e.clientX, e.clientY);
  const svg = hit && hit.closest ? hit.closest('svg.rackdraw') : null;
  const unit = svg && svg.closest('#main') && !svg.closest('.small') ? unitAt(svg, e.clientY) : null;
  if (unit === null) {
    drag.target = null;
    if (drag.ghost) drag.ghost.remove();
    drag.ghost = null;
    return;
  }
  const d = svg.dataset;
  const units = Number(d.units);
  let end = Math.min(unit + drag.grab, units);
  let start = end - drag.height + 1;
  if (start < 1) {
    start = 1;
    end = drag.height;
  }
  const fits = end <= units && !occupant(d.site, d.room, d.rack, start, end, drag.row);
  drag.target = { site: d.site, room: d.room, rack: d.rack, start, fits };
  const ppu = Number(d.ppu);
  const topEdge = Number(d.margin) + (units - end) * ppu;
  if (!drag.ghost) drag.ghost = svgEl('rect', { rx: 2 });
  const gh = drag.ghost;
  gh.setAttribute('class', fits ? 'ghost good' : 'ghost bad');
  gh.setAttribute('x', Number(d.rail) + 1);
  gh.setAttribute('y', topEdge + 1);
  gh.setAttribute('width', Number(d.inner) - 2);
  gh.setAttribute('height', drag.height * ppu - 2);
  if (gh.parentNode !== svg) svg.append(gh);
}

function dragUp(e) {
  if (!drag || e.pointerId !== drag.id) return;
  const d = drag;
  endDrag();
  if (!d.moved) {
    if (d.data !== state.tables) setTimeout(draw, 0);
    return;
  }
  swallowNextClick();
  const t = d.target;
  // The row as it stands now: a poll may have brought a newer version.
  const r = rowByNumber('items').get(d.row.row) || d.row;
  const same = t && fold(t.site) === fold(fv('items', r, 'Site')) && fold(t.room) === fold(fv('items', r, 'Room'))
    && fold(t.rack) === fold(fv('items', r, 'Location')) && t.start === d.start;
  if (t && !same) moveTo(r, t.site, t.room, t.rack, t.start, false);
  else if (d.data !== state.tables) setTimeout(draw, 0);
}

// The click that follows the release belongs to the drag, wherever it lands.
function swallowNextClick() {
  swallowClick = true;
  const swallow = ev => {
    ev.stopPropagation();
    ev.preventDefault();
  };
  window.addEventListener('click', swallow, true);
  setTimeout(() => {
    swallowClick = false;
    window.removeEventListener('click', swallow, true);
  }, 0);
}

function dragKey(e) {
  if (!drag || e.key !== 'Escape') return;
  e.preventDefault();
  e.stopPropagation();
  const moved = drag.moved;
  dragCancel();
  if (moved) window.addEventListener('pointerup', swallowNextClick, { once: true, capture: true });
}

function dragLost() {
  if (drag) dragCancel();
}

function dragCancel() {
  if (!drag) return;
  const d = drag;
  endDrag();
  // New data that came while dragging is drawn now.
  if (d.data !== state.tables) setTimeout(draw, 0);
}

function endDrag() {
  const d = drag;
  drag = null;
  window.removeEventListener('pointermove', dragMove);
  window.removeEventListener('pointerup', dragUp);
  window.removeEventListener('pointercancel', dragCancel);
  window.removeEventListener('keydown', dragKey, true);
  window.removeEventListener('blur', dragCancel);
  d.dev.removeEventListener('lostpointercapture', dragLost);
  if (d.ghost) d.ghost.remove();
  d.dev.classList.remove('lifted');
  document.body.classList.remove('dragging');
  try {
    if (d.dev.hasPointerCapture(d.id)) d.dev.releasePointerCapture(d.id);
  } catch (err) {
    // Already released.
  }
}

// ---- the details drawer

function select(code, row) {
  if (state.form) return;
  state.selected = { code, row };
  state.notice = null;
  state.confirm = null;
  markSelection();
  drawDrawer();
  const h = document.querySelector('#drawer h2');
  if (h) h.focus();
}

function closeDrawer() {
  if (state.form) {
    cancelForm();
    return;
  }
  state.selected = null;
  state.notice = null;
  state.confirm = null;
  markSelection();
  drawDrawer();
}

// The main area shows the selection without being drawn again: a table of
// a hundred thousand rows is not rebuilt for a click.
function markSelection() {
  const main = byId('main');
  if (!main) return;
  for (const n of main.querySelectorAll('g.dev[aria-selected="true"]')) {
    n.removeAttribute('aria-selected');
    n.classList.remove('selected');
  }
  for (const v of tableViews.values()) {
    if (v.marked) v.marked.removeAttribute('aria-selected');
    v.marked = null;
  }
  const s = state.selected;
  if (!s) return;
  for (const v of tableViews.values()) {
    const tr = v.code === s.code ? v.rowNodes.get(s.row) : null;
    if (tr) {
      tr.setAttribute('aria-selected', 'true');
      v.marked = tr;
    }
  }
  const dev = s.code === 'items' ? deviceNodes.get(s.row) : null;
  if (dev) {
    dev.setAttribute('aria-selected', 'true');
    dev.classList.add('selected');
  }
}

function showDrawer(d, on) {
  d.hidden = !on;
  document.body.classList.toggle('drawer-open', on);
}

function drawDrawer() {
  const d = byId('drawer');
  if (!d) return;
  d.replaceChildren();
  if (state.form) {
    d.append(formView());
    showDrawer(d, true);
    return;
  }
  const s = state.selected;
  const r = s && state.schema[s.code] ? rowByNumber(s.code).get(s.row) : null;
  if (!r) {
    if (s) state.selected = null;
    showDrawer(d, false);
    return;
  }
  const code = s.code;
  const t = state.schema[code];
  const name = rowName(code, r.f);
  const sub = code === 'items'
    ? ['Component Type', 'Manufacturer', 'Model'].map(l => fv('items', r, l)).filter(v => v !== '').join(', ')
    : t.singular;
  d.append(el('div', { class: 'dhead' },
    el('div', null,
      el('h2', { tabindex: '-1' }, name || t.singular + ' ' + r.row),
      sub ? el('p', { class: 'sub' }, sub) : null),
    el('button', { type: 'button', class: 'close', 'aria-label': 'Close the details', onclick: closeDrawer }, 'Close')));
  if (state.notice) {
    d.append(el('p', { class: 'notice ' + state.notice.tone, role: 'status' }, state.notice.text));
  }
  const bar = editBar(code, r.row);
  if (bar) d.append(bar);
  const statusCol = t.fields.findIndex(f => f.label === 'Status');
  const pairs = [];
  for (const i of t.cols) {
    const v = r.f[i] ?? '';
    if (v === '') continue;
    pairs.push(el('dt', null, t.fields[i].label),
      el('dd', null, i === statusCol ? dot(statusClass(code, v)) : null, v));
  }
  d.append(el('dl', { class: 'fields' }, pairs));
  if (code === 'items') addKids(d, itemExtras(r));
  if (code === 'connections') addKids(d, connectionEnds(r));
  showDrawer(d, true);
}

function connectionEnds(c) {
  const out = [];
  for (const side of ['A', 'B']) {
    const dev = fv('connections', c, side + ' Device');
    const port = fv('connections', c, side + ' Port');
    const it = dev !== '' ? itemNamed(dev) : null;
    if (!it) continue;
    out.push(el('p', { class: 'end' },
      linkButton('Open ' + deviceName(it) + (port !== '' ? ', port ' + port : ''), () => select('items', it.row))));
  }
  return out;
}

// The item that a device text names, looked up in an index.
function itemNamed(name) {
  const k = fold(name);
  if (k === '') return null;
  const byTag = groupBy('items', 'Asset Tag').get(k);
  if (byTag) return byTag[0];
  const bySerial = groupBy('items', 'Serial Number').get(k);
  return bySerial ? bySerial[0] : null;
}

function ownNames(it) {
  return [fv('items', it, 'Asset Tag'), fv('items', it, 'Serial Number')].map(fold).filter(k => k !== '');
}

function itemPorts(it) {
  const seen = new Set();
  const out = [];
  for (const k of ownNames(it)) {
    for (const p of groupBy('ports', 'Device').get(k) || []) {
      if (!seen.has(p)) {
        seen.add(p);
        out.push(p);
      }
    }
  }
  return out.sort((a, b) => natcmp(fv('ports', a, 'Port'), fv('ports', b, 'Port')));
}

// The item's connections, each with its near and far side.
function itemLinks(it) {
  const names = new Set(ownNames(it));
  const found = new Set();
  for (const k of names) {
    for (const c of groupBy('connections', 'A Device').get(k) || []) found.add(c);
    for (const c of groupBy('connections', 'B Device').get(k) || []) found.add(c);
  }
  const pos = rowPlaces('connections');
  const out = [];
  for (const c of [...found].sort((a, b) => pos.get(a) - pos.get(b))) {
    const near = names.has(fold(fv('connections', c, 'A Device'))) ? 'A' : 'B';
    const far = near === 'A' ? 'B' : 'A';
    out.push({
      c,
      nearPort: fv('connections', c, near + ' Port'),
      far: (fv('connections', c, far + ' Device') + ' ' + fv('connections', c, far + ' Port')).trim(),
    });
  }
  return out;
}

function itemExtras(it) {
  const out = [];
  const editor = isEditor();
  const name = deviceName(it);
  const ports = itemPorts(it);
  const links = itemLinks(it);
  if (ports.length) out.push(portMap(it, ports, links));
  else if (editor) {
    out.push(el('p', null, linkButton('Add a port', () => openForm('ports', null, { [COL.ports.Device]: name }))));
  }
  const portNames = new Set(ports.map(p => fold(fv('ports', p, 'Port'))));
  const others = links.filter(l => !portNames.has(fold(l.nearPort)));
  if (others.length) {
    out.push(el('h3', null, ports.length ? 'Other connections' : 'Connections (' + links.length + ')'));
    out.push(el('ul', { class: 'others' }, others.map(l => el('li', null,
      el('span', { class: 'mono' }, l.nearPort !== '' ? l.nearPort : '—'), ' ',
      linkButton(l.far, () => select('connections', l.c.row))))));
  }
  const loc = fv('items', it, 'Location');
  const site = fv('items', it, 'Site');
  if (loc !== '' && site !== '') {
    out.push(el('p', null, linkButton('Show rack ' + loc + ' at ' + site, () => {
      state.site = site;
      if (route() === 'racks') draw();
      else go('racks');
    })));
  }
  if (editor && fv('items', it, 'Position (U)') !== '') {
    out.push(el('div', { class: 'moves', role: 'group', 'aria-label': 'Move in the rack' },
      sender({ onclick: () => nudge(it, 1) }, 'Up one unit'),
      sender({ onclick: () => nudge(it, -1) }, 'Down one unit')));
  }
  return out;
}

function portMap(it, ports, links) {
  const editor = isEditor();
  const name = deviceName(it);
  const firstLink = new Map();
  for (const l of links) {
    const k = fold(l.nearPort);
    if (!firstLink.has(k)) firstLink.set(k, l);
  }
  const kinds = new Map();
  for (const p of ports) {
    const kind = fv('ports', p, 'Kind') || 'Ports';
    const k = fold(kind);
    if (!kinds.has(k)) kinds.set(k, { kind, ports: [] });
    kinds.get(k).ports.push(p);
  }
  const connected = ports.filter(p => firstLink.has(fold(fv('ports', p, 'Port')))).length;
  const out = [el('h3', null, 'Ports (' + ports.length + ')',
    quiet(' · ' + connected + ' connected, ' + (ports.length - connected) + ' free'))];
  for (const group of kinds.values()) {
    if (kinds.size > 1) out.push(el('p', { class: 'kind' }, group.kind + ' (' + group.ports.length + ')'));
    out.push(el('div', { class: 'portmap' }, group.ports.map(p => {
      const port = fv('ports', p, 'Port');
      const l = firstLink.get(fold(port));
      if (l) {
        const far = l.far !== '' ? l.far : 'an open end';
        const label = 'Port ' + port + ', connected to ' + far;
        return el('button', { type: 'button', class: 'port taken', 'aria-label': label, title: label, onclick: () => select('connections', l.c.row) },
          el('span', { class: 'pname mono' }, port), el('span', { class: 'far' }, far));
      }
      const ptype = fv('ports', p, 'Port Type');
      const label = 'Port ' + port + ', free' + (ptype !== '' ? ', ' + ptype : '');
      const kids = [el('span', { class: 'pname mono' }, port), el('span', { class: 'ptype' }, ptype !== '' ? ptype : 'free')];
      if (!editor) return el('div', { class: 'port free', title: label }, kids);
      return el('button', {
        type: 'button',
        class: 'port free',
        title: label + '. Select to connect it.',
        'aria-label': label + '. Connect it',
        onclick: () => openForm('connections', null, { [COL.connections['A Device']]: name, [COL.connections['A Port']]: port }),
      }, kids);
    })));
  }
  const swatch = cls => el('span', { class: 'swatch ' + cls, 'aria-hidden': 'true' });
  out.push(el('div', { class: 'portlegend' },
    el('span', null, swatch('taken'), 'connected'),
    el('span', null, swatch('free'), editor ? 'free: select one to connect it' : 'free'),
    editor ? linkButton('Add or change ports', () => {
      state.listTab = 'ports';
      state.query['list-ports'] = name;
      if (route() === 'lists') draw();
      else go('lists');
    }) : null));
  return out;
}

// ==== end pages ====
