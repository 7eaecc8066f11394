'use strict';
// What every browser test file shares (node's test runner runs them):
// Debian's chromium driven by playwright-core, the folder the screenshots go
// to, and the page as the build joined it. The page is served either by
// corvaned itself behind nginx (realSuite, with targets/real.js) or, with an
// inventory made in the test, through the browser's request routing
// (pages_fake.js); the page files are the same built four in both.
//
//   CV_CORVANED     the corvaned to test (default build/plain/corvaned)
//   CV_PAGE_DIR     the joined page files (default build/plain/generated/page)
//   CV_BROWSER_OUT  screenshots and figures (default build/browser-artifacts)
//   CV_CHROMIUM     the browser (default /usr/bin/chromium)
const fs = require('fs');
const path = require('path');
const assert = require('assert');
const { test, before, after } = require('node:test');

const ROOT = path.join(__dirname, '..', '..');
const CORVANED = path.resolve(process.env.CV_CORVANED || path.join(ROOT, 'build', 'plain', 'corvaned'));
const PAGE_DIR = path.resolve(process.env.CV_PAGE_DIR || path.join(ROOT, 'build', 'plain', 'generated', 'page'));
const OUT = path.resolve(process.env.CV_BROWSER_OUT || path.join(ROOT, 'build', 'browser-artifacts'));
const CHROMIUM = process.env.CV_CHROMIUM || '/usr/bin/chromium';
const FLAGS = ['--headless', '--disable-gpu', '--disable-quic', '--no-first-run', '--no-sandbox',
  '--disable-background-networking', '--disable-component-update', '--disable-sync'];

async function launchBrowser() {
  const { chromium } = require('playwright-core');
  fs.mkdirSync(OUT, { recursive: true });
  return chromium.launch({ executablePath: CHROMIUM, headless: true, args: FLAGS });
}

// One of the four page files as built.
function pageFile(name) {
  const file = path.join(PAGE_DIR, name);
  if (!fs.existsSync(file)) throw new Error('no ' + file + ': build the page first (cmake --build BUILD --target web_page)');
  return fs.readFileSync(file);
}

// Registers the tests of a list, { name, run: async t => ... }, against
// corvaned behind nginx, started once for the file. t gives the server
// (t.target), a fresh page (await t.open(hash, options)), screenshots
// (await t.shot(page, name)) and assertions (t.ok, t.equal, t.match). After
// each test it fails when any page it opened logged an error, broke the
// content policy or asked for anything outside the server.
// options.sample: the server holds the sample inventory of examples/.
function realSuite(list, options) {
  const o = options || {};
  const name = path.basename(require.main ? require.main.filename : 'browser', '.js');
  let target = null;
  let browser = null;
  let skipped = null;
  before(async () => {
    target = require('./targets/real')({ corvaned: CORVANED, work: path.join(OUT, 'work-' + name), sample: !!o.sample });
    try {
      await target.start();
    } catch (e) {
      await target.stop();
      if (e && e.skip) {
        skipped = e.message;
        return;
      }
      throw e;
    }
    browser = await launchBrowser();
  });
  after(async () => {
    if (browser) await browser.close().catch(() => {});
    if (target) await target.stop();
  });
  for (const item of list) {
    test(item.name, async tt => {
      if (skipped) {
        tt.skip(skipped);
        return;
      }
      await runOne(browser, target, item);
    });
  }
}

async function runOne(browser, target, item) {
  const pages = [];
  const contexts = [];
  const t = {
    target,
    out: OUT,
    ok: assert.ok,
    equal: assert.strictEqual,
    match: (text, re, msg) => assert.match(String(text), re, msg),
    // Statuses other than 2xx that this test expects the page to meet;
    // chromium reports each as a console error.
    allowStatus: [],
    async open(hash, options) {
      const o = options || {};
      // o.beside: a page whose browser context (and so cache) to share.
      const ctx = o.beside ? o.beside.context() : await browser.newContext(Object.assign({
        viewport: o.viewport || { width: 1400, height: 900 },
        colorScheme: o.colorScheme || 'light',
        reducedMotion: 'reduce',
      }, target.contextOptions()));
      if (!o.beside) contexts.push(ctx);
      if (o.init) await ctx.addInitScript(o.init);
      if (!o.beside) await ctx.addInitScript(() => {
        window.__cvViolations = [];
        document.addEventListener('securitypolicyviolation', e => {
          window.__cvViolations.push(e.violatedDirective + ' ' + e.blockedURI);
        });
      });
      const page = await ctx.newPage();
      const rec = { page, problems: [], requests: [] };
      pages.push(rec);
      page.on('console', m => {
        if (m.type() !== 'error' && m.type() !== 'warning') return;
        const text = m.text();
        const st = /responded with a status of (\d+)/.exec(text);
        if (st && t.allowStatus.includes(Number(st[1]))) return;
        if (t.allowNetErrors && /Failed to load resource: net::/.test(text)) return;
        if (m.type() === 'warning' && !/Content.Security.Policy/i.test(text)) return;
        rec.problems.push('console ' + m.type() + ': ' + text);
      });
      page.on('pageerror', e => rec.problems.push('page error: ' + e.message));
      page.on('request', r => {
        rec.requests.push(r);
        const u = r.url();
        if (!u.startsWith(target.base) && !u.startsWith('data:')) rec.problems.push('asked outside the server: ' + u);
      });
      page.setDefaultTimeout(10000);
      if (o.noGoto) return page;
      await page.goto(target.base + '/' + (hash || ''));
      if (o.wait !== false) await page.waitForSelector(o.wait || '.rail .nav a, .gate', { state: 'attached' });
      return page;
    },
    requests(page, pred) {
      const rec = pages.find(p => p.page === page);
      return rec.requests.filter(pred || (() => true));
    },
    async shot(page, name, options) {
      // Transitions run to their end, so that a picture shows where they settle.
      await page.screenshot(Object.assign({ path: path.join(OUT, name + '.png'), animations: 'disabled' }, options || {}));
    },
  };
  try {
    await target.reset();
    await item.run(t);
    for (const rec of pages) {
      if (!rec.page.isClosed()) {
        const v = await rec.page.evaluate(() => window.__cvViolations || []).catch(() => []);
        for (const x of v) rec.problems.push('content policy: ' + x);
      }
      if (rec.problems.length) throw new Error(rec.problems.join('\n'));
    }
  } catch (e) {
    for (const rec of pages) {
      if (!rec.page.isClosed()) {
        const safe = item.name.replace(/[^A-Za-z0-9]+/g, '_');
        await rec.page.screenshot({ path: path.join(OUT, 'failed_' + safe + '.png') }).catch(() => {});
      }
    }
    throw e;
  } finally {
    for (const c of contexts) await c.close().catch(() => {});
  }
}

module.exports = { OUT, PAGE_DIR, launchBrowser, pageFile, realSuite };
