// The instrument desk in Chromium while SimServer streams quotes into it: a
// desk of ROWS instruments (200) fed by `simserver --tick-ms TICK_MS`; for 5 s
// the page's animation frames, the patch batches and their most per frame,
// the feed entries the desk's instruments took per second and the host's
// CPU; then CLICKS clicks on rows (500), each from Chromium's dispatch until
// the row shown chosen has been painted (bench_display_browser's measure).
// STRATEGIES (0) more strategies of the one-instrument kinds run on the
// trader's account all the while (`simserver --run-strategies`): their
// packets reach the program beside the desk's quotes.
// Run: cmake --build <build> --target bench_desk_browser
import { spawn } from 'node:child_process';
import { mkdtempSync, readFileSync, rmSync, writeFileSync } from 'node:fs';
import { createServer } from 'node:net';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { closePanes } from '../../tests/Colvane/Support/browser/program.mjs';
import { artifacts, launchBrowser, openDesktop } from '../../tests/Platform/Display/browser/host.mjs';

const ROWS = Number(process.env.ROWS || 200);
const TICK_MS = String(process.env.TICK_MS || 100);
const CLICKS = Number(process.env.CLICKS || 500);
const STRATEGIES = Number(process.env.STRATEGIES || 0);
const quantile = (xs, q) => {
  const s = [...xs].sort((a, b) => a - b);
  return s.length ? s[Math.min(s.length - 1, Math.floor(q * s.length))] : NaN;
};
const round = x => Math.round(x * 100) / 100;
const freePort = () => new Promise(resolve => {
  const s = createServer();
  s.listen(0, '127.0.0.1', () => { const { port } = s.address(); s.close(() => resolve(port)); });
});
// Seconds of CPU the process has used (user + system).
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

const data = mkdtempSync(join(tmpdir(), 'colvane-desk-bench-'));
const listPort = await freePort();
const server = spawn(process.env.SIMSERVER_EXE, ['--demo', data, '--list-port', String(listPort), '--seed', '30',
  '--tick-ms', TICK_MS, '--run-strategies', String(STRATEGIES)], { stdio: ['ignore', 'pipe', 'inherit'] });
await new Promise(resolve => lines(server, l => { if (/listening on/.test(l)) resolve(); }));
const host = spawn(process.env.COLVANE_DESK_HOST, ['--forms', process.env.COLVANE_FORMS, '--data', data,
  '--list-url', `http://127.0.0.1:${listPort}/requestsrv`], { stdio: ['pipe', 'pipe', 'inherit'] });
const waiting = [];
lines(host, l => { const w = waiting.findIndex(x => x.re.test(l)); if (w >= 0) waiting.splice(w, 1)[0].resolve(l); });
const next = re => new Promise(resolve => waiting.push({ re, resolve }));
const url = (await next(/^URL /)).slice(4);
const browser = await launchBrowser();
try {
  const { page, errors } = await openDesktop(browser, url);
  process.on('exit', () => { if (errors.length) console.error('page errors:', errors.slice(0, 5)); });
  const form = page.locator('.cv-window[aria-label="Connection"]');
  await form.waitFor({ timeout: 20000 });
  await form.locator('#user').click();
  await page.keyboard.type('trader');
  await page.keyboard.press('Tab');
  const listed = form.locator('#server option', { hasText: 'SimServer demo' });
  await listed.waitFor({ state: 'attached', timeout: 10000 });
  await form.locator('#server').selectOption({ label: await listed.textContent() });
  await form.locator('#cert').click();
  await page.keyboard.type(join(data, 'demo', 'trader.pem'));
  await page.keyboard.press('Enter');
  await form.waitFor({ state: 'detached', timeout: 20000 });
  await page.waitForFunction(() => /trader/.test(document.title), null, { timeout: 20000 });
  await page.waitForTimeout(1500);
  // The first start's panes closed: the measured desk is the only one.
  await closePanes(page, 'Instrument desk', 'Messages', 'Orders & trades');
  host.stdin.write(`desk ${ROWS}\n`);
  const rows = Number((await next(/^rows /)).slice(5));
  const row = page.locator('.cv-dock-group[aria-label="Instrument desk"] #items tr.item');
  await row.nth(Math.min(rows, 12) - 1).waitFor({ state: 'attached', timeout: 20000 });
  await page.waitForTimeout(2000);
  // The running strategies the program knows of, before and after.
  const strategies = async () => {
    host.stdin.write('strategies\n');
    return (await next(/^strategies /)).slice(11).split(' ').map(Number);
  };
  for (let tries = 0; STRATEGIES && (await strategies())[0] < STRATEGIES && tries < 100; ++tries)
    await page.waitForTimeout(200);
  const runningBefore = (await strategies())[0];

  // Streaming for 5 s: frames, batches, entries, CPU.
  host.stdin.write('stats\n');
  const ticks0 = Number((await next(/^ticks /)).slice(6));
  const cpu0 = cpuSeconds(host.pid);
  const t0 = performance.now();
  const stream = await page.evaluate(async () => {
    const s = window.__colvane.stats;
    const start = { batches: s.batches, patches: s.patches, bytes: s.bytes, applied: s.apply.length };
    s.maxBatchesPerFrame = 0;
    let frames = 0;
    let running = true;
    const count = () => { frames++; if (running) requestAnimationFrame(count); };
    requestAnimationFrame(count);
    await new Promise(r => setTimeout(r, 5000));
    running = false;
    return { frames, batches: s.batches - start.batches, patches: s.patches - start.patches,
      bytes: s.bytes - start.bytes, maxBatchesPerFrame: s.maxBatchesPerFrame, apply: s.apply.slice(start.applied) };
  });
  const seconds = (performance.now() - t0) / 1000;
  const cpu1 = cpuSeconds(host.pid);
  host.stdin.write('stats\n');
  const ticks1 = Number((await next(/^ticks /)).slice(6));

  // Input to paint: a click on a row until that row, shown chosen, is painted.
  await page.evaluate(() => {
    const lat = window.__latency = { armed: null, inFrame: false };
    const raf = window.requestAnimationFrame.bind(window);
    window.requestAnimationFrame = cb => raf(t => {
      lat.inFrame = true;
      try { cb(t); } finally { queueMicrotask(() => { lat.inFrame = false; }); }
    });
    window.addEventListener('click', e => {
      if (lat.armed && lat.armed.dispatched === undefined) lat.armed.dispatched = e.timeStamp;
    }, true);
  });
  const samples = [];
  const visible = Math.min(rows, 12);
  for (let i = 0; i < CLICKS; ++i) {
    const n = (i * 5) % visible;
    const box = await row.nth(n).boundingBox();
    await page.evaluate(n => {
      const lat = window.__latency;
      const tr = [...document.querySelectorAll('.cv-client')].map(c => c.shadowRoot.querySelectorAll('#items tr.item'))
        .find(l => l.length)[n];
      const m = lat.armed = {};
      m.done = new Promise(resolve => {
        const chosen = () => tr.hasAttribute('cv-current');
        const onChange = () => {
          if (!chosen()) return;
          seen.disconnect();
          const afterPaint = () => {
            const ch = new MessageChannel();
            ch.port1.onmessage = () => { m.painted = performance.now(); resolve(); };
            ch.port2.postMessage(0);
          };
          if (lat.inFrame) afterPaint(); else requestAnimationFrame(afterPaint);
        };
        const seen = new MutationObserver(onChange);
        seen.observe(tr, { attributes: true });
      });
    }, n);
    await page.mouse.click(box.x + 30, box.y + box.height / 2);
    const m = await page.evaluate(async () => {
      const m = window.__latency.armed;
      await Promise.race([m.done, new Promise(r => setTimeout(r, 5000))]);
      window.__latency.armed = null;
      return { dispatched: m.dispatched, painted: m.painted };
    });
    // A row chosen already is not chosen again: click another one first.
    if (m.painted === undefined) {
      await page.mouse.click(box.x + 30, box.y + box.height / 2 + box.height * (n + 1 < visible ? 1 : -1));
      await page.waitForTimeout(100);
      continue;
    }
    samples.push(m.painted - m.dispatched);
  }
  const runningAfter = (await strategies())[0];
  const result = {
    rows,
    tickMs: Number(TICK_MS),
    strategiesRunning: { before: runningBefore, after: runningAfter },
    frames: stream.frames,
    batches: stream.batches,
    batchesPerSecond: round(stream.batches / seconds),
    maxBatchesPerFrame: stream.maxBatchesPerFrame,
    patchesPerBatch: round(stream.patches / Math.max(1, stream.batches)),
    bytesPerBatch: Math.round(stream.bytes / Math.max(1, stream.batches)),
    applyMs: { median: round(quantile(stream.apply, 0.5)), p99: round(quantile(stream.apply, 0.99)) },
    feedEntriesPerSecond: Math.round((ticks1 - ticks0) / seconds),
    hostCpuCores: round((cpu1 - cpu0) / seconds),
    clicks: samples.length,
    inputToPaintMs: { median: round(quantile(samples, 0.5)), p99: round(quantile(samples, 0.99)),
      max: round(Math.max(...samples)) },
  };
  console.log(JSON.stringify(result, null, 2));
  writeFileSync(join(artifacts, `desk-bench${STRATEGIES ? `-${STRATEGIES}-strategies` : ''}.json`),
    JSON.stringify(result, null, 2));
  await page.screenshot({ path: join(artifacts, 'desk-bench.png') });
  await page.close();
} finally {
  await browser.close();
  host.stdin.end();
  server.kill('SIGTERM');
  await new Promise(r => setTimeout(r, 500));
  host.kill('SIGKILL');
  rmSync(data, { recursive: true, force: true });
}
