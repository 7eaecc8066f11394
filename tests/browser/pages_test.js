'use strict';
// The pages, tables, rack drawings and drawer in a real browser, on small
// inventories built here (pages_fake.js). Run with the others by run.sh,
// or alone: node --test tests/browser/pages_test.js (harness.js says where
// the page and the screenshots are).
const { test, before, after } = require('node:test');
const assert = require('node:assert/strict');
const path = require('path');
const { ORIGIN, ARTIFACTS, label, fieldIndex, fixture, launchBrowser } = require('./pages_fake');
const { until, stockCounts } = require('./util');

let browser;

before(async () => {
  browser = await launchBrowser();
});

after(async () => {
  if (browser) await browser.close();
});

async function openPage(inv, hash, opts) {
  const context = await browser.newContext(Object.assign({ viewport: { width: 1400, height: 900 } }, opts || {}));
  await inv.serve(context);
  const page = await context.newPage();
  const errors = [];
  page.on('pageerror', e => errors.push(String(e)));
  page.on('console', m => { if (m.type() === 'error') errors.push(m.text()); });
  await page.goto(ORIGIN + '/#/' + hash);
  await page.waitForSelector('#main h1');
  page.errors = errors;
  return page;
}

// The whole page from its top, with the drawer's opening finished: a page
// scrolled down draws its fixed rail part way down the picture.
async function shot(page, name) {
  await page.evaluate(() => window.scrollTo(0, 0));
  await page.screenshot({ path: path.join(ARTIFACTS, 'pages_' + name + '.png'), fullPage: true, animations: 'disabled' });
}

const text = (page, sel) => page.locator(sel).first().innerText();

// Polls often: some of the states waited for last only a few frames.
const waitFor = (page, fn, arg) => until(page, fn, arg, 10000, 25);

const chipBtn = (page, name) => page.locator('.chips button').filter({ hasText: new RegExp('^' + name + '$') });

// The page coordinates of the middle of unit u in the drawing of a rack.
async function unitPoint(page, rack, u) {
  const svg = page.locator('svg.rackdraw[data-rack="' + rack + '"]');
  const box = await svg.boundingBox();
  const d = await svg.evaluate(s => ({ units: Number(s.dataset.units), ppu: Number(s.dataset.ppu), margin: Number(s.dataset.margin), h: Number(s.getAttribute('height')) }));
  const scale = box.height / d.h;
  return { x: box.x + box.width / 2, y: box.y + (d.margin + (d.units - u) * d.ppu + d.ppu / 2) * scale };
}

async function dragDevice(page, name, rack, unit, opts) {
  const dev = page.locator('g.dev[aria-label^="' + name + ',"]');
  const b = await dev.locator('rect.body').boundingBox();
  // Held by its lowest unit, so the span lands from the unit let go on.
  await page.mouse.move(b.x + 40, b.y + b.height - 4);
  await page.mouse.down();
  const to = await unitPoint(page, rack, unit);
  await page.mouse.move(to.x, to.y, { steps: 6 });
  if (opts && opts.during) await opts.during();
  if (opts && opts.escape) await page.keyboard.press('Escape');
  await page.mouse.up();
}

test('overview: counts, small racks, findings and recent changes', async () => {
  const inv = fixture();
  const page = await openPage(inv, 'overview');
  assert.equal(await text(page, '#main h1'), 'North at a glance');
  // Reserved counts as in service here; only Stock is on the shelf.
  assert.equal(await text(page, '.glance'),
    '10 items, 9 in service and 1 on the shelf; 5 connections, 3 active. 2 supplies run low, and 2 problems need a look.');
  assert.equal(await page.locator('.glance a[href="#/checks"]').getAttribute('class'), 'bad');
  assert.equal(await page.locator('.siteracks.small svg.rackdraw').count(), 3);
  // Small drawings number only unit 1 and every fifth unit, and show no dots.
  const nums = await page.locator('svg.rackdraw[data-rack="A1"] text.unum').allTextContents();
  assert.deepEqual(nums, ['1', '5', '10', '15', '20', '25', '30', '35', '40']);
  assert.equal(await page.locator('.siteracks.small .pdot').count(), 0);
  assert.equal(await page.locator('.siteracks.small .devmodel').count(), 0);
  assert.equal(await page.locator('.needs li').count(), 6);
  assert.equal(await text(page, '.needs a[href="#/checks"]'), 'All 7 checks');
  // A finding whose row exists selects it; one whose row is gone is text.
  assert.equal(await page.locator('.needs li button').count(), 5);
  assert.equal(await page.locator('.recent li').count(), 7);
  assert.match(await text(page, '.recent li'), /^Changed item SRV-01: Notes: moved; Status: Deployed Reserved\n+erin, /);
  await page.locator('.needs li button', { hasText: 'SRV-01 has no purchase date' }).click();
  assert.equal(await text(page, '#drawer h2'), 'SRV-01');
  await page.keyboard.press('Escape');
  assert.equal(await page.locator('#drawer').isHidden(), true);
  // The site chips change the site.
  await chipBtn(page, 'South').click();
  assert.equal(await text(page, '#main h1'), 'South at a glance');
  // Units that are not a number give 42.
  assert.match(await page.locator('svg.rackdraw').first().getAttribute('aria-label'), /^Rack Z1, 42 units, 1 device$/);
  await chipBtn(page, 'North').click();
  await shot(page, 'overview');
  assert.deepEqual(page.errors, []);
  await page.context().close();
});

test('inventory: chips, search with marks, counts, hidden columns and sort', async () => {
  const inv = fixture();
  const page = await openPage(inv, 'inventory');
  assert.equal(await text(page, '.tablecount'), '7 items');
  await chipBtn(page, 'On the shelf').click();
  assert.equal(await text(page, '.tablecount'), '2 items');
  await chipBtn(page, 'Decom').click();
  assert.match(await text(page, '.lede'), /^Equipment taken out of service/);
  assert.equal(await text(page, '.tablecount'), '1 item');
  await chipBtn(page, 'In service').click();
  // No row fills Purchase Date, so it is not a column.
  const heads = await page.locator('thead th').allInnerTexts();
  assert.ok(!heads.includes('Purchase Date'));
  assert.ok(heads.includes('Hostname'));
  // A search is case-blind, marks the first match in each cell and counts.
  await page.fill('input[type=search]', 'SRV');
  await waitFor(page, () => document.querySelector('.tablecount').textContent === '2 of 7 items');
  const marks = await page.locator('tbody mark').allInnerTexts();
  assert.ok(marks.length >= 4 && marks.every(m => m === 'SRV' || m === 'srv'));
  // A search that hides every row that filled a column keeps the column.
  await page.fill('input[type=search]', 'sw-01');
  await waitFor(page, () => document.querySelector('.tablecount').textContent === '1 of 7 items');
  assert.ok((await page.locator('thead th').allInnerTexts()).includes('Hostname'));
  await page.fill('input[type=search]', 'Nothing Like It');
  await page.waitForSelector('.dtable .empty');
  assert.equal(await text(page, '.dtable .empty'), 'Nothing matches “Nothing Like It”.');
  assert.equal(await text(page, '.tablecount'), '0 of 7 items');
  await page.fill('input[type=search]', '');
  await waitFor(page, () => document.querySelector('.tablecount').textContent === '7 items');
  // Sorted by type at first, ties by row number.
  assert.equal(await page.locator('th[aria-sort]').innerText(), 'Type ▲');
  // Position: 2 before 10, and a second press turns it round.
  await page.locator('thead th button', { hasText: /^Pos/ }).click();
  assert.equal(await page.locator('th[aria-sort="ascending"]').innerText(), 'Pos ▲');
  const tagCol = heads.indexOf('Asset Tag');
  const tags = async () => page.locator('tbody tr').evaluateAll((rows, i) => rows.map(r => r.querySelector('td.c' + (i + 1)).textContent), tagCol);
  assert.deepEqual((await tags()).slice(0, 4), ['PP-01', 'FW-01', 'SO-1', 'SRV-01']);
  await page.locator('thead th button', { hasText: /^Pos/ }).click();
  assert.equal(await page.locator('th[aria-sort="descending"]').innerText(), 'Pos ▼');
  assert.deepEqual((await tags()).slice(0, 2), ['LONG-01', 'SW-01']);
  assert.deepEqual((await tags()).slice(-1), ['PP-01']);
  // Enter on a focused row selects it.
  await page.locator('tbody tr').first().focus();
  await page.keyboard.press('Enter');
  assert.equal(await text(page, '#drawer h2'), 'LONG-01');
  assert.equal(await page.locator('tbody tr[aria-selected="true"]').count(), 1);
  await shot(page, 'inventory');
  assert.deepEqual(page.errors, []);
  await page.context().close();
});

test('a poll that brings new data keeps the table where it was scrolled; a new search starts at the top', async () => {
  const inv = fixture();
  const page = await openPage(inv, 'inventory', { viewport: { width: 1400, height: 420 } });
  const top = () => page.evaluate(() => document.querySelector('.dtable[data-key="items"] .tablebox').scrollTop);
  await page.evaluate(() => { document.querySelector('.dtable[data-key="items"] .tablebox').scrollTop = 120; });
  await waitFor(page, () => document.querySelector('.dtable[data-key="items"] .tablebox').scrollTop > 0);
  const was = await top();
  inv.tables.items[0].f[fieldIndex('items', 'Hostname')] = 'srv01-new';
  inv.tables.items[0].ver += 1;
  inv.last += 1;
  inv.dataText = null;
  await waitFor(page, () => [...document.querySelectorAll('td')].some(td => td.textContent === 'srv01-new'));
  assert.equal(await top(), was);
  await page.fill('input[type=search]', 'hall');
  await waitFor(page, () => document.querySelector('.tablecount').textContent === '6 of 7 items');
  assert.equal(await top(), 0);
  assert.deepEqual(page.errors, []);
  await page.context().close();
});

test('a large table drawn again leaves the old rows out of sight and out of reach until they are gone', async () => {
  const inv = fixture();
  for (let i = 0; i < 3000; i++) {
    inv.add('items', { 'Asset Tag': 'BULK-' + i, 'Component Type': 'Server', Status: 'Deployed', Site: 'North', Hostname: 'bulk' + i });
  }
  const page = await openPage(inv, 'inventory');
  await waitFor(page, () => document.querySelector('.dtable[data-key="items"]').dataset.drawn === 'all');
  const before = await text(page, '.tablecount');
  // A change comes in: the page is drawn again in place.
  inv.tables.items[0].f[fieldIndex('items', 'Hostname')] = 'srv01-new';
  inv.tables.items[0].ver += 1;
  inv.last += 1;
  inv.dataText = null;
  const seen = await waitFor(page, () => {
    if (![...document.querySelectorAll('td')].some(td => td.textContent === 'srv01-new')) return null;
    const old = document.querySelector('.retired');
    return {
      tables: document.querySelectorAll('.dtable').length,
      searches: document.querySelectorAll('input[type=search]').length,
      counts: document.querySelectorAll('.tablecount').length,
      old: old ? old.getBoundingClientRect().height : -1,
      oldSeen: old ? getComputedStyle(old).visibility : '',
    };
  });
  assert.deepEqual([seen.tables, seen.searches, seen.counts], [1, 1, 1]);
  // Taking 3,000 rows off takes a few slices; while it lasts they take no room.
  if (seen.old >= 0) assert.deepEqual([seen.old, seen.oldSeen], [0, 'hidden']);
  await waitFor(page, () => !document.querySelector('.retired'));
  assert.equal(await text(page, '.tablecount'), before);
  assert.equal(await page.locator('tbody tr').count(), await page.locator('.dtable[data-key="items"] tbody tr').count());
  // Drawn again while the rows are still being filled in: the old table is
  // not filled any further, and the new one ends whole.
  const whole = await page.locator('tbody tr').count();
  await page.evaluate(() => { draw(); draw(); draw(); });
  await waitFor(page, () => !document.querySelector('.retired') && document.querySelector('.dtable[data-key="items"]').dataset.drawn === 'all');
  assert.equal(await page.locator('tbody tr').count(), whole);
  // A search over the large table: the rows it replaces go the same way.
  await page.fill('input[type=search]', 'bulk29');
  await waitFor(page, () => document.querySelector('.tablecount').textContent.startsWith('111 of '));
  await waitFor(page, () => !document.querySelector('.retired'));
  assert.equal(await page.locator('tbody tr').count(), 111);
  await page.locator('tbody tr', { hasText: 'BULK-2999' }).click();
  assert.equal(await text(page, '#drawer h2'), 'BULK-2999');
  assert.deepEqual(page.errors, []);
  await page.context().close();
});

test('edge cases: four changed fields at most, a rack of 0 units, small drawings stay put, a deleted row closes the drawer', async () => {
  const inv = fixture();
  inv.tables.racks.find(r => r.f[2] === 'Z1').f[3] = '0';
  const old = inv.tables.items[1].f.slice();
  const now = old.slice();
  for (const l of ['Notes', 'Hostname', 'PO', 'CPU', 'Memory', 'Project']) now[fieldIndex('items', l)] = 'new ' + l;
  inv.entry({ txn: 900, op: 'old', table: 'items', row: 2, fields: old });
  inv.entry({ txn: 900, op: 'upd', table: 'items', row: 2, fields: now });
  const page = await openPage(inv, 'overview');
  const first = page.locator('.recent li').first();
  assert.equal(await first.locator('ins').count(), 4);
  assert.match(await first.innerText(), /^Changed item SW-01: Notes: \(?new Notes/);
  // A drag on a small drawing does nothing.
  const b = await page.locator('.siteracks.small g.dev[aria-label^="SRV-01,"] rect.body').boundingBox();
  await page.mouse.move(b.x + 20, b.y + b.height / 2);
  await page.mouse.down();
  await page.mouse.move(b.x + 20, b.y - 120, { steps: 6 });
  assert.equal(await page.locator('g.dev.lifted').count(), 0);
  await page.mouse.up();
  assert.equal(inv.changes.length, 0);
  await chipBtn(page, 'South').click();
  assert.match(await page.locator('svg.rackdraw').first().getAttribute('aria-label'), /^Rack Z1, 42 units/);
  // Someone else deletes the selected row: the next poll closes the drawer.
  await page.goto(ORIGIN + '/#/inventory');
  await page.locator('tbody tr', { hasText: 'FW-01' }).click();
  assert.equal(await text(page, '#drawer h2'), 'FW-01');
  inv.tables.items.splice(inv.tables.items.findIndex(r => label('items', r.f, 'Asset Tag') === 'FW-01'), 1);
  inv.last += 1;
  inv.dataText = null;
  await waitFor(page, () => document.getElementById('drawer').hidden);
  assert.equal(await page.locator('tbody tr', { hasText: 'FW-01' }).count(), 0);
  assert.deepEqual(page.errors, []);
  await page.context().close();
});

test('connections, stock, checks, history and lists', async () => {
  const inv = fixture();
  const page = await openPage(inv, 'connections');
  assert.equal(await text(page, '.tablecount'), '4 connections');
  await chipBtn(page, 'Decom').click();
  assert.equal(await text(page, '.tablecount'), '1 connection');
  assert.equal(await page.locator('tbody td .dot.good').count(), 0);
  await chipBtn(page, 'All').click();
  assert.equal(await page.locator('tbody td .dot.good').count(), 3);
  assert.equal(await page.locator('tbody td .dot.warn').count(), 1);
  await shot(page, 'connections');

  await page.goto(ORIGIN + '/#/stock');
  await page.waitForSelector('.meter');
  const meters = await page.locator('tbody .meter').evaluateAll(ms => ms.map(m => [m.className, m.title, m.querySelector('.fill').style.width]));
  assert.deepEqual(meters, [['meter', '5', '100%'], ['meter out', '0 (minimum 2)', '0%'], ['meter low', '3 (minimum 3)', '50%']]);
  await chipBtn(page, 'Running low').click();
  assert.equal(await text(page, '.tablecount'), '2 supply lines');
  await chipBtn(page, 'Parts').click();
  assert.equal(await text(page, '.tablecount'), '1 supply line');
  await chipBtn(page, 'Cables').click();
  await chipBtn(page, 'Running low').click();
  assert.equal(await text(page, '.tablecount'), '1 supply line');
  assert.equal(await text(page, '.dtable[data-key="shelf"] .tablecount'), '2 items');
  await shot(page, 'stock');

  await page.goto(ORIGIN + '/#/checks');
  await page.waitForSelector('.findgroup');
  assert.deepEqual(await page.locator('.findgroup h2').allInnerTexts(), ['Problems 2', 'Warnings 2', 'Notes 3']);
  await shot(page, 'checks');

  await page.goto(ORIGIN + '/#/history');
  await page.waitForSelector('.hgroup');
  assert.equal(await text(page, '.lede'), 'Every change, newest first.');
  const groups = page.locator('.hgroup');
  assert.equal(await groups.count(), 4);
  assert.match(await groups.nth(0).innerText(), /erin on the web page/);
  assert.equal(await groups.nth(1).locator('.hlines li').count(), 12);
  assert.match(await groups.nth(1).innerText(), /and 8 more in the same change/);
  assert.match(await groups.nth(1).innerText(), /Added port SW-01 Gi1\/0\/20/);
  assert.match(await groups.nth(2).innerText(), /dave in the terminal program\n.*Refused not an editor/s);
  assert.match(await groups.nth(3).innerText(), /Opened the web page as viewer, editor/);
  assert.equal(await groups.nth(0).locator('del').count(), 1);
  await shot(page, 'history');

  await page.goto(ORIGIN + '/#/lists');
  await page.waitForSelector('.dtable');
  assert.equal(await page.locator('.chips button[aria-pressed="true"]').innerText(), 'Sites');
  assert.equal(await text(page, '.tablecount'), '2 sites');
  assert.equal(await page.locator('button.primary', { hasText: 'Add to Sites' }).count(), 1);
  await chipBtn(page, 'Ports').click();
  assert.equal(await text(page, '.tablecount'), '5 ports');
  assert.equal(await page.getAttribute('input[type=search]', 'placeholder'), 'Search ports');
  await shot(page, 'lists');
  assert.deepEqual(page.errors, []);
  await page.context().close();
});

test('stock: the columns in schema order, the counts in sight at 1400 px however many columns are filled', async () => {
  const inv = fixture();
  inv.add('supplies', {
    Item: 'LC-LC OM4 duplex patch cable 2 m', Category: 'Fiber patch cable', 'Part / Model No.': 'OM4-LCLC-2M-AQUA',
    Manufacturer: 'Fibre Works International', 'Type / Spec': 'OM4 duplex', Connector: 'LC/LC', Color: 'Aqua',
    Length: '2 m', Speed: '100G', Quantity: '40', 'Minimum Qty': '10', Location: 'Store shelf 4, bin 12', Notes: 'Ordered in tens', Class: 'Cable',
  });
  const page = await openPage(inv, 'stock');
  await page.waitForSelector('.meter');
  const seen = await stockCounts(page);
  assert.deepEqual(seen.heads, ['Item', 'Class', 'Category', 'Spec', 'Connector', 'Color', 'Length', 'Qty', 'Min',
    'Part No.', 'Manufacturer', 'Speed', 'Location', 'Notes']);
  assert.equal(seen.counted, 2);
  assert.equal(seen.bars, 4);
  assert.deepEqual(seen.out, []);
  await shot(page, 'stock_wide');
  assert.deepEqual(page.errors, []);
  await page.context().close();
});

test('a viewer sees no add buttons, no move buttons and no free-port actions', async () => {
  const inv = fixture();
  inv.me = Object.assign({}, inv.me, { writes: false, roles: { viewer: true, editor: false, admin: false } });
  const page = await openPage(inv, 'inventory');
  assert.equal(await page.locator('button.primary').count(), 0);
  await page.goto(ORIGIN + '/#/racks');
  await page.waitForSelector('svg.rackdraw');
  assert.match(await text(page, '.lede'), /Select a device for its details\.$/);
  await page.locator('g.dev[aria-label^="SRV-01,"]').click();
  assert.equal(await page.locator('#drawer .moves').count(), 0);
  assert.equal(await page.locator('#drawer div.port.free').count(), 3);
  assert.equal(await page.locator('#drawer button.port.free').count(), 0);
  assert.deepEqual(await page.locator('#drawer .portlegend > *').allInnerTexts(), ['connected', 'free']);
  await page.context().close();
});

test('racks: spans, captions, kinds, legend and loose items', async () => {
  const inv = fixture();
  const page = await openPage(inv, 'racks');
  assert.equal(await text(page, '#main h1'), 'Racks at North');
  assert.deepEqual(await page.locator('.room h2').allInnerTexts(), ['Hall 1', 'Hall 2']);
  // The shelf is not drawn; the rack with an empty kind is.
  assert.deepEqual(await page.locator('svg.rackdraw').evaluateAll(s => s.map(x => x.dataset.rack)), ['A1', 'A2', 'B1']);
  assert.deepEqual(await page.locator('figure.rack figcaption').allInnerTexts(), ['A1 42U, 39 free', 'A2 42U, 35 free', 'B1 60U, 59 free']);
  const a1 = page.locator('svg.rackdraw[data-rack="A1"]');
  assert.equal(await a1.getAttribute('aria-label'), 'Rack A1, 42 units, 2 devices');
  assert.equal(await a1.getAttribute('height'), String(42 * 15 + 24));
  assert.equal(await a1.getAttribute('width'), '264');
  assert.equal(await a1.locator('text.unum').count(), 42);
  // SRV-01 fills U10-11: its body starts at the top edge of unit 11.
  const srv = page.locator('g.dev[aria-label="SRV-01, R650, U10-11"]');
  const body = await srv.locator('rect.body').evaluate(r => [r.getAttribute('x'), r.getAttribute('y'), r.getAttribute('width'), r.getAttribute('height')]);
  assert.deepEqual(body, ['15', String(12 + (42 - 11) * 15 + 1), '234', String(2 * 15 - 2)]);
  assert.equal(await srv.locator('title').textContent(), 'SRV-01 · srv01 · Dell R650 · U10–11');
  assert.equal(await srv.locator('.devmodel').textContent(), 'Dell R650');
  // A device at 41 with height 4 in 42 units is drawn at 41-42.
  const long = page.locator('g.dev[aria-label="LONG-01, , U41-44"] rect.body');
  assert.equal(await long.getAttribute('height'), String(2 * 15 - 2));
  assert.equal(await long.getAttribute('y'), '13');
  // Ports: 12 dots on a switch, two rows of 19 on a tall patch panel.
  assert.equal(await page.locator('g.dev[aria-label^="SW-01,"] .pdot').count(), 12);
  assert.equal(await page.locator('g.dev[aria-label^="PP-01,"] .pdot').count(), 38);
  // Server and server share one colour.
  const fill = n => page.locator('g.dev[aria-label^="' + n + ',"] rect.body').getAttribute('fill');
  assert.equal(await fill('SRV-01'), await fill('SRV-02'));
  assert.notEqual(await fill('SRV-01'), await fill('SW-01'));
  assert.deepEqual(await page.locator('.legend .legenditem').allInnerTexts(), ['Firewall', 'Patch Panel', 'Server', 'Storage', 'Switch']);
  // Each swatch in the colour of its devices.
  const swatch = await page.locator('.legend .legenditem', { hasText: 'Server' }).locator('.swatch').evaluate(s => getComputedStyle(s).backgroundColor);
  const hex = await fill('SRV-01');
  assert.equal(swatch, 'rgb(' + [1, 3, 5].map(i => parseInt(hex.slice(i, i + 2), 16)).join(', ') + ')');
  assert.equal(await text(page, '.loose'), 'Not in a rack unit at North: SPARE-1, RES-1, OLD-1.');
  await page.locator('.loose button', { hasText: 'RES-1' }).click();
  assert.equal(await text(page, '#drawer h2'), 'RES-1');
  await shot(page, 'racks');
  assert.deepEqual(page.errors, []);
  await page.context().close();
});

test('moves: a drag to a free slot saves, onto a taken one is refused, Escape cancels', async () => {
  const inv = fixture();
  // Tall enough to show both rooms without scrolling.
  const page = await openPage(inv, 'racks', { viewport: { width: 1400, height: 2000 } });
  // Onto SW-01 at U40: a red ghost while over it, a toast and nothing sent.
  let ghost = null;
  await dragDevice(page, 'SRV-01', 'A1', 40, {
    during: async () => { ghost = await page.locator('rect.ghost').getAttribute('class'); },
  });
  assert.equal(ghost, 'ghost bad');
  await page.waitForSelector('#toast:not([hidden])');
  assert.equal(await text(page, '#toast'), 'U40-41 in A1 is taken by SW-01.');
  assert.equal(inv.changes.length, 0);
  assert.equal(await page.locator('rect.ghost').count(), 0);
  // The release after a drag does not open the drawer.
  assert.equal(await page.locator('#drawer').isHidden(), true);

  // Escape mid-drag leaves it where it was.
  await dragDevice(page, 'SRV-01', 'A1', 20, { escape: true });
  assert.equal(inv.changes.length, 0);
  assert.equal(await page.locator('g.dev.lifted').count(), 0);
  assert.equal(await page.locator('#drawer').isHidden(), true);

  // Onto a free slot in another rack: saved with the new place.
  await dragDevice(page, 'SRV-01', 'B1', 30, {
    during: async () => { ghost = await page.locator('rect.ghost').getAttribute('class'); },
  });
  assert.equal(ghost, 'ghost good');
  await waitFor(page, () => document.querySelector('g.dev[aria-label="SRV-01, R650, U30-31"]'));
  assert.equal(inv.changes.length, 1);
  const c = inv.changes[0];
  assert.equal(c.op, 'save');
  assert.equal(c.table, 'items');
  assert.equal(c.row, 1);
  assert.equal(c.ver, 1);
  assert.deepEqual(['Site', 'Room', 'Location', 'Position (U)'].map(l => label('items', c.fields, l)), ['North', 'Hall 2', 'B1', '30']);
  assert.equal(await page.locator('svg.rackdraw[data-rack="B1"] g.dev[aria-label^="SRV-01,"]').count(), 1);

  // The unit under the pointer is counted on a half-open range: the bottom
  // edge of unit 1 lies outside the units, never in a unit 0.
  assert.deepEqual(await page.evaluate(() => {
    const s = document.querySelector('svg.rackdraw[data-rack="B1"]');
    const b = s.getBoundingClientRect();
    const k = b.height / Number(s.getAttribute('height'));
    return [unitAt(s, b.top + (12 + 900) * k), unitAt(s, b.top + (12 + 899.5) * k), unitAt(s, b.top + 12 * k), unitAt(s, b.top + 11 * k)];
  }), [null, 1, 60, null]);
  // A drag to the lowest unit: FW-01 sits at U2, so U1 is free for the switch.
  await dragDevice(page, 'SW-01', 'B1', 1);
  await waitFor(page, () => document.querySelector('g.dev[aria-label="SW-01, 7050, U1"]'));
  assert.equal(label('items', inv.changes[1].fields, 'Position (U)'), '1');

  // A short press is a click and opens the drawer.
  const fwBody = await page.locator('g.dev[aria-label^="FW-01,"] rect.body').boundingBox();
  await page.mouse.move(fwBody.x + 40, fwBody.y + 5);
  await page.mouse.down();
  await page.mouse.move(fwBody.x + 42, fwBody.y + 6);
  await page.mouse.up();
  assert.equal(await text(page, '#drawer h2'), 'FW-01');
  assert.equal(inv.changes.length, 2);
  assert.deepEqual(page.errors, []);
  await page.context().close();
});

test('moves: a drag keeps the pointer, ends on a cancel or a lost focus, and the poll leaves the racks alone meanwhile', async () => {
  const inv = fixture();
  const page = await openPage(inv, 'racks', { viewport: { width: 1400, height: 2000 } });
  const press = async name => {
    const b = await page.locator('g.dev[aria-label^="' + name + ',"] rect.body').boundingBox();
    await page.mouse.move(b.x + 40, b.y + b.height - 4);
    await page.mouse.down();
  };
  const lifted = () => page.evaluate(() => {
    const d = document.querySelector('g.dev.lifted');
    return d ? { capture: d.hasPointerCapture(1), ghost: !!document.querySelector('rect.ghost'), on: d.isConnected } : null;
  });
  // Lost focus ends it.
  await press('SRV-01');
  let to = await unitPoint(page, 'A1', 30);
  await page.mouse.move(to.x, to.y, { steps: 5 });
  assert.deepEqual(await lifted(), { capture: true, ghost: true, on: true });
  await page.evaluate(() => window.dispatchEvent(new Event('blur')));
  assert.equal(await lifted(), null);
  assert.equal(await page.locator('rect.ghost').count(), 0);
  await page.mouse.up();
  // So does a pointer cancel.
  await press('SRV-01');
  await page.mouse.move(to.x, to.y, { steps: 5 });
  await page.evaluate(() => document.querySelector('g.dev.lifted').dispatchEvent(new PointerEvent('pointercancel', { pointerId: 1, bubbles: true })));
  assert.equal(await lifted(), null);
  await page.mouse.up();
  assert.equal(inv.changes.length, 0);
  // New data while dragging: the drawing stays as it is until the drop.
  await press('SRV-01');
  await page.mouse.move(to.x, to.y, { steps: 5 });
  const fw = inv.tables.items.find(r => label('items', r.f, 'Asset Tag') === 'FW-01');
  fw.f[fieldIndex('items', 'Position (U)')] = '7';
  fw.ver += 1;
  inv.last += 1;
  inv.dataText = null;
  await waitFor(page, last => state.last === last, inv.last);
  await page.waitForTimeout(200);
  assert.deepEqual(await lifted(), { capture: true, ghost: true, on: true });
  assert.equal(await page.locator('g.dev[aria-label^="FW-01,"]').getAttribute('aria-label'), 'FW-01, , U2');
  to = await unitPoint(page, 'A1', 30);
  await page.mouse.move(to.x, to.y + 2, { steps: 2 });
  await page.mouse.up();
  await waitFor(page, () => document.querySelector('g.dev[aria-label="SRV-01, R650, U30-31"]'));
  assert.equal(await page.locator('g.dev[aria-label^="FW-01,"]').getAttribute('aria-label'), 'FW-01, , U7');
  assert.equal(inv.changes.length, 1);
  assert.deepEqual(page.errors, []);
  await page.context().close();
});

test('moves: Shift with the arrows and the drawer buttons', async () => {
  const inv = fixture();
  inv.add('items', { 'Asset Tag': 'NEAR-1', 'Component Type': 'Server', Status: 'Deployed', Site: 'North', Room: 'Hall 1', Location: 'A2', 'Position (U)': '3' });
  const page = await openPage(inv, 'racks');
  const toastText = async () => {
    await page.waitForSelector('#toast:not([hidden])');
    const t = await text(page, '#toast');
    await page.evaluate(() => { document.getElementById('toast').hidden = true; });
    return t;
  };
  // SW-01 is at U40 of 42: up once, and the device keeps the focus.
  await page.locator('g.dev[aria-label^="SW-01,"]').focus();
  await page.keyboard.press('Shift+ArrowUp');
  await waitFor(page, () => document.activeElement && document.activeElement.getAttribute('aria-label') === 'SW-01, 7050, U41');
  assert.equal(inv.changes.length, 1);
  await page.keyboard.press('Shift+ArrowUp');
  await waitFor(page, () => document.activeElement && document.activeElement.getAttribute('aria-label') === 'SW-01, 7050, U42');
  // At the top unit there is no room above, and nothing is sent.
  await page.keyboard.press('Shift+ArrowUp');
  assert.equal(await toastText(), 'SW-01 would not fit there (the rack has 42 units).');
  assert.equal(inv.changes.length, 2);
  // Down onto an occupied unit names the occupant.
  await page.locator('g.dev[aria-label^="NEAR-1,"]').focus();
  await page.keyboard.press('Shift+ArrowDown');
  assert.equal(await toastText(), 'U2 in A2 is taken by PP-01.');
  // The drawer's buttons move it too.
  await page.locator('g.dev[aria-label^="PP-01,"]').click();
  await page.locator('#drawer button', { hasText: 'Up one unit' }).click();
  assert.equal(await toastText(), 'U2-3 in A2 is taken by NEAR-1.');
  await page.locator('g.dev[aria-label^="SRV-02,"]').click();
  await page.locator('#drawer button', { hasText: 'Down one unit' }).click();
  await waitFor(page, () => document.querySelector('g.dev[aria-label="SRV-02, R640, U19"]'));
  assert.equal(inv.changes.length, 3);
  assert.equal(label('items', inv.changes[2].fields, 'Position (U)'), '19');
  assert.equal(await page.locator('#drawer .notice.good').count(), 1);
  assert.deepEqual(page.errors, []);
  await page.context().close();
});

test('drawer: fields, port map, other connections, open ends and the rack link', async () => {
  const inv = fixture();
  const page = await openPage(inv, 'inventory');
  await page.locator('tbody tr', { hasText: 'SRV-01' }).click();
  const d = page.locator('#drawer');
  assert.equal(await d.locator('h2').innerText(), 'SRV-01');
  assert.equal(await d.locator('.sub').innerText(), 'Server, Dell, R650');
  assert.match(await d.locator('h3').first().innerText(), /^Ports \(5\) · 2 connected, 3 free$/);
  assert.deepEqual(await d.locator('.kind').allInnerTexts(), ['Network (4)', 'Power in (1)']);
  // Natural order: eth2 before eth10.
  assert.deepEqual(await d.locator('.port .pname').allInnerTexts(), ['eth0', 'eth1', 'eth2', 'eth10', 'PSU1']);
  assert.equal(await d.locator('.port.taken').first().getAttribute('aria-label'), 'Port eth0, connected to SW-01 Gi1/0/1');
  assert.equal(await d.locator('.port.taken').nth(1).getAttribute('title'), 'Port eth1, connected to an open end');
  const free = d.locator('button.port.free').nth(0);
  assert.equal(await free.getAttribute('aria-label'), 'Port eth2, free, RJ45 1G. Connect it');
  assert.equal(await free.getAttribute('title'), 'Port eth2, free, RJ45 1G. Select to connect it.');
  assert.equal(await d.locator('h3', { hasText: 'Other connections' }).count(), 1);
  assert.equal(await d.locator('.others li').innerText(), 'ilo SW-01 Gi1/0/2');
  await shot(page, 'drawer_item');
  // The first link on a port opens the connection.
  await d.locator('.port.taken').first().click();
  assert.equal(await d.locator('h2').innerText(), 'C-1');
  assert.deepEqual(await d.locator('.end button').allInnerTexts(), ['Open SRV-01, port eth0', 'Open SW-01, port Gi1/0/1']);
  await shot(page, 'drawer_connection');
  await d.locator('.end button', { hasText: 'Open SW-01' }).click();
  assert.equal(await d.locator('h2').innerText(), 'SW-01');
  // No ports: the connections under their own heading, and Add a port.
  assert.equal(await d.locator('h3').first().innerText(), 'Connections (3)');
  assert.equal(await d.locator('button', { hasText: 'Add a port' }).count(), 1);
  // The rack link goes to the racks of the item's site.
  await d.locator('button', { hasText: 'Show rack A1 at North' }).click();
  await page.waitForSelector('svg.rackdraw');
  assert.equal(await text(page, '#main h1'), 'Racks at North');
  assert.equal(await d.isHidden(), true);
  // A connection whose ends name no known items has no Open lines.
  await page.goto(ORIGIN + '/#/connections');
  await chipBtn(page, 'All').click();
  await page.locator('tbody tr', { hasText: 'C-4' }).click();
  assert.equal(await d.locator('.end').count(), 0);
  // A free port opens a new connection form from this item and port.
  await page.goto(ORIGIN + '/#/inventory');
  await page.locator('tbody tr', { hasText: 'SRV-01' }).click();
  await d.locator('button.port.free').first().click();
  await page.waitForSelector('#drawer form');
  assert.equal(await page.inputValue('#drawer [name="adevice"]'), 'SRV-01');
  assert.equal(await page.inputValue('#drawer [name="aport"]'), 'eth2');
  // With a form open, selecting another row does nothing.
  await page.locator('tbody tr', { hasText: 'SW-01' }).click();
  assert.equal(await page.locator('#drawer form').count(), 1);
  assert.deepEqual(page.errors, []);
  await page.context().close();
});

test('print of a rack', async () => {
  const inv = fixture();
  const page = await openPage(inv, 'racks');
  await page.evaluate(() => { window.printed = 0; window.print = () => { window.printed += 1; }; });
  await page.locator('button', { hasText: 'Print' }).click();
  assert.equal(await page.evaluate(() => window.printed), 1);
  await page.emulateMedia({ media: 'print' });
  assert.equal(await page.locator('.shell > .rail').isVisible(), false);
  assert.equal(await page.locator('.tools').isVisible(), false);
  assert.equal(await page.locator('.lede').isVisible(), false);
  assert.equal(await page.locator('.printinfo').isVisible(), true);
  assert.match(await text(page, '.printinfo'), /^Corvanum · printed .+ by alice · data as of change \d+$/);
  assert.equal(await page.locator('svg.rackdraw[data-rack="A1"] rect.frame').evaluate(r => getComputedStyle(r).fill), 'rgb(255, 255, 255)');
  await shot(page, 'racks_print');
  await page.pdf({ path: path.join(ARTIFACTS, 'pages_racks_print.pdf') });
  await page.context().close();
});
