// The head of a page and its tools: search, chips, add and print.

// ---- page heads and tools

const DATE_TIME = { year: 'numeric', month: 'short', day: 'numeric', hour: '2-digit', minute: '2-digit' };

function printLine() {
  return 'Corvanum · printed ' + new Date().toLocaleString(undefined, DATE_TIME)
    + ' by ' + (state.me ? state.me.name : '') + ' · data as of change ' + state.last;
}

function head(title, lede, tools) {
  const kids = [el('h1', null, title)];
  const t = (tools || []).filter(Boolean);
  if (t.length) kids.push(el('div', { class: 'tools' }, t));
  if (lede) kids.push(el('p', { class: 'lede' }, el('span', null, lede)));
  kids.push(el('p', { class: 'printinfo' }, printLine()));
  return el('header', { class: 'head' }, kids);
}

function printButton() {
  return el('button', { type: 'button', class: 'noprint', onclick: () => window.print() }, 'Print');
}

const SEARCH_PAUSE_MS = 150;
const searchTimers = {};

function searchBox(key, label) {
  const input = el('input', {
    type: 'search',
    class: 'search',
    placeholder: label,
    'aria-label': label,
    autocomplete: 'off',
    spellcheck: 'false',
  });
  input.value = state.query[key] || '';
  input.addEventListener('input', () => {
    state.query[key] = input.value;
    // One redraw per pause in typing, not one per key.
    clearTimeout(searchTimers[key]);
    searchTimers[key] = setTimeout(() => redrawTable(key), SEARCH_PAUSE_MS);
  });
  return input;
}

function addButton(code, label) {
  if (!canEdit()) return null;
  return el('button', { type: 'button', class: 'primary', onclick: () => openForm(code, null, {}) }, label);
}

function chipGroup(label, buttons) {
  return el('div', { class: 'chips', role: 'group', 'aria-label': label },
    el('span', { class: 'chiplabel', 'aria-hidden': 'true' }, label), buttons);
}

function chip(text, pressed, onclick) {
  return el('button', { type: 'button', class: 'chip', 'aria-pressed': pressed ? 'true' : 'false', onclick }, text);
}

// choices: [value, text] pairs.
function chipRow(label, key, choices, dflt) {
  const now = state.filter[key] ?? dflt;
  return chipGroup(label, choices.map(([value, text]) => chip(text, value === now, () => {
    state.filter[key] = value;
    draw();
  })));
}

function siteChips() {
  const list = siteList();
  if (list.length < 2) return null;
  const cur = fold(currentSite());
  return chipGroup('Site', list.map(s => chip(s, fold(s) === cur, () => {
    state.site = s;
    draw();
  })));
}

function currentSite() {
  const list = siteList();
  if (state.site !== null && state.site !== undefined) {
    const k = fold(state.site);
    const hit = list.find(s => fold(s) === k);
    if (hit !== undefined) return hit;
  }
  if (!list.length) return null;
  const placed = once('placedBySite', () => {
    const m = new Map();
    for (const r of rowsOf('items')) {
      if (fv('items', r, 'Location') === '') continue;
      const k = fold(fv('items', r, 'Site'));
      m.set(k, (m.get(k) || 0) + 1);
    }
    return m;
  });
  let best = list[0];
  let most = -1;
  for (const s of list) {
    const n = placed.get(fold(s)) || 0;
    if (n > most) {
      best = s;
      most = n;
    }
  }
  return best;
}
