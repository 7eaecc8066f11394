'use strict';
// Runs the page's browser tests: Debian's chromium, driven by playwright-core,
// against the page as a server serves it.
//
//   node run.js --corvaned BUILD/corvaned [--out DIR] [--only WORD]
//   node run.js --standin [--out DIR]       (a canned stand-in server)
//
// Every file here named shell_*.js exports a list of tests,
// { name, run: async t => ... }. t gives the server (t.target), a fresh page
// (await t.open(hash, options)), screenshots (await t.shot(page, name)) and
// assertions (t.ok, t.equal, t.match). After each test the harness fails it
// when any page it opened logged an error, broke the content policy or asked
// for anything outside the server.
const fs = require('fs');
const path = require('path');
const assert = require('assert');

const args = process.argv.slice(2);
const opt = name => {
  const i = args.indexOf(name);
  return i >= 0 ? args[i + 1] : null;
};

const CHROMIUM = process.env.CV_CHROMIUM || '/usr/bin/chromium';
const FLAGS = ['--headless', '--disable-gpu', '--disable-quic', '--no-first-run',
  '--disable-background-networking', '--disable-component-update', '--disable-sync'];

function loadTests(only) {
  const files = fs.readdirSync(__dirname).filter(f => /^shell_.*\.js$/.test(f)).sort();
  const tests = [];
  for (const f of files) {
    const list = require(path.join(__dirname, f));
    if (!Array.isArray(list)) continue;
    for (const test of list) {
      const name = f.replace(/\.js$/, '') + ': ' + test.name;
      if (!only || name.includes(only)) tests.push(Object.assign({}, test, { name }));
    }
  }
  return tests;
}

async function main() {
  const { chromium } = require('playwright-core');
  const out = path.resolve(opt('--out') || path.join(__dirname, 'artifacts'));
  fs.mkdirSync(out, { recursive: true });
  for (const f of fs.readdirSync(out)) if (/\.(png|pdf)$/.test(f)) fs.rmSync(path.join(out, f));
  const target = args.includes('--standin')
    ? require('./targets/standin')()
    : require('./targets/real')({ corvaned: path.resolve(opt('--corvaned') || ''), work: path.join(out, 'work') });
  const tests = loadTests(opt('--only'));
  try {
    await target.start();
  } catch (e) {
    await target.stop();
    throw e;
  }
  const browser = await chromium.launch({ executablePath: CHROMIUM, headless: true, args: FLAGS });
  let passed = 0;
  let failed = 0;
  try {
    for (const test of tests) {
      const pages = [];
      const contexts = [];
      const t = {
        target,
        out,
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
          await page.screenshot(Object.assign({ path: path.join(out, name + '.png') }, options || {}));
        },
      };
      const started = Date.now();
      try {
        await target.reset();
        await test.run(t);
        for (const rec of pages) {
          if (!rec.page.isClosed()) {
            const v = await rec.page.evaluate(() => window.__cvViolations || []).catch(() => []);
            for (const x of v) rec.problems.push('content policy: ' + x);
          }
          if (rec.problems.length) throw new Error(rec.problems.join('\n'));
        }
        passed += 1;
        console.log('ok   ' + test.name + ' (' + (Date.now() - started) + ' ms)');
      } catch (e) {
        failed += 1;
        console.log('FAIL ' + test.name + '\n  ' + String(e && e.stack || e).split('\n').join('\n  '));
        for (const rec of pages) {
          if (!rec.page.isClosed()) {
            const safe = test.name.replace(/[^A-Za-z0-9]+/g, '_');
            await rec.page.screenshot({ path: path.join(out, 'failed_' + safe + '.png') }).catch(() => {});
          }
        }
      } finally {
        for (const c of contexts) await c.close().catch(() => {});
      }
    }
  } finally {
    await browser.close().catch(() => {});
    await target.stop();
  }
  console.log('screenshots in ' + out);
  console.log(passed + ' passed, ' + failed + ' failed');
  process.exit(failed || !tests.length ? 1 : 0);
}

main().catch(e => {
  if (e && e.skip) {
    console.log('skipped: ' + e.message);
    process.exit(77);
  }
  console.error(e && e.stack || e);
  console.log('0 passed, 1 failed');
  process.exit(1);
});
