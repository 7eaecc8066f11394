// Findings and history entries in words.

// ---- findings and history wording

function checkItem(finding) {
  const code = finding.table;
  const exists = code && typeof finding.row === 'number' && rowByNumber(code).has(finding.row);
  return el('li', { class: 'finding ' + finding.sev },
    exists ? linkButton(finding.msg, () => select(code, finding.row)) : finding.msg);
}

function when(text) {
  const d = new Date(text);
  return Number.isNaN(d.getTime()) ? String(text) : d.toLocaleString(undefined, DATE_TIME);
}

// A journal text is free text: each is drawn in an isolate of its own
// direction, with its control and invisible format characters shown by their
// codes, so that none can reorder or hide the text around it. The joiners
// stay: they shape letters and emoji, and move nothing.
const HIDDEN_CHAR = /(?![\u200c\u200d])[\p{Cc}\p{Cf}\p{Zl}\p{Zp}]/gu;

function journalText(text) {
  const s = String(text ?? '');
  const out = el('bdi');
  let at = 0;
  for (const m of s.matchAll(HIDDEN_CHAR)) {
    if (m.index > at) out.append(s.slice(at, m.index));
    const code = 'U+' + m[0].codePointAt(0).toString(16).toUpperCase().padStart(4, '0');
    out.append(el('span', { class: 'ctl', title: 'The character ' + code }, code));
    at = m.index + m[0].length;
  }
  if (at < s.length) out.append(s.slice(at));
  return out;
}

const VIA = { web: 'on the web page', tui: 'in the terminal program' };
const CAME = { web: 'Opened the web page', ssh: 'Connected through SSH', local: 'Connected on the server' };

function via(origin) {
  return Object.prototype.hasOwnProperty.call(VIA, origin) ? VIA[origin] : ['via ', journalText(origin)];
}

function oldLines(entries) {
  const m = new Map();
  for (const e of entries) if (e.op === 'old') m.set(e.txn + '\u0000' + e.table + '\u0000' + e.row, e.fields);
  return m;
}

function oldLineOf(olds, e) {
  return e.op === 'upd' ? olds.get(e.txn + '\u0000' + e.table + '\u0000' + e.row) || null : null;
}

function describe(e, old) {
  const t = state.schema[e.table];
  const word = t ? fold(t.singular) : journalText(e.table);
  const fields = e.fields || [];
  const name = t ? rowName(e.table, fields) : '';
  const f0 = fields[0] || '';
  switch (e.op) {
    case 'ins': return ['Added ', word, ' ', el('b', null, journalText(name))];
    case 'del': return ['Deleted ', word, ' ', el('b', null, journalText(name || '#' + e.row))];
    case 'upd': {
      const out = ['Changed ', word, ' ', el('b', null, journalText(name))];
      if (old && t) {
        const diffs = [];
        for (let i = 0; i < t.fields.length && diffs.length < 4; i++) {
          const was = old[i] ?? '';
          const now = fields[i] ?? '';
          if (was === now) continue;
          diffs.push([t.fields[i].label + ': ', was !== '' ? [el('del', null, journalText(was)), ' '] : null,
            el('ins', null, now === '' ? '(empty)' : journalText(now))]);
        }
        diffs.forEach((d, i) => out.push(i === 0 ? ': ' : '; ', d));
      }
      return out;
    }
    case 'aud':
      if (e.key === 'login') {
        const came = Object.prototype.hasOwnProperty.call(CAME, f0) ? CAME[f0] : ['Came in (', journalText(f0 || '?'), ')'];
        return [came, ' as ', journalText((fields[1] || '?').split(',').join(', '))];
      }
      if (e.key === 'denied') return [el('span', { class: 'refused' }, dot('bad'), 'Refused'), ' ', journalText(f0)];
      if (e.key === 'export') return ['Exported the data'];
      return [journalText([e.key, ...fields].join(' ').trim())];
    default:
      return [journalText(e.op + ' ' + e.table)];
  }
}
