// Moving a device: by the arrows, the drawer's buttons, or a drag to
// another unit or rack.

// ---- moves

function moveTo(r, site, room, rack, start, focusAfter) {
  if (state.sending) return;
  const end = start + heightOf(r) - 1;
  const target = findRack(site, room, rack);
  const units = target ? rackUnits(target) : 42;
  const name = deviceName(r);
  if (start < 1 || end > units) {
    toast(name + ' would not fit there (the rack has ' + units + ' units).', true);
    return;
  }
  const other = occupant(site, room, rack, start, end, r);
  if (other) {
    toast('U' + start + (end > start ? '-' + end : '') + ' in ' + rack + ' is taken by ' + deviceName(other) + '.', true);
    return;
  }
  const values = r.f.slice();
  values[COL.items.Site] = site;
  values[COL.items.Room] = room;
  values[COL.items.Location] = rack;
  values[COL.items['Position (U)']] = String(start);
  state.refocus = focusAfter ? () => focusDevice(r.row) : null;
  send({ op: 'save', table: 'items', row: r.row, ver: r.ver, fields: values }, r.row);
}

function nudge(r, step) {
  const s = span(r);
  if (!s) return;
  moveTo(r, fv('items', r, 'Site'), fv('items', r, 'Room'), fv('items', r, 'Location'), s.start + step, true);
}

// ---- dragging a device to another unit or rack

let drag = null;
let swallowClick = false;

// While a device is dragged, a poll that brings new data leaves the main
// element alone (drawing it again would drop the pointer capture); the end of
// the drag draws the new data.
function dragging() {
  return drag !== null;
}

// The unit under a pointer in a drawing, or null. The range is half-open,
// so the bottom edge of unit 1 still counts as unit 1, never as unit 0.
function unitAt(svg, clientY) {
  const d = svg.dataset;
  const units = Number(d.units);
  const ppu = Number(d.ppu);
  const box = svg.getBoundingClientRect();
  const scale = box.height / Number(svg.getAttribute('height')) || 1;
  const y = (clientY - box.top) / scale - Number(d.margin);
  if (!(y >= 0 && y < units * ppu)) return null;
  return units - Math.floor(y / ppu);
}

function startDrag(e, r, dev) {
  if (e.button !== 0 || (e.pointerType !== 'mouse' && e.pointerType !== 'pen') || drag) return;
  const s = span(r);
  if (!s) return;
  e.preventDefault();
  const svg = dev.ownerSVGElement;
  const under = unitAt(svg, e.clientY);
  drag = {
    row: r,
    dev,
    svg,
    height: s.height,
    start: s.start,
    grab: under === null ? 0 : Math.min(s.end, Number(svg.dataset.units)) - under,
    x: e.clientX,
    y: e.clientY,
    id: e.pointerId,
    moved: false,
    target: null,
    ghost: null,
    data: state.tables,
  };
  try {
    dev.setPointerCapture(e.pointerId);
  } catch (err) {
    // Capture is a help, not a need: the moves still reach the window.
  }
  window.addEventListener('pointermove', dragMove);
  window.addEventListener('pointerup', dragUp);
  window.addEventListener('pointercancel', dragCancel);
  window.addEventListener('keydown', dragKey, true);
  window.addEventListener('blur', dragCancel);
  dev.addEventListener('lostpointercapture', dragLost);
}

function dragMove(e) {
  if (!drag || e.pointerId !== drag.id) return;
  if (!drag.moved) {
    if (Math.hypot(e.clientX - drag.x, e.clientY - drag.y) < 5) return;
    drag.moved = true;
    drag.dev.classList.add('lifted');
    document.body.classList.add('dragging');
  }
  const hit = document.elementFromPoint(e.clientX, e.clientY);
  const svg = hit && hit.closest ? hit.closest('svg.rackdraw') : null;
  const unit = svg && svg.closest('#main') && !svg.closest('.small') ? unitAt(svg, e.clientY) : null;
  if (unit === null) {
    drag.target = null;
    if (drag.ghost) drag.ghost.remove();
    drag.ghost = null;
    return;
  }
  const d = svg.dataset;
  const units = Number(d.units);
  let end = Math.min(unit + drag.grab, units);
  let start = end - drag.height + 1;
  if (start < 1) {
    start = 1;
    end = drag.height;
  }
  const fits = end <= units && !occupant(d.site, d.room, d.rack, start, end, drag.row);
  drag.target = { site: d.site, room: d.room, rack: d.rack, start, fits };
  const ppu = Number(d.ppu);
  const topEdge = Number(d.margin) + (units - end) * ppu;
  if (!drag.ghost) drag.ghost = svgEl('rect', { rx: 2 });
  const gh = drag.ghost;
  gh.setAttribute('class', fits ? 'ghost good' : 'ghost bad');
  gh.setAttribute('x', Number(d.rail) + 1);
  gh.setAttribute('y', topEdge + 1);
  gh.setAttribute('width', Number(d.inner) - 2);
  gh.setAttribute('height', drag.height * ppu - 2);
  if (gh.parentNode !== svg) svg.append(gh);
}

function dragUp(e) {
  if (!drag || e.pointerId !== drag.id) return;
  const d = drag;
  endDrag();
  if (!d.moved) {
    if (d.data !== state.tables) setTimeout(draw, 0);
    return;
  }
  swallowNextClick();
  const t = d.target;
  // The row as it stands now: a poll may have brought a newer version.
  const r = rowByNumber('items').get(d.row.row) || d.row;
  const same = t && fold(t.site) === fold(fv('items', r, 'Site')) && fold(t.room) === fold(fv('items', r, 'Room'))
    && fold(t.rack) === fold(fv('items', r, 'Location')) && t.start === d.start;
  if (t && !same) moveTo(r, t.site, t.room, t.rack, t.start, false);
  else if (d.data !== state.tables) setTimeout(draw, 0);
}

// The click that follows the release belongs to the drag, wherever it lands.
function swallowNextClick() {
  swallowClick = true;
  const swallow = ev => {
    ev.stopPropagation();
    ev.preventDefault();
  };
  window.addEventListener('click', swallow, true);
  setTimeout(() => {
    swallowClick = false;
    window.removeEventListener('click', swallow, true);
  }, 0);
}

function dragKey(e) {
  if (!drag || e.key !== 'Escape') return;
  e.preventDefault();
  e.stopPropagation();
  const moved = drag.moved;
  dragCancel();
  if (moved) window.addEventListener('pointerup', swallowNextClick, { once: true, capture: true });
}

function dragLost() {
  if (drag) dragCancel();
}

function dragCancel() {
  if (!drag) return;
  const d = drag;
  endDrag();
  // New data that came while dragging is drawn now.
  if (d.data !== state.tables) setTimeout(draw, 0);
}

function endDrag() {
  const d = drag;
  drag = null;
  window.removeEventListener('pointermove', dragMove);
  window.removeEventListener('pointerup', dragUp);
  window.removeEventListener('pointercancel', dragCancel);
  window.removeEventListener('keydown', dragKey, true);
  window.removeEventListener('blur', dragCancel);
  d.dev.removeEventListener('lostpointercapture', dragLost);
  if (d.ghost) d.ghost.remove();
  d.dev.classList.remove('lifted');
  document.body.classList.remove('dragging');
  try {
    if (d.dev.hasPointerCapture(d.id)) d.dev.releasePointerCapture(d.id);
  } catch (err) {
    // Already released.
  }
}
