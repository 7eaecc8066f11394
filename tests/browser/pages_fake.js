'use strict';
// An inventory held in the test process and answered to the page through
// the browser's request routing: the page files as built (harness.js) with
// the server's headers, the API from the rows below. Each test builds its own
// inventory, so the figures it checks are plain to see.
const fs = require('fs');
const path = require('path');

const { OUT: ARTIFACTS, launchBrowser, pageFile } = require('./harness');

const SCHEMA = JSON.parse(fs.readFileSync(path.join(__dirname, 'schema.json'), 'utf8'));
const BY_CODE = Object.fromEntries(SCHEMA.tables.map(t => [t.code, t]));
const ORIGIN = 'http://corvanum.test';

const HEADERS = {
  'content-security-policy': "default-src 'none'; script-src 'self'; style-src 'self'; img-src 'self' data:; connect-src 'self'; base-uri 'none'; form-action 'none'; frame-ancestors 'none'",
  'x-content-type-options': 'nosniff',
  'cache-control': 'no-store',
};
const FILES = { '/': 'index.html', '/index.html': 'index.html', '/app.js': 'app.js', '/app.css': 'app.css', '/favicon.svg': 'favicon.svg' };
const TYPES = { html: 'text/html; charset=utf-8', js: 'text/javascript; charset=utf-8', css: 'text/css; charset=utf-8', svg: 'image/svg+xml' };

function values(code, byLabel) {
  const t = BY_CODE[code];
  const f = t.fields.map(fl => fl.default);
  for (const [label, v] of Object.entries(byLabel)) {
    const i = t.fields.findIndex(fl => fl.label === label);
    if (i < 0) throw new Error('no ' + label + ' in ' + code);
    f[i] = v;
  }
  return f;
}

function fieldIndex(code, name) {
  return BY_CODE[code].fields.findIndex(f => f.label === name);
}

function label(code, values, name) {
  return values[fieldIndex(code, name)];
}

class Inventory {
  constructor() {
    this.tables = Object.fromEntries(SCHEMA.tables.map(t => [t.code, []]));
    this.next = Object.fromEntries(SCHEMA.tables.map(t => [t.code, 1]));
    this.last = 0;
    this.history = [];
    this.checks = [];
    this.changes = [];
    this.me = { name: 'alice', roles: { viewer: true, editor: true, admin: false }, version: 'v0.1.17a', writes: true, token: 't0k3n' };
    this.dataText = null;
  }

  add(code, byLabel) {
    const r = { row: this.next[code]++, ver: 1, f: values(code, byLabel) };
    this.tables[code].push(r);
    this.last += 1;
    this.dataText = null;
    return r;
  }

  entry(e) {
    this.last += 1;
    this.history.unshift(Object.assign({ seq: this.last, txn: this.last, time: '2026-12-18T10:00:00Z', actor: 'bob', origin: 'tui', table: '', row: 0, key: '', fields: [] }, e, { seq: this.last }));
  }

  data() {
    if (this.dataText === null) this.dataText = JSON.stringify({ last: this.last, tables: this.tables });
    return this.dataText;
  }

  change(c) {
    this.changes.push(c);
    const rows = this.tables[c.table];
    const r = rows && rows.find(x => x.row === c.row);
    if (!r) return [409, { error: 'gone', conflict: true }];
    if (r.ver !== c.ver) return [409, { error: 'Someone else changed it first.', conflict: true }];
    if (c.op === 'save') {
      r.f = c.fields.slice();
      r.ver += 1;
      this.last += 1;
      this.dataText = null;
      return [200, { done: true, row: r.row, last: this.last, message: 'Saved ' + BY_CODE[c.table].singular + ' ' + r.f[0] }];
    }
    return [400, { error: 'op must be save, delete or stock' }];
  }

  // Serves the page and this inventory to every page of the context.
  async serve(context) {
    await context.route(ORIGIN + '/**', async route => {
      const req = route.request();
      const u = new URL(req.url());
      const json = (status, body) => route.fulfill({
        status,
        headers: Object.assign({ 'content-type': 'application/json; charset=utf-8' }, HEADERS),
        body: typeof body === 'string' ? body : JSON.stringify(body),
      });
      if (FILES[u.pathname]) {
        const name = FILES[u.pathname];
        return route.fulfill({
          status: 200,
          headers: Object.assign({ 'content-type': TYPES[name.split('.').pop()] }, HEADERS),
          body: pageFile(name),
        });
      }
      switch (u.pathname) {
        case '/api/v1/me': return json(200, this.me);
        case '/api/v1/schema': return json(200, SCHEMA);
        case '/api/v1/data': return json(200, this.data());
        case '/api/v1/last': return json(200, { last: this.last });
        case '/api/v1/checks': return json(200, { checks: this.checks });
        case '/api/v1/history': {
          const before = Number(u.searchParams.get('before') || Infinity);
          const list = this.history.filter(e => e.seq < before);
          return json(200, { entries: list.slice(0, 300), more: list.length > 300 });
        }
        case '/api/v1/choices': return json(200, { menu: false, choices: [] });
        case '/api/v1/change': {
          const [status, body] = this.change(JSON.parse(req.postData()));
          return json(status, body);
        }
        default: return json(404, { error: 'no such part of the API' });
      }
    });
  }
}

// The small inventory of the tests: two sites, racks of every kind of
// units, devices of the edge cases, ports, links, supplies, findings and a
// history.
function fixture() {
  const inv = new Inventory();
  inv.add('sites', { Name: 'North' });
  inv.add('sites', { Name: 'South' });
  inv.add('rooms', { Site: 'North', Name: 'Hall 1' });
  inv.add('rooms', { Site: 'North', Name: 'Hall 2' });
  inv.add('racks', { Site: 'North', Room: 'Hall 1', Name: 'A1', Units: '42', Kind: 'Rack' });
  inv.add('racks', { Site: 'North', Room: 'Hall 1', Name: 'A2', Units: '', Kind: '' });
  inv.add('racks', { Site: 'North', Room: 'Hall 1', Name: 'S1', Units: '', Kind: 'Shelf' });
  inv.add('racks', { Site: 'North', Room: 'Hall 2', Name: 'B1', Units: '70', Kind: 'Rack' });
  inv.add('racks', { Site: 'South', Room: 'Cellar', Name: 'Z1', Units: 'lots', Kind: 'Rack' });
  const it = (tag, type, more) => inv.add('items', Object.assign({
    'Asset Tag': tag, 'Serial Number': 'SN-' + tag, 'Component Type': type, Status: 'Deployed', Site: 'North',
  }, more));
  it('SRV-01', 'Server', { Manufacturer: 'Dell', Model: 'R650', Room: 'Hall 1', Location: 'A1', 'Position (U)': '10', 'Height (U)': '2', Hostname: 'srv01' });
  it('SW-01', 'Switch', { Manufacturer: 'Arista', Model: '7050', Room: 'Hall 1', Location: 'A1', 'Position (U)': '40', 'Height (U)': '1' });
  it('PP-01', 'Patch Panel', { Room: 'Hall 1', Location: 'A2', 'Position (U)': '1', 'Height (U)': '2' });
  it('SRV-02', 'server', { Model: 'R640', Room: 'Hall 1', Location: 'A2', 'Position (U)': '20' });
  it('LONG-01', 'Storage', { Room: 'Hall 1', Location: 'A2', 'Position (U)': '41', 'Height (U)': '4' });
  it('FW-01', 'Firewall', { Room: 'Hall 2', Location: 'B1', 'Position (U)': '2' });
  it('SPARE-1', 'Server', { Status: 'Stock' });
  it('RES-1', 'Server', { Status: 'Reserved', Room: 'Hall 1', Location: 'S1' });
  it('OLD-1', 'Server', { Status: 'Decommissioned' });
  it('SO-1', 'Server', { Site: 'South', Room: 'Cellar', Location: 'Z1', 'Position (U)': '5' });
  for (const p of ['eth0', 'eth1', 'eth10', 'eth2']) inv.add('ports', { Device: 'SRV-01', Port: p, Kind: 'Network', 'Port Type': p === 'eth2' ? 'RJ45 1G' : '' });
  inv.add('ports', { Device: 'SRV-01', Port: 'PSU1', Kind: 'Power in' });
  const link = (id, status, a, ap, b, bp) => inv.add('connections', { 'Cable ID': id, Status: status, 'A Device': a, 'A Port': ap, 'B Device': b, 'B Port': bp });
  link('C-1', 'Active', 'SRV-01', 'eth0', 'SW-01', 'Gi1/0/1');
  link('C-2', 'Planned', 'SRV-01', 'eth1', '', '');
  link('C-3', 'Active', 'SW-01', 'Gi1/0/2', 'SRV-01', 'ilo');
  link('C-4', 'Decommissioned', 'GHOST-A', 'p1', 'GHOST-B', 'p2');
  link('C-5', 'Active', 'SW-01', 'Gi1/0/3', 'sn-srv-01', 'eth0');
  inv.add('supplies', { Item: 'LC patch 2 m', Category: 'Fiber patch cable', Quantity: '0', 'Minimum Qty': '2' });
  inv.add('supplies', { Item: 'SFP+ SR', Category: 'SFP / SFP+ module', Quantity: '3', 'Minimum Qty': '3', Class: 'Part' });
  inv.add('supplies', { Item: 'Labels', Category: 'Labels and ties', Quantity: '5' });
  inv.checks = [
    { sev: 'error', table: 'items', row: 1, msg: 'SRV-01 has no purchase date' },
    { sev: 'error', table: 'items', row: 999, msg: 'A gone row' },
    { sev: 'alert', table: 'supplies', row: 2, msg: 'SFP+ SR runs low' },
    { sev: 'alert', table: 'supplies', row: 1, msg: 'LC patch 2 m is out' },
    { sev: 'note', table: 'racks', row: 2, msg: 'A2 has no units' },
    { sev: 'note', table: 'items', row: 2, msg: 'SW-01 note' },
    { sev: 'note', table: 'items', row: 3, msg: 'PP-01 note' },
  ];
  // The history: a login, a refusal, an update with its old line, and a
  // transaction of twenty lines.
  inv.entry({ op: 'aud', origin: 'web', key: 'login', fields: ['web', 'viewer,editor'], actor: 'carol' });
  inv.entry({ op: 'aud', key: 'denied', fields: ['not an editor'], actor: 'dave' });
  const txn = inv.last + 10;
  for (let i = 0; i < 20; i++) {
    inv.entry({ txn, op: 'ins', table: 'ports', row: 100 + i, fields: ['SW-01', 'Gi1/0/' + (i + 1), 'Network', '', '', ''] });
  }
  const old = inv.tables.items[0].f.slice();
  const now = old.slice();
  now[fieldIndex('items', 'Status')] = 'Reserved';
  now[fieldIndex('items', 'Notes')] = 'moved';
  inv.entry({ txn: txn + 1, op: 'old', table: 'items', row: 1, fields: old, actor: 'erin', origin: 'web' });
  inv.entry({ txn: txn + 1, op: 'upd', table: 'items', row: 1, fields: now, actor: 'erin', origin: 'web' });
  return inv;
}

// An inventory of the size the server is built for: 100,000 items in 1,000
// racks at four sites, 200,000 ports and 50,000 connections.
const BIG_TYPES = ['Server', 'Switch', 'Storage', 'Patch Panel', 'Firewall', 'UPS', 'PDU', 'Router'];
const MAKERS = ['Dell', 'HPE', 'Lenovo', 'Cisco', 'Arista', 'Juniper', 'NetApp', 'APC'];

function bigInventory() {
  const inv = new Inventory();
  const sites = ['North', 'South', 'East', 'West'];
  const racks = [];
  for (const site of sites) {
    inv.add('sites', { Name: site });
    for (let room = 1; room <= 10; room++) {
      inv.add('rooms', { Site: site, Name: 'Hall ' + room });
      for (let k = 1; k <= 25; k++) {
        const name = String.fromCharCode(64 + Math.ceil(k / 5)) + ((k - 1) % 5 + 1);
        inv.add('racks', { Site: site, Room: 'Hall ' + room, Name: name, Units: '42', Kind: 'Rack' });
        racks.push({ site, room: 'Hall ' + room, name, next: 1 });
      }
    }
  }
  let seed = 7;
  const rand = n => {
    seed = (seed * 1103515245 + 12345) % 2147483648;
    return Math.floor(seed / 65536) % n;
  };
  for (let i = 0; i < 100000; i++) {
    const tag = 'AT-' + String(i).padStart(6, '0');
    const type = BIG_TYPES[rand(BIG_TYPES.length)];
    const v = {
      'Asset Tag': tag, 'Serial Number': 'SN' + (1000000 + i * 7), 'Component Type': type,
      Manufacturer: MAKERS[rand(MAKERS.length)], Model: 'M-' + rand(300), Hostname: 'host-' + i + '.dc.example',
      Status: i % 10 === 0 ? 'Stock' : i % 29 === 0 ? 'Decommissioned' : 'Deployed', Project: 'P' + rand(40),
    };
    const r = racks[rand(racks.length)];
    v.Site = r.site;
    if (v.Status === 'Deployed' && r.next <= 40) {
      const h = type === 'Server' || type === 'Storage' ? 2 : 1;
      v.Room = r.room;
      v.Location = r.name;
      v['Position (U)'] = String(r.next);
      v['Height (U)'] = String(h);
      r.next += h;
    }
    inv.add('items', v);
    if (i < 50000) {
      inv.add('ports', { Device: tag, Port: 'eth0', Kind: 'Network' });
      inv.add('ports', { Device: tag, Port: 'eth1', Kind: 'Network' });
      inv.add('ports', { Device: tag, Port: 'eth2', Kind: 'Network' });
      inv.add('ports', { Device: tag, Port: 'PSU1', Kind: 'Power in' });
      inv.add('connections', {
        'Cable ID': 'C' + i, Status: 'Active', 'A Device': tag, 'A Port': 'eth0',
        'B Device': 'AT-' + String(50000 + i).padStart(6, '0'), 'B Port': 'eth0', Type: 'Copper', Speed: '10G',
      });
    }
  }
  for (let i = 0; i < 300; i++) inv.add('supplies', { Item: 'Supply ' + i, Category: 'Spare part', Quantity: String(i % 9), 'Minimum Qty': '3' });
  for (let i = 0; i < 2000; i++) inv.checks.push({ sev: i % 3 === 0 ? 'error' : 'alert', table: 'items', row: i + 1, msg: 'Finding ' + i });
  for (let i = 0; i < 300; i++) inv.entry({ op: 'ins', table: 'items', row: i + 1, fields: inv.tables.items[i].f });
  return inv;
}

module.exports = { Inventory, ORIGIN, ARTIFACTS, SCHEMA, BY_CODE, values, label, fieldIndex, fixture, bigInventory, launchBrowser };

