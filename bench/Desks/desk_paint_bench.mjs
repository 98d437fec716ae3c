// From a trade to the paint that shows it: the instrument desk in Chromium,
// a desk of ROWS instruments (5000) of a SimServer of INSTRUMENTS options
// (6000) stepping every TICK_MS (100), with BOARDS option desks (0) of
// STRIKES strikes a side (20) ticking beside it. For SECONDS (10) the
// server prints when each step started (the time its trades carry), the
// program each quote change of the rows seen as the desk shows them with
// the time of the instrument's last trade, and the page when each of those
// texts was painted. A trade is followed from its time on the server to the
// first paint of the day volume it brought: trade to paint, and where it
// went: to the program's apply of the quote, waiting for the page to ask for
// a batch, to the batch's arrival, and in the page (applying, waiting for
// the frame, the frame until it is painted). Also: the page's frames per
// second, the batches, the trades of the rows seen that were never painted,
// and the program's CPU. With TRACE=1 Chromium's tracing records the page's
// main thread over the same seconds and the bench prints where its time
// went: each kind of work's own time (less the work nested in it) per
// second, the largest first (tracing slows the page: its other figures are
// then not the page's own).
// Run: cmake --build <build> --target bench_desk_paint_browser
import { spawn } from 'node:child_process';
import { mkdtempSync, readFileSync, rmSync, writeFileSync } from 'node:fs';
import { createServer } from 'node:net';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { closePanes } from '../../tests/Colvane/Support/browser/program.mjs';
import { artifacts, launchBrowser, openDesktop } from '../../tests/Platform/Display/browser/host.mjs';

const ROWS = Number(process.env.ROWS || 5000);
const INSTRUMENTS = String(process.env.INSTRUMENTS || 6000);
const TICK_MS = String(process.env.TICK_MS || 100);
const SECONDS = Number(process.env.SECONDS || 10);
const BOARDS = Number(process.env.BOARDS || 0);
const STRIKES = Number(process.env.STRIKES || 20);
const TRACE = Boolean(Number(process.env.TRACE || 0));
const quantile = (xs, q) => {
  const s = [...xs].sort((a, b) => a - b);
  return s.length ? s[Math.min(s.length - 1, Math.floor(q * s.length))] : NaN;
};
const round = x => Math.round(x * 10) / 10;
const freePort = () => new Promise(resolve => {
  const s = createServer();
  s.listen(0, '127.0.0.1', () => { const { port } = s.address(); s.close(() => resolve(port)); });
});
const cpuSeconds = pid => {
  const f = readFileSync(`/proc/${pid}/stat`, 'utf8').split(') ')[1].split(' ');
  return (Number(f[11]) + Number(f[12])) / 100;
};
function lines(child, onLine) {
  let buf = '';
  child.stdout.on('data', d => {
    buf += d;
    let i;
    while ((i = buf.indexOf('\n')) >= 0) { onLine(buf.slice(0, i)); buf = buf.slice(i + 1); }
  });
}
// The latest of a sorted list at or before t.
const latestBefore = (sorted, t) => {
  let lo = 0, hi = sorted.length;
  while (lo < hi) { const mid = (lo + hi) >> 1; if (sorted[mid] <= t) lo = mid + 1; else hi = mid; }
  return lo ? sorted[lo - 1] : undefined;
};

// The trace recorded since Tracing.start: on the renderer's main thread,
// each kind of work's own time in ms per second of the run, the 15 largest,
// and the thread's busy time.
async function mainThreadTime(cdp, seconds) {
  const complete = new Promise(resolve => cdp.once('Tracing.tracingComplete', resolve));
  await cdp.send('Tracing.end');
  const { stream } = await complete;
  let text = '';
  for (;;) {
    const { data, eof, base64Encoded } = await cdp.send('IO.read', { handle: stream, size: 1 << 22 });
    text += base64Encoded ? Buffer.from(data, 'base64').toString() : data;
    if (eof) break;
  }
  await cdp.send('IO.close', { handle: stream });
  const parsed = JSON.parse(text);
  const events = Array.isArray(parsed) ? parsed : parsed.traceEvents;
  const main = new Set(events.filter(e => e.ph === 'M' && e.name === 'thread_name' && e.args.name === 'CrRendererMain')
    .map(e => `${e.pid} ${e.tid}`));
  const own = new Map();
  let busy = 0;
  for (const key of main) {
    const spans = events.filter(e => e.ph === 'X' && `${e.pid} ${e.tid}` === key && e.dur > 0)
      .sort((a, b) => a.ts - b.ts || b.dur - a.dur);
    const stack = [];
    const close = until => {
      while (stack.length && stack[stack.length - 1].end <= until) {
        const done = stack.pop();
        own.set(done.name, (own.get(done.name) || 0) + done.own);
      }
    };
    for (const e of spans) {
      close(e.ts);
      const span = { name: e.name, end: e.ts + e.dur, own: e.dur };
      if (stack.length) stack[stack.length - 1].own -= e.dur; else busy += e.dur;
      stack.push(span);
    }
    close(Infinity);
  }
  const perSecond = us => round(us / 1000 / seconds);
  return { busy: perSecond(busy), ...Object.fromEntries([...own].sort((a, b) => b[1] - a[1]).slice(0, 15)
    .map(([name, us]) => [name, perSecond(us)])) };
}

const data = mkdtempSync(join(tmpdir(), 'colvane-paint-bench-'));
const listPort = await freePort();
const steps = [];
let logSteps = false;
const server = spawn(process.env.SIMSERVER_EXE, ['--demo', data, '--list-port', String(listPort), '--seed', '30',
  '--tick-ms', TICK_MS, '--instruments', INSTRUMENTS, '--log-steps'], { stdio: ['ignore', 'pipe', 'inherit'] });
const listening = new Promise(resolve => lines(server, l => {
  if (l.startsWith('step ')) { if (logSteps) steps.push(Number(l.slice(5))); } else if (/listening on/.test(l)) resolve();
}));
await listening;
const host = spawn(process.env.COLVANE_DESK_HOST, ['--forms', process.env.COLVANE_FORMS, '--data', data,
  '--list-url', `http://127.0.0.1:${listPort}/requestsrv`], { stdio: ['pipe', 'pipe', 'inherit'] });
const waiting = [];
const changes = [];  // [at, ticker, bid, ask, last, volume, last trade's time]
lines(host, l => {
  if (l.startsWith('q ')) { const f = l.split(' '); changes.push([Number(f[1]), ...f.slice(2)]); return; }
  const w = waiting.findIndex(x => x.re.test(l));
  if (w >= 0) waiting.splice(w, 1)[0].resolve(l);
});
const next = re => new Promise(resolve => waiting.push({ re, resolve }));
const url = (await next(/^URL /)).slice(4);
const browser = await launchBrowser();
try {
  const { page, errors } = await openDesktop(browser, url);
  process.on('exit', () => { if (errors.length) console.error('page errors:', errors.slice(0, 5)); });
  const form = page.locator('.cv-window[aria-label="Connection"]');
  await form.waitFor({ timeout: 60000 });
  await form.locator('#user').click();
  await page.keyboard.type('trader');
  await page.keyboard.press('Tab');
  const listed = form.locator('#server option', { hasText: 'SimServer demo' });
  await listed.waitFor({ state: 'attached', timeout: 20000 });
  await form.locator('#server').selectOption({ label: await listed.textContent() });
  await form.locator('#cert').click();
  await page.keyboard.type(join(data, 'demo', 'trader.pem'));
  await page.keyboard.press('Enter');
  await form.waitFor({ state: 'detached', timeout: 60000 });
  await page.waitForFunction(() => /trader/.test(document.title), null, { timeout: 60000 });
  await page.waitForTimeout(1500);
  // The first start's panes closed: the measured desk is the only one.
  await closePanes(page, 'Instrument desk', 'Messages', 'Orders & trades');
  // The option desks first: the desk takes their instruments among its rows
  // (a session's subscriptions are bounded).
  if (BOARDS) {
    host.stdin.write(`boards ${BOARDS} ${STRIKES}\n`);
    const boards = Number((await next(/^boards /)).slice(7));
    if (boards !== BOARDS) throw new Error(`${boards} option desks of ${BOARDS}`);
  }
  host.stdin.write(`desk ${ROWS}\n`);
  const rows = Number((await next(/^rows /)).slice(5));
  const desk = page.locator('.cv-dock-group[aria-label="Instrument desk"] #items');
  await desk.locator('tr.item').first().waitFor({ timeout: 120000 });
  if (BOARDS) {
    // Every board, and the one in front with its rows (those behind it get
    // theirs when they come to the front).
    await page.waitForFunction(n => {
      const boards = [...document.querySelectorAll('.cv-client')].map(c => c.shadowRoot && c.shadowRoot.querySelector('#calls'))
        .filter(Boolean);
      return boards.length >= n && boards.some(t => t.querySelector('tr td') && t.getClientRects().length);
    }, BOARDS, { timeout: 60000 });
  }
  await page.waitForTimeout(3000);

  // The rows seen: their tickers, and every text of theirs painted from now on.
  const seen = await page.evaluate(() => {
    const table = [...document.querySelectorAll('.cv-client')].map(c => c.shadowRoot && c.shadowRoot.querySelector('#items'))
      .find(Boolean);
    const list = table.closest('.lines') || table.parentElement;
    const box = list.getBoundingClientRect();
    const tickers = [...table.querySelectorAll('tr.item')].filter(tr => {
      const r = tr.getBoundingClientRect();
      return r.bottom > box.top && r.top < box.bottom && r.height > 0;
    }).map(tr => tr.children[0].textContent.trim());
    const watched = new Set(tickers);
    const COLS = { 2: 'b', 4: 'a', 6: 'l', 8: 'v' };
    const P = window.__paint = { painted: [], pending: [], frames: 0, running: true };
    // A cell whose text changed (rows that come into the table are not
    // quote changes).
    const take = td => {
      if (!td || td.localName !== 'td' || !COLS[td.cellIndex]) return;
      const t = td.parentElement.children[0].textContent.trim();
      if (watched.has(t)) P.pending.push([t, COLS[td.cellIndex], td.textContent.trim(), P.batchAt, P.appliedAt]);
    };
    // When the page said it was ready for a batch, and when the batch that
    // brought a text arrived (the page's own clock, as the epoch's ms).
    const epoch = t => performance.timeOrigin + t;
    P.ready = [];
    const send = WebSocket.prototype.send;
    WebSocket.prototype.send = function (d) {
      if (P.running && typeof d === 'string' && d.startsWith('{"t":"ready"')) P.ready.push(epoch(performance.now()));
      return send.call(this, d);
    };
    const afterPaint = new MessageChannel();
    afterPaint.port1.onmessage = () => {
      const at = performance.timeOrigin + performance.now();
      for (const p of P.pending) P.painted.push([at, ...p, P.frameAt]);
      P.pending = [];
    };
    let armed = false;
    new MutationObserver(ms => {
      P.batchAt = epoch(window.__colvane.stats.arrived);
      P.appliedAt = epoch(performance.now());
      for (const m of ms) {
        take(m.target.nodeType === 1 ? m.target : m.target.parentElement);
      }
      if (!armed) {
        armed = true;
        requestAnimationFrame(() => {
          armed = false;
          P.frameAt = epoch(performance.now());
          afterPaint.port2.postMessage(0);
        });
      }
    }).observe(table, { subtree: true, childList: true, characterData: true });
    const count = () => { P.frames++; if (P.running) requestAnimationFrame(count); };
    requestAnimationFrame(count);
    const s = window.__colvane.stats;
    P.start = { batches: s.batches, patches: s.patches };
    return tickers;
  });
  host.stdin.write(`watch ${seen.join(' ')}\n`);
  await next(/^watching/);
  const cdp = TRACE ? await page.context().newCDPSession(page) : null;
  if (cdp)
    await cdp.send('Tracing.start', { transferMode: 'ReturnAsStream',
      traceConfig: { includedCategories: ['devtools.timeline', 'disabled-by-default-devtools.timeline', 'v8.execute',
        'blink', 'cc'] } });
  logSteps = true;
  const cpu0 = cpuSeconds(host.pid);
  const t0 = performance.now();
  await page.waitForTimeout(SECONDS * 1000);
  const seconds = (performance.now() - t0) / 1000;
  const cpu1 = cpuSeconds(host.pid);
  logSteps = false;
  const traced = cdp ? await mainThreadTime(cdp, seconds) : undefined;
  const measured = await page.evaluate(() => {
    const P = window.__paint;
    P.running = false;
    const s = window.__colvane.stats;
    return { painted: P.painted, ready: P.ready, frames: P.frames, batches: s.batches - P.start.batches,
      patches: s.patches - P.start.patches };
  });
  await page.waitForTimeout(500);

  // Each trade of a row seen: the first change that brought its day volume
  // (with the trade's time on the server), and the first paint of that text
  // after it.
  const trades = new Map();  // "ticker v volume" -> { traded, at }
  const lastVolume = new Map();
  for (const [at, t, , , , v, traded] of changes) {
    const key = `${t} v ${v}`;
    if (lastVolume.has(t) && lastVolume.get(t) !== v && !trades.has(key) && Number(traded) > 0)
      trades.set(key, { traded: Number(traded), at });
    lastVolume.set(t, v);
  }
  // Where the time between the trade and the paint goes: the trade to the
  // program's apply of the quote, the apply to the page's asking for the
  // batch that brings it (nothing when the page had asked before), from
  // there to the batch's arrival, and the arrival to the paint. The page's
  // part: applying the batch, waiting for the frame, and the frame's own
  // work until it is painted.
  const parts = { tradeToApply: [], waitForPage: [], collectAndSend: [], arrivalToPaint: [], pageApply: [],
    applyToFrame: [], frameToPaint: [] };
  const latencies = [];
  const painted = new Set();
  for (const [p, t, c, text, batchAt, appliedAt, frameAt] of measured.painted) {
    const key = `${t} ${c} ${text}`;
    const trade = c === 'v' && trades.get(key);
    if (!trade || painted.has(key) || p < trade.at) continue;
    painted.add(key);
    latencies.push(p - trade.traded);
    if (batchAt === undefined || batchAt < trade.at) continue;
    const a = trade.at;
    const asked = latestBefore(measured.ready, batchAt);
    const from = asked !== undefined ? Math.max(a, asked) : a;
    parts.tradeToApply.push(a - trade.traded);
    parts.waitForPage.push(from - a);
    parts.collectAndSend.push(batchAt - from);
    parts.arrivalToPaint.push(p - batchAt);
    parts.pageApply.push(appliedAt - batchAt);
    parts.applyToFrame.push(frameAt - appliedAt);
    parts.frameToPaint.push(p - frameAt);
  }
  const medians = Object.fromEntries(Object.entries(parts).map(([k, xs]) => [k,
    { p10: round(quantile(xs, 0.1)), p50: round(quantile(xs, 0.5)), p90: round(quantile(xs, 0.9)) }]));
  // The steps' own stamps against the trades' times: each trade's time is
  // that of the step that made it (a check of the clocks the figures use).
  const offStep = [...trades.values()].map(({ traded }) => traded - (latestBefore(steps, traded + 1) ?? -1e9));
  const lastPaint = measured.painted.length ? measured.painted[measured.painted.length - 1][0] : 0;
  const judged = [...trades.entries()].filter(([, { at }]) => at < lastPaint - 1000);
  const unseen = judged.filter(([key]) => !painted.has(key)).length;
  const result = {
    rows,
    instruments: Number(INSTRUMENTS),
    tickMs: Number(TICK_MS),
    rowsSeen: seen.length,
    steps: steps.length,
    boards: BOARDS,
    strikes: BOARDS ? STRIKES : 0,
    tradeToPaintMs: { samples: latencies.length, p50: round(quantile(latencies, 0.5)),
      p90: round(quantile(latencies, 0.9)), p99: round(quantile(latencies, 0.99)) },
    tradeAfterItsStepMs: { p50: round(quantile(offStep, 0.5)), max: round(Math.max(...offStep, 0)) },
    breakdownMs: medians,
    framesPerSecond: round(measured.frames / seconds),
    batchesPerSecond: round(measured.batches / seconds),
    patchesPerBatch: round(measured.patches / Math.max(1, measured.batches)),
    trades: judged.length,
    tradesNeverPainted: unseen,
    programCpuCores: Math.round((cpu1 - cpu0) / seconds * 1000) / 1000,
    ...(traced ? { pageMainThreadMsPerSecond: traced } : {}),
  };
  console.log(JSON.stringify(result, null, 2));
  writeFileSync(join(artifacts, `desk-paint-bench-${rows}-${BOARDS}.json`), JSON.stringify(result, null, 2));
  await page.screenshot({ path: join(artifacts, `desk-paint-bench-${rows}-${BOARDS}.png`) });
  await page.close();
} finally {
  await browser.close();
  host.stdin.end();
  server.kill('SIGTERM');
  await new Promise(r => setTimeout(r, 500));
  host.kill('SIGKILL');
  rmSync(data, { recursive: true, force: true });
}
