// Sending one change, and what its answer does to the page.

// ---- sending one change

// One change at a time: buttons of class sender are off while it is on its
// way. Resolves once the answer has been drawn; set state.refocus first to
// have it called after a success.
async function send(change, row) {
  if (state.sending || state.gated) return;
  state.sending = true;
  for (const b of document.querySelectorAll('button.sender')) b.disabled = true;
  try {
    await sendNow(change, row);
  } finally {
    state.sending = false;
    for (const b of document.querySelectorAll('button.sender')) b.disabled = false;
    const f = state.form;
    const sb = f && !f.busy && formNode() && formNode().querySelector('button[type=submit]');
    if (sb) sb.disabled = false;
  }
}

async function reloadQuietly() {
  try {
    await loadAll();
    return true;
  } catch (e) {
    return false;
  }
}

async function sendNow(change, row) {
  let res;
  try {
    res = await fetch('/api/v1/change', {
      method: 'POST',
      credentials: 'same-origin',
      cache: 'no-store',
      headers: {
        'Content-Type': 'application/json',
        Accept: 'application/json',
        'X-CSRF-Token': state.me.token,
      },
      body: JSON.stringify(change),
    });
  } catch (e) {
    // The request may have reached the server and been committed before the
    // answer was lost: never say nothing was changed, show what stands now.
    state.refocus = null;
    const read = await reloadQuietly();
    if (state.gated) return;
    failed(null, 'The answer from the server was lost, so the change may or may not have been made. ' + (read
      ? 'The page has read the data again; check it before you try again.'
      : 'Check the data once the server answers again, before you try again.'));
    if (state.form) {
      drawNav();
      drawWho();
    } else {
      draw();
    }
    return;
  }
  const body = await readJson(res);
  const status = res.status;
  const b = body && typeof body === 'object' ? body : {};
  const msg = typeof b.message === 'string' ? b.message
    : typeof b.error === 'string' ? b.error : 'The server answered ' + status + '.';
  if (state.gated) return;
  if (status >= 200 && status <= 299) {
    state.form = null;
    state.confirm = null;
    await reloadQuietly();
    if (state.gated) return;
    if (change.op === 'delete') {
      state.selected = null;
      state.notice = null;
    } else {
      const code = change.op === 'stock' ? 'supplies' : change.table;
      state.selected = { code, row: typeof b.row === 'number' ? b.row : row };
      state.notice = { tone: 'good', text: msg };
    }
    toast(msg);
    draw();
    const again = state.refocus;
    state.refocus = null;
    if (typeof again === 'function') again();
    return;
  }
  state.refocus = null;
  if (status === 409 && state.form && change.op === 'save') {
    const form = state.form;
    await reloadQuietly();
    if (state.gated || state.form !== form) return;
    const t = state.schema[form.code];
    const what = fold(t.singular);
    const r = form.row !== null ? findRow(form.code, form.row) : null;
    if (r) {
      const diffs = [];
      t.fields.forEach((f, i) => {
        if ((form.base[i] ?? '') !== (r.f[i] ?? '')) diffs.push(f.label + ' is now “' + (r.f[i] ?? '') + '”');
      });
      let text = 'Someone else changed this ' + what + ' while you were editing it';
      if (diffs.length) {
        text += ' (' + diffs.slice(0, 3).join('; ') + (diffs.length > 3 ? ', and ' + (diffs.length - 3) + ' more' : '') + ')';
      }
      text += '. What you typed is kept below: Save again to put it in place of their change, or Cancel to see theirs.';
      form.error = text;
      form.ver = r.ver;
      form.base = r.f.slice();
    } else {
      form.error = 'Someone else deleted this ' + what + ' while you were editing it. What you typed is kept below so that you can copy it; it cannot be saved here.';
    }
    form.field = null;
    form.busy = false;
    draw();
    return;
  }
  if (status === 409) {
    state.form = null;
    state.confirm = null;
    await reloadQuietly();
    if (state.gated) return;
    state.notice = { tone: 'bad', text: msg };
    draw();
    return;
  }
  if (status === 503 && b.closed === true) {
    gate('The web page is closed', msg);
    return;
  }
  failed(Number.isInteger(b.field) ? b.field : null, msg);
}

function failed(field, message) {
  const form = state.form;
  if (form) {
    form.busy = false;
    form.error = message;
    form.field = field;
  } else {
    state.confirm = null;
    state.notice = { tone: 'bad', text: message };
  }
  drawDrawer();
  toast(message, true);
  if (!form) return;
  const c = field !== null ? control(field) : null;
  if (c) {
    // Focus alone would stop at the control's edge, under the sticky bar.
    c.focus({ preventScroll: true });
    revealField(c.closest('.field') || c);
  } else focusFirstControl();
}
