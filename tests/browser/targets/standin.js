'use strict';
// The canned stand-in server as a test target.
const { spawn } = require('child_process');
const path = require('path');

module.exports = function standin() {
  const port = 18765;
  let child = null;
  const base = 'http://127.0.0.1:' + port;
  const ctl = async body => {
    const r = await fetch(base + '/__ctl', { method: 'POST', body: JSON.stringify(body) });
    return r.json();
  };
  return {
    base,
    name: 'stand-in',
    // A value that the server refuses with a field named.
    refusal: { label: 'Hostname', value: '!bad' },
    contextOptions: () => ({}),
    async start() {
      child = spawn(process.execPath, [path.join(__dirname, '..', 'standin', 'server.js'), String(port)], { stdio: ['ignore', 'pipe', 'inherit'] });
      await new Promise(res => child.stdout.once('data', res));
    },
    async stop() {
      if (child) child.kill();
    },
    reset: () => ctl({ reset: true, closed: false, deny: false, down: false, dropChange: false, delay: 0, roles: 'viewer,editor' }),
    setRoles: roles => ctl({ roles }),
    remove: (table, rowNo) => ctl({ del: { table, rowNo } }),
    closePage: () => ctl({ closed: true }),
    openPage: () => ctl({ closed: false }),
    deny: () => ctl({ deny: true }),
    allow: () => ctl({ deny: false }),
    serverDown: () => ctl({ down: true }),
    serverUp: () => ctl({ down: false }),
    // Change one value of a row as the owner's terminal would.
    update: (table, rowNo, label, value) => ctl({ put: { table, rowNo, label, value } }),
  };
};
