'use strict';
// How the pages keep up on an inventory of the size the server is built for:
// 100,000 items, 200,000 ports and 50,000 connections. Prints one
// "name: value unit" line per figure (and writes them to pages_perf.txt in
// the screenshots' folder); the figures are not judged here, and run.sh
// leaves this file out. Run: node --test tests/browser/pages_perf_test.js
const { test, before, after } = require('node:test');
const assert = require('node:assert/strict');
const fs = require('fs');
const path = require('path');
const { ORIGIN, ARTIFACTS, bigInventory, launchBrowser } = require('./pages_fake');
const { until } = require('./util');

const figures = [];

function figure(name, value, unit) {
  const line = name + ': ' + Math.round(value) + ' ' + unit;
  figures.push(line);
  console.log(line);
}

let browser;

before(async () => {
  browser = await launchBrowser();
});

after(async () => {
  if (browser) await browser.close();
  fs.writeFileSync(path.join(ARTIFACTS, 'pages_perf.txt'), figures.join('\n') + '\n');
});

// Waits in the page until a table is fully drawn, frame by frame, and gives
// the time from t0 to the frame that showed it.
function drawnAfter(page, key, t0) {
  return page.evaluate(([k, start]) => new Promise(resolve => {
    const look = () => {
      const box = document.querySelector('.dtable[data-key="' + k + '"]');
      if (box && box.dataset.drawn === 'all') resolve(performance.now() - start);
      else requestAnimationFrame(look);
    };
    requestAnimationFrame(look);
  }), [key, t0]);
}

test('the inventory page and a search on 100,000 items', { timeout: 600000 }, async () => {
  const inv = bigInventory();
  const context = await browser.newContext({ viewport: { width: 1400, height: 900 } });
  await inv.serve(context);
  const page = await context.newPage();
  const errors = [];
  page.on('pageerror', e => errors.push(String(e)));
  await page.goto(ORIGIN + '/#/checks');
  await page.waitForSelector('.findgroup', { timeout: 120000 });

  // From the data loaded to the first rows on screen, then to every row.
  const first = await page.evaluate(async () => {
    await loadAll();
    const t0 = performance.now();
    history.replaceState(null, '', '#/inventory');
    draw();
    // The frame that shows them: its callbacks run just before it is painted.
    await new Promise(r => requestAnimationFrame(r));
    return { t0, shown: performance.now() - t0, rows: document.querySelectorAll('.dtable[data-key="items"] tbody tr').length };
  });
  assert.ok(first.rows > 0);
  figure('inventory_first_rows', first.shown, 'ms');
  // Rows far down that the background has not reached yet are drawn as soon
  // as they are scrolled to.
  const deep = await page.evaluate(async () => {
    const box = document.querySelector('.dtable[data-key="items"] .tablebox');
    box.scrollTop = box.scrollHeight * 0.8;
    for (let i = 0; i < 3; i++) await new Promise(r => requestAnimationFrame(r));
    const b = box.getBoundingClientRect();
    const hit = document.elementFromPoint(b.left + 300, b.top + b.height / 2);
    const drawn = document.querySelector('.dtable[data-key="items"]').dataset.drawn;
    box.scrollTop = 0;
    return { row: !!(hit && hit.closest('tbody tr')), drawn };
  });
  assert.equal(deep.row, true);
  figure('inventory_deep_rows_before_all', deep.drawn === 'part' ? 1 : 0, 'flag');
  const all = await drawnAfter(page, 'items', first.t0);
  figure('inventory_all_rows', all, 'ms');
  const rows = await page.locator('.dtable[data-key="items"] tbody tr').count();
  assert.equal(rows, await page.evaluate(() => rowsOf('items').filter(r => itemPlace(r) === 'service').length));
  figure('inventory_rows', rows, 'rows');
  await page.screenshot({ path: path.join(ARTIFACTS, 'pages_perf_inventory.png') });

  // Drawn again in place, as after a change comes in: the rows of the page
  // before are taken off in the background.
  const again = await page.evaluate(async () => {
    const t0 = performance.now();
    draw();
    await new Promise(r => requestAnimationFrame(r));
    return { t0, shown: performance.now() - t0 };
  });
  figure('inventory_redraw_first_rows', again.shown, 'ms');
  figure('inventory_redraw_all_rows', await drawnAfter(page, 'items', again.t0), 'ms');
  await until(page, () => !document.querySelector('.retired'));
  assert.equal(await page.locator('.dtable[data-key="items"] tbody tr').count(), rows);

  // A search: from the end of the pause in typing to the first matching rows
  // on screen, and to all of them.
  await page.evaluate(() => {
    const redraw = window.redrawTable;
    window.redrawTable = key => {
      window.searchStarted = performance.now();
      redraw(key);
    };
  });
  for (const [name, q] of [['search_one', 'AT-012345'], ['search_some', 'host-7777'], ['search_many', 'dell']]) {
    const typed = await page.evaluate(async text => {
      const input = document.querySelector('input[type=search]');
      window.searchStarted = null;
      const t0 = performance.now();
      for (let i = 1; i <= text.length; i++) {
        input.value = text.slice(0, i);
        input.dispatchEvent(new Event('input', { bubbles: true }));
        await new Promise(r => setTimeout(r, 40));
      }
      while (window.searchStarted === null) await new Promise(r => setTimeout(r, 5));
      await new Promise(r => requestAnimationFrame(r));
      return { fromPause: performance.now() - window.searchStarted, fromKey: performance.now() - t0 - 40 * text.length, start: window.searchStarted };
    }, q);
    figure(name + '_first_rows', typed.fromPause, 'ms');
    figure(name + '_from_last_key', typed.fromKey, 'ms');
    figure(name + '_all_rows', await drawnAfter(page, 'items', typed.start), 'ms');
    const redraws = await page.evaluate(() => document.querySelector('.dtable[data-key="items"] .tablecount').textContent);
    assert.match(redraws, / of /);
  }

  // A click that selects a row, and the drawer with its port map.
  const sel = await page.evaluate(async () => {
    const input = document.querySelector('input[type=search]');
    input.value = '';
    input.dispatchEvent(new Event('input', { bubbles: true }));
    await new Promise(r => setTimeout(r, 400));
    const tr = document.querySelector('.dtable[data-key="items"] tbody tr');
    const t0 = performance.now();
    tr.click();
    await new Promise(r => requestAnimationFrame(r));
    return performance.now() - t0;
  });
  figure('select_row_drawer', sel, 'ms');

  // A sort by a column of 100,000 different values.
  const sorted = await page.evaluate(async () => {
    const t0 = performance.now();
    [...document.querySelectorAll('thead th button')].find(b => b.textContent.startsWith('Serial')).click();
    await new Promise(r => requestAnimationFrame(r));
    return { t0, shown: performance.now() - t0 };
  });
  figure('sort_serial_first_rows', sorted.shown, 'ms');
  figure('sort_serial_all_rows', await drawnAfter(page, 'items', sorted.t0), 'ms');

  // The racks of one site: 250 racks drawn at full size.
  const rackTime = await page.evaluate(async () => {
    const t0 = performance.now();
    history.replaceState(null, '', '#/racks');
    state.selected = null;
    draw();
    await new Promise(r => requestAnimationFrame(() => setTimeout(r, 0)));
    return performance.now() - t0;
  });
  figure('racks_page', rackTime, 'ms');
  assert.equal(await page.locator('svg.rackdraw').count(), 250);
  const overview = await page.evaluate(async () => {
    const t0 = performance.now();
    history.replaceState(null, '', '#/overview');
    draw();
    await new Promise(r => requestAnimationFrame(() => setTimeout(r, 0)));
    return performance.now() - t0;
  });
  figure('overview_page', overview, 'ms');
  await page.screenshot({ path: path.join(ARTIFACTS, 'pages_perf_overview.png') });
  assert.deepEqual(errors, []);
  await context.close();
});
