'use strict';
const { realSuite } = require('./harness');
const { rowOf, waitText, until } = require('./util');

const POLICY = "default-src 'none'; script-src 'self'; style-src 'self'; img-src 'self' data:; connect-src 'self'; base-uri 'none'; form-action 'none'; frame-ancestors 'none'";

realSuite([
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
    name: 'at phone width a long page opened from the rail starts with its heading in sight below the rail',
    async run(t) {
      const page = await t.open('#/overview', { viewport: { width: 390, height: 844 } });
      for (const key of ['inventory', 'connections', 'racks']) {
        await page.locator('.rail .nav a[href="#/' + key + '"]').click();
        await waitText(page, '.nav a[aria-current="page"] .navname', new RegExp('^' + key, 'i'));
        const seen = await page.evaluate(() => ({
          rail: document.querySelector('.shell > .rail').getBoundingClientRect().bottom,
          head: document.querySelector('#main h1').getBoundingClientRect().top,
          focus: document.activeElement.id,
        }));
        t.ok(seen.head >= seen.rail, key + ': ' + JSON.stringify(seen));
        t.equal(seen.focus, 'main');
      }
      await t.shot(page, 'shell_narrow_racks');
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
    name: 'journal texts with direction overrides, invisible and control characters are shown in their order, and kept as stored',
    async run(t) {
      const texts = ['invoice_\u202etxt.exe bob approved', 'zero\u200bwidth \u001b[31m red \u2067isolate', 'Hebrew \u05e9\u05dc\u05d5\u05dd mid'];
      await t.target.commit(texts.map(x => ['AUD', '', 'note', x]));
      await t.target.setRoles('viewer,editor,admin');
      const page = await t.open('#/history');
      const group = page.locator('.hgroup', { hasText: 'bob approved' });
      await group.waitFor();
      const lines = await group.locator('.hlines li').evaluateAll(ls => ls.map(l => ({
        text: l.innerText,
        isolated: [...l.querySelectorAll('bdi')].length > 0 && !/[\p{Cc}\p{Cf}]/u.test(l.textContent.replace(/[\u200c\u200d]/g, '')),
        // Where the words stand on screen: each must start to the right of the one before.
        order: (() => {
          const bdi = l.querySelector('bdi');
          const xs = [];
          const walker = document.createTreeWalker(bdi, NodeFilter.SHOW_TEXT);
          for (let n = walker.nextNode(); n; n = walker.nextNode()) {
            const r = document.createRange();
            r.setStart(n, 0);
            r.setEnd(n, Math.min(1, n.length));
            xs.push(r.getBoundingClientRect().left);
          }
          return xs.every((x, i) => i === 0 || x > xs[i - 1]);
        })(),
      })));
      t.equal(lines.length, 3);
      t.equal(lines[0].text, 'note Hebrew \u05e9\u05dc\u05d5\u05dd mid');
      t.equal(lines[1].text, 'note zeroU+200Bwidth U+001B[31m red U+2067isolate');
      t.equal(lines[2].text, 'note invoice_U+202Etxt.exe bob approved');
      for (const l of lines.slice(1)) t.ok(l.isolated && l.order, JSON.stringify(l));
      t.ok(lines[0].isolated);
      // Only the page's display changes: the history answer keeps the text.
      const stored = await page.evaluate(() => state.history.filter(e => e.key === 'note').map(e => e.fields.join(' ')));
      t.equal(JSON.stringify(stored), JSON.stringify(texts.slice().reverse()));
      await t.shot(page, 'shell_history_controls');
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
]);
