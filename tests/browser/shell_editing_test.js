'use strict';
const { realSuite } = require('./harness');
const { rowOf, pickRow, waitText, until } = require('./util');

function changes(t, page) {
  return t.requests(page, r => r.url().endsWith('/api/v1/change') && r.method() === 'POST');
}

async function editItem(page, tag) {
  await pickRow(page, '#/inventory', tag);
  await page.locator('#drawer .editbar button', { hasText: 'Edit' }).click();
  await page.locator('#drawer form.editform').waitFor();
}

function field(page, label) {
  return page.locator('#drawer form.editform .field', { has: page.locator('label', { hasText: new RegExp('^' + label.replace(/[()]/g, '\\$&') + '$') }) })
    .locator('input, select');
}

realSuite([
  {
    name: 'save: the form sends every field with the version and the token, and shows the answer',
    async run(t) {
      const page = await t.open('#/inventory');
      await editItem(page, 'SRV-01');
      t.equal(await page.evaluate(() => document.activeElement.id), 'ff-0', 'the first control takes the focus');
      t.equal(await page.locator('#drawer h2').textContent(), 'Edit SRV-01');
      await field(page, 'Hostname').fill('srv01-new');
      const answer = page.waitForResponse(r => r.url().endsWith('/api/v1/change'));
      await page.locator('#drawer button[type="submit"]').click();
      const res = await answer;
      const sent = res.request();
      const body = JSON.parse(sent.postData());
      const n = await rowOf(page, 'items', 'Asset Tag', 'SRV-01');
      t.equal(body.op, 'save');
      t.equal(body.table, 'items');
      t.equal(body.row, n);
      t.equal(body.ver, 1);
      t.equal(body.fields.length, 18);
      t.ok(body.fields.includes('srv01-new'));
      t.equal(sent.headers()['x-csrf-token'], await page.evaluate(() => state.me.token));
      t.equal(sent.headers()['content-type'], 'application/json');
      const msg = (await res.json()).message;
      await waitText(page, '#toast', new RegExp(msg.replace(/[.*+?^${}()|[\]\\]/g, '\\$&')));
      await page.locator('#drawer .notice.good').waitFor();
      t.equal(await page.locator('#drawer .notice.good').textContent(), msg);
      t.equal(await page.locator('#drawer form.editform').count(), 0);
      t.ok((await page.locator('#drawer').innerText()).includes('srv01-new'));
    },
  },
  {
    name: 'a refusal naming a field marks it, shows the message under it and focuses it; one naming none shows above',
    async run(t) {
      t.allowStatus.push(422);
      const page = await t.open('#/inventory');
      await editItem(page, 'SRV-01');
      const bad = t.target.refusal;
      await field(page, bad.label).fill(bad.value);
      const answer = page.waitForResponse(r => r.url().endsWith('/api/v1/change'));
      await page.locator('#drawer button[type="submit"]').click();
      const res = await answer;
      t.equal(res.status(), 422);
      const b = await res.json();
      t.ok(Number.isInteger(b.field));
      await page.locator('#drawer .field.invalid').waitFor();
      t.equal(await page.locator('#drawer .field.invalid .fielderr').textContent(), b.error);
      t.equal(await page.evaluate(() => document.activeElement.id), 'ff-' + b.field);
      t.equal(await page.locator('#drawer button[type="submit"]').textContent(), 'Save');
      t.ok(await page.locator('#drawer button[type="submit"]').isEnabled());
      await t.shot(page, 'shell_form_refused');
      // The same answer with no field is shown above the fields.
      await page.route('**/api/v1/change', route => route.fulfill({ status: 422, json: { error: 'The row as a whole is refused', field: null } }));
      await page.locator('#drawer button[type="submit"]').click();
      await waitText(page, '#drawer form.editform > .notice.bad[role="alert"]', /^The row as a whole is refused$/);
      t.equal(await page.locator('#drawer .field.invalid').count(), 0);
    },
  },
  {
    name: 'a refused field far down the add form ends in sight above the Save bar, clear of the toast, at every width',
    async run(t) {
      t.allowStatus.push(422);
      for (const [width, height] of [[1400, 900], [1000, 800], [390, 844]]) {
        const page = await t.open('#/inventory', { viewport: { width, height } });
        await page.getByRole('button', { name: 'Add an item' }).click();
        await page.locator('#drawer form.editform').waitFor();
        await field(page, 'Asset Tag').fill('NEW-' + width);
        await field(page, 'Position (U)').fill('high');
        const answer = page.waitForResponse(r => r.url().endsWith('/api/v1/change'));
        await page.locator('#drawer button[type="submit"]').click();
        t.equal((await answer).status(), 422);
        await page.locator('#drawer .field.invalid .fielderr').waitFor();
        await page.locator('#toast:not([hidden])').waitFor();
        const seen = await page.evaluate(() => {
          const box = r => { const b = r.getBoundingClientRect(); return { top: b.top, bottom: b.bottom, left: b.left, right: b.right }; };
          const bad = document.querySelector('#drawer .field.invalid');
          return {
            field: box(bad),
            label: bad.querySelector('label').textContent,
            drawer: box(document.getElementById('drawer')),
            bar: box(document.querySelector('#drawer .formactions')),
            buttons: [...document.querySelectorAll('#drawer .formactions button')].map(box),
            toast: box(document.getElementById('toast')),
            focused: document.activeElement === bad.querySelector('input, select'),
          };
        });
        const apart = (a, b) => a.bottom <= b.top || b.bottom <= a.top || a.right <= b.left || b.right <= a.left;
        t.equal(seen.label, 'Position (U)');
        t.ok(seen.focused, 'the field in error has the focus');
        t.ok(seen.field.top >= seen.drawer.top && seen.field.bottom <= seen.bar.top,
          width + ' px: the field and its message sit above the bar: ' + JSON.stringify(seen));
        t.ok(apart(seen.toast, seen.field), width + ' px: the toast leaves the field in sight');
        for (const b of seen.buttons) t.ok(apart(seen.toast, b), width + ' px: the toast leaves Save and Cancel in sight');
        await t.shot(page, 'shell_form_refused_low_' + width);
      }
    },
  },
  {
    name: 'a conflict keeps what was typed, names their change, and Save again puts it in place',
    async run(t) {
      t.allowStatus.push(409);
      const page = await t.open('#/inventory');
      await editItem(page, 'SRV-01');
      const n = await rowOf(page, 'items', 'Asset Tag', 'SRV-01');
      await t.target.update('items', n, 'Hostname', 'theirs');
      await field(page, 'Project').fill('mine');
      await page.locator('#drawer button[type="submit"]').click();
      await waitText(page, '#drawer form.editform > .notice.bad', /^Someone else changed this item while you were editing it \(Hostname is now “theirs”\)\. What you typed is kept below: Save again to put it in place of their change, or Cancel to see theirs\.$/);
      t.equal(await field(page, 'Project').inputValue(), 'mine');
      const answer = page.waitForResponse(r => r.url().endsWith('/api/v1/change'));
      await page.locator('#drawer button[type="submit"]').click();
      const res = await answer;
      t.equal(res.status(), 200);
      t.equal(JSON.parse(res.request().postData()).ver, 2);
      await page.locator('#drawer .notice.good').waitFor();
      // The drawer shows the row once the data read after the save is in.
      await page.locator('#drawer', { hasText: 'mine' }).waitFor();
    },
  },
  {
    name: 'Escape: an untouched form closes; a changed one asks, typing withdraws the question, a second Escape discards',
    async run(t) {
      const page = await t.open('#/inventory');
      await editItem(page, 'SRV-01');
      await page.keyboard.press('Escape');
      await page.locator('#drawer form.editform').waitFor({ state: 'detached' });
      t.equal(await page.locator('#drawer h2').textContent(), 'SRV-01', 'the selection stays');
      await page.locator('#drawer .editbar button', { hasText: 'Edit' }).click();
      await field(page, 'Notes').fill('half typed');
      await page.keyboard.press('Escape');
      const ask = page.locator('#drawer [role="alertdialog"]');
      await ask.waitFor();
      t.equal(await ask.getAttribute('aria-label'), 'Discard what you typed?');
      t.equal(await ask.locator('p').textContent(), 'Discard what you typed? Press Esc again to discard it, or keep editing.');
      t.equal((await ask.locator('button').allTextContents()).join('|'), 'Discard|Keep editing');
      t.equal(await page.evaluate(() => document.activeElement.textContent), 'Keep editing');
      await t.shot(page, 'shell_discard_question');
      await field(page, 'Notes').pressSequentially(' more');
      await ask.waitFor({ state: 'detached' });
      await page.keyboard.press('Escape');
      await ask.waitFor();
      await page.keyboard.press('Escape');
      await page.locator('#drawer form.editform').waitFor({ state: 'detached' });
      t.equal(changes(t, page).length, 0);
      t.ok(!(await page.locator('#drawer').innerText()).includes('half typed'));
    },
  },
  {
    name: 'a double click on + 1 sends one change',
    async run(t) {
      const page = await t.open('#/stock');
      await pickRow(page, null, 'SFP+ SR');
      const plus = page.getByRole('button', { name: 'One more on hand' });
      t.equal(await plus.textContent(), '+ 1');
      t.equal(await page.getByRole('button', { name: 'One fewer on hand' }).textContent(), '− 1');
      const answer = page.waitForResponse(r => r.url().endsWith('/api/v1/change'));
      await plus.dblclick();
      const res = await answer;
      t.equal(res.status(), 200);
      const body = JSON.parse(res.request().postData());
      t.equal(body.op, 'stock');
      t.equal(body.delta, 1);
      await page.locator('#drawer .notice.good').waitFor();
      await page.waitForTimeout(500);
      t.equal(changes(t, page).length, 1);
      const n = await rowOf(page, 'supplies', 'Item', 'SFP+ SR');
      t.equal(await page.evaluate(n => fv('supplies', findRow('supplies', n), 'Quantity'), n), '3');
    },
  },
  {
    name: 'an answer lost on the way does not say nothing changed, and the data is read again',
    async run(t) {
      t.allowNetErrors = true;
      const page = await t.open('#/stock');
      await pickRow(page, null, 'SFP+ SR');
      // The server gets the change and commits it; its answer never arrives.
      await page.route('**/api/v1/change', async route => {
        await route.fetch();
        await route.abort('connectionreset');
      });
      await page.getByRole('button', { name: 'One more on hand' }).click();
      await page.locator('#drawer .notice.bad').waitFor();
      const text = await page.locator('#drawer .notice.bad').textContent();
      t.ok(!/Nothing was changed/.test(text), text);
      t.match(text, /answer from the server was lost/);
      t.match(await page.locator('#toast').textContent(), /answer from the server was lost/);
      const n = await rowOf(page, 'supplies', 'Item', 'SFP+ SR');
      t.equal(await page.evaluate(n => fv('supplies', findRow('supplies', n), 'Quantity'), n), '3', 'the committed change shows');
      t.ok(await page.getByRole('button', { name: 'One more on hand' }).isEnabled());
    },
  },
  {
    name: 'a change refused because the page was closed turns the page into the closed gate at once',
    async run(t) {
      t.allowStatus.push(503);
      const page = await t.open('#/stock');
      await pickRow(page, null, 'SFP+ SR');
      await t.target.closePage();
      await page.getByRole('button', { name: 'One more on hand' }).click();
      await page.locator('.gate').waitFor({ timeout: 3000 });
      t.equal(await page.locator('.gate h1').textContent(), 'The web page is closed');
      t.ok(await page.locator('#drawer').isHidden());
    },
  },
  {
    name: 'the delete question, and a Delete of an item in service moves it to Decom',
    async run(t) {
      const page = await t.open('#/inventory');
      await pickRow(page, null, 'SRV-01');
      await page.locator('#drawer .editbar button', { hasText: 'Delete…' }).click();
      const box = page.locator('#drawer [role="alertdialog"]');
      t.equal(await box.getAttribute('aria-label'), 'Move to Decom');
      t.match(await box.locator('p').textContent(), /^Move item SRV-01 to Decom\? It becomes Decommissioned: it leaves any rack it is in, and its connections in service are decommissioned with it\. It can be given a status again later\. The history keeps a record of it\.$/);
      await box.getByRole('button', { name: 'Keep it' }).click();
      await box.waitFor({ state: 'detached' });
      await page.locator('#drawer .editbar button', { hasText: 'Delete…' }).click();
      const answer = page.waitForResponse(r => r.url().endsWith('/api/v1/change'));
      await box.getByRole('button', { name: 'Move to Decom' }).click();
      const res = await answer;
      t.equal(JSON.parse(res.request().postData()).op, 'delete');
      await page.locator('#drawer').waitFor({ state: 'hidden' });
      t.equal(await page.locator('#toast').textContent(), (await res.json()).message);
    },
  },
  {
    name: 'a menu holds the current value until its choices come, then an empty option and the choices',
    async run(t) {
      const page = await t.open('#/inventory');
      await editItem(page, 'SRV-01');
      const status = field(page, 'Status');
      await until(page, () => document.querySelectorAll('#drawer select[name="' + state.schema.items.fields[COL.items.Status].key + '"] option').length > 2);
      const opts = await status.locator('option').allTextContents();
      t.equal(opts[0], '');
      t.ok(opts.includes('Deployed') && opts.includes('Decommissioned'), opts.join('|'));
      t.equal(await status.inputValue(), 'Deployed');
      const asked = t.requests(page, r => r.url().includes('/api/v1/choices?'));
      t.ok(asked.length > 0);
      t.match(asked[0].url(), /^[^?]*\/api\/v1\/choices\?table=items&field=\d+(&v=[^&]*){18}&row=\d+$/);
    },
  },
  {
    name: 'a row deleted by someone else while it is edited: the form keeps what was typed and says so',
    async run(t) {
      t.allowStatus.push(409);
      const page = await t.open('#/inventory');
      await editItem(page, 'SRV-01');
      const n = await rowOf(page, 'items', 'Asset Tag', 'SRV-01');
      await t.target.remove('items', n);
      await field(page, 'Notes').fill('typed before it went');
      await page.locator('#drawer button[type="submit"]').click();
      await waitText(page, '#drawer form.editform > .notice.bad', /^Someone else deleted this item while you were editing it\. What you typed is kept below so that you can copy it; it cannot be saved here\.$/);
      t.equal(await field(page, 'Notes').inputValue(), 'typed before it went');
    },
  },
  {
    name: 'a conflict without a form: the data is read again and the drawer tells the server\'s message',
    async run(t) {
      t.allowStatus.push(409);
      const page = await t.open('#/stock');
      await pickRow(page, null, 'SFP+ SR');
      const n = await rowOf(page, 'supplies', 'Item', 'SFP+ SR');
      await t.target.update('supplies', n, 'Quantity', '7');
      const answer = page.waitForResponse(r => r.url().endsWith('/api/v1/change'));
      await page.getByRole('button', { name: 'One more on hand' }).click();
      const res = await answer;
      t.equal(res.status(), 409);
      await page.locator('#drawer .notice.bad').waitFor();
      t.equal(await page.locator('#drawer .notice.bad').textContent(), (await res.json()).error);
      t.equal(await page.evaluate(n => fv('supplies', findRow('supplies', n), 'Quantity'), n), '7');
    },
  },
  {
    name: 'a new connection from a device fills the end\'s place and serial',
    async run(t) {
      const page = await t.open('#/connections');
      await page.getByRole('button', { name: 'Add a connection' }).click();
      await page.locator('#drawer form.editform').waitFor();
      t.equal(await page.locator('#drawer h2').textContent(), 'New connection');
      t.equal(await field(page, 'Status').inputValue(), 'Active', 'the schema default');
      await field(page, 'A Device').fill('SRV-01');
      await field(page, 'A Device').press('Tab');
      await until(page, () => document.querySelector('#ff-' + COL.connections['A Rack/Location']).value !== '');
      t.equal(await field(page, 'A Rack/Location').inputValue(), 'North / Hall 1 / A1 / U10-11');
      t.equal(await field(page, 'A Serial').inputValue(), 'SN100');
      t.equal(await field(page, 'B Rack/Location').inputValue(), '');
    },
  },
  {
    name: 'a viewer sees no edit controls',
    async run(t) {
      await t.target.setRoles('viewer');
      const page = await t.open('#/stock');
      t.match(await page.locator('.who').innerText(), /alice \(viewer\)[\s\S]*Read-only · v0\.1\.17a/);
      await pickRow(page, null, 'SFP+ SR');
      t.equal(await page.locator('#drawer .editbar, #drawer button.sender').count(), 0);
      t.equal(await page.locator('main button.primary').count(), 0);
      t.equal(await page.evaluate(() => { openForm('supplies', null); return !!state.form; }), false);
    },
  },
  {
    name: 'a menu keeps the current value as an option when the server no longer offers it; notes go in parentheses',
    async run(t) {
      const page = await t.open('#/inventory');
      await page.route('**/api/v1/choices?*', route => route.fulfill({
        json: { menu: true, choices: [{ value: 'Stock', note: '' }, { value: 'Reserved', note: 'kept aside' }] },
      }));
      await editItem(page, 'SRV-01');
      const status = field(page, 'Status');
      await until(page, () => document.querySelectorAll('#ff-' + COL.items.Status + ' option').length > 1);
      t.equal((await status.locator('option').allTextContents()).join('|'), '|Stock|Reserved (kept aside)|Deployed');
      t.equal(await status.inputValue(), 'Deployed');
    },
  },
]);
