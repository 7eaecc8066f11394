// The shell: the toast, routes, the rail and the who box, the gates, and
// the start.

// ---- toast

let toastTimer = null;

function toast(text, bad) {
  let t = byId('toast');
  if (!t) {
    t = el('div', { id: 'toast', role: 'status', 'aria-live': 'polite' });
    document.body.appendChild(t);
  }
  t.className = bad ? 'toast bad' : 'toast';
  t.textContent = text;
  t.hidden = false;
  placeToast(t);
  clearTimeout(toastTimer);
  toastTimer = setTimeout(() => { t.hidden = true; }, 4500);
}

// Where the drawer covers the whole width, a toast over an open form sits
// above its Save and Cancel bar; wider, the style sheet moves it beside the
// drawer.
const NARROW_PX = 860;

function placeToast(t) {
  t.style.bottom = '';
  const bar = document.querySelector('#drawer:not([hidden]) .formactions');
  if (!bar || window.innerWidth > NARROW_PX) return;
  t.style.bottom = Math.max(22, Math.round(window.innerHeight - bar.getBoundingClientRect().top + 8)) + 'px';
}

// ---- routes

function route() {
  const parts = location.hash.replace(/^#/, '').replace(/^\//, '').split('/');
  return PAGES.some(p => p[0] === parts[0]) ? parts[0] : 'overview';
}

function go(key) {
  location.hash = '#/' + key;
}

// ---- drawing the shell

function draw() {
  if (state.gated) return;
  drawNav();
  drawWho();
  const main = byId('main');
  clearMain(main);
  drawPage(main, route());
  drawDrawer();
}

function navCount(key) {
  if (key === 'checks') {
    if (!state.checks.length) return null;
    const bad = state.checks.some(c => c.sev === 'error');
    return el('span', { class: bad ? 'count bad' : 'count' }, String(state.checks.length));
  }
  if (key === 'inventory') {
    // Counted once per load: the rail is drawn again with every page.
    const n = once('count:service', () => rowsOf('items').filter(r => itemPlace(r) === 'service').length);
    return el('span', { class: 'count' }, String(n));
  }
  if (key === 'connections') return el('span', { class: 'count' }, String(rowsOf('connections').length));
  return null;
}

function drawNav() {
  const nav = document.querySelector('.rail .nav');
  const here = route();
  nav.replaceChildren(...PAGES.map(([key, name]) => el('a', {
    href: '#/' + key,
    'aria-current': key === here ? 'page' : null,
  }, el('span', { class: 'navname' }, name), navCount(key))));
}

function liveLine() {
  if (state.stale) return 'Not reaching the server';
  if (!state.updated) return 'Live';
  return 'Live · updated ' + state.updated.toLocaleTimeString(undefined, { hour: '2-digit', minute: '2-digit' });
}

function drawWho() {
  const who = document.querySelector('.rail .who');
  const badge = byId('netbadge');
  badge.hidden = !state.stale;
  const me = state.me;
  if (!me) {
    who.hidden = true;
    return;
  }
  const roles = ['viewer', 'editor', 'admin'].filter(r => me.roles && me.roles[r]);
  const live = el('p', { class: 'live' },
    el('span', { class: state.stale ? 'dot warn' : 'dot good', 'aria-hidden': 'true' }), liveLine());
  let pick = byId('look');
  if (!pick) {
    // Made once and kept, so that a redraw never closes it under the pointer.
    pick = el('select', { id: 'look', onchange: e => setLook(e.target.value) },
      LOOKS.map(([key, name]) => el('option', { value: key }, name)));
    who.replaceChildren(
      el('p', { class: 'whoname' }, el('b', null, me.name), ' (' + roles.join(', ') + ')'),
      live,
      el('label', { class: 'lookpick', for: 'look' }, 'Look'),
      pick,
      el('p', { class: 'quiet' }, (me.writes ? 'Can edit' : 'Read-only') + ' · ' + me.version));
  } else {
    who.querySelector('.live').replaceWith(live);
  }
  if (document.activeElement !== pick) pick.value = lookHere || currentLook();
  who.hidden = false;
}

// ---- gates

function gate(title, text) {
  state.gated = true;
  state.form = null;
  state.selected = null;
  state.confirm = null;
  state.notice = null;
  state.tables = {};
  state.checks = [];
  state.history = [];
  const drawer = byId('drawer');
  drawer.replaceChildren();
  drawer.hidden = true;
  document.body.classList.remove('drawer-open');
  document.querySelector('.rail .who').hidden = true;
  document.querySelector('.rail .who').replaceChildren();
  byId('netbadge').hidden = true;
  document.querySelector('.rail .nav').replaceChildren();
  byId('main').replaceChildren(el('div', { class: 'gate' }, el('h1', null, title), el('p', null, text)));
}

function reopen(wait) {
  setTimeout(async () => {
    try {
      await api('/api/v1/last');
      location.reload();
    } catch (e) {
      reopen(2 * POLL_MS);
    }
  }, wait);
}

// ---- start

async function start() {
  applyLook();
  if (darkQuery) {
    if (darkQuery.addEventListener) darkQuery.addEventListener('change', applyLook);
    else if (darkQuery.addListener) darkQuery.addListener(applyLook);
  }
  try {
    state.me = await api('/api/v1/me');
  } catch (e) {
    if (e.status === 503 && e.closed) {
      gate('The web page is closed', e.message);
      reopen(2 * POLL_MS);
    } else if (e.status === 403) {
      gate('This page is not open to you', e.message + '. An administrator can give your name a role in the server’s users file; the page also needs a certificate from your organisation’s Corvanum authority.');
    } else {
      gate('The server cannot be reached', e.message + ' Try again in a moment.');
    }
    return;
  }
  try {
    const schema = await api('/api/v1/schema');
    state.schema = {};
    for (const t of schema.tables || []) state.schema[t.code] = t;
    buildColumns();
    await loadAll();
  } catch (e) {
    gate('The data could not be read', e.message);
    return;
  }
  window.addEventListener('hashchange', () => {
    state.selected = null;
    draw();
    // A new page starts at its top: focus alone would scroll a long page's
    // heading under the rail, which stays at the top of a narrow screen.
    window.scrollTo(0, 0);
    byId('main').focus({ preventScroll: true });
  });
  document.addEventListener('keydown', e => {
    if (e.key !== 'Escape' || state.gated) return;
    if (state.form) escapeForm();
    else if (state.selected) closeDrawer();
  });
  draw();
  setTimeout(poll, POLL_MS);
}

document.addEventListener('DOMContentLoaded', start);
