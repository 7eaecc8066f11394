// The details drawer, with an item's ports and connections.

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
  const bar = editBar(code, r);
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
  const editor = canEdit();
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
  const editor = canEdit();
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
