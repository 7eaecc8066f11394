'use strict';
// corvaned -W in a fresh data folder, behind nginx with client certificates
// from a test authority made for the run. The owner's socket plays the
// terminal: it seeds the data, changes rows, and opens or closes the page.
const { spawn, execFileSync } = require('child_process');
const fs = require('fs');
const net = require('net');
const path = require('path');
const crypto = require('crypto');

// ---- the session protocol's line codec

function esc(s) {
  return String(s).replace(/\\/g, '\\\\').replace(/\n/g, '\\n').replace(/\r/g, '\\r').replace(/\t/g, '\\t');
}

function unesc(s) {
  return s.replace(/\\(.)/g, (_, c) => ({ n: '\n', r: '\r', t: '\t', '\\': '\\' })[c]);
}

const line = fields => fields.map(esc).join('\t') + '\n';

// One connection to the owner's socket: HELLO, the requests, BYE.
function session(sock, requests) {
  return new Promise((resolve, reject) => {
    const c = net.createConnection(sock);
    let buf = '';
    const replies = [];
    let want = 1 + requests.length;
    let sinceOpen = false;
    c.on('error', reject);
    c.on('data', d => {
      buf += d.toString('utf8');
      let i;
      while ((i = buf.indexOf('\n')) >= 0) {
        const l = buf.slice(0, i);
        buf = buf.slice(i + 1);
        const f = l.split('\t').map(unesc);
        if (f[0] === 'E') {
          sinceOpen = true;
          (replies.journal = replies.journal || []).push(f[1]);
          continue;
        }
        replies.push(f);
        if (sinceOpen && f[0] === 'END') sinceOpen = false;
        if (replies.length === want) {
          c.end(line(['BYE']));
          c.destroy();
          resolve(replies);
        }
      }
    });
    let out = line(['HELLO', '1', 'owner']);
    for (const r of requests) out += r;
    c.write(out);
    void want;
  });
}

function txn(lines) {
  return 'TXN\n' + lines.map(line).join('') + 'COMMIT\n';
}

module.exports = function real(options) {
  const work = options.work;
  const corvaned = options.corvaned;
  const nginxBin = process.env.CV_NGINX || ['/usr/sbin/nginx', '/usr/local/sbin/nginx', '/usr/bin/nginx'].find(p => fs.existsSync(p));
  const port = 20000 + (process.pid % 20000);
  const base = 'https://127.0.0.1:' + port;
  const dir = {
    ca: path.join(work, 'ca'),
    data: path.join(work, 'data'),
    run: path.join(work, 'run'),
    nginx: path.join(work, 'nginx'),
  };
  const webSock = path.join(dir.run, 'web.sock');
  const ownerSock = path.join(dir.data, 'corvaned.sock');
  const webKey = crypto.randomBytes(32).toString('hex');
  let server = null;
  let nginx = null;
  let schema = null;
  const log = [];

  const openssl = (...a) => execFileSync('openssl', a, { stdio: ['ignore', 'ignore', 'pipe'] });

  function makeCertificates() {
    if (useProjectNginx()) {
      execFileSync('bash', [path.join(testNginx, 'certs.sh'), dir.ca, 'alice'], { stdio: ['ignore', 'ignore', 'pipe'] });
      return;
    }
    fs.mkdirSync(dir.ca, { recursive: true, mode: 0o700 });
    const p = n => path.join(dir.ca, n);
    openssl('req', '-x509', '-newkey', 'rsa:2048', '-nodes', '-days', '2', '-subj', '/CN=Corvanum test authority',
      '-keyout', p('ca.key'), '-out', p('ca.crt'));
    fs.writeFileSync(p('server.ext'), 'subjectAltName=IP:127.0.0.1\nextendedKeyUsage=serverAuth\n');
    fs.writeFileSync(p('client.ext'), 'extendedKeyUsage=clientAuth\n');
    const issue = (name, subj, ext) => {
      openssl('req', '-newkey', 'rsa:2048', '-nodes', '-subj', subj, '-keyout', p(name + '.key'), '-out', p(name + '.csr'));
      openssl('x509', '-req', '-in', p(name + '.csr'), '-CA', p('ca.crt'), '-CAkey', p('ca.key'), '-CAcreateserial',
        '-days', '2', '-extfile', p(ext), '-out', p(name + '.crt'));
    };
    issue('server', '/CN=127.0.0.1', 'server.ext');
    issue('alice', '/O=Corvanum test/CN=alice', 'client.ext');
  }

  function writeUsers(text) {
    const f = path.join(dir.data, 'users');
    fs.writeFileSync(f + '.tmp', text, { mode: 0o600 });
    fs.renameSync(f + '.tmp', f);
  }

  async function waitFor(file, ms) {
    const end = Date.now() + ms;
    while (!fs.existsSync(file)) {
      const said = log.join('');
      if (/the web page \(-W\) is not available here/.test(said)) {
        const e = new Error('this corvaned has no web page: ' + said.trim());
        e.skip = true;
        throw e;
      }
      if (Date.now() > end) throw new Error('no ' + file + ' after ' + ms + ' ms:\n' + said);
      await new Promise(r => setTimeout(r, 25));
    }
  }

  // The sample inventory of examples/, as the demo starts with it.
  function importSample() {
    execFileSync(corvaned, ['-d', dir.data, '-i', path.join(__dirname, '..', '..', '..', 'examples', 'inventory.csv')],
      { stdio: ['ignore', 'ignore', 'pipe'] });
  }

  async function startServer() {
    server = spawn(corvaned, ['-d', dir.data, '-W', webSock, '-K', path.join(dir.run, 'web.key')], { stdio: ['ignore', 'ignore', 'pipe'] });
    server.stderr.on('data', d => log.push(d.toString()));
    const s = server;
    server.on('exit', code => { log.push('corvaned ended: ' + code + '\n'); if (server === s) server = null; });
    await waitFor(webSock, 10000);
    await waitFor(ownerSock, 10000);
  }

  async function stopServer() {
    if (!server) return;
    const s = server;
    server = null;
    await new Promise(res => { s.once('exit', res); s.kill('SIGTERM'); });
    for (const f of [webSock, ownerSock, path.join(dir.data, 'corvaned-session.sock')]) fs.rmSync(f, { force: true });
  }

  // A GET through nginx with alice's certificate.
  function getJson(p) {
    return new Promise((resolve, reject) => {
      const req = require('https').get(base + p, {
        cert: fs.readFileSync(path.join(dir.ca, 'alice.crt')),
        key: fs.readFileSync(path.join(dir.ca, 'alice.key')),
        ca: fs.readFileSync(path.join(dir.ca, 'ca.crt')),
      }, res => {
        let body = '';
        res.on('data', d => { body += d; });
        res.on('end', () => {
          try {
            resolve(JSON.parse(body));
          } catch (e) {
            reject(new Error(p + ' answered ' + res.statusCode + ': ' + body));
          }
        });
      });
      req.on('error', reject);
    });
  }

  async function request(lines) {
    return session(ownerSock, lines);
  }

  async function commit(lines) {
    const r = await request([txn(lines)]);
    const reply = r[1];
    if (reply[0] !== 'OK') throw new Error('the owner\'s transaction was refused: ' + reply.join(' | '));
    return reply;
  }

  const fieldsOf = code => schema.tables.find(t => t.code === code).fields;

  function values(code, byLabel) {
    const fields = fieldsOf(code);
    const f = fields.map(x => x.default);
    for (const [label, v] of Object.entries(byLabel)) {
      const i = fields.findIndex(x => x.label === label);
      if (i < 0) throw new Error('no ' + label + ' in ' + code);
      f[i] = v;
    }
    return f;
  }

  async function seed() {
    const ins = (code, byLabel) => ['INS', code, ...values(code, byLabel)];
    await commit([
      ins('sites', { Name: 'North' }),
      ins('rooms', { Site: 'North', Name: 'Hall 1' }),
      ins('racks', { Site: 'North', Room: 'Hall 1', Name: 'A1', Units: '42', Kind: 'Rack' }),
      ins('racks', { Site: 'North', Room: 'Hall 1', Name: 'A2', Units: '42', Kind: 'Rack' }),
    ]);
    await commit([
      ins('items', { 'Asset Tag': 'SRV-01', 'Serial Number': 'SN100', 'Component Type': 'Server', Manufacturer: 'Dell', Model: 'R650', Status: 'Deployed', Site: 'North', Room: 'Hall 1', Location: 'A1', 'Position (U)': '10', 'Height (U)': '2', Hostname: 'srv01' }),
      ins('items', { 'Asset Tag': '<script>alert(1)</script>', 'Serial Number': 'SN"200\'', 'Component Type': 'Switch', Manufacturer: 'Arista', Model: '7050 "QX"', Status: 'Deployed', Site: 'North', Room: 'Hall 1', Location: 'A1', 'Position (U)': '40', 'Height (U)': '1', Notes: '<b>bold?</b> & "quotes"' }),
      ins('items', { 'Asset Tag': 'SPARE-1', 'Serial Number': 'SN300', 'Component Type': 'Server', Status: 'Stock', Site: 'North' }),
    ]);
    await commit([
      ins('ports', { Device: 'SRV-01', Port: 'eth0', Kind: 'Network' }),
      ins('ports', { Device: 'SRV-01', Port: 'eth1', Kind: 'Network' }),
      ins('ports', { Device: '<script>alert(1)</script>', Port: 'et1', Kind: 'Network' }),
    ]);
    await commit([
      ins('connections', { 'Cable ID': 'C-1', Status: 'Active', 'A Device': 'SRV-01', 'A Port': 'eth0', 'B Device': '<script>alert(1)</script>', 'B Port': 'et1' }),
      ins('supplies', { Item: 'LC patch 2 m', Category: 'Fiber patch cable', Quantity: '12', 'Minimum Qty': '4' }),
      ins('supplies', { Item: 'SFP+ SR', Category: 'SFP / SFP+ module', Quantity: '2', 'Minimum Qty': '3', Class: 'Part' }),
    ]);
  }

  // The newest values and version of a row, from the journal.
  async function current(code, rowNo) {
    const r = await request([line(['SINCE', '0'])]);
    let found = null;
    for (const e of r.journal || []) {
      const f = e.split('\t').map(unesc);
      // CV2 seq txn time actor origin op table row ver key commit values... #crc
      if (f[7] !== code || Number(f[8]) !== rowNo) continue;
      if (f[6] === 'ins' || f[6] === 'upd') found = { ver: Number(f[9]), values: f.slice(12, f.length - 1) };
      if (f[6] === 'del') found = null;
    }
    if (!found) throw new Error('no row ' + rowNo + ' in ' + code);
    return found;
  }

  // The project's test nginx (tests/nginx, with the site file of deploy/nginx)
  // when it is there; otherwise a configuration of the same kind made here.
  const testNginx = path.join(__dirname, '..', '..', 'nginx');
  const useProjectNginx = () => fs.existsSync(path.join(testNginx, 'start.sh')) && fs.existsSync(path.join(testNginx, 'certs.sh'));

  async function startNginx() {
    if (useProjectNginx()) {
      nginx = spawn('bash', [path.join(testNginx, 'start.sh'), dir.ca, webSock, path.join(dir.run, 'web.key'), String(port)],
        { stdio: ['ignore', 'ignore', 'pipe'] });
      nginx.stderr.on('data', d => log.push('nginx: ' + d));
      return waitPort();
    }
    fs.mkdirSync(dir.nginx, { recursive: true });
    const ca = n => path.join(dir.ca, n);
    const conf = [
      process.getuid && process.getuid() === 0 ? 'user root;' : '',
      'daemon off;',
      'worker_processes 1;',
      'pid ' + path.join(dir.nginx, 'nginx.pid') + ';',
      'error_log ' + path.join(dir.nginx, 'error.log') + ' warn;',
      'events { worker_connections 256; }',
      'http {',
      '  access_log off;',
      '  client_body_temp_path ' + path.join(dir.nginx, 'body') + ';',
      '  proxy_temp_path ' + path.join(dir.nginx, 'proxy') + ';',
      '  fastcgi_temp_path ' + path.join(dir.nginx, 'fastcgi') + ';',
      '  uwsgi_temp_path ' + path.join(dir.nginx, 'uwsgi') + ';',
      '  scgi_temp_path ' + path.join(dir.nginx, 'scgi') + ';',
      '  server {',
      '    listen 127.0.0.1:' + port + ' ssl;',
      '    ssl_certificate ' + ca('server.crt') + ';',
      '    ssl_certificate_key ' + ca('server.key') + ';',
      '    ssl_client_certificate ' + ca('ca.crt') + ';',
      '    ssl_verify_client on;',
      '    client_max_body_size 64k;',
      '    location / {',
      '      proxy_pass http://unix:' + webSock + ':;',
      '      proxy_set_header Host $http_host;',
      '      proxy_set_header X-CV-Proxy-Key ' + webKey + ';',
      '      proxy_set_header X-Client-Verify $ssl_client_verify;',
      '      proxy_set_header X-Client-DN $ssl_client_s_dn;',
      '      proxy_set_header Connection "";',
      '    }',
      '  }',
      '}',
    ].join('\n');
    fs.writeFileSync(path.join(dir.nginx, 'nginx.conf'), conf);
    nginx = spawn(nginxBin, ['-p', dir.nginx, '-c', path.join(dir.nginx, 'nginx.conf')], { stdio: ['ignore', 'ignore', 'pipe'] });
    nginx.stderr.on('data', d => log.push('nginx: ' + d));
    return waitPort();
  }

  async function waitPort() {
    const end = Date.now() + 10000;
    for (;;) {
      const up = await new Promise(res => {
        const c = net.createConnection(port, '127.0.0.1', () => { c.destroy(); res(true); });
        c.on('error', () => res(false));
      });
      if (up) break;
      if (Date.now() > end) throw new Error('nginx did not start:\n' + log.join(''));
      await new Promise(r => setTimeout(r, 50));
    }
  }

  return {
    base,
    name: 'corvaned behind nginx',
    refusal: { label: 'Purchase Date', value: 'some day' },
    contextOptions: () => ({
      ignoreHTTPSErrors: true,
      clientCertificates: [{ origin: base, certPath: path.join(dir.ca, 'alice.crt'), keyPath: path.join(dir.ca, 'alice.key') }],
    }),
    async start() {
      if (!fs.existsSync(corvaned)) throw new Error('no corvaned at ' + corvaned);
      if (!nginxBin) throw new Error('no nginx found; install it (scripts/deps.sh)');
      fs.rmSync(work, { recursive: true, force: true });
      fs.mkdirSync(dir.run, { recursive: true, mode: 0o700 });
      fs.writeFileSync(path.join(dir.run, 'web.key'), webKey + '\n', { mode: 0o600 });
      makeCertificates();
      await startNginx();
      // A build without the web page says so at once; the tests are then skipped.
      await this.reset();
    },
    async stop() {
      await stopServer();
      if (nginx) nginx.kill('SIGTERM');
    },
    async reset() {
      await stopServer();
      fs.rmSync(dir.data, { recursive: true, force: true });
      fs.mkdirSync(dir.data, { mode: 0o700 });
      fs.chmodSync(dir.data, 0o700);
      writeUsers('alice viewer,editor' + (options.sample ? ',admin' : '') + '\n');
      fs.writeFileSync(path.join(dir.data, 'roles'), '', { mode: 0o600 });
      if (options.sample) importSample();
      await startServer();
      if (!schema) schema = await getJson('/api/v1/schema');
      if (!options.sample) await seed();
    },
    commit,
    closePage: () => commit([['AUD', '', 'web', 'closed']]),
    openPage: () => commit([['AUD', '', 'web', 'open']]),
    deny: async () => writeUsers('alice viewer,editor disabled\n'),
    setRoles: async roles => writeUsers('alice ' + roles + '\n'),
    async remove(code, rowNo) {
      const cur = await current(code, rowNo);
      await commit([['DEL', code, String(rowNo), String(cur.ver)]]);
    },
    allow: async () => writeUsers('alice viewer,editor\n'),
    serverDown: stopServer,
    serverUp: startServer,
    async update(code, rowNo, label, value) {
      const cur = await current(code, rowNo);
      const i = fieldsOf(code).findIndex(f => f.label === label);
      const v = cur.values.slice();
      v[i] = value;
      await commit([['UPD', code, String(rowNo), String(cur.ver), ...v]]);
    },
  };
};

module.exports.session = session;
module.exports.txn = txn;
module.exports.line = line;
