'use strict';
const { realSuite } = require('./harness');
const { waitText } = require('./util');

const POLL_MS = 5000;

async function gateOnly(t, page, title) {
  await page.waitForSelector('.gate');
  t.equal(await page.locator('.gate h1').textContent(), title);
  t.equal(await page.locator('main > *').count(), 1);
  t.equal(await page.locator('.rail .nav a').count(), 0);
  t.ok(await page.locator('.who').isHidden());
  t.ok(await page.locator('#drawer').isHidden());
  t.ok(await page.locator('#netbadge').isHidden());
  const text = await page.locator('main').innerText();
  t.ok(!text.includes('SRV-01'), 'no data stays on screen');
  return page.locator('.gate p').textContent();
}

realSuite([
  {
    name: 'closed at start: the closed gate, and the page comes back once it is opened',
    async run(t) {
      t.allowStatus.push(503);
      await t.target.closePage();
      const page = await t.open('#/inventory');
      const text = await gateOnly(t, page, 'The web page is closed');
      t.match(text, /An administrator has closed the web page/);
      await t.shot(page, 'shell_gate_closed');
      await t.target.openPage();
      await page.waitForSelector('.rail .nav a', { timeout: 2 * POLL_MS + 6000 });
      await page.waitForSelector('.rail .who:not([hidden])');
    },
  },
  {
    name: 'refused at start: only the gate, and nothing polls',
    async run(t) {
      t.allowStatus.push(403);
      await t.target.deny();
      const page = await t.open('#/overview');
      const text = await gateOnly(t, page, 'This page is not open to you');
      t.match(text, /^Not let in: .+\. An administrator can give your name a role in the server’s users file; the page also needs a certificate from your organisation’s Corvanum authority\.$/);
      await page.waitForTimeout(POLL_MS + 1500);
      t.equal(t.requests(page, r => r.url().includes('/api/v1/last')).length, 0);
    },
  },
  {
    name: 'unreachable at start: the server cannot be reached',
    async run(t) {
      t.allowStatus.push(502, 503, 504);
      t.allowNetErrors = true;
      // The page files come from a copy kept while the server ran, as from
      // the browser's cache (the server lets it keep them a minute; chromium
      // keeps nothing from a test certificate); the server itself has stopped.
      const first = await t.open('#/overview');
      const kept = {};
      for (const f of ['/', '/app.js', '/app.css', '/favicon.svg']) {
        const r = await first.request.get(t.target.base + f);
        kept[f] = { status: r.status(), headers: r.headers(), body: await r.body() };
      }
      await first.context().route(u => Object.prototype.hasOwnProperty.call(kept, new URL(u).pathname),
        route => route.fulfill(kept[new URL(route.request().url()).pathname]));
      await t.target.serverDown();
      const page = await t.open('#/overview', { beside: first });
      const text = await gateOnly(t, page, 'The server cannot be reached');
      t.match(text, / Try again in a moment\.$/);
    },
  },
  {
    name: 'closed while open: the next poll puts up the closed gate',
    async run(t) {
      t.allowStatus.push(503);
      const page = await t.open('#/inventory');
      await page.locator('tbody tr').first().waitFor();
      await t.target.closePage();
      await page.waitForSelector('.gate', { timeout: POLL_MS + 4000 });
      const text = await gateOnly(t, page, 'The web page is closed');
      t.match(text, /An administrator has closed the web page/);
    },
  },
  {
    name: 'role taken away while open: no longer open, with the server\'s message first',
    async run(t) {
      t.allowStatus.push(403);
      const page = await t.open('#/overview');
      await t.target.deny();
      await page.waitForSelector('.gate', { timeout: POLL_MS + 4000 });
      const text = await gateOnly(t, page, 'This page is no longer open to you');
      t.match(text, /^Not let in: .+\. An administrator can give your name a role in the server’s users file\.$/);
    },
  },
  {
    name: 'a schema without a needed label: the data could not be read',
    async run(t) {
      const page = await t.open('', { noGoto: true });
      await page.route('**/api/v1/schema', async route => {
        const res = await route.fetch();
        const body = await res.json();
        for (const tb of body.tables) {
          if (tb.code === 'items') tb.fields = tb.fields.map(f => f.label === 'Position (U)' ? Object.assign({}, f, { label: 'Slot' }) : f);
        }
        await route.fulfill({ response: res, json: body });
      });
      await page.goto(t.target.base + '/');
      const text = await gateOnly(t, page, 'The data could not be read');
      t.equal(text, 'no field Position (U) in items');
    },
  },
]);
