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
  clearTimeout(toastTimer);
  toastTimer = setTimeout(() => { t.hidden = true; }, 4500);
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
  main.replaceChildren();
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
    return el('span', { class: 'count' }, String(rowsOf('items').filter(r => itemPlace(r) === 'service').length));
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
  const pick = el('select', { id: 'look', onchange: e => setLook(e.target.value) },
    LOOKS.map(([key, name]) => el('option', { value: key }, name)));
  pick.value = lookHere || currentLook();
  who.replaceChildren(
    el('p', { class: 'whoname' }, el('b', null, me.name), ' (' + roles.join(', ') + ')'),
    el('p', { class: 'live' }, el('span', { class: state.stale ? 'dot warn' : 'dot good', 'aria-hidden': 'true' }), liveLine()),
    el('label', { class: 'lookpick', for: 'look' }, 'Look'),
    pick,
    el('p', { class: 'quiet' }, (me.writes ? 'Can edit' : 'Read-only') + ' · ' + me.version),
  );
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
    byId('main').focus();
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
  const name = form.row !== null ? rowName(form.code, form.base) : '';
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
    await reloadQuietly();
    if (state.gated) return;
    failed(null, 'The answer from the server was lost, so the change may or may not have been made. The page has read the data again; check it before you try again.');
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
    const c = field !== null ? control(field) : null;
    if (c) c.focus();
    else focusFirstControl();
  } else {
    state.confirm = null;
    state.notice = { tone: 'bad', text: message };
    drawDrawer();
  }
  toast(message, true);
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

// ==== end pages ====
