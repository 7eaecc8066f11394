'use strict';
// Every page on the sample inventory of examples/, as a new user first sees
// it, at a desktop's and a phone's width, in the light and the dark look:
// photographed for a person to look at, and checked for what a look shows at
// once: nothing wider than the screen, the heading in sight below the rail.
const { realSuite } = require('./harness');
const { stockCounts } = require('./util');

const PAGES = ['overview', 'inventory', 'connections', 'stock', 'racks', 'checks', 'history', 'lists'];
const SIZES = [[1400, 900], [390, 844]];

realSuite([
  {
    name: 'every page at 1400x900 and 390x844, light and dark, on the sample inventory',
    async run(t) {
      // Journal texts that try to reorder or hide what follows them.
      await t.target.commit([['AUD', '', 'note', 'invoice_\u202etxt.exe bob approved'], ['AUD', '', 'note', 'zero\u200bwidth \u001b[31m red']]);
      for (const [width, height] of SIZES) {
        for (const scheme of ['light', 'dark']) {
          const page = await t.open('#/overview', { viewport: { width, height }, colorScheme: scheme });
          for (const key of PAGES) {
            await page.locator('.rail .nav a[href="#/' + key + '"]').click();
            await page.locator('#main h1').waitFor();
            const seen = await page.evaluate(() => ({
              wide: document.documentElement.scrollWidth - window.innerWidth,
              head: document.querySelector('#main h1').getBoundingClientRect().top,
              railBottom: window.innerWidth <= 860 ? document.querySelector('.shell > .rail').getBoundingClientRect().bottom : 0,
              look: document.documentElement.getAttribute('data-look'),
            }));
            t.ok(seen.wide <= 0, key + ' at ' + width + ': wider than the screen by ' + seen.wide + ' px');
            t.ok(seen.head >= seen.railBottom, key + ' at ' + width + ': the heading is under the rail');
            t.equal(seen.look, scheme === 'dark' ? 'auto-dark' : 'light');
            if (key === 'stock' && width === 1400) {
              const counts = await stockCounts(page);
              t.equal(counts.heads.join(', '), 'Item, Class, Category, Spec, Connector, Color, Length, Qty, Min, Part No., Manufacturer, Speed, Location');
              t.equal(counts.counted, 2);
              t.ok(counts.bars > 0);
              t.equal(counts.out.join('; '), '', 'stock at 1400: counts cut at the table\'s edge');
            }
            await t.shot(page, 'sample_' + key + '_' + width + '_' + scheme);
          }
        }
      }
    },
  },
], { sample: true });
