// The desktop page: a live mirror of the program's windows and documents.
// The program's documents are the only truth; this script only copies them
// (whole on connect, then batches of changes) and sends the user's input
// back. It runs none of the forms' scripts and holds no form logic.
'use strict';
(() => {
  const desktop = document.getElementById('cv-desktop');
  const statusBox = document.getElementById('cv-status');

  // Element state bits of the engine, shown as cv-<name> attributes that the
  // style sheets select (":current" in a form's style sheet becomes [cv-current]).
  const STATES = [[0x8, 'focus'], [0x10, 'visited'], [0x20, 'current'], [0x40, 'checked'], [0x80, 'disabled'],
    [0x100, 'readonly'], [0x200, 'expanded'], [0x400, 'collapsed'], [0x800, 'incomplete'], [0x40000, 'empty'],
    [0x80000, 'busy'], [0x4000000, 'pressed'], [0x8000000, 'popup']];
  const STATE_PSEUDO = /:(checked|current|expanded|collapsed|visited|busy|disabled|pressed|popup|readonly|incomplete)(?![-\w(])/g;
  // Elements that would load or run something: kept as inert placeholders so
  // that element positions stay the same as in the program's document.
  const INERT = new Set(['script', 'style', 'link', 'meta', 'title', 'base', 'iframe', 'object', 'embed', 'frame',
    'frameset', 'noscript', 'template', 'portal']);
  const SVG_NS = 'http://www.w3.org/2000/svg';
  const CONTROLS = new Set(['input', 'select', 'textarea', 'button', 'option', 'optgroup', 'fieldset']);

  const wins = new Map();  // window id -> frame record
  let socket = null;
  let inputSeq = 0;
  // The element the batch being applied gives the program's focus to.
  let focusTo = null;
  let acked = 0;
  const lastInput = new Map();  // "w:n" -> sequence number of the last input sent
  let lastFocus = 0;  // sequence number of the last focus move the page sent
  let framePending = false;  // a batch was applied and the frame that shows it is yet to come
  let batchesThisFrame = 0;
  let readyFor = null;  // the connection that is to hear "ready" once this frame is painted
  let restTimer = 0;  // set while the page rests before it says it is ready
  let frameAt = 0;  // when the frame that shows the last batch began
  let applyMs = 0;  // how long the last batch took to apply
  let inputSinceReady = false;  // input sent since the page last said it was ready
  let inputsSent = 0;  // input messages sent on this connection (a batch says how many it follows)
  let activeId = 0;
  let appId = 0;  // the application window: the first window without an owner
  // The desktop's zoom: the program's pixels are the page's divided by it.
  let zoom = 1;
  let zoomSeq = 0;  // the input that last told the program the zoom
  let commonSheet = null;
  const baseSheet = new CSSStyleSheet();
  baseSheet.replaceSync(':host{display:block;position:absolute;inset:0;overflow:hidden}' +
    'cv-inert{display:none!important}html{height:100%;display:block}' +
    'body{display:block;margin:0;height:100%;box-sizing:border-box;overflow:auto}');

  // Figures for tests and measurements.
  // arrived: when the last batch reached the page; frames: frames that showed
  // a batch; held: batches left unapplied and asked for again; rests: pauses
  // after frames that took long (below).
  const stats = { batches: 0, frames: 0, maxBatchesPerFrame: 0, bytes: 0, patches: 0, apply: [], sizes: [], arrived: 0,
    held: 0, rests: 0 };
  window.__colvane = { stats, wins, ready: false };

  function rewriteCss(text) { return text.replace(STATE_PSEUDO, '[cv-$1]'); }
  function sheetOf(text) {
    const s = new CSSStyleSheet();
    try { s.replaceSync(rewriteCss(text)); } catch (e) { /* a sheet the browser cannot read stays empty */ }
    return s;
  }

  fetch('colvane.css', { cache: 'no-store' }).then(r => (r.ok ? r.text() : '')).then(text => {
    commonSheet = sheetOf(text);
    for (const w of wins.values()) adoptSheets(w);
  }).catch(() => {});

  // The docking panes draw themselves (docking.js) inside the desktop.
  const dock = window.__colvaneDock ? window.__colvaneDock.init({ desktop, wins, send, zoom: () => zoom }) : null;

  function send(msg) {
    if (!socket || socket.readyState !== WebSocket.OPEN) return;
    const input = msg.t !== 'ready' && msg.t !== 'minsize' && msg.t !== 'screen' && msg.t !== 'rows';
    if (input) { inputSinceReady = true; inputsSent++; }
    socket.send(JSON.stringify(msg));
    // Input ends a rest (below): its effect is wanted in the next frame.
    if (input && restTimer) {
      clearTimeout(restTimer);
      restTimer = 0;
      if (readyFor === socket) sendReady();
    }
  }

  // ---- building documents -------------------------------------------------

  function setAttr(el, name, value) {
    const k = name.toLowerCase();
    if (k.startsWith('on')) return;
    if ((k === 'href' || k === 'src' || k === 'action' || k === 'formaction' || k === 'xlink:href') &&
        /^\s*javascript:/i.test(value)) return;
    if (k === 'style') { el.style.cssText = value; return; }
    try { el.setAttribute(name, value); } catch (e) { /* not a name the browser takes */ }
    if (k === 'value' && 'value' in el && el.tagName !== 'OPTION' && el.tagName !== 'BUTTON') el.value = value;
  }

  function applyState(el, st) {
    for (const [bit, name] of STATES) {
      const on = (st & bit) !== 0;
      if (el.hasAttribute('cv-' + name) !== on) el.toggleAttribute('cv-' + name, on);
    }
    const tag = el.localName;
    if (tag === 'input' || tag === 'select' || tag === 'textarea' || tag === 'button') el.disabled = (st & 0x80) !== 0;
    if (tag === 'input' && (el.type === 'checkbox' || el.type === 'radio')) el.checked = (st & 0x40) !== 0;
    if (tag === 'input' || tag === 'textarea') el.readOnly = (st & 0x100) !== 0;
    if (tag === 'option') el.selected = (st & 0x40) !== 0 || el.selected;
  }

  function applyValue(w, el, v, fromTree) {
    const tag = el.localName;
    if (tag === 'input' && (el.type === 'checkbox' || el.type === 'radio')) { el.checked = !!v; return; }
    if (tag !== 'input' && tag !== 'select' && tag !== 'textarea') return;
    // Not over what the user typed since: the program has not seen that yet.
    if (!fromTree && (lastInput.get(w.id + ':' + el.__cv) || 0) > acked) return;
    const s = v === null || v === undefined ? '' : String(v);
    if (el.value === s) return;
    // A field the user has selected whole (Ctrl+A, or a click on an
    // "autoselect" field) stays selected whole when the program's value
    // arrives before the program heard of the selection: what the user types
    // next replaces the field, not the end of the program's value.
    const whole = w.shadow.activeElement === el && isTextControl(el) && el.value.length > 0 &&
      el.selectionStart === 0 && el.selectionEnd === el.value.length;
    el.value = s;
    if (whole) el.select();
  }

  function build(w, t, ns) {
    if (typeof t === 'string') return document.createTextNode(t);
    const [id, tag, attrs, state, kids] = t;
    let el;
    let childNs = ns;
    if (INERT.has(tag)) {
      el = document.createElement('cv-inert');
      el.dataset.tag = tag;
    } else if (tag === 'svg' || ns) {
      el = document.createElementNS(SVG_NS, tag);
      childNs = tag === 'foreignobject' ? null : SVG_NS;
    } else {
      try { el = document.createElement(tag); } catch (e) { el = document.createElement('cv-unknown'); }
    }
    for (const k in attrs) setAttr(el, k, attrs[k]);
    el.__cv = id;
    w.nodes.set(id, el);
    for (const k of kids) el.appendChild(build(w, k, childNs));
    applyState(el, state);
    if (t.length > 5) applyValue(w, el, t[5], true);
    return el;
  }

  // Forgets the ids of an element's subtree (the element itself when self is set).
  function dropIds(w, el, self) {
    if (self && el.__cv !== undefined && w.nodes.get(el.__cv) === el) w.nodes.delete(el.__cv);
    if (!el.firstElementChild) return;
    for (const d of el.querySelectorAll('*')) if (d.__cv !== undefined && w.nodes.get(d.__cv) === d) w.nodes.delete(d.__cv);
  }

  // A cell's new text goes into its one text node, which keeps the node and
  // its layout object: the browser only measures the text again.
  function setText(w, el, text) {
    const only = el.firstChild;
    if (text !== '' && only && only.nodeType === Node.TEXT_NODE && !only.nextSibling) {
      if (only.data !== text) only.data = text;
      return;
    }
    dropIds(w, el, false);
    el.textContent = text;
  }

  function nsOf(el) { return el.namespaceURI === SVG_NS && el.localName !== 'foreignObject' ? SVG_NS : null; }

  function applyAttrPatch(el, p) {
    if (p[3] !== null) setAttr(el, p[2], p[3]);
    else if (p[2].toLowerCase() === 'style') el.removeAttribute('style');
    else el.removeAttribute(p[2]);
  }

  function applyPatch(w, p) {
    const el = w.nodes.get(p[1]);
    if (!el) return;  // gone since: a later patch of this batch or the last one took it away
    if (windowed.size) {
      const row = heldRowOf(el);
      if (row) {
        const late = p[0] === 't' ? p[1] : p[0] === 'a' && el !== row ? p[1] + ':' + p[2] : null;
        if (late !== null && !inSight(row)) {
          (row.__cvLate || (row.__cvLate = new Map())).set(late, p);
          return;
        }
        if (row.__cvLate) catchUp(row);
      }
    }
    switch (p[0]) {
      case 'a': applyAttrPatch(el, p); break;
      case 't': setText(w, el, p[2]); break;
      case 'c': dropIds(w, el, false); el.replaceChildren(...p[2].map(t => build(w, t, nsOf(el)))); break;
      case 'v': applyValue(w, el, p[2], false); break;
      // The element given the program's focus: the page follows it once the
      // whole batch is applied (applyBatch).
      case 's': applyState(el, p[2]); if (p[2] & 0x8) focusTo = { w, el }; break;
      case 'i': {
        const old = w.nodes.get(p[3][0]);
        if (old) { dropIds(w, old, true); old.remove(); }
        const child = build(w, p[3], nsOf(el));
        el.insertBefore(child, el.children[p[2]] || null);
        break;
      }
      case 'd': dropIds(w, el, true); el.remove(); break;
      case 'm': {
        const order = p[3];
        const kids = Array.from(el.children).slice(p[2], p[2] + order.length);
        if (kids.length !== order.length) break;
        const marks = kids.map(k => { const m = document.createComment(''); el.insertBefore(m, k); return m; });
        kids.forEach(k => k.remove());
        marks.forEach((m, k) => el.replaceChild(kids[order[k]], m));
        break;
      }
      case 'rw': applyRows(w, el, p[2], p[3], p[4], p[5]); break;
      case 'sr': scrollToRow(el, p[2], p[3]); break;
      case 'sv': {
        el.scrollIntoView({ block: p[2] ? 'center' : 'nearest', inline: 'nearest' });
        // Brought into view as the last row: its list follows its end.
        const list = scrollerOf(el);
        if (!list) break;
        clearOfHeads(el, list);
        markEnd(list, !el.nextElementSibling && !(el.parentElement && el.parentElement.nextElementSibling));
        break;
      }
    }
  }

  // ---- tables seen through a row window -----------------------------------
  // A table marked "rowwindow" (its value: how many of its first children are
  // not rows) holds only the rows shown and a margin around them; the
  // program keeps the others. Spacer rows above and below stand for the rows
  // not held, at the rows' height, so that the scroll bar is the whole
  // table's. As the table scrolls or its pane changes size, the page asks for
  // the rows it needs then ("rows"); they come in one "rw" patch.
  const ROW_GUESS = 20;  // px, until a row has been measured
  const ROW_MARGIN = 20;  // rows held beyond each edge of what is seen, at least
  const ROW_SAMPLE = 9;  // rows whose heights give the rows' usual height
  const MAX_WINDOW = 2000;  // the most rows the program sends in one window
  const windowed = new Set();
  let rowCheckPending = false;
  // Not a tr: the form's style sheets (stripes, hover) and whoever reads the
  // table's rows take it for none of its rows.
  function spacerRow() {
    const row = document.createElement('cv-rowspace');
    row.style.cssText = 'display:table-row;overflow-anchor:none';
    row.setAttribute('aria-hidden', 'true');
    const cell = document.createElement('cv-rowspace-cell');
    cell.style.cssText = 'display:table-cell;height:0;padding:0;border:0;overflow-anchor:none';
    row.appendChild(cell);
    return row;
  }
  // A held row out of sight (beyond the rows seen and a few more) takes its
  // new texts only once it comes into sight: the page would lay out and
  // draw every change of the margin's rows, which is most of a big desk's
  // stream, for rows nobody sees. The last text of each element waits on
  // the row (the others it replaces need no showing), and so does the last
  // value of each attribute of the row's cells (a number's change mark comes
  // with each new number); they go in before anything else changes in the
  // row, so the row's changes keep their order. The row's own attributes,
  // its states and values go in at once. A table holds texts back also
  // when the page holds all its rows, if many of them are out of sight (an
  // option board longer than its pane), but only while it knows what its
  // list shows: the rows seen are measured again before every batch and
  // whenever the list or the table changes size (laid out, resized, shown,
  // hidden, its tab chosen) or scrolls, and a list that shows nothing
  // measurable holds nothing back.
  const SIGHT_GUARD = 2;  // rows beyond each edge of what is seen that are kept up to date
  const sizes = new ResizeObserver(() => scheduleRowCheck());
  function heldRowOf(el) {
    for (let e = el; e; e = e.parentElement) {
      const up = e.parentElement;
      if (up && up.__cvRows && e.__cvAt !== undefined) return e;
    }
    return null;
  }
  function inSight(row) {
    const g = row.parentElement.__cvRows;
    return !g.seen || (row.__cvAt >= g.seen[0] - SIGHT_GUARD && row.__cvAt < g.seen[1] + SIGHT_GUARD);
  }
  function catchUp(row) {
    const late = row.__cvLate;
    row.__cvLate = null;
    const g = row.parentElement && row.parentElement.__cvRows;
    if (!g) return;  // no longer in its table: it is sent whole if it comes back
    for (const p of late.values()) {
      const el = g.w.nodes.get(p[1]);
      if (!el) continue;
      if (p[0] === 't') setText(g.w, el, p[2]);
      else applyAttrPatch(el, p);
    }
  }
  function catchUpSeen(g) {
    const from = g.seen ? Math.max(0, g.seen[0] - SIGHT_GUARD - g.first) : 0;
    const to = g.seen ? Math.min(g.rows.length, g.seen[1] + SIGHT_GUARD - g.first) : g.rows.length;
    for (let i = from; i < to; i++) if (g.rows[i].__cvLate) catchUp(g.rows[i]);
  }
  // The row of the whole table that stands at the page's height y: a row the
  // page holds where it stands (rows differ in height: a name on two lines, a
  // message of several), one it does not hold by the spacer above or below
  // the rows held, which stands for those rows at the row height h.
  function rowAt(g, y, h) {
    const rows = g.rows;
    if (!rows.length) return Math.floor((y - g.top.getBoundingClientRect().top) / zoom / h);
    const top = rows[0].getBoundingClientRect().top;
    if (y < top) return g.first - Math.ceil((top - y) / zoom / h);
    const bottom = rows[rows.length - 1].getBoundingClientRect().bottom;
    if (y >= bottom) return g.first + rows.length + Math.floor((y - bottom) / zoom / h);
    let lo = 0, hi = rows.length - 1;  // the last row held whose top is at y or above it
    while (lo < hi) {
      const mid = (lo + hi + 1) >> 1;
      if (rows[mid].getBoundingClientRect().top <= y) lo = mid; else hi = mid - 1;
    }
    return g.first + lo;
  }
  // The rows the table's list shows now ([first, end) of the whole table's),
  // or null: all rows count as seen. The list is followed as its size changes.
  // A table the page holds whole counts all its rows as seen unless more than
  // a margin of them are out of sight: a short list's texts cost little.
  function measureSeen(table, g) {
    const whole = g.rows.length >= g.total;
    const list = whole && g.total <= ROW_MARGIN ? null : scrollerOf(table);
    if (list !== g.list) {
      if (g.list) sizes.unobserve(g.list);
      if (list) sizes.observe(list);
      g.list = list;
    }
    if (!list || list.clientHeight === 0) return null;
    if (!g.rowH && g.rows.length) sizeRows(g);
    const h = g.rowH || ROW_GUESS;
    const box = list.getBoundingClientRect();
    const a = Math.min(g.total, Math.max(0, rowAt(g, box.top, h)));
    const b = Math.min(g.total, Math.max(a, rowAt(g, box.bottom - 0.01, h) + 1));
    return whole && g.total - (b - a) <= ROW_MARGIN ? null : [a, b];
  }
  function see(table, g) {
    const seen = measureSeen(table, g);
    g.seen = seen && seen[1] > seen[0] ? seen : null;
    catchUpSeen(g);
    return seen;
  }
  // Before a batch goes in: what each list shows as the batch arrives (the
  // page's layout is that of the frame last drawn, so this costs no layout).
  function seeAll() {
    for (const t of windowed) {
      const g = t.__cvRows;
      if (g && t.isConnected) see(t, g);
    }
  }
  function applyRows(w, table, total, first, items, header) {
    // The window says how many of the table's first children are not rows:
    // the mark that says so can reach the page after the window (the answer
    // to the trader's input goes ahead of what changed before it), and a
    // window taken without it would drop the header rows.
    const fixed = Number.isInteger(header) ? header : parseInt(table.getAttribute('rowwindow'), 10) || 0;
    if (table.getAttribute('rowwindow') !== String(fixed)) table.setAttribute('rowwindow', String(fixed));
    let g = table.__cvRows;
    if (!g) g = table.__cvRows = { top: spacerRow(), pad: spacerRow(), bottom: spacerRow(), rowH: 0, asked: null };
    g.w = w;
    if (!windowed.has(table)) { windowed.add(table); sizes.observe(table); }
    const rows = [];
    for (const t of items) {
      if (typeof t === 'number') {
        const held = w.nodes.get(t);
        if (held) rows.push(held);
        continue;
      }
      const old = w.nodes.get(t[0]);
      if (old) { dropIds(w, old, true); old.remove(); }
      rows.push(build(w, t, null));
    }
    const keep = new Set(rows);
    const kids = table.children;
    for (let i = kids.length - 1; i >= fixed; i--) {
      const k = kids[i];
      if (k === g.top || k === g.pad || k === g.bottom || keep.has(k)) continue;
      dropIds(w, k, true);
      k.remove();
    }
    // One spacer row or two above the rows, so that every row stands at an
    // odd or even place as in the whole table (its stripes stay put).
    const order = first % 2 ? [g.top, ...rows, g.bottom] : [g.top, g.pad, ...rows, g.bottom];
    if (first % 2 && g.pad.parentNode) g.pad.remove();
    let at = kids[fixed] || null;
    for (const el of order) {
      if (el === at) at = at.nextElementSibling;
      else table.insertBefore(el, at);
    }
    g.total = total;
    g.first = first;
    g.rows = rows;
    rows.forEach((r, i) => { r.__cvAt = first + i; });
    // All its rows held now: none waits until they have been seen again
    // where they stand now (before the next batch, or as the frame begins).
    if (rows.length >= total) g.seen = null;
    catchUpSeen(g);
    if (g.asked && g.asked.first === first) g.asked = null;
    // The row height measured once is kept: measuring here, amid the
    // batch's changes, would lay the page out for every window that comes.
    sizeRows(g, !g.rowH);
    scheduleRowCheck();
  }
  function sizeRows(g, measure = true) {
    // The height the rows the page does not hold stand at: that of most
    // rows, the lower middle of a few rows' heights. One row of several
    // lines (a long name that wraps) must not stand for them all: the rows
    // beyond the window would change height as the window takes it in or
    // lets it go, the same place in the list would show other rows in each
    // window, and the page would ask for one window and the other by turns.
    if (measure) {
      const hs = [];
      for (const r of g.rows) {
        const h = r.getBoundingClientRect().height / zoom;
        if (h > 0 && hs.push(h) === ROW_SAMPLE) break;
      }
      if (hs.length) g.rowH = hs.sort((x, y) => x - y)[(hs.length - 1) >> 1];
    }
    const h = g.rowH || ROW_GUESS;
    setHeight(g.top.firstChild, (g.first * h) + 'px');
    setHeight(g.bottom.firstChild, (Math.max(0, g.total - g.first - g.rows.length) * h) + 'px');
  }
  function setHeight(el, height) {
    if (el.style.height !== height) el.style.height = height;
  }
  // The rows seen now, and a new window asked for when they come near an
  // edge of the rows held.
  function checkRows(table) {
    const g = table.__cvRows;
    if (!table.isConnected || !g || !wins.has(g.w.id)) {
      windowed.delete(table);
      if (g) {
        sizes.unobserve(table);
        if (g.list) sizes.unobserve(g.list);
        g.list = null;
        g.seen = null;
        for (const r of g.rows) if (r.__cvLate) catchUp(r);
      }
      return;
    }
    const seen = see(table, g);
    // Laid out by now: the rows' height is measured again here.
    if (g.rows.length) sizeRows(g);
    if (!seen) return;
    const [a, b] = seen;
    // A list whose rows come and go many times a second (the orders that
    // running strategies send) says how few rows beyond each edge of its
    // pane the page is to hold ("rowmargin"): every row it takes at its top
    // lays out each row the page holds of it. It lets go of the rows held
    // beyond that, the program's first window among them.
    const own = parseInt(table.getAttribute('rowmargin'), 10);
    const few = own > 0;
    // No more than the program sends: a window it cut short would never
    // hold the rows asked for, and the page would ask again every frame.
    const margin = Math.min(Math.max(few ? own : ROW_MARGIN, b - a), Math.max(0, (MAX_WINDOW - (b - a)) >> 1));
    const lo = Math.max(0, a - (margin >> 1)), hi = Math.min(g.total, b + (margin >> 1));
    const tooMany = few && g.rows.length > b - a + 3 * margin;
    if (lo >= g.first && hi <= g.first + g.rows.length && !tooMany) return;
    const first = Math.max(0, a - margin);
    const now = performance.now();
    if (g.asked && g.asked.first === first && now - g.asked.at < 500) return;
    g.asked = { first, at: now };
    send({ t: 'rows', w: g.w.id, n: table.__cv, first, count: b - a + 2 * margin });
  }
  function scheduleRowCheck() {
    if (rowCheckPending || !windowed.size) return;
    rowCheckPending = true;
    requestAnimationFrame(() => {
      rowCheckPending = false;
      for (const t of [...windowed]) checkRows(t);
    });
  }
  // The program moved the window to the row before it asked it into view.
  function scrollToRow(table, index, center) {
    const g = table.__cvRows;
    const row = g && g.rows[index - g.first];
    if (!row) return;
    row.scrollIntoView({ block: center ? 'center' : 'nearest', inline: 'nearest' });
    const list = scrollerOf(table);
    if (!list) return;
    clearOfHeads(row, list);
    markEnd(list, index === g.total - 1);
  }
  // A table's heads stay at the top of its list (its header cells stick): a
  // row brought up to the list's top edge would stand behind them, so the
  // list scrolls back by what they cover.
  function clearOfHeads(row, list) {
    if (row.localName !== 'tr') return;
    const table = row.closest('table');
    const head = table && table.querySelector('th');
    if (!head || head.closest('tr') === row || getComputedStyle(head).position !== 'sticky') return;
    const behind = head.getBoundingClientRect().bottom - row.getBoundingClientRect().top;
    if (behind > 0) list.scrollTop -= behind / zoom;
  }
  window.addEventListener('resize', scheduleRowCheck);

  // Only an element that can take the focus is given it: focus() on any
  // other (a cell the program focused on a click) does nothing but bring the
  // page's style and layout up to date there and then.
  function focusInside(w, el) {
    if (w.shadow.activeElement === el || typeof el.focus !== 'function') return;
    if (el.tabIndex < 0 && !el.hasAttribute('tabindex') && !el.isContentEditable) return;
    el.focus({ preventScroll: true });
    // A field marked "autoselect" is ready to be typed over.
    if (el.hasAttribute('autoselect') && typeof el.select === 'function') el.select();
  }

  function adoptSheets(w) {
    w.shadow.adoptedStyleSheets = [baseSheet, ...(commonSheet ? [commonSheet] : []), ...w.sheets];
  }

  function applyDocument(d) {
    const w = wins.get(d.w);
    if (!w) return;
    w.nodes = new Map();
    w.sheets = (d.css || []).map(sheetOf);
    adoptSheets(w);
    if (d.tree) {
      w.root = build(w, d.tree, null);
      w.shadow.replaceChildren(w.root);
    } else {
      w.root = null;
      w.shadow.replaceChildren();
    }
    w.measure = true;
  }

  // The form's natural size: its widest line without wrapping, and its
  // height at that width. The program sizes its windows from it.
  function measure(w) {
    w.measure = false;
    const body = w.root && w.root.querySelector('body');
    if (!body) return;
    const saved = body.style.cssText;
    body.style.width = 'max-content';
    body.style.height = 'auto';
    body.style.position = 'absolute';
    const width = Math.min(1920, Math.ceil(body.getBoundingClientRect().width / zoom));
    body.style.width = width + 'px';
    const height = Math.min(16384, Math.ceil(body.getBoundingClientRect().height / zoom));
    body.style.cssText = saved;
    send({ t: 'minsize', w: w.id, width, height });
  }

  // ---- windows ------------------------------------------------------------

  function createFrame(id) {
    const frame = document.createElement('div');
    frame.className = 'cv-window';
    frame.tabIndex = -1;
    frame.dataset.window = id;
    frame.setAttribute('role', 'dialog');
    const bar = document.createElement('div');
    bar.className = 'cv-titlebar';
    const title = document.createElement('span');
    title.className = 'cv-title';
    const close = document.createElement('button');
    close.className = 'cv-close';
    close.type = 'button';
    close.tabIndex = -1;
    close.title = 'Close';
    close.setAttribute('aria-label', 'Close');
    close.textContent = '\u00d7';
    bar.append(title, close);
    const client = document.createElement('div');
    client.className = 'cv-client';
    const grip = document.createElement('div');
    grip.className = 'cv-grip';
    frame.append(bar, client, grip);
    desktop.appendChild(frame);
    const shadow = client.attachShadow({ mode: 'open' });
    const w = { id, frame, bar, title, close, client, grip, shadow, nodes: new Map(), sheets: [], root: null, desc: null, measure: false };
    adoptSheets(w);
    wireFrame(w);
    wireInput(w);
    wireDrag(w);
    wins.set(id, w);
    return w;
  }

  function applyWindows(win) {
    const seen = new Set();
    activeId = win.active;
    desktop.classList.toggle('cv-wait', !!win.wait);
    win.list.forEach((d, z) => {
      seen.add(d.id);
      const w = wins.get(d.id) || createFrame(d.id);
      const wasActive = w.frame.classList.contains('cv-active');
      w.desc = d;
      const s = w.frame.style;
      s.left = d.x + 'px'; s.top = d.y + 'px'; s.width = d.w + 'px'; s.height = d.h + 'px';
      s.zIndex = String(z + 1);
      s.display = d.visible ? '' : 'none';
      w.frame.inert = !d.enabled;
      w.frame.classList.toggle('cv-active', d.id === win.active);
      w.frame.classList.toggle('cv-popup', d.popup);
      w.frame.setAttribute('aria-label', d.title);
      w.frame.setAttribute('aria-modal', String(d.owner !== 0 && d.caption));
      w.bar.style.display = d.caption ? '' : 'none';
      w.title.textContent = d.title;
      w.close.style.display = d.close ? '' : 'none';
      w.grip.style.display = d.resize ? '' : 'none';
      if (d.id === win.active && !wasActive && d.enabled && !w.frame.contains(document.activeElement) &&
          !w.shadow.activeElement) w.frame.focus({ preventScroll: true });
    });
    for (const [id, w] of wins) {
      if (seen.has(id)) continue;
      w.frame.remove();
      wins.delete(id);
    }
    // The page carries the application window's title (the first window
    // without an owner), as a taskbar button does.
    const app = win.list.reduce((a, d) => (!d.owner && !d.popup && (!a || d.id < a.id) ? d : a), null);
    appId = app ? app.id : 0;
    // The program's zoom (a restored layout's), unless the page has told it
    // of a newer one that it has not answered yet.
    if (typeof win.zoom === 'number' && acked >= zoomSeq) setZoom(win.zoom, false);
    if (app && app.title && document.title !== app.title) document.title = app.title;
  }

  function wireFrame(w) {
    w.frame.addEventListener('pointerdown', () => {
      if (activeId === w.id) return;
      send({ t: 'activate', w: w.id });
      // The keys that follow the click are the clicked window's at once, as
      // the program takes them in order after the activation: they do not
      // wait for its answer to leave the window that was active before.
      if (w.desc && w.desc.enabled) activeId = w.id;
    }, true);
    w.close.addEventListener('click', e => { e.stopPropagation(); send({ t: 'close', w: w.id }); });
    // Moving by the title bar, resizing by the grip: the frame follows the
    // pointer; the program hears of the new rectangle when the pointer is let go.
    const drag = (handle, onMove, onEnd) => {
      handle.addEventListener('pointerdown', e => {
        if (e.button !== 0 || e.target === w.close) return;
        e.preventDefault();
        handle.setPointerCapture(e.pointerId);
        const start = { x: e.clientX, y: e.clientY, left: w.frame.offsetLeft, top: w.frame.offsetTop,
          width: w.frame.offsetWidth, height: w.frame.offsetHeight };
        const move = ev => onMove(start, (ev.clientX - start.x) / zoom, (ev.clientY - start.y) / zoom);
        const up = () => {
          handle.removeEventListener('pointermove', move);
          handle.removeEventListener('pointerup', up);
          handle.removeEventListener('pointercancel', up);
          onEnd();
        };
        handle.addEventListener('pointermove', move);
        handle.addEventListener('pointerup', up);
        handle.addEventListener('pointercancel', up);
      });
    };
    drag(w.bar, (st, dx, dy) => {
      w.frame.style.left = (st.left + dx) + 'px';
      w.frame.style.top = Math.max(0, st.top + dy) + 'px';
    }, () => send({ t: 'move', w: w.id, x: w.frame.offsetLeft, y: w.frame.offsetTop }));
    drag(w.grip, (st, dx, dy) => {
      w.frame.style.width = Math.max(160, st.width + dx) + 'px';
      w.frame.style.height = Math.max(80, st.height + dy) + 'px';
    }, () => send({ t: 'resize', w: w.id, width: w.frame.offsetWidth, height: w.frame.offsetHeight }));
  }

  // ---- input back to the program -----------------------------------------

  function nodeOf(target) {
    for (let el = target; el; el = el.parentNode) {
      if (el.__cv !== undefined) return el;
      if (el instanceof ShadowRoot) return null;
    }
    return null;
  }
  // A click inside a drawing (a chart) carries the pointer in the drawing's
  // own pixels, counted from its outermost svg's top-left corner.
  function outerSvgOf(target) {
    let svg = target && target.closest ? target.closest('svg') : null;
    while (svg && svg.ownerSVGElement) svg = svg.ownerSVGElement;
    return svg;
  }
  function pointerIn(e) {
    const svg = outerSvgOf(e.target);
    if (!svg) return {};
    const r = svg.getBoundingClientRect();
    return { px: Math.round((e.clientX - r.left) / zoom), py: Math.round((e.clientY - r.top) / zoom) };
  }
  // The element that holds a drawing: the program redraws a chart while the
  // pointer moves over it, so the nodes inside are gone by the next message.
  function drawingOf(target) {
    const svg = outerSvgOf(target);
    return svg ? nodeOf(svg.parentNode) : null;
  }
  // Where the pointer is on the desktop (the page is the desktop).
  function onDesktop(e) { return { dx: Math.round(e.clientX / zoom), dy: Math.round(e.clientY / zoom) }; }
  function modifiers(e) { return (e.ctrlKey ? 1 : 0) | (e.shiftKey ? 2 : 0) | (e.altKey ? 4 : 0); }
  function isTextControl(el) {
    return el && (el.localName === 'textarea' || (el.localName === 'input' &&
      !['checkbox', 'radio', 'button', 'submit', 'reset', 'image', 'file'].includes(el.type)));
  }

  function sendValue(w, el) {
    const q = ++inputSeq;
    lastInput.set(w.id + ':' + el.__cv, q);
    const v = el.localName === 'input' && (el.type === 'checkbox' || el.type === 'radio') ? el.checked : el.value;
    send({ t: 'input', w: w.id, n: el.__cv, v, q });
  }

  // inForm: the key came from an element of the form, not from the window's
  // frame (the page's focus may not have followed the program's yet: Enter
  // then presses no button, so the program takes it for the dialog's).
  function sendKey(w, e, kind, inForm) {
    if (kind === 'char') {
      if (e.key.length !== 1 || isTextControl(e.target) || e.ctrlKey || e.altKey) return;
      send({ t: 'key', w: w.id, k: 'char', c: e.key.codePointAt(0), m: modifiers(e) });
      return;
    }
    if (e.keyCode) send({ t: 'key', w: w.id, k: kind, c: e.keyCode, m: modifiers(e), f: inForm });
  }

  // Up and Down in a table seen through a row window move its chosen row,
  // and the program brings that row into view. The browser's own line scroll
  // on the same key would still be under way when the row is placed, and
  // carry it off by what is left of it.
  function holdLineScroll(e) {
    if (e.key !== 'ArrowUp' && e.key !== 'ArrowDown') return;
    if (e.altKey || e.ctrlKey || e.metaKey || !e.target.closest) return;
    if (isTextControl(e.target) || e.target.localName === 'select') return;
    if (e.target.closest('table[rowwindow]')) e.preventDefault();
  }

  function wireInput(w) {
    const sh = w.shadow;
    sh.addEventListener('click', e => {
      if (pressTaken) return;  // the press on a table that acts on it was the click
      const el = nodeOf(e.target);
      // The program decides what a click does: links do not navigate, check
      // boxes wait for the program's state, buttons submit nothing.
      if (e.target.closest && e.target.closest('a[href]')) e.preventDefault();
      if (el && el.localName === 'input' && (el.type === 'checkbox' || el.type === 'radio')) e.preventDefault();
      if (el) send(Object.assign({ t: 'click', w: w.id, n: el.__cv, m: modifiers(e) }, pointerIn(e), onDesktop(e)));
    });
    sh.addEventListener('pointerdown', e => pressCell(w, e));
    sh.addEventListener('dblclick', e => {
      const el = nodeOf(e.target);
      if (el) send(Object.assign({ t: 'dblclick', w: w.id, n: el.__cv, m: modifiers(e) }, pointerIn(e), onDesktop(e)));
    });
    // Inside a drawing (a chart) the pointer's press, moves (at most one per
    // animation frame) and release go to the program too: it drags the
    // chart's lines and moves its cursor. The release goes to the drawing
    // where the press began; let go outside it (over another drawing too),
    // or taken by the browser (pointercancel), at the last position seen in it.
    let pressed = null, moved = null;
    const pointerMsg = (k, el, e, at) => Object.assign(
      { t: 'pointer', k, w: w.id, n: el.__cv, b: Math.min(Math.max(e.button, 0), 2), m: modifiers(e) }, at,
      onDesktop(e));
    sh.addEventListener('pointerdown', e => {
      const el = drawingOf(e.target), at = pointerIn(e);
      if (!el || at.px === undefined) return;
      pressed = { el, at, b: e.button };
      if (moved) { send(moved); moved = null; }
      send(pointerMsg('down', el, e, at));
    });
    sh.addEventListener('pointermove', e => {
      const el = drawingOf(e.target), at = pointerIn(e);
      if (!el || at.px === undefined) return;
      if (pressed && el === pressed.el) pressed.at = at;
      if (!moved) requestAnimationFrame(() => { const m = moved; moved = null; if (m) send(m); });
      moved = Object.assign(pointerMsg('move', el, e, at), { b: 0 });
    });
    const release = e => {
      if (!pressed) return;
      const el = drawingOf(e.target), at = pointerIn(e);
      const inside = e.type === 'pointerup' && el === pressed.el && at.px !== undefined;
      if (moved) { send(moved); moved = null; }
      send(Object.assign(pointerMsg('up', pressed.el, e, inside ? at : pressed.at), { b: Math.min(Math.max(pressed.b, 0), 2) }));
      pressed = null;
    };
    window.addEventListener('pointerup', release, true);
    window.addEventListener('pointercancel', release, true);
    // An element marked wheelsteps="true" (a ladder that moves by price
    // steps) takes the wheel itself: the page scrolls nothing there, and the
    // program hears whole notches, a touchpad's small moves added up.
    let stepSum = 0, stepAt = 0;
    sh.addEventListener('wheel', e => {
      const el = e.target.closest ? e.target.closest('[wheelsteps="true"]') : null;
      if (!el || !el.__cv || e.ctrlKey) return;
      e.preventDefault();
      // A mouse wheel's notch (an event of 50 pixels or more) is one step.
      const dy = e.deltaMode === 1 ? e.deltaY * 50 / 3 : e.deltaMode === 2 ? e.deltaY * 150 : e.deltaY;
      const now = performance.now();
      if (now - stepAt > 1000 || Math.sign(dy) !== Math.sign(stepSum)) stepSum = 0;
      stepAt = now;
      let steps = 0;
      if (Math.abs(dy) >= 50) {
        steps = Math.sign(dy);
        stepSum = 0;
      } else {
        stepSum += dy;
        steps = Math.trunc(stepSum / 50);
        stepSum -= steps * 50;
      }
      if (!steps) return;
      const r = el.getBoundingClientRect();
      send(Object.assign({ t: 'pointer', k: 'wheel', w: w.id, n: el.__cv, b: 0, m: modifiers(e),
        px: Math.round((e.clientX - r.left) / zoom), py: Math.round((e.clientY - r.top) / zoom),
        d: Math.max(-20, Math.min(20, steps)) }, onDesktop(e)));
    }, { passive: false });
    sh.addEventListener('submit', e => e.preventDefault(), true);
    // A cell whose text is cut (it ends in an ellipsis) shows the whole text
    // on hover, unless the form gave it a tooltip of its own.
    sh.addEventListener('mouseover', e => {
      const cell = e.target.closest ? e.target.closest('td, th') : null;
      if (!cell || cell.hasAttribute('title') && !cell.__cvTip) return;
      const cut = cell.scrollWidth > cell.clientWidth + 1;
      if (cut) { cell.title = cell.textContent.trim(); cell.__cvTip = true; } else if (cell.__cvTip) { cell.removeAttribute('title'); cell.__cvTip = false; }
    });
    sh.addEventListener('input', e => {
      const el = nodeOf(e.target);
      if (el && isTextControl(el)) sendValue(w, el);
    });
    sh.addEventListener('change', e => {
      const el = nodeOf(e.target);
      if (el && el.localName === 'select') sendValue(w, el);
    });
    sh.addEventListener('focusin', e => {
      const el = nodeOf(e.target);
      if (!el) return;
      lastFocus = ++inputSeq;
      send({ t: 'focus', w: w.id, n: el.__cv, q: lastFocus });
    });
    for (const [type, kind] of [['keydown', 'down'], ['keyup', 'up'], ['keypress', 'char']]) {
      sh.addEventListener(type, e => {
        e.stopPropagation();
        if (kind === 'down') holdLineScroll(e);
        sendKey(w, e, kind, true);
      });
    }
    // Tab goes round the window's own fields and buttons, as in a dialog of
    // the desktop: from the last back to the first, never to another window,
    // also when the frame itself has the focus (a window just activated).
    // (A floating frame holds docked panes, each a window of its own: their
    // keys are theirs.)
    w.frame.addEventListener('keydown', e => {
      if (e.key !== 'Tab' || e.ctrlKey || e.altKey) return;
      if (e.target !== w.frame && e.target !== w.client && e.target !== w.close) return;
      const stops = [...sh.querySelectorAll('input, select, textarea, button, a[href], [tabindex]')]
        .filter(el => el.tabIndex >= 0 && !el.disabled && el.getClientRects().length);
      // A form with nothing to stop at (a floating frame of docked panes):
      // Tab goes on into what the frame holds.
      if (!stops.length) return;
      const at = stops.indexOf(sh.activeElement);
      if (e.shiftKey ? at > 0 : at >= 0 && at < stops.length - 1) return;
      e.preventDefault();
      (e.shiftKey ? stops[stops.length - 1] : stops[0]).focus();
    }, true);
    const scrolled = new Map();
    sh.addEventListener('scroll', scheduleRowCheck, true);
    sh.addEventListener('scroll', e => {
      // Scrolled by the user (or kept at the end): whether it is at its end now.
      if (e.target.clientHeight > 0) markEnd(e.target, atEnd(e.target));
      const el = nodeOf(e.target);
      if (!el || scrolled.has(el)) return;
      scrolled.set(el, setTimeout(() => {
        scrolled.delete(el);
        send({ t: 'scroll', w: w.id, n: el.__cv, x: Math.round(el.scrollLeft), y: Math.round(el.scrollTop) });
      }, 100));
    }, true);
  }

  // ---- tables that act on the press ------------------------------------------
  // A table marked "actonpress" (a ladder whose cells move under a ticking
  // market) takes a press on a body cell as the click of that cell, sent
  // when the button is let go wherever that is: the cell is the one under
  // the pointer at the press, and a row that moved meanwhile, or a release
  // on another element, does not lose it. A press that became a drag of
  // the row clicks nothing.
  let pressedCell = null;  // { w, el, m, dx, dy }
  let pressTaken = false;  // the browser's own click of that release is not sent
  function pressCell(w, e) {
    pressedCell = null;
    if (e.button !== 0 || !w.desc || !w.desc.enabled) return;
    const cell = e.target.closest ? e.target.closest('td') : null;
    const table = cell ? cell.closest('table') : null;
    if (!table || table.getAttribute('actonpress') !== 'true' || nodeOf(cell) !== cell) return;
    pressedCell = Object.assign({ w, el: cell, m: modifiers(e) }, onDesktop(e));
  }
  function releaseCell(e) {
    const p = pressedCell;
    pressedCell = null;
    if (!p || e.type !== 'pointerup' || (drag && drag.started) || !wins.has(p.w.id)) return;
    pressTaken = true;
    setTimeout(() => { pressTaken = false; }, 0);
    send({ t: 'click', w: p.w.id, n: p.el.__cv, m: p.m, dx: p.dx, dy: p.dy });
  }
  window.addEventListener('pointerup', releaseCell, true);
  window.addEventListener('pointercancel', releaseCell, true);

  // Keys while no form element has the focus go to the window that is active.
  for (const [type, kind] of [['keydown', 'down'], ['keyup', 'up'], ['keypress', 'char']]) {
    document.addEventListener(type, e => {
      const w = wins.get(activeId);
      if (w && w.desc && w.desc.enabled) sendKey(w, e, kind, false);
    });
  }

  // ---- moving between windows by keyboard -----------------------------------
  // Ctrl+F6 and Ctrl+Shift+F6 go to the next and the previous window that
  // takes input (forms and panes shown now); Alt+1 to Alt+9 go to the pane
  // of that docked group, in the page's order. The window gone to is made
  // active, so it takes the keys that follow. Alt+Shift+letter is a key of
  // the active window's own (its "accesskey"); Alt+letter is a command of
  // the application window. The two never stand for each other: a letter the
  // active window does not have does nothing, so a key meant for a field can
  // never reach the application window's commands.
  function goTo(w) {
    send({ t: 'activate', w: w.id });
    const first = w.shadow.querySelector('[cv-focus]') ||
      [...w.shadow.querySelectorAll('input, select, textarea, button, a[href], [tabindex]')]
        .find(el => el.tabIndex >= 0 && !el.disabled && el.getClientRects().length);
    if (first) first.focus({ preventScroll: true });
    else w.frame.focus({ preventScroll: true });
  }
  function switchable() {
    return [...wins.values()].filter(w => w.desc && w.desc.visible && w.desc.enabled && !w.desc.popup &&
      w.root && w.frame.getClientRects().length).sort((a, b) => a.id - b.id);
  }
  window.addEventListener('keydown', e => {
    let target = null;
    if (e.ctrlKey && !e.altKey && !e.metaKey) {
      const step = e.key === '+' || e.key === '=' || e.code === 'NumpadAdd' ? 1
        : e.key === '-' || e.key === '_' || e.code === 'NumpadSubtract' ? -1
        : e.key === '0' || e.code === 'Digit0' || e.code === 'Numpad0' ? 0 : null;
      if (step !== null) {
        e.preventDefault();
        e.stopPropagation();
        stepZoom(step);
        return;
      }
    }
    if (e.key === 'F6' && e.ctrlKey && !e.altKey) {
      const list = switchable();
      if (!list.length) return;
      const at = list.findIndex(w => w.id === activeId);
      target = list[(at + (e.shiftKey ? list.length - 1 : 1) + (at < 0 && e.shiftKey ? 1 : 0)) % list.length];
    } else if (e.altKey && !e.ctrlKey && !e.shiftKey && /^Digit[1-9]$/.test(e.code)) {
      const group = document.querySelectorAll('.cv-dock-group')[Number(e.code.slice(5)) - 1];
      const pane = group && [...group.querySelectorAll('.cv-dock-body > .cv-window')].find(f => f.style.display !== 'none');
      target = pane ? wins.get(Number(pane.dataset.window)) : null;
      if (!target) return;
    } else if (e.altKey && !e.ctrlKey && !e.metaKey &&
               (/^Key[A-Z]$/.test(e.code) || (e.shiftKey && /^Digit[0-9]$/.test(e.code)))) {
      const key = e.code.replace(/^(Key|Digit)/, '').toLowerCase();
      const w = wins.get(e.shiftKey ? activeId : appId);
      e.preventDefault();
      e.stopPropagation();
      const hit = w && w.root && w.desc && w.desc.enabled && [...w.shadow.querySelectorAll('[accesskey]')].find(el =>
        (el.getAttribute('accesskey') || '').toLowerCase() === key && !el.disabled && el.getClientRects().length);
      if (!hit) return;
      // A field is gone to; a button or a tick is pressed.
      if (isTextControl(hit) || hit.localName === 'select' || hit.localName === 'textarea') {
        if (!e.shiftKey) return;
        hit.focus({ preventScroll: false });
        if (typeof hit.select === 'function') hit.select();
      } else {
        hit.click();
      }
      return;
    } else {
      return;
    }
    e.preventDefault();
    e.stopPropagation();
    if (target && target.desc && target.desc.enabled) goTo(target);
  }, true);

  // ---- dragging elements between forms --------------------------------------
  // A press on an element that its form marks "draggable" (any value but
  // "false"), moved by a few pixels, drags it: the program hears "dragstart"
  // on the source (its form decides what travels), "dragover" for each
  // element the pointer passes in any window, and "drop" where the button is
  // let go. Escape, or letting go outside every form, cancels the drag. The
  // page's own drag and drop stays off: the program's drag is the only one.
  const DRAG_SLOP = 4;
  let drag = null;  // { w, el, x, y, pointer, started, over, ghost, mark }
  let swallowClick = false;
  let swallowEscapeUp = false;
  function draggableOf(target) {
    for (let el = target; el; el = el.parentNode) {
      if (el instanceof ShadowRoot) return null;
      if (el.__cv !== undefined && el.getAttribute && el.hasAttribute('draggable') &&
          el.getAttribute('draggable') !== 'false') return el;
    }
    return null;
  }
  // The element of a form under a point of the page, with its window.
  function elementAt(x, y) {
    const hit = document.elementFromPoint(x, y);
    const client = hit && hit.closest ? hit.closest('.cv-client') : null;
    const frame = client ? client.closest('.cv-window') : null;
    const w = frame ? wins.get(Number(frame.dataset.window)) : null;
    if (!w || !w.desc || !w.desc.enabled) return null;
    // A drawing is made anew as it changes (a chart as the market ticks): a
    // drag over it or a drop on it goes to the element that holds it.
    const under = w.shadow.elementFromPoint(x, y);
    const el = drawingOf(under) || nodeOf(under);
    return el ? { w, el } : null;
  }
  function endDrag() {
    if (!drag) return;
    if (drag.ghost) drag.ghost.remove();
    if (drag.mark) drag.mark.remove();
    if (drag.started) {
      desktop.classList.remove('cv-dragging');
      swallowClick = true;
      setTimeout(() => { swallowClick = false; }, 0);
    }
    drag = null;
  }
  function markTarget(hit) {
    if (!hit) { drag.mark.hidden = true; return; }
    const r = hit.el.getBoundingClientRect();
    Object.assign(drag.mark.style, { left: r.left / zoom + 'px', top: r.top / zoom + 'px', width: r.width / zoom + 'px',
      height: r.height / zoom + 'px' });
    drag.mark.hidden = false;
  }
  function startDrag(e) {
    drag.started = true;
    const text = (drag.el.innerText || drag.el.textContent || '').replace(/\s+/g, ' ').trim();
    drag.ghost = document.createElement('div');
    drag.ghost.className = 'cv-drag-ghost';
    drag.ghost.textContent = text.length > 60 ? text.slice(0, 59) + '\u2026' : text || '\u2026';
    drag.mark = document.createElement('div');
    drag.mark.className = 'cv-drop-mark';
    drag.mark.hidden = true;
    document.body.append(drag.mark, drag.ghost);
    desktop.classList.add('cv-dragging');
    send({ t: 'dragstart', w: drag.w.id, n: drag.el.__cv });
  }
  function wireDrag(w) {
    w.shadow.addEventListener('pointerdown', e => {
      if (e.button !== 0 || !w.desc || !w.desc.enabled) return;
      const el = draggableOf(e.target);
      if (!el || isTextControl(el)) return;
      // No text selection and no page drag from here: the press may begin ours.
      e.preventDefault();
      drag = { w, el, x: e.clientX, y: e.clientY, pointer: e.pointerId, started: false, over: null, ghost: null, mark: null };
    });
    w.shadow.addEventListener('dragstart', e => e.preventDefault());
  }
  document.addEventListener('pointermove', e => {
    if (!drag || e.pointerId !== drag.pointer) return;
    if (!drag.started) {
      if (Math.abs(e.clientX - drag.x) <= DRAG_SLOP && Math.abs(e.clientY - drag.y) <= DRAG_SLOP) return;
      if (!(e.buttons & 1)) { endDrag(); return; }
      startDrag(e);
    }
    drag.ghost.style.transform = `translate(${e.clientX / zoom + 14}px, ${e.clientY / zoom + 10}px)`;
    const hit = elementAt(e.clientX, e.clientY);
    const key = hit ? hit.w.id + ':' + hit.el.__cv : null;
    markTarget(hit);
    if (key === drag.over) return;
    drag.over = key;
    if (hit) send({ t: 'dragover', w: hit.w.id, n: hit.el.__cv });
  }, true);
  document.addEventListener('pointerup', e => {
    if (!drag || e.pointerId !== drag.pointer) return;
    if (drag.started) {
      const hit = elementAt(e.clientX, e.clientY);
      send(hit ? { t: 'drop', w: hit.w.id, n: hit.el.__cv } : { t: 'dragcancel' });
    }
    endDrag();
  }, true);
  document.addEventListener('pointercancel', e => {
    if (!drag || e.pointerId !== drag.pointer) return;
    if (drag.started) send({ t: 'dragcancel' });
    endDrag();
  }, true);
  // The click that ends a drag is the drag's, not a click of the element.
  window.addEventListener('click', e => {
    if (!swallowClick) return;
    swallowClick = false;
    e.preventDefault();
    e.stopPropagation();
  }, true);
  // Escape cancels a drag and goes no further (it would close a dialog).
  window.addEventListener('keydown', e => {
    if (!drag || !drag.started || e.key !== 'Escape') return;
    e.preventDefault();
    e.stopPropagation();
    send({ t: 'dragcancel' });
    swallowEscapeUp = true;
    endDrag();
  }, true);
  window.addEventListener('keyup', e => {
    if (!swallowEscapeUp || e.key !== 'Escape') return;
    swallowEscapeUp = false;
    e.stopPropagation();
  }, true);

  // ---- sounds -------------------------------------------------------------

  let audio = null;
  function beep(kind) {
    try {
      audio = audio || new AudioContext();
      const osc = audio.createOscillator();
      const gain = audio.createGain();
      osc.frequency.value = kind === 0x10 ? 440 : kind === 0x30 ? 660 : 880;
      gain.gain.setValueAtTime(0.08, audio.currentTime);
      gain.gain.exponentialRampToValueAtTime(0.001, audio.currentTime + 0.15);
      osc.connect(gain).connect(audio.destination);
      osc.start();
      osc.stop(audio.currentTime + 0.15);
    } catch (e) { /* no sound here */ }
  }

  // ---- the connection -----------------------------------------------------

  function applyMessage(msg) {
    if (msg.t === 'hello') {
      for (const w of wins.values()) w.frame.remove();
      wins.clear();
      lastInput.clear();
      acked = inputSeq;
      lastFocus = 0;
    } else {
      acked = Math.max(acked, msg.ack || 0);
    }
    if (msg.win) {
      applyWindows(msg.win);
      if (dock) dock.apply(msg.win.dock || []);
    }
    for (const d of msg.docs || []) applyDocument(d);
    let count = 0;
    focusTo = null;
    for (const [id, patches] of msg.p || []) {
      const w = wins.get(id);
      if (!w) continue;
      count += patches.length;
      for (const p of patches) applyPatch(w, p);
    }
    // The page follows the program's focus where the batch leaves it, once
    // the program has heard the page's own last move. A batch sent again
    // carries the program's moves from before it heard of a click: taking
    // each in turn would give the focus to a field the program has left
    // since, and the page's move to it would then hold off the last one.
    if (focusTo) {
      const { w, el } = focusTo;
      focusTo = null;
      if (w.id === activeId && acked >= lastFocus && el.isConnected && el.hasAttribute('cv-focus')) focusInside(w, el);
    }
    for (const k of msg.beep || []) beep(k);
    // The element the program focused in the active window takes the page's
    // focus when nothing in that window has it: a window that became active
    // before its form arrived, or one whose form came with the focus set.
    const active = wins.get(activeId);
    if ((msg.win || (msg.docs && msg.docs.length)) && active && active.desc && active.desc.enabled && !active.shadow.activeElement) {
      const focused = active.shadow.querySelector('[cv-focus]');
      if (focused) focusInside(active, focused);
    }
    return count;
  }

  // A batch is applied when it arrives: the page is idle then, waiting for
  // the next frame, which shows it. A batch that the program collected before
  // input the page has sent since reached it is left unapplied, and the
  // program sends it again with the input's effect, so that both show in the
  // same frame. One collected after the input (its effect) is applied at once.
  // A list scrolled to its end stays at its end when its window is moved,
  // docked, tabbed or resized (a moved element loses its scroll position) and
  // when its form shows it before its pane has a size.
  const atEnd = e => e.scrollTop + e.clientHeight >= e.scrollHeight - 2;
  const endKept = new Set();
  function scrollerOf(el) {
    for (let e = el.parentElement; e; e = e.parentElement) {
      const o = getComputedStyle(e).overflowY;
      if (o === 'auto' || o === 'scroll') return e;
    }
    return null;
  }
  // Only a change of its size or place moves it: new lines alone do not
  // (following them is the form's choice).
  function remember(e) { e.__cvH = e.clientHeight; e.__cvW = e.clientWidth; e.__cvTop = e.scrollTop; }
  function markEnd(e, end) {
    if (end) { endKept.add(e); remember(e); } else endKept.delete(e);
  }
  // A list whose size is the same but whose position is not either lost it
  // (moved: it is back at the top, and no scroll event says so) or is being
  // scrolled by the user, and then the browser has moved it before it tells
  // of it: its scroll event comes with the next frame, and a smooth scroll
  // (Home, a wheel) goes on from where it is. Taken back to its end then, it
  // would fight the user's scroll and end at neither place. So such a list
  // is looked at again once the next frame's scroll events have been heard;
  // one still marked and standing where it was then has lost its place.
  let endCheckPending = false;
  function keepEnds(settled) {
    let unsure = false;
    for (const e of endKept) {
      if (!e.isConnected) { endKept.delete(e); continue; }
      if (e.clientHeight === 0) continue;
      const resized = e.clientHeight !== e.__cvH || e.clientWidth !== e.__cvW;
      if (!resized && e.scrollTop === e.__cvTop) continue;
      // Looked at again while it still moves.
      if (!resized && (!settled || e.scrollTop !== e.__cvSeen)) {
        e.__cvSeen = e.scrollTop;
        unsure = true;
        continue;
      }
      e.scrollTop = e.scrollHeight;
      remember(e);
    }
    if (!unsure || endCheckPending) return;
    endCheckPending = true;
    requestAnimationFrame(() => {
      endCheckPending = false;
      keepEnds(true);
    });
  }
  new ResizeObserver(() => keepEnds()).observe(document.documentElement);

  function applyBatch(msg, size, at) {
    if (msg.t === 'batch' && !msg.again && inputSinceReady && !(msg.in >= inputsSent)) {
      stats.held++;
      sendReady(true);
      return;
    }
    // The effect of every input sent is in it: nothing is waited for now.
    if (msg.t === 'batch' && msg.in >= inputsSent) inputSinceReady = false;
    stats.arrived = at;
    const t0 = performance.now();
    if (windowed.size) seeAll();
    const count = applyMessage(msg);
    for (const w of wins.values()) if (w.measure) measure(w);
    if (endKept.size) keepEnds();
    scheduleRowCheck();
    const t1 = performance.now();
    applyMs = t1 - t0;
    stats.batches++;
    stats.patches += count;
    stats.bytes += size;
    if (stats.apply.length < 100000) { stats.apply.push(t1 - t0); stats.sizes.push(size); }
    stats.maxBatchesPerFrame = Math.max(stats.maxBatchesPerFrame, ++batchesThisFrame);
    if (!framePending) { framePending = true; requestAnimationFrame(onFrame); }
  }

  function onFrame() {
    frameAt = performance.now();
    framePending = false;
    batchesThisFrame = 0;
    stats.frames++;
    if (inputSinceReady) {
      sendReady();
    } else {
      readyFor = socket;
      afterPaint.port2.postMessage(0);
    }
  }

  // The program sends a batch only when the page is ready for it, which keeps
  // every batch to a frame of its own. The page is ready once the frame that
  // shows the last batch has been painted (a task posted from the frame's
  // callback runs after its paint): the next batch is then collected as late
  // as it can be for the next frame, with the effect of input the user gave
  // while this one was drawn. Input sent after the page said it was ready is
  // not in the batch just shown: then the page is ready as the frame begins,
  // so that the input's effect arrives while this frame is drawn and shows in
  // the next.
  const afterPaint = new MessageChannel();
  function sendReady(again) {
    readyFor = null;
    inputSinceReady = false;
    window.__colvane.ready = true;
    send(again ? { t: 'ready', again: true } : { t: 'ready' });
  }
  // A page that spends nearly all its time drawing a stream of changes keeps
  // the user's clicks and keys waiting behind it. After a frame that took
  // long (applying its batch and drawing it), the page rests half as long
  // again before it asks for more, so that most of its time stays free for
  // input; input ends the rest. A stream that changes every cell of a large
  // grid is then drawn about ten times a second; a form that changes little
  // never rests.
  const rest = window.__colvane.rest = { aboveMs: 8, factor: 1.5, maxMs: 75 };
  afterPaint.port1.onmessage = () => {
    if (readyFor !== socket) return;  // the connection was made again since: its hello comes first
    // Input sent since the frame began is not in the batch just shown: its
    // effect is wanted in the next frame, with no rest before it.
    if (inputSinceReady) {
      sendReady();
      return;
    }
    const work = performance.now() - frameAt + applyMs;
    if (work < rest.aboveMs) {
      sendReady();
      return;
    }
    stats.rests++;
    restTimer = setTimeout(() => {
      restTimer = 0;
      if (readyFor === socket) sendReady();
    }, Math.min(work * rest.factor, rest.maxMs));
  };

  function connect() {
    const url = location.href.replace(/^http/, 'ws').replace(/[?#].*$/, '').replace(/\/?$/, '/') + 'ws';
    clearTimeout(restTimer);
    restTimer = 0;
    socket = new WebSocket(url);
    inputsSent = 0;
    socket.onopen = () => { statusBox.hidden = true; failures = 0; sendScreen(); };
    socket.onmessage = ev => {
      const at = performance.now();
      applyBatch(JSON.parse(ev.data), ev.data.length, at);
    };
    socket.onclose = () => {
      window.__colvane.ready = false;
      statusBox.hidden = false;
      // The program serves its page while it runs: when the page itself can
      // no longer be fetched, the program has ended (a new run has another
      // address), and this page says so instead of trying for ever.
      fetch(location.href, { cache: 'no-store' }).then(r => {
        if (!r.ok) throw new Error(String(r.status));
        statusBox.textContent = 'Connection to Colvane lost \u2014 reconnecting\u2026';
        setTimeout(connect, 1000);
      }).catch(() => {
        if (++failures < 3) {
          statusBox.textContent = 'Connection to Colvane lost \u2014 reconnecting\u2026';
          setTimeout(connect, 1000);
          return;
        }
        window.__colvane.ended = true;
        statusBox.textContent = 'Colvane has ended. Start it again and open the address it shows.';
      });
    };
  }
  let failures = 0;

  // The page's viewport at the desktop's zoom is the program's screen:
  // reported on connect, whenever the browser window is resized and when the
  // zoom changes. The program takes screens of up to 16384 pixels a side: a
  // wide window zoomed far out reports that much and shows the rest empty.
  const MAX_SCREEN = 16384;
  function sendScreen() {
    const side = v => Math.min(MAX_SCREEN, Math.max(1, Math.round(v / zoom)));
    send({ t: 'screen', width: side(window.innerWidth), height: side(window.innerHeight) });
  }

  // ---- zoom ---------------------------------------------------------------------
  // Ctrl+Plus, Ctrl+Minus and Ctrl+0 zoom the whole desktop in the browser's
  // own steps; the program is told, keeps the zoom with the layout and gives
  // it back on the next start. Ctrl with the wheel steps once per notch: an
  // event of a notch's size is one step, and the small deltas of a touchpad
  // or a pinch add up to a notch before they step.
  const ZOOMS = [0.25, 0.33, 0.5, 0.67, 0.75, 0.8, 0.9, 1, 1.1, 1.25, 1.5, 1.75, 2, 2.5, 3, 4, 5];
  const NOTCH = 50;  // wheel pixels: an event this large is a mouse wheel's notch
  function setZoom(z, tell) {
    if (typeof z !== 'number' || !isFinite(z)) return;
    z = Math.min(ZOOMS[ZOOMS.length - 1], Math.max(ZOOMS[0], z));
    if (z === zoom) return;
    zoom = z;
    document.documentElement.style.zoom = z === 1 ? '' : String(z);
    if (tell) {
      zoomSeq = ++inputSeq;
      send({ t: 'zoom', z, q: zoomSeq });
    }
    sendScreen();
    scheduleRowCheck();
  }
  function stepZoom(step) {
    if (step === 0) { setZoom(1, true); return; }
    const i = step > 0 ? ZOOMS.findIndex(v => v > zoom + 1e-6) : ZOOMS.findLastIndex(v => v < zoom - 1e-6);
    if (i >= 0) setZoom(ZOOMS[i], true);
  }
  let wheelSum = 0;
  let wheelAt = 0;
  window.addEventListener('wheel', e => {
    if (!e.ctrlKey) return;
    e.preventDefault();
    const dy = e.deltaMode === 1 ? e.deltaY * NOTCH / 3 : e.deltaMode === 2 ? e.deltaY * NOTCH * 3 : e.deltaY;
    const now = performance.now();
    if (now - wheelAt > 1000 || Math.sign(dy) !== Math.sign(wheelSum)) wheelSum = 0;
    wheelAt = now;
    if (Math.abs(dy) >= NOTCH) {
      wheelSum = 0;
      stepZoom(dy < 0 ? 1 : -1);
      return;
    }
    wheelSum += dy;
    if (Math.abs(wheelSum) >= 2 * NOTCH) {
      stepZoom(wheelSum < 0 ? 1 : -1);
      wheelSum = 0;
    }
  }, { passive: false, capture: true });
  let resizeTimer = 0;
  window.addEventListener('resize', () => {
    clearTimeout(resizeTimer);
    resizeTimer = setTimeout(sendScreen, 50);
  });
  connect();
})();
