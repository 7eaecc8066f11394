'use strict';
const { realSuite } = require('./harness');
const { pickRow, until } = require('./util');

const LOOKS = ['auto', 'light', 'winter', 'harbor', 'dusk', 'vesprine', 'spring', 'autumn', 'ember', 'samhain'];

const look = page => page.evaluate(() => document.documentElement.getAttribute('data-look'));
const stored = page => page.evaluate(() => localStorage.getItem('cv-look'));

realSuite([
  {
    name: 'each look is chosen in the who box, stored, kept across a reload, and photographed',
    async run(t) {
      const page = await t.open('#/overview');
      const names = await page.locator('.who select option').allTextContents();
      t.equal(names.join('|'), 'Auto (follows the system)|Vesprine light|Winter|Harbor|Dusk|Vesprine|Spring|Autumn|Ember|Samhain');
      t.equal(await page.locator('.who label').textContent(), 'Look');
      for (const key of LOOKS) {
        await page.locator('.who select').selectOption(key);
        t.equal(await stored(page), key);
        await page.reload();
        await page.waitForSelector('.rail .who:not([hidden])');
        t.equal(await look(page), key === 'auto' ? 'light' : key);
        t.equal(await page.locator('.who select').inputValue(), key);
        await t.shot(page, 'look_' + key + '_overview');
      }
      // One page with a table and the drawer, in a light and a dark look.
      for (const key of ['light', 'samhain']) {
        await page.locator('.who select').selectOption(key);
        await pickRow(page, '#/inventory', 'SRV-01');
        await t.shot(page, 'look_' + key + '_inventory');
      }
    },
  },
  {
    name: 'auto follows the system: auto-dark with the vesprine colours, light again without a reload',
    async run(t) {
      const page = await t.open('#/overview', { colorScheme: 'dark' });
      t.equal(await look(page), 'auto-dark');
      const ground = () => page.evaluate(() => getComputedStyle(document.body).backgroundColor);
      t.equal(await ground(), 'rgb(35, 44, 48)');
      await page.emulateMedia({ colorScheme: 'light' });
      await until(page, () => document.documentElement.getAttribute('data-look') === 'light');
      t.equal(await ground(), 'rgb(227, 232, 228)');
    },
  },
  {
    name: 'a stored look that is not one of the ten is ignored',
    async run(t) {
      const page = await t.open('#/overview', { init: () => localStorage.setItem('cv-look', 'neon') });
      t.equal(await look(page), 'light');
      t.equal(await page.locator('.who select').inputValue(), 'auto');
    },
  },
  {
    name: 'without local storage the chooser still changes the look, and auto holds after a reload',
    async run(t) {
      const init = () => {
        Object.defineProperty(window, 'localStorage', { get() { throw new Error('storage is off'); } });
      };
      const page = await t.open('#/overview', { init });
      await page.locator('.who select').selectOption('samhain');
      t.equal(await look(page), 'samhain');
      await page.reload();
      await page.waitForSelector('.rail .who:not([hidden])');
      t.equal(await look(page), 'light');
    },
  },
  {
    name: 'print leaves out the rail, the drawer and the tools and shows the print line',
    async run(t) {
      const page = await t.open('#/inventory');
      await page.locator('.who select').selectOption('dusk');
      await pickRow(page, null, 'SRV-01');
      await page.emulateMedia({ media: 'print' });
      const shown = sel => page.locator(sel).first().evaluate(n => getComputedStyle(n).display !== 'none');
      t.ok(!(await shown('.shell > .rail')));
      t.ok(!(await shown('#drawer')));
      t.ok(!(await shown('main .tools')));
      t.ok(!(await shown('main .lede')));
      t.ok(await shown('main .printinfo'));
      t.match(await page.locator('main .printinfo').textContent(), /^Corvanum · printed .+ by alice · data as of change \d+$/);
      t.equal(await page.evaluate(() => getComputedStyle(document.body).backgroundColor), 'rgb(255, 255, 255)');
      t.equal(await page.evaluate(() => getComputedStyle(document.body).color), 'rgb(17, 17, 17)');
      await t.shot(page, 'print_inventory', { fullPage: true });
      await page.evaluate(() => { location.hash = '#/racks'; });
      await page.locator('.rackdraw').first().waitFor();
      t.equal(await page.locator('.rackdraw .frame').first().evaluate(n => getComputedStyle(n).fill), 'rgb(255, 255, 255)');
      await t.shot(page, 'print_racks', { fullPage: true });
      await page.pdf({ path: require('path').join(t.out, 'print_racks.pdf') });
    },
  },
  {
    name: 'narrow screens: the rail becomes a top bar and the who box is hidden',
    async run(t) {
      const page = await t.open('#/connections', { viewport: { width: 860, height: 800 } });
      t.equal(await page.locator('.shell > .rail').evaluate(n => getComputedStyle(n).flexDirection), 'row');
      t.ok(await page.locator('.who').isHidden());
      t.ok(await page.locator('#netbadge').isHidden());
      await t.shot(page, 'narrow_connections');
      const wide = await t.open('#/connections', { viewport: { width: 861, height: 800 } });
      t.equal(await wide.locator('.shell > .rail').evaluate(n => getComputedStyle(n).flexDirection), 'column');
    },
  },
]);
