'use strict';
// Shared steps of the browser tests.
async function rowOf(page, code, label, value) {
  return page.evaluate(([code, label, value]) => {
    const r = state.tables[code].find(x => x.f[COL[code] && COL[code][label] !== undefined
      ? COL[code][label] : state.schema[code].fields.findIndex(f => f.label === label)] === value);
    return r ? r.row : null;
  }, [code, label, value]);
}

async function text(page, selector) {
  return (await page.locator(selector).first().textContent()) || '';
}

module.exports = { rowOf, text };

// Selects a row of a table by the text of one of its cells.
async function pickRow(page, hash, cellText) {
  if (hash) {
    await page.evaluate(h => { location.hash = h; }, hash);
  }
  const row = page.locator('tbody tr', { hasText: cellText }).first();
  await row.click();
  await page.locator('#drawer:not([hidden]) h2').first().waitFor();
}

// Waits until fn(arg), run in the page, gives a true value. (Playwright's
// own waitForFunction evaluates text, which the page's policy refuses.)
async function until(page, fn, arg, timeout, every) {
  const end = Date.now() + (timeout || 10000);
  for (;;) {
    const v = await page.evaluate(fn, arg);
    if (v) return v;
    if (Date.now() > end) throw new Error('timed out waiting for ' + String(fn).slice(0, 160) + ' ' + JSON.stringify(arg));
    await page.waitForTimeout(every || 100);
  }
}

async function waitText(page, selector, re, timeout) {
  await until(page, ([sel, src, flags]) => {
    const n = document.querySelector(sel);
    return !!n && new RegExp(src, flags).test(n.textContent);
  }, [selector, re.source, re.flags], timeout);
}

module.exports.pickRow = pickRow;
module.exports.until = until;
module.exports.waitText = waitText;

// Where the Stock page's counts sit in its supplies table: the column heads
// as shown, and every problem found with a count's head or bar that is not
// wholly inside the table's box (beside the sticky first column, and left
// of the box's right edge, both as scrolled now).
async function stockCounts(page) {
  // The table's rows are made between frames, after its page is drawn.
  await page.locator('.dtable[data-key="supplies"] tbody .meter .bar').first().waitFor();
  return page.evaluate(() => {
    const t = document.querySelector('.dtable[data-key="supplies"]');
    const box = t.querySelector('.tablebox');
    const b = box.getBoundingClientRect();
    const first = t.querySelector('thead th.c1').getBoundingClientRect().right;
    const right = b.left + box.clientLeft + box.clientWidth;
    const out = [];
    const inside = (what, n) => {
      const r = n.getBoundingClientRect();
      if (r.left < first || r.right > right) out.push(what + ' at ' + r.left + '..' + r.right + ', box ' + first + '..' + right);
    };
    const heads = [...t.querySelectorAll('thead th')];
    for (const th of heads.filter(h => /^(Qty|Min)$/.test(h.textContent))) inside(th.textContent + ' head', th.querySelector('button'));
    t.querySelectorAll('tbody .meter .bar').forEach((n, i) => inside('bar ' + i, n));
    return {
      heads: heads.map(h => h.textContent.replace(/ [▲▼]$/, '')),
      counted: heads.filter(h => /^(Qty|Min)$/.test(h.textContent)).length,
      bars: t.querySelectorAll('tbody .meter .bar').length,
      out,
    };
  });
}
module.exports.stockCounts = stockCounts;
