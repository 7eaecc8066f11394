'use strict';
// A small stand-in for corvaned -W: serves the four page files with the
// server's fixed headers and canned JSON answers, so that the page can be
// tried before the real server is at hand. Run: node server.js PORT
const http = require('http');
const fs = require('fs');
const path = require('path');

const WEB = path.join(__dirname, '..', '..', '..', 'src', 'web');
const schema = JSON.parse(fs.readFileSync(path.join(__dirname, 'schema.json'), 'utf8'));
const byCode = {};
for (const t of schema.tables) byCode[t.code] = t;

const HEADERS = {
  'Content-Security-Policy': "default-src 'none'; script-src 'self'; style-src 'self'; img-src 'self' data:; connect-src 'self'; base-uri 'none'; form-action 'none'; frame-ancestors 'none'",
  'X-Content-Type-Options': 'nosniff',
  'Referrer-Policy': 'no-referrer',
  'Cross-Origin-Opener-Policy': 'same-origin',
  'Cross-Origin-Resource-Policy': 'same-origin',
  'Permissions-Policy': 'camera=(), microphone=(), geolocation=()',
  Connection: 'close',
};

function row(code, values) {
  const t = byCode[code];
  const f = t.fields.map(fl => fl.default);
  for (const [label, v] of Object.entries(values)) {
    const i = t.fields.findIndex(fl => fl.label === label);
    if (i < 0) throw new Error('no ' + label + ' in ' + code);
    f[i] = v;
  }
  return f;
}

const db = { last: 0, tables: {}, next: {}, history: [] };
function seed() {
  for (const t of schema.tables) { db.tables[t.code] = []; db.next[t.code] = 1; }
  const add = (code, values) => {
    const r = { row: db.next[code]++, ver: 1, f: row(code, values) };
    db.tables[code].push(r);
    db.last += 1;
    db.history.unshift({ seq: db.last, txn: db.last, time: '2026-12-18T10:00:00Z', actor: 'seed', origin: 'import', op: 'ins', table: code, row: r.row, key: '', fields: r.f });
    return r;
  };
  add('sites', { Name: 'North' });
  add('rooms', { Site: 'North', Name: 'Hall 1' });
  add('racks', { Site: 'North', Room: 'Hall 1', Name: 'A1', Units: '42', Kind: 'Rack' });
  add('racks', { Site: 'North', Room: 'Hall 1', Name: 'A2', Units: '42', Kind: 'Rack' });
  add('items', { 'Asset Tag': 'SRV-01', 'Serial Number': 'SN100', 'Component Type': 'Server', Manufacturer: 'Dell', Model: 'R650', Status: 'Deployed', Site: 'North', Room: 'Hall 1', Location: 'A1', 'Position (U)': '10', 'Height (U)': '2', Hostname: 'srv01' });
  add('items', { 'Asset Tag': '<script>alert(1)</script>', 'Serial Number': 'SN"200\'', 'Component Type': 'Switch', Manufacturer: 'Arista', Model: '7050 "QX"', Status: 'Deployed', Site: 'North', Room: 'Hall 1', Location: 'A1', 'Position (U)': '40', 'Height (U)': '1', Notes: '<b>bold?</b> & "quotes"' });
  add('items', { 'Asset Tag': 'SPARE-1', 'Serial Number': 'SN300', 'Component Type': 'Server', Status: 'Stock', Site: 'North' });
  add('ports', { Device: 'SRV-01', Port: 'eth0', Kind: 'Network' });
  add('ports', { Device: 'SRV-01', Port: 'eth1', Kind: 'Network' });
  add('connections', { 'Cable ID': 'C-1', Status: 'Active', 'A Device': 'SRV-01', 'A Port': 'eth0', 'B Device': '<script>alert(1)</script>', 'B Port': 'et1' });
  add('supplies', { Item: 'LC patch 2 m', Category: 'Fiber patch cable', Quantity: '12', 'Minimum Qty': '4' });
  add('supplies', { Item: 'SFP+ SR', Category: 'SFP / SFP+ module', Quantity: '2', 'Minimum Qty': '3', Class: 'Part' });
}
seed();

const ctl = { closed: false, deny: false, down: false, dropChange: false, delay: 0, roles: 'viewer,editor', changes: [] };

function send(res, status, body, type, extra) {
  const data = Buffer.isBuffer(body) ? body : Buffer.from(typeof body === 'string' ? body : JSON.stringify(body));
  res.writeHead(status, Object.assign({ 'Content-Type': type || 'application/json; charset=utf-8', 'Content-Length': data.length, 'Cache-Control': 'no-store' }, HEADERS, extra || {}));
  res.end(data);
}

const FILES = { '/': 'index.html', '/index.html': 'index.html', '/app.js': 'app.js', '/app.css': 'app.css', '/favicon.svg': 'favicon.svg' };
const TYPES = { html: 'text/html; charset=utf-8', js: 'text/javascript; charset=utf-8', css: 'text/css; charset=utf-8', svg: 'image/svg+xml' };

function commit(code, r, op) {
  db.last += 1;
  db.history.unshift({ seq: db.last, txn: db.last, time: new Date().toISOString().replace(/\.\d+Z$/, 'Z'), actor: 'alice', origin: 'web', op, table: code, row: r.row, key: '', fields: r.f });
}

function change(body) {
  const c = JSON.parse(body);
  ctl.changes.push(c);
  const code = c.op === 'stock' ? 'supplies' : c.table;
  const rows = db.tables[code];
  if (!rows) return [400, { error: "no table '" + (c.table || '') + "'" }];
  let r = null;
  if (c.row !== null && c.row !== undefined) {
    r = rows.find(x => x.row === c.row);
    if (!r) return [409, { error: 'That row is gone: someone deleted it.', conflict: true }];
    if (c.ver !== r.ver) return [409, { error: 'Someone else changed it first. The page now shows it as it is; make your change again if it still applies.', conflict: true }];
  }
  const t = byCode[code];
  if (c.op === 'save') {
    const bad = c.fields.findIndex(v => v === '!bad');
    if (bad >= 0) return [422, { error: t.fields[bad].label + ' is refused here', field: bad }];
    if (c.fields.includes('!whole')) return [422, { error: 'The row as a whole is refused', field: null }];
    if (r) { r.f = c.fields.slice(); r.ver += 1; commit(code, r, 'upd'); return [200, { done: true, row: r.row, last: db.last, message: 'Saved ' + t.singular.toLowerCase() + ' ' + r.f[0] }]; }
    r = { row: db.next[code]++, ver: 1, f: c.fields.slice() };
    rows.push(r); commit(code, r, 'ins');
    return [200, { done: true, row: r.row, last: db.last, message: 'Added ' + t.singular.toLowerCase() }];
  }
  if (c.op === 'stock') {
    const qi = t.fields.findIndex(f => f.label === 'Quantity');
    r.f[qi] = String(Number(r.f[qi]) + c.delta); r.ver += 1; commit(code, r, 'upd');
    return [200, { done: true, row: r.row, last: db.last, message: r.f[0] + ': ' + r.f[qi] + ' on hand' }];
  }
  if (c.op === 'delete') {
    rows.splice(rows.indexOf(r), 1); commit(code, r, 'del');
    return [200, { done: true, row: r.row, last: db.last, message: 'Deleted ' + t.singular.toLowerCase() }];
  }
  return [400, { error: 'op must be save, delete or stock' }];
}

const server = http.createServer((req, res) => {
  const u = new URL(req.url, 'http://x');
  let body = '';
  req.on('data', d => { body += d; });
  req.on('end', () => {
    if (u.pathname === '/__ctl') {
      if (req.method === 'POST') {
        const o = JSON.parse(body || '{}');
        if (o.reset) { seed(); ctl.changes = []; }
        if (o.put) {
          const { table, label, value, rowNo } = o.put;
          const r = db.tables[table].find(x => x.row === rowNo);
          r.f[byCode[table].fields.findIndex(f => f.label === label)] = value; r.ver += 1; commit(table, r, 'upd');
        }
        if (o.del) {
          const rows = db.tables[o.del.table];
          const r = rows.find(x => x.row === o.del.rowNo);
          rows.splice(rows.indexOf(r), 1); commit(o.del.table, r, 'del');
        }
        for (const k of ['closed', 'deny', 'down', 'dropChange', 'delay', 'roles']) if (k in o) ctl[k] = o[k];
      }
      return send(res, 200, { changes: ctl.changes, last: db.last });
    }
    if (FILES[u.pathname]) {
      const name = FILES[u.pathname];
      return send(res, 200, fs.readFileSync(path.join(WEB, name)), TYPES[name.split('.').pop()]);
    }
    if (!u.pathname.startsWith('/api/')) return send(res, 404, { error: 'there is nothing here' });
    if (ctl.down) { req.socket.destroy(); return; }
    if (ctl.closed) return send(res, 503, { error: 'An administrator has closed the web page. The data is still there; it is not shown here until an administrator opens the page again.', closed: true });
    if (ctl.deny) return send(res, 403, { error: "Not let in: 'alice' is not in the users file" });
    const answer = () => {
      switch (u.pathname) {
        case '/api/v1/me': {
          const has = r => ctl.roles.split(',').includes(r);
          return send(res, 200, { name: 'alice', roles: { viewer: true, editor: has('editor'), admin: has('admin') }, version: 'v0.1.17a', writes: has('editor'), token: '0123456789abcdef0123456789abcdef' });
        }
        case '/api/v1/schema': return send(res, 200, schema);
        case '/api/v1/data': return send(res, 200, { last: db.last, tables: db.tables });
        case '/api/v1/last': return send(res, 200, { last: db.last });
        case '/api/v1/checks': return send(res, 200, { checks: [{ sev: 'alert', table: 'supplies', row: 2, msg: 'SFP+ SR runs low' }] });
        case '/api/v1/history': return send(res, 200, { entries: db.history.slice(0, 300), more: false });
        case '/api/v1/choices': {
          const t = byCode[u.searchParams.get('table')];
          const i = Number(u.searchParams.get('field'));
          const f = t && t.fields[i];
          if (!f) return send(res, 400, { error: 'no such field' });
          const choices = f.label === 'Status' ? ['Deployed', 'Reserved', 'Stock', 'Decommissioned'].map(v => ({ value: v, note: '' }))
            : f.label === 'Site' ? [{ value: 'North', note: '3 items' }] : [{ value: 'alpha', note: '' }, { value: 'beta', note: 'two' }];
          return send(res, 200, { menu: f.kind === 'menu', choices });
        }
        case '/api/v1/change': {
          if (req.headers['x-csrf-token'] !== '0123456789abcdef0123456789abcdef') return send(res, 403, { error: "the page's token is missing or old; reload the page" });
          if (ctl.dropChange) { ctl.dropChange = false; change(body); req.socket.destroy(); return; }
          const [status, b] = change(body);
          return send(res, status, b);
        }
        default: return send(res, 404, { error: 'no such part of the API' });
      }
    };
    if (ctl.delay && u.pathname === '/api/v1/change') setTimeout(answer, ctl.delay); else answer();
  });
});
server.listen(Number(process.argv[2] || 8765), '127.0.0.1', () => console.log('stand-in on ' + server.address().port));
