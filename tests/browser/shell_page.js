'use strict';
const { rowOf, waitText, until } = require('./util');

const POLICY = "default-src 'none'; script-src 'self'; style-src 'self'; img-src 'self' data:; connect-src 'self'; base-uri 'none'; form-action 'none'; frame-ancestors 'none'";

module.exports = [
  {
    name: 'the page loads under the server\'s content policy, draws the rail and the who box',
    async run(t) {
      const page = await t.open('', { noGoto: true });
      const res = await page.goto(t.target.base + '/');
      t.equal(res.headers()['content-security-policy'], POLICY);
      await page.waitForSelector('.rail .who:not([hidden])');
      t.equal(await page.title(), 'Corvanum');
      const links = await page.locator('.rail .nav a').allTextContents();
      t.equal(links.length, 8);
      t.match(links.join('|'), /^Overview\|Inventory\d+\|Connections\d+\|Stock\|Racks\|Checks\d*\|History\|Lists$/);
      t.equal(await page.locator('.nav a[aria-current="page"]').textContent(), 'Overview');
      const who = await page.locator('.who').innerText();
      t.match(who, /alice \(viewer, editor\)/);
      t.match(who, /Live · updated \d\d:\d\d/);
      t.match(who, /Can edit · v0\.1\.17a/);
      t.equal(await page.locator('.who b').textContent(), 'alice');
      t.equal(await page.locator('.loading').count(), 0);
      t.ok(await page.locator('#netbadge').isHidden());
      // Every request went to the server itself, and only the four files and the API.
      for (const r of t.requests(page)) {
        t.match(new URL(r.url()).pathname, /^\/(|app\.js|app\.css|favicon\.svg|api\/v1\/[a-z]+)$/);
      }
      await t.shot(page, 'shell_overview');
    },
  },
  {
    name: 'values holding markup and quotes are shown as text',
    async run(t) {
      const page = await t.open('#/inventory');
      page.on('dialog', d => { t.problem = 'a dialog opened: ' + d.message(); d.dismiss(); });
      await page.locator('tbody tr').first().waitFor();
      const body = await page.locator('main').innerText();
      t.ok(body.includes('<script>alert(1)</script>'), 'the asset tag is shown as typed');
      t.ok(body.includes('7050 "QX"'), 'quotes are shown as typed');
      t.equal(await page.evaluate(() => document.scripts.length), 1);
      t.equal(await page.locator('main script, main b:has-text("bold?")').count(), 0);
      const n = await rowOf(page, 'items', 'Asset Tag', '<script>alert(1)</script>');
      await page.evaluate(n => openForm('items', n), n);
      t.equal(await page.locator('#drawer h2').textContent(), 'Edit <script>alert(1)</script>');
      t.equal(await page.locator('#drawer input[name]').nth(0).inputValue(), 'SN"200\'');
      t.ok(!t.problem, t.problem);
    },
  },
  {
    name: 'routes: an unknown page shows the overview, more after a page key is ignored',
    async run(t) {
      const page = await t.open('#/nothing-here');
      t.equal(await page.locator('.nav a[aria-current="page"]').textContent(), 'Overview');
      await page.evaluate(() => { location.hash = '#/racks/more/still'; });
      await waitText(page, '.nav a[aria-current="page"]', /^Racks$/);
      await page.evaluate(() => go('stock'));
      t.equal(await page.evaluate(() => location.hash), '#/stock');
      await waitText(page, '.nav a[aria-current="page"]', /^Stock$/);
      t.equal(await page.evaluate(() => document.activeElement.id), 'main');
    },
  },
  {
    name: 'a change made through the owner\'s socket appears within the poll, and typing is kept',
    async run(t) {
      const page = await t.open('#/inventory');
      const inService = () => page.locator('.nav a[href="#/inventory"] .count').textContent();
      t.equal(await inService(), '2');
      const search = page.locator('main input.search, main input[type="search"]').first();
      await search.click();
      await search.pressSequentially('SRV');
      const n = await rowOf(page, 'items', 'Asset Tag', 'SPARE-1');
      const before = Date.now();
      await t.target.update('items', n, 'Status', 'Deployed');
      await until(page, () => document.querySelector('.nav a[href="#/inventory"] .count').textContent === '3',
        null, 5000 + 4000);
      t.ok(Date.now() - before <= 9000);
      t.equal(await search.inputValue(), 'SRV');
      t.ok(await search.evaluate(n => n === document.activeElement), 'the search box keeps the focus');
    },
  },
  {
    name: 'an unreachable server marks the who box and the narrow badge, and the next good poll clears both',
    async run(t) {
      t.allowStatus.push(502, 503, 504);
      t.allowNetErrors = true;
      const page = await t.open('#/overview', { viewport: { width: 1400, height: 900 } });
      const narrow = await t.open('#/overview', { viewport: { width: 820, height: 900 } });
      await t.target.serverDown();
      await waitText(page, '.who .live', /^Not reaching the server$/, 9000);
      await narrow.waitForSelector('#netbadge:not([hidden])', { timeout: 9000 });
      t.ok(await narrow.locator('#netbadge').isVisible());
      t.ok(await narrow.locator('.who').isHidden());
      t.ok((await page.locator('main').innerText()).includes('at a glance'), 'the data stays');
      await t.shot(narrow, 'shell_narrow_offline');
      await t.target.serverUp();
      await waitText(page, '.who .live', /^Live · updated/, 12000);
      await narrow.waitForSelector('#netbadge[hidden]', { state: 'attached', timeout: 12000 });
    },
  },
];
