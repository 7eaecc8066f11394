// Rack drawings.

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
  const h = heightOf(r);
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
  const lede = canEdit()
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
    } else if (e.shiftKey && (e.key === 'ArrowUp' || e.key === 'ArrowDown') && canEdit()) {
      e.preventDefault();
      nudge(r, e.key === 'ArrowUp' ? 1 : -1);
    }
  });
  if (!small && canEdit()) {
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
