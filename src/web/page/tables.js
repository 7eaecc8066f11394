// The data tables.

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
  if (v && v.box.isConnected) renderTable(v);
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
// always shown).
//
// A table of a hundred thousand rows cannot be laid out at once, so the rows
// sit in bodies of CHUNK rows that the browser lays out only near the screen
// (content-visibility), the columns take widths measured from the data, and
// the bodies are filled in slices between frames: the first at once, the
// rest in the background, and any that scrolls into view before its turn.
function dataTable(key, code, options) {
  const box = el('div', { class: 'dtable', 'data-key': key });
  const view = { key, box, code, gen: 0, rowNodes: new Map(), base: null, spec: tableSpec(code, options || {}) };
  tableViews.set(key, view);
  renderTable(view);
  return box;
}

// The fields a table gives a part of its own: by index.
function tableSpec(code, opts) {
  const t = state.schema[code];
  const labelIndex = label => t.fields.findIndex(f => f.label === label);
  return {
    t,
    filter: opts.filter || null,
    ids: new Set((opts.ids || []).map(labelIndex)),
    keep: new Set((opts.keep || []).map(labelIndex)),
    statusCol: labelIndex('Status'),
    qtyCol: code === 'supplies' ? labelIndex('Quantity') : -1,
  };
}

// Draws the table again: its rows as now sorted, filtered and searched.
function renderTable(view) {
  view.gen += 1;
  const gen = view.gen;
  const started = performance.now();
  if (view.observer) view.observer.disconnect();
  view.observer = null;
  const { key, box } = view;
  const t = view.spec.t;
  const s = state.sort[key] || { col: t.sort, dir: 1 };
  const { all, cols } = tableBase(view, s);
  const typed = state.query[key] || '';
  const q = fold(typed).trim();
  const shown = q ? searched(view.code, all, q) : all;
  view.rowNodes = new Map();
  view.marked = null;
  const parts = [];
  let start = null;
  if (!shown.length) {
    parts.push(el('p', { class: 'empty' },
      q ? 'Nothing matches “' + typed + '”.' : 'No ' + fold(t.plural) + ' yet.'));
  } else {
    const drawn = tableRows(view, gen, started, { cols, shown, q, s });
    parts.push(drawn.scroller);
    start = drawn.start;
  }
  const whole = plural(all.length, fold(t.singular), fold(t.plural));
  parts.push(el('p', { class: 'tablecount' }, shown.length === all.length ? whole : shown.length + ' of ' + whole));
  // A large table taken off the page is emptied in the background: removing
  // a hundred thousand rows at once would hold up the new ones.
  for (const old of [...box.children]) {
    if (old.classList.contains('tablebox') && Number(old.dataset.rows) > RETIRE_ROWS) retire(old);
    else old.remove();
  }
  box.prepend(...parts);
  const keepAt = scrollToKeep(view, typed, s);
  box.dataset.drawn = start ? 'part' : 'all';
  box.dataset.firstMs = String(Math.round(performance.now() - started));
  whenOnPage(view, gen, started, start, keepAt);
}

// The rows before searching, and the columns shown: the same while only the
// search text changes.
function tableBase(view, s) {
  const base = view.base;
  if (base && base.data === state.tables && base.col === s.col && base.dir === s.dir) return base;
  const { t, filter, keep } = view.spec;
  let all = sortedRows(view.code, s.col, s.dir);
  if (filter) all = all.filter(filter);
  // A column is shown when some row that passes the filter fills it:
  // looked up among the rows known to fill it, not by scanning them all.
  const filled = valueStats(view.code).filled;
  let cols = t.cols.filter(c => {
    if (keep.has(c)) return true;
    const e = filled[c];
    if (!e.count) return false;
    if (!filter || e.rows.some(filter)) return true;
    return e.rows.length < e.count && all.some(r => (r.f[c] ?? '') !== '');
  });
  if (!cols.length) cols = t.cols.slice(0, 3);
  view.base = { data: state.tables, col: s.col, dir: s.dir, all, cols };
  return view.base;
}

function searched(code, rows, q) {
  const hay = haystacks(code);
  return rows.filter(r => hay.get(r).includes(q));
}

// The table of the rows shown, in its scrolling box: the first body filled,
// and start(), when there are more, to fill the rest once it is on the page.
function tableRows(view, gen, started, { cols, shown, q, s }) {
  const { code, spec } = view;
  const table = el('table', { class: 'data', role: 'grid', 'aria-readonly': 'true', 'aria-rowcount': String(shown.length + 1) });
  const widths = cols.map(c => columnWidth(code, c, spec.ids.has(c), c === spec.statusCol, c === spec.qtyCol));
  // The columns always kept are what the table is for: the wrap columns up
  // to the last of them give up width down to their least (their texts
  // wrap), so that those stay in sight in a narrow box. The others keep the
  // width of their values, on one line where they do not wrap; the last
  // column takes what is left over, and a table wider than its box scrolls
  // sideways within it.
  let kept = -1;
  cols.forEach((c, i) => {
    if (spec.keep.has(c)) kept = i;
  });
  const tracks = widths.map(({ most, least }, i) => {
    if (i === widths.length - 1) return 'minmax(' + most + 'px, 1fr)';
    return i < kept && least < most ? 'minmax(' + least + 'px, ' + most + 'px)' : most + 'px';
  });
  table.style.setProperty('--cols', tracks.join(' '));
  table.style.setProperty('--least', widths.reduce((sum, w, i) => sum + (i < kept ? w.least : w.most), 0) + 'px');
  // On paper the columns keep their shares of the width.
  table.style.setProperty('--print-cols', widths.map(w => 'minmax(0, ' + w.most + 'fr)').join(' '));
  table.append(tableHead(view, cols, s));
  const { bodies, from } = tableBodies(shown.length);
  listenForRows(table, code, bodies, from, shown);
  table.append(...bodies);
  const makeRow = rowMaker(view, cols, q);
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
    if (tableScroll[view.key] && scroller.isConnected && view.gen === gen) tableScroll[view.key].top = scroller.scrollTop;
  }, { passive: true });
  const start = bodies.length > 1 ? () => fillInBackground(view, gen, started, { bodies, from, fill, scroller }) : null;
  return { scroller, start };
}

function tableHead(view, cols, s) {
  const t = view.spec.t;
  return el('thead', { role: 'rowgroup' }, el('tr', { role: 'row' }, cols.map((c, i) => {
    const f = t.fields[c];
    const sorted = c === s.col;
    const th = el('th', { scope: 'col', role: 'columnheader', class: 'c' + (i + 1) + (f.align === 'right' ? ' right' : '') },
      el('button', {
        type: 'button',
        class: 'sortbtn',
        title: f.label,
        onclick: () => {
          state.sort[view.key] = sorted ? { col: c, dir: -s.dir } : { col: c, dir: 1 };
          renderTable(view);
        },
      }, f.col + (sorted ? (s.dir > 0 ? ' ▲' : ' ▼') : '')));
    if (sorted) th.setAttribute('aria-sort', s.dir > 0 ? 'ascending' : 'descending');
    return th;
  })));
}

// The empty bodies of n rows, with where each one's rows begin: a short
// first one, then CHUNK each. The first is always laid out: its rows are the
// first screen, and they give the height of a row.
function tableBodies(n) {
  const bodies = [];
  const from = [];
  for (let at = 0; at < n; at = at === 0 ? LEAD_ROWS : at + CHUNK) {
    const body = document.createElement('tbody');
    body.setAttribute('role', 'rowgroup');
    bodies.push(body);
    from.push(at);
  }
  from.push(n);
  bodies[0].className = 'lead';
  return { bodies, from };
}

// A click or Enter on a row selects it. A row is known by where its node
// sits among the bodies, so that no row needs an attribute of its own.
function listenForRows(table, code, bodies, from, shown) {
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
}

// Makes the node of a row. Each cell names its column, so that empty ones
// can be left out: a row is then only as many nodes as it has values. Rows of
// one shape (which cells are filled, and the tone of the status dot) are deep
// clones of one model row with their texts put in: one call makes a row's
// nodes instead of one call each.
function rowMaker(view, cols, q) {
  const { code, spec } = view;
  const { t, ids, statusCol, qtyCol } = spec;
  const cellProtos = cols.map((c, i) => {
    const f = t.fields[c];
    const k = ['c' + (i + 1)];
    if (ids.has(c)) k.push('mono');
    if (WIDE.has(f.label)) k.push('wide');
    else if (WRAP.has(f.label)) k.push('wrap');
    if (f.align === 'right') k.push('right');
    return el('td', { class: k.join(' ') });
  });
  const sel = state.selected && state.selected.code === code ? state.selected.row : null;
  const rowProto = el('tr', { role: 'row', tabindex: '0' });
  const rowNodes = view.rowNodes;
  const kept = i => i === 0 || cols[i] === qtyCol;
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
  return r => {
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
}

// Fills the bodies after the first: in slices between frames, and any that
// comes into view before its turn at once.
function fillInBackground(view, gen, started, { bodies, from, fill, scroller }) {
  const h = bodies[0].getBoundingClientRect().height / from[1];
  const rowHeight = h > 0 ? h : 36;
  let least = rowHeight;
  for (const tr of bodies[0].children) least = Math.min(least, tr.getBoundingClientRect().height);
  // A body out of sight keeps the height of its rows as drawn, or this guess
  // until it has been drawn once. A body that comes into sight before it is
  // filled keeps at least the height of its rows on one line each, so that
  // the rows after it stay where they are.
  for (let i = 1; i < bodies.length; i++) {
    const n = from[i + 1] - from[i];
    bodies[i].style.containIntrinsicSize = 'auto ' + Math.round(n * rowHeight) + 'px';
    bodies[i].style.minHeight = Math.floor(n * least) + 'px';
  }
  if (typeof IntersectionObserver === 'function') {
    view.observer = new IntersectionObserver(entries => {
      for (const e of entries) if (e.isIntersecting) fill(bodies.indexOf(e.target));
    }, { rootMargin: '400px' });
    for (let i = 1; i < bodies.length; i++) view.observer.observe(bodies[i]);
  }
  let next = 1;
  const slice = () => {
    // A table taken off the page is not filled any further.
    if (view.gen !== gen || !view.box.isConnected || scroller.classList.contains('retired')) {
      if (view.observer && view.gen === gen) view.observer.disconnect();
      return;
    }
    const until = performance.now() + SLICE_MS;
    while (next < bodies.length && performance.now() < until) fill(next++);
    if (next < bodies.length) soon(slice);
    else tableDrawn(view, started);
  };
  soon(slice);
}

// Drawn again with the same search, as after a poll: the rows stay where
// they were scrolled to. A new search or sort starts at the top.
function scrollToKeep(view, typed, s) {
  const sig = JSON.stringify([typed, s.col, s.dir, state.filter]);
  const was = tableScroll[view.key];
  const keepAt = was && was.sig === sig && (view.gen > 1 || redrawSamePage) ? was.top : 0;
  tableScroll[view.key] = { sig, top: keepAt };
  return keepAt;
}

// What waits for the table to be on the page, where its sizes can be read:
// the rest of the rows, and the scroll kept.
function whenOnPage(view, gen, started, start, keepAt) {
  const scrollBack = () => {
    const sc = view.box.querySelector('.tablebox');
    if (keepAt && sc) sc.scrollTop = keepAt;
  };
  if (start) {
    if (view.box.isConnected) {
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
    if (view.box.isConnected) scrollBack();
    Promise.resolve().then(() => {
      if (view.gen !== gen) return;
      scrollBack();
      tableDrawn(view, started);
    });
  }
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

function tableDrawn(view, started) {
  view.box.dataset.drawn = 'all';
  view.box.dataset.allMs = String(Math.round(performance.now() - started));
  // What a search and the drawer will need is worked out while the page
  // is idle, one piece per task.
  const code = view.code;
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

// The widths of a column in pixels: most, from its longest values as drawn
// on one line, and least, to which a column that wraps may narrow.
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
    if (meterCol) w = Math.max(w, METER_PX);
    const ch = px('0', fonts.text);
    const range = WIDE.has(f.label) ? [18, 46] : WRAP.has(f.label) ? [12, 30] : null;
    let least = w;
    if (range) {
      w = Math.min(Math.max(w, range[0] * ch), range[1] * ch);
      least = range[0] * ch;
    }
    const head = px(f.col + ' ▼', fonts.head) + 8;
    const cell = x => Math.ceil(Math.max(x, head) + 26);
    return { most: cell(w), least: cell(least) };
  });
}

// The stock meter as drawn: its least width (app.css, 9 em of the cells'
// 14 px).
const METER_PX = 9 * 14;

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
