// The docking panes of the desktop page: draws what the program's docking
// controls laid out (groups with their captions and tabs, splitters) and
// sends the user's gestures back: drag a caption or a tab to dock, tab or
// float, drag a splitter, close, select, click a caption. The program decides
// every arrangement; this script only shows it and reports the gestures.
'use strict';
(() => {
  const DRAG_START = 5;  // pixels before a press becomes a drag
  const EDGE = 32;  // the band along the screen's edges that docks to a side
  const SIDE_BAND = 260;  // the width shown for a pane docked to a side

  let api = null;  // { desktop, wins, send }
  let layer = null;  // docked groups live here, under every window
  const groups = new Map();  // "host:uid" -> group record
  const splits = new Map();  // "host:uid:index" -> element
  let state = [];
  let drag = null;
  let previewSeq = 0;

  function el(tag, cls, parent) {
    const e = document.createElement(tag);
    if (cls) e.className = cls;
    if (parent) parent.appendChild(e);
    return e;
  }
  function place(e, r) {
    e.style.left = r[0] + 'px'; e.style.top = r[1] + 'px';
    e.style.width = r[2] + 'px'; e.style.height = r[3] + 'px';
  }
  function send(host, msg) { api.send(Object.assign({ t: 'dock', h: host }, msg)); }
  // The program's pixels: the page's at the desktop's zoom.
  const z = () => (api.zoom ? api.zoom() : 1);
  function boxOf(e) {
    const r = e.getBoundingClientRect(), k = z();
    return { left: r.left / k, top: r.top / k, width: r.width / k, height: r.height / k };
  }

  // Where the parts of a group go: the docked layer, or the overlay of the
  // floating frame that holds it.
  function containerOf(frameId) {
    if (!frameId) return layer;
    const w = api.wins.get(frameId);
    if (!w) return null;
    let overlay = w.frame.querySelector(':scope > .cv-dock-float');
    if (!overlay) {
      overlay = el('div', 'cv-dock-float');
      w.frame.insertBefore(overlay, w.grip);
      w.frame.classList.add('cv-dock-frame');
    }
    return overlay;
  }

  function makeGroup(host) {
    const g = { host, root: el('div', 'cv-dock-group') };
    g.caption = el('div', 'cv-dock-caption', g.root);
    g.title = el('span', 'cv-dock-title', g.caption);
    g.max = el('button', 'cv-dock-max', g.caption);
    g.max.type = 'button'; g.max.tabIndex = -1; g.max.title = 'Maximise'; g.max.textContent = '\u25a1';
    g.close = el('button', 'cv-dock-close', g.caption);
    g.close.type = 'button'; g.close.title = 'Close'; g.close.setAttribute('aria-label', 'Close pane');
    g.close.textContent = '\u00d7';
    g.body = el('div', 'cv-dock-body', g.root);
    g.tabs = el('div', 'cv-dock-tabs', g.root);
    g.tabs.setAttribute('role', 'tablist');
    g.close.addEventListener('click', e => { e.stopPropagation(); send(g.host, { op: 'close', p: g.desc.sel }); });
    g.close.addEventListener('keydown', e => e.stopPropagation());
    g.caption.addEventListener('pointerdown', e => {
      if (e.button !== 0 || e.target === g.close) return;
      // A click on the caption is the program's to interpret (the right end maximises).
      send(g.host, { op: 'hit', p: g.desc.sel, x: Math.round(e.clientX / z()), y: Math.round(e.clientY / z()) });
      press(e, g, g.desc.sel, true);
    });
    // A double click on a docked pane's caption floats it; floating frames
    // cascade from the docked area's top-left corner.
    g.caption.addEventListener('dblclick', e => {
      if (e.target === g.close || e.target === g.max || g.root.closest('.cv-dock-frame')) return;
      const a = areaOf(g.host);
      const box = boxOf(g.root);
      const n = document.querySelectorAll('.cv-dock-frame').length % 8;
      const width = Math.round(Math.min(box.width, a[2] * 0.5)) + 2;
      const height = Math.round(Math.min(box.height, a[3] * 0.6)) + 2;
      const x = Math.min(a[0] + 40 + 28 * n, a[0] + a[2] - width);
      const y = Math.min(a[1] + 40 + 28 * n, a[1] + a[3] - height);
      send(g.host, { op: 'move', p: g.desc.sel, g: true, to: 'float', x, y, width, height });
    });
    return g;
  }

  function updateGroup(g, d, frameId) {
    g.desc = d;
    g.root.dataset.g = d.g;
    g.root.dataset.host = g.host;
    place(g.root, d.r);
    const sel = d.panes.find(p => p.id === d.sel) || d.panes[0];
    g.title.textContent = sel ? sel.t : '';
    g.root.setAttribute('aria-label', sel ? sel.t : '');
    g.root.classList.toggle('cv-dock-tabbed', d.panes.length > 1);
    // Tabs: one button per pane, the selected one marked.
    const want = d.panes.length > 1 ? d.panes : [];
    while (g.tabs.children.length > want.length) g.tabs.lastChild.remove();
    want.forEach((p, i) => {
      let t = g.tabs.children[i];
      if (!t) {
        t = el('button', 'cv-dock-tab', g.tabs);
        t.type = 'button';
        t.setAttribute('role', 'tab');
        t.addEventListener('pointerdown', e => { if (e.button === 0) press(e, g, Number(t.dataset.pane), false); });
        t.addEventListener('keydown', e => {
          e.stopPropagation();
          if (e.key === 'Enter' || e.key === ' ') { e.preventDefault(); send(g.host, { op: 'select', p: Number(t.dataset.pane) }); }
        });
      }
      t.dataset.pane = p.id;
      t.textContent = p.t || '\u2014';
      t.setAttribute('aria-selected', String(p.id === d.sel));
      t.classList.toggle('cv-dock-tab-sel', p.id === d.sel);
    });
    // The panes' windows are shown in the body; the program shows the selected one.
    for (const p of d.panes) {
      const w = p.w && api.wins.get(p.w);
      if (!w) continue;
      w.frame.classList.add('cv-dock-pane');
      if (w.frame.parentNode !== g.body) g.body.appendChild(w.frame);
    }
    const container = containerOf(frameId);
    if (container && g.root.parentNode !== container) container.appendChild(g.root);
  }

  function apply(dock) {
    state = dock;
    const seenGroups = new Set();
    const seenSplits = new Set();
    for (const c of dock) {
      showPreview(c);
      for (const d of c.groups) {
        const key = c.h + ':' + d.g;
        seenGroups.add(key);
        let g = groups.get(key);
        if (!g) { g = makeGroup(c.h); groups.set(key, g); }
        updateGroup(g, d, d.f);
      }
      for (const s of c.splits) {
        const key = c.h + ':' + s.s + ':' + s.i;
        seenSplits.add(key);
        let e = splits.get(key);
        if (!e) {
          e = el('div', 'cv-dock-split');
          e.addEventListener('pointerdown', ev => splitterPress(ev, e));
          splits.set(key, e);
        }
        e.dataset.host = c.h; e.dataset.s = s.s; e.dataset.i = s.i;
        e.classList.toggle('cv-dock-split-v', s.v);
        e.style.transform = '';
        place(e, s.r);
        const container = containerOf(s.f);
        if (container && e.parentNode !== container) container.appendChild(e);
      }
    }
    for (const [key, g] of groups) if (!seenGroups.has(key)) { g.root.remove(); groups.delete(key); }
    for (const [key, e] of splits) if (!seenSplits.has(key)) { e.remove(); splits.delete(key); }
    // Pane windows that left every group (closed) stay hidden by the program.
  }

  // ---- dragging a caption or a tab ------------------------------------------

  function press(e, g, pane, whole) {
    e.preventDefault();
    const target = e.currentTarget;
    target.setPointerCapture(e.pointerId);
    const box = boxOf(g.root);
    drag = { g, pane, whole, target, x0: e.clientX, y0: e.clientY, dx: e.clientX / z() - box.left, dy: e.clientY / z() - box.top,
      w: Math.round(box.width), h: Math.round(box.height), active: false, drop: null, ghost: null };
    // A docked group spans its side; floated, it takes a size of its own.
    if (!g.root.closest('.cv-dock-frame')) {
      const a = areaOf(g.host);
      drag.w = Math.min(drag.w, Math.round(a[2] * 0.35));
      drag.h = Math.min(drag.h, Math.round(a[3] * 0.5));
      drag.dx = Math.min(drag.dx, drag.w - 24);
    }
    const move = ev => dragMove(ev);
    const up = ev => {
      target.removeEventListener('pointermove', move);
      target.removeEventListener('pointerup', up);
      target.removeEventListener('pointercancel', up);
      dragEnd(ev.type === 'pointerup');
    };
    target.addEventListener('pointermove', move);
    target.addEventListener('pointerup', up);
    target.addEventListener('pointercancel', up);
  }

  function areaOf(host) {
    const c = state.find(x => x.h === host);
    return c ? c.area : [0, 0, window.innerWidth / z(), window.innerHeight / z()];
  }

  function dropAt(x, y) {
    const d = drag;
    const a = areaOf(d.g.host);
    if (x < a[0] + EDGE) return { msg: { to: 'side', side: 'left' }, r: [a[0], a[1], SIDE_BAND, a[3]] };
    if (x >= a[0] + a[2] - EDGE) return { msg: { to: 'side', side: 'right' }, r: [a[0] + a[2] - SIDE_BAND, a[1], SIDE_BAND, a[3]] };
    if (y < a[1] + EDGE) return { msg: { to: 'side', side: 'top' }, r: [a[0], a[1], a[2], SIDE_BAND] };
    if (y >= a[1] + a[3] - EDGE) return { msg: { to: 'side', side: 'bottom' }, r: [a[0], a[1] + a[3] - SIDE_BAND, a[2], SIDE_BAND] };
    for (const e of document.elementsFromPoint(x * z(), y * z())) {
      const ge = e.closest && e.closest('.cv-dock-group');
      if (!ge || Number(ge.dataset.host) !== d.g.host) continue;
      if (d.whole && ge === d.g.root) continue;
      const g = groups.get(ge.dataset.host + ':' + ge.dataset.g);
      if (!g) continue;
      const b = boxOf(ge);
      const fx = (x - b.left) / b.width, fy = (y - b.top) / b.height;
      const tp = g.desc.sel;
      if (fx > 0.3 && fx < 0.7 && fy > 0.3 && fy < 0.7) {
        if (ge === d.g.root) return null;
        return { msg: { to: 'pane', tp, tab: true }, r: [b.left, b.top, b.width, b.height] };
      }
      const dist = { left: fx, right: 1 - fx, top: fy, bottom: 1 - fy };
      const side = Object.keys(dist).reduce((m, k) => (dist[k] < dist[m] ? k : m), 'left');
      const r = side === 'left' ? [b.left, b.top, b.width / 2, b.height]
        : side === 'right' ? [b.left + b.width / 2, b.top, b.width / 2, b.height]
        : side === 'top' ? [b.left, b.top, b.width, b.height / 2] : [b.left, b.top + b.height / 2, b.width, b.height / 2];
      return { msg: { to: 'pane', tp, tab: false, side }, r };
    }
    const fx = Math.round(x - d.dx) - 1, fy = Math.max(0, Math.round(y - d.dy) - 1);
    return { msg: { to: 'float', x: fx, y: fy, width: d.w + 2, height: d.h + 2 }, r: [fx, fy, d.w + 2, d.h + 2] };
  }

  function dragMove(e) {
    const d = drag;
    if (!d) return;
    if (!d.active) {
      if (Math.abs(e.clientX - d.x0) < DRAG_START && Math.abs(e.clientY - d.y0) < DRAG_START) return;
      d.active = true;
      d.ghost = el('div', 'cv-dock-ghost', api.desktop);
    }
    d.drop = dropAt(e.clientX / z(), e.clientY / z());
    // Docked, the pane's size is the program's to say: it is asked once per
    // target and its answer replaces the guess below.
    const key = d.drop && d.drop.msg.to !== 'float' ? JSON.stringify(d.drop.msg) : '';
    if (key && key === d.key) return;
    d.key = key;
    d.exact = null;
    d.ghost.style.display = d.drop ? '' : 'none';
    if (d.drop) place(d.ghost, d.drop.r.map(Math.round));
    if (key) {
      d.q = ++previewSeq;
      send(d.g.host, Object.assign({ op: 'preview', p: d.pane, g: d.whole, q: d.q }, d.drop.msg));
    }
  }

  // The program's answer to the last preview asked for.
  function showPreview(c) {
    const d = drag;
    if (!d || !d.ghost || d.g.host !== c.h || !c.pv || c.pv.q !== d.q || !d.key) return;
    d.exact = c.pv.r;
    d.ghost.style.display = c.pv.r ? '' : 'none';
    if (c.pv.r) place(d.ghost, c.pv.r);
  }

  function dragEnd(dropped) {
    const d = drag;
    drag = null;
    if (!d) return;
    if (d.ghost) d.ghost.remove();
    if (!d.active) {
      if (dropped && !d.whole) send(d.g.host, { op: 'select', p: d.pane });
      return;
    }
    if (dropped && d.drop) send(d.g.host, Object.assign({ op: 'move', p: d.pane, g: d.whole }, d.drop.msg));
  }

  // Escape ends a drag without moving anything.
  document.addEventListener('keydown', e => {
    if (e.key !== 'Escape' || !drag) return;
    e.stopImmediatePropagation();
    e.preventDefault();
    const d = drag;
    drag = null;
    if (d.ghost) d.ghost.remove();
  }, true);

  // ---- splitters ---------------------------------------------------------------

  function splitterPress(e, s) {
    if (e.button !== 0) return;
    e.preventDefault();
    s.setPointerCapture(e.pointerId);
    const vertical = s.classList.contains('cv-dock-split-v');
    const start = vertical ? e.clientY : e.clientX;
    let delta = 0;
    s.classList.add('cv-dock-split-drag');
    const move = ev => {
      delta = Math.round(((vertical ? ev.clientY : ev.clientX) - start) / z());
      s.style.transform = vertical ? `translateY(${delta}px)` : `translateX(${delta}px)`;
    };
    const up = () => {
      s.removeEventListener('pointermove', move);
      s.removeEventListener('pointerup', up);
      s.removeEventListener('pointercancel', up);
      s.classList.remove('cv-dock-split-drag');
      if (delta) send(Number(s.dataset.host), { op: 'split', s: Number(s.dataset.s), i: Number(s.dataset.i), d: delta });
      else s.style.transform = '';
    };
    s.addEventListener('pointermove', move);
    s.addEventListener('pointerup', up);
    s.addEventListener('pointercancel', up);
  }

  window.__colvaneDock = {
    init(a) {
      api = a;
      layer = el('div', '', null);
      layer.id = 'cv-dock';
      api.desktop.prepend(layer);
      return { apply };
    },
  };
})();
