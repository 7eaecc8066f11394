// Editing: the edit bar and its question, and the form.

// ---- editing: the edit bar and its question

function canEdit() {
  return !!(state.me && state.me.writes);
}

// A button that sends a change: off while another change is on its way.
function sender(props, ...kids) {
  const b = el('button', Object.assign({ type: 'button' }, props), ...kids);
  b.classList.add('sender');
  b.disabled = state.sending;
  return b;
}

function goesToDecom(code, r) {
  return (code === 'items' && itemPlace(r) !== 'decom') || (code === 'connections' && !linkRetired(r));
}

function editBar(code, r) {
  if (!canEdit()) return null;
  const c = state.confirm;
  if (c && c.code === code && c.row === r.row) return confirmBox(code, r);
  const bar = el('div', { class: 'editbar' },
    el('button', { type: 'button', class: 'primary', onclick: () => openForm(code, r.row) }, 'Edit'));
  if (code === 'supplies') {
    const stock = delta => () => send({ op: 'stock', table: 'supplies', row: r.row, ver: r.ver, delta }, r.row);
    bar.append(
      sender({ 'aria-label': 'One fewer on hand', onclick: stock(-1) }, '− 1'),
      sender({ 'aria-label': 'One more on hand', onclick: stock(1) }, '+ 1'));
  }
  bar.append(el('button', {
    type: 'button',
    class: 'quiet',
    onclick: () => {
      state.confirm = { code, row: r.row };
      drawDrawer();
      const keep = document.querySelector('#drawer .confirm .keep');
      if (keep) keep.focus();
    },
  }, 'Delete…'));
  return bar;
}

function confirmBox(code, r) {
  const decom = goesToDecom(code, r);
  const name = singular(code) + ' ' + (rowName(code, r.f) || r.row);
  let extra = '';
  if (decom && code === 'items') {
    extra = ' It becomes Decommissioned: it leaves any rack it is in, and its connections in service are decommissioned with it. It can be given a status again later.';
  } else if (decom) {
    extra = ' It becomes Decommissioned and can be given a status again later.';
  } else if (code === 'items') {
    extra = ' Its ports go with it; connections that name it stay, and the Checks page will list them.';
  }
  const what = decom ? 'Move to Decom' : 'Delete';
  return el('div', { class: 'confirm', role: 'alertdialog', 'aria-label': what },
    el('p', null, el('b', null, decom ? 'Move ' + name + ' to Decom?' : 'Delete ' + name + ' for good?'),
      extra + ' The history keeps a record of it.'),
    el('div', { class: 'actions' },
      sender({ class: 'danger', onclick: () => send({ op: 'delete', table: code, row: r.row, ver: r.ver }, r.row) }, what),
      el('button', {
        type: 'button',
        class: 'keep',
        onclick: () => {
          state.confirm = null;
          drawDrawer();
        },
      }, 'Keep it')));
}

// ---- editing: the form

let formSeq = 0;

function openForm(code, row, presets) {
  const t = state.schema[code];
  if (!t || !canEdit()) return;
  const r = row === null || row === undefined ? null : findRow(code, row);
  const values = r ? r.f.slice() : t.fields.map(f => f.default ?? '');
  while (values.length < t.fields.length) values.push('');
  for (const [i, v] of Object.entries(presets || {})) values[Number(i)] = String(v);
  if (!r && code === 'connections') fillEnds(values);
  formSeq += 1;
  state.form = {
    id: formSeq,
    code,
    row: r ? r.row : null,
    ver: r ? r.ver : null,
    values,
    base: values.slice(),
    error: null,
    field: null,
    choices: {},
    busy: false,
    askDiscard: false,
  };
  state.confirm = null;
  state.notice = null;
  drawDrawer();
  refreshChoices();
  focusFirstControl();
}

function formNode() {
  return document.querySelector('#drawer form.editform');
}

function focusFirstControl() {
  const f = formNode();
  const c = f && f.querySelector('input, select');
  if (c) c.focus();
}

function control(i) {
  const f = formNode();
  return f ? f.querySelector('#ff-' + i) : null;
}

// Every control's value into the form's values; a missing one counts as empty.
function readControls() {
  const form = state.form;
  if (!form || !formNode()) return;
  form.values = form.values.map((v, i) => {
    const c = control(i);
    return c ? c.value : '';
  });
}

function itemSpot(it) {
  const loc = fv('items', it, 'Location');
  const pos = fv('items', it, 'Position (U)');
  let span = '';
  if (loc !== '' && pos !== '') {
    const start = count(pos);
    const height = count(fv('items', it, 'Height (U)'));
    span = start !== null && height !== null && height > 1 ? 'U' + start + '-' + (start + height - 1) : 'U' + pos;
  }
  return [fv('items', it, 'Site'), fv('items', it, 'Room'), loc, span].filter(p => p !== '').join(' / ');
}

function fillEnds(values) {
  const c = COL.connections;
  let filled = false;
  for (const side of ['A', 'B']) {
    const it = itemNamed(values[c[side + ' Device']]);
    if (!it) continue;
    const li = c[side + ' Rack/Location'];
    const si = c[side + ' Serial'];
    if (values[li] === '') {
      const spot = itemSpot(it);
      if (spot !== '') {
        values[li] = spot;
        filled = true;
      }
    }
    if (values[si] === '') {
      const serial = fv('items', it, 'Serial Number');
      if (serial !== '') {
        values[si] = serial;
        filled = true;
      }
    }
  }
  return filled;
}

function fillOptions(i) {
  const form = state.form;
  const field = state.schema[form.code].fields[i];
  const list = form.choices[i];
  const current = form.values[i] ?? '';
  if (field.kind === 'menu') {
    const sel = control(i);
    if (!sel) return;
    const opts = [];
    if (list) {
      opts.push(el('option', { value: '' }, ''));
      for (const ch of list) opts.push(el('option', { value: ch.value }, ch.note ? ch.value + ' (' + ch.note + ')' : ch.value));
      if (current !== '' && !list.some(ch => fold(ch.value) === fold(current))) {
        opts.push(el('option', { value: current }, current));
      }
    } else {
      opts.push(el('option', { value: current }, current));
    }
    sel.replaceChildren(...opts);
    const same = [...sel.options].find(o => o.value === current)
      || [...sel.options].find(o => fold(o.value) === fold(current));
    if (same) sel.value = same.value;
  } else {
    const dl = formNode() && formNode().querySelector('#fl-' + i);
    if (!dl) return;
    dl.replaceChildren(...(list || []).map(ch => el('option', { value: ch.value, label: ch.note || null })));
  }
}

let choicesTimer = null;

function refreshChoices() {
  clearTimeout(choicesTimer);
  choicesTimer = setTimeout(() => {
    const form = state.form;
    if (!form) return;
    readControls();
    const id = form.id;
    let tail = form.values.map(v => '&v=' + encodeURIComponent(v)).join('');
    if (form.row !== null) tail += '&row=' + form.row;
    state.schema[form.code].fields.forEach((f, i) => {
      if (f.kind !== 'menu' && f.kind !== 'suggest') return;
      api('/api/v1/choices?table=' + encodeURIComponent(form.code) + '&field=' + i + tail).then(body => {
        if (!state.form || state.form.id !== id || !body || !Array.isArray(body.choices)) return;
        state.form.choices[i] = body.choices;
        fillOptions(i);
      }, () => {
        // Without choices the field still takes typed text.
      });
    });
  }, 120);
}

function withdrawQuestion() {
  const form = state.form;
  if (!form || !form.askDiscard) return;
  form.askDiscard = false;
  const box = document.querySelector('#drawer .discard');
  if (box) box.remove();
}

function fieldControl(form, f, i) {
  const value = form.values[i] ?? '';
  const bad = form.field === i && form.error !== null;
  const common = {
    id: 'ff-' + i,
    name: f.key,
    'aria-invalid': bad ? 'true' : null,
    'aria-describedby': bad ? 'fe-' + i : null,
    oninput: e => {
      form.values[i] = e.target.value;
      withdrawQuestion();
    },
    onchange: e => {
      form.values[i] = e.target.value;
      if (form.code === 'connections' && (i === COL.connections['A Device'] || i === COL.connections['B Device'])) {
        readControls();
        if (fillEnds(form.values)) {
          for (const side of ['A', 'B']) {
            for (const label of [side + ' Rack/Location', side + ' Serial']) {
              const k = COL.connections[label];
              const c = control(k);
              if (c) c.value = form.values[k];
            }
          }
        }
      }
      refreshChoices();
    },
  };
  if (f.kind === 'menu') {
    return [el('select', common, el('option', { value }, value))];
  }
  const input = el('input', Object.assign(common, {
    type: 'text',
    autocomplete: 'off',
    spellcheck: f.label === 'Notes' ? 'true' : 'false',
    list: f.kind === 'suggest' ? 'fl-' + i : null,
    inputmode: f.kind === 'number' ? 'numeric' : null,
    placeholder: f.kind === 'date' ? 'YYYY-MM-DD' : null,
  }));
  input.value = value;
  return [input, f.kind === 'suggest' ? el('datalist', { id: 'fl-' + i }) : null];
}

// The form as the drawer shows it.
function formView() {
  const form = state.form;
  const t = state.schema[form.code];
  const live = form.row !== null ? findRow(form.code, form.row) : null;
  const name = form.row !== null ? rowName(form.code, live ? live.f : form.base) : '';
  const title = form.row !== null ? 'Edit ' + (name || fold(t.singular)) : 'New ' + fold(t.singular);
  const node = el('form', {
    class: 'editform',
    novalidate: true,
    onsubmit: e => {
      e.preventDefault();
      save();
    },
  });
  node.append(el('div', { class: 'formhead' },
    el('div', null, el('h2', { tabindex: '-1' }, title),
      el('p', { class: 'quiet' }, 'Checked by the same rules as the terminal program’s form.')),
    el('button', { type: 'button', class: 'quiet', onclick: cancelForm }, 'Cancel')));
  if (form.askDiscard) {
    node.append(el('div', { class: 'confirm discard', role: 'alertdialog', 'aria-label': 'Discard what you typed?' },
      el('p', null, el('b', null, 'Discard what you typed?'), ' Press Esc again to discard it, or keep editing.'),
      el('div', { class: 'actions' },
        el('button', { type: 'button', class: 'danger', onclick: cancelForm }, 'Discard'),
        el('button', { type: 'button', class: 'keep', onclick: keepEditing }, 'Keep editing'))));
  }
  if (form.error !== null && form.field === null) {
    node.append(el('p', { class: 'notice bad', role: 'alert' }, form.error));
  }
  t.fields.forEach((f, i) => {
    const bad = form.field === i && form.error !== null;
    node.append(el('div', { class: bad ? 'field invalid' : 'field' },
      el('label', { for: 'ff-' + i }, f.label),
      fieldControl(form, f, i),
      bad ? el('p', { class: 'fielderr', id: 'fe-' + i }, form.error) : null));
  });
  const saveBtn = el('button', { type: 'submit', class: 'primary' }, form.busy ? 'Saving…' : 'Save');
  saveBtn.disabled = form.busy || state.sending;
  node.append(el('div', { class: 'actions formactions' }, saveBtn,
    el('button', { type: 'button', onclick: cancelForm }, 'Cancel')));
  // Fill the menus and suggestion lists once the controls are in the page.
  queueMicrotask(() => {
    if (state.form === form) for (const i of Object.keys(form.choices)) fillOptions(Number(i));
  });
  return node;
}

function cancelForm() {
  state.form = null;
  draw();
}

function keepEditing() {
  if (!state.form) return;
  state.form.askDiscard = false;
  drawDrawer();
  focusFirstControl();
}

function escapeForm() {
  const form = state.form;
  if (!form || form.busy) return;
  readControls();
  const changed = form.values.some((v, i) => (v ?? '') !== (form.base[i] ?? ''));
  if (form.askDiscard || !changed) {
    cancelForm();
    return;
  }
  form.askDiscard = true;
  drawDrawer();
  const keep = document.querySelector('#drawer .discard .keep');
  if (keep) keep.focus();
}

function save() {
  const form = state.form;
  if (!form || form.busy || state.sending) return;
  readControls();
  form.busy = true;
  withdrawQuestion();
  const b = formNode() && formNode().querySelector('button[type=submit]');
  if (b) {
    b.textContent = 'Saving…';
    b.disabled = true;
  }
  return send({ op: 'save', table: form.code, row: form.row, ver: form.ver, fields: form.values.slice() }, form.row);
}

// Scrolls the drawer so that a field, its message with it, stands clear of
// the Save and Cancel bar and of a toast over the form.
function revealField(node) {
  const drawer = byId('drawer');
  const bar = drawer.querySelector('.formactions');
  const box = drawer.getBoundingClientRect();
  const r = node.getBoundingClientRect();
  let bottom = bar ? bar.getBoundingClientRect().top : box.bottom;
  const t = byId('toast');
  if (t && !t.hidden) {
    const tr = t.getBoundingClientRect();
    if (tr.left < r.right && tr.right > r.left && tr.top < bottom) bottom = tr.top;
  }
  const room = 12;
  if (r.bottom > bottom - room) drawer.scrollTop += r.bottom - (bottom - room);
  else if (r.top < box.top + room) drawer.scrollTop -= box.top + room - r.top;
}
