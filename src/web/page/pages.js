// The pages, each drawn into the emptied main element.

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
