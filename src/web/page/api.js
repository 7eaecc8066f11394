// Reading the API, and following changes by polling.

// ---- reading the API

async function readJson(res) {
  try {
    return await res.json();
  } catch (e) {
    return null;
  }
}

async function api(path) {
  const res = await fetch(path, {
    credentials: 'same-origin',
    cache: 'no-store',
    headers: { Accept: 'application/json' },
  });
  const body = await readJson(res);
  if (res.status < 200 || res.status > 299) {
    const msg = body && typeof body.error === 'string' ? body.error : 'The server answered ' + res.status + '.';
    const err = new Error(msg);
    err.status = res.status;
    err.closed = !!(body && body.closed === true);
    throw err;
  }
  return body;
}

async function loadAll() {
  const [data, checks, hist] = await Promise.all([
    api('/api/v1/data'),
    api('/api/v1/checks'),
    api('/api/v1/history?limit=300'),
  ]);
  state.tables = data.tables || {};
  state.last = data.last;
  state.checks = checks.checks || [];
  state.history = hist.entries || [];
  state.histMore = !!hist.more;
  state.updated = new Date();
}

// ---- following changes

function typing() {
  const a = document.activeElement;
  return !!a && (a.tagName === 'INPUT' || a.tagName === 'SELECT' || a.tagName === 'TEXTAREA');
}

// Polling stops only when a poll itself meets a gate. A gate put up by a
// change keeps it going, so that the next poll arranges the reopening.
async function poll() {
  try {
    const body = await api('/api/v1/last');
    if (state.gated) {
      // The page was gated by a change and the server answers again.
      location.reload();
      return;
    }
    if (body.last !== state.last) {
      const x = window.scrollX;
      const y = window.scrollY;
      await loadAll();
      if (!state.gated) {
        if (typing() || state.form || dragging()) {
          drawNav();
          drawWho();
        } else {
          draw();
          window.scrollTo(x, y);
        }
      }
    }
    if (state.stale && !state.gated) {
      state.stale = false;
      drawWho();
    }
  } catch (e) {
    if (e.status === 503 && e.closed) {
      gate('The web page is closed', e.message);
      reopen(POLL_MS);
      return;
    }
    if (e.status === 403) {
      gate('This page is no longer open to you',
        e.message + '. An administrator can give your name a role in the server’s users file.');
      reopen(2 * POLL_MS);
      return;
    }
    if (!state.stale && !state.gated) {
      state.stale = true;
      drawWho();
    }
  }
  setTimeout(poll, POLL_MS);
}
