// Rows by field label, the row helpers, and what many rows look up, built
// once for each reading of the data.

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
  return rowByNumber(code).get(n) || null;
}

function singular(code) {
  const t = state.schema[code];
  return t ? fold(t.singular) : code;
}

// ---- row helpers

// The item that a device text names: by Asset Tag, else by Serial Number.
function itemNamed(name) {
  const k = fold(name);
  if (k === '') return null;
  const byTag = groupBy('items', 'Asset Tag').get(k);
  if (byTag) return byTag[0];
  const bySerial = groupBy('items', 'Serial Number').get(k);
  return bySerial ? bySerial[0] : null;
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
