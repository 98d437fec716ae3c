// The ladder in Chromium while SimServer moves its book fast, on demand:
// `cmake --build <dir> --target bench_ladder_browser` (TICK_MS, KEYS). The
// real program and `simserver --tick-ms TICK_MS` (10): the ladder of the
// desk's first futures open; for 5 s the page's animation frames, the patch
// batches and their most per frame and the depth records the session
// received; then KEYS (300) Up and Down presses on the ladder, each from
// Chromium's dispatch of the key until the level it chose is painted.
import { mkdtempSync, mkdirSync, rmSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { artifacts, launchBrowser, openDesktop } from '../../tests/Platform/Display/browser/host.mjs';
import { freePort, login, mainWindow, startProgram, startServer, until } from
  '../../tests/Colvane/Support/browser/program.mjs';

const TICK_MS = String(process.env.TICK_MS || 10);
const KEYS = Number(process.env.KEYS || 300);
const quantile = (xs, q) => {
  const s = [...xs].sort((a, b) => a - b);
  return s.length ? s[Math.min(s.length - 1, Math.floor(q * s.length))] : NaN;
};
const round = x => Math.round(x * 100) / 100;
const desk = page => page.locator('.cv-dock-group', { has: page.locator('#items') });
const ladder = page => page.locator('.cv-dock-group', { has: page.locator('#ladder') });

const data = mkdtempSync(join(tmpdir(), 'colvane-ladder-bench-'));
const [port, listPort] = [await freePort(), await freePort()];
const server = await startServer(data, port, listPort, 32, ['--tick-ms', TICK_MS]);
const browser = await launchBrowser();
let program;
try {
  program = await startProgram(data, listPort);
  const { page, errors } = await openDesktop(browser, program.url, { width: 1920, height: 1080 });
  process.on('exit', () => { if (errors.length) console.error('page errors:', errors.slice(0, 5)); });
  await login(page, data, 'trader');
  const instruments = mainWindow(page).getByRole('button', { name: 'Instruments', exact: true });
  await until('Instruments enabled', () => instruments.isEnabled());
  await instruments.click();
  await desk(page).locator('#items tr.item').first().click();
  await desk(page).locator('#depth').click();
  await until('the ladder filled', async () =>
    (await ladder(page).locator('#ladder tr.bid').count()) >= 5, 20000);
  await page.waitForTimeout(2000);

  // Streaming for 5 s: frames and batches, the most batches in one frame.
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

  // Input to paint: Down or Up on the ladder until the level it chose is
  // shown chosen and painted.
  await page.evaluate(() => {
    const lat = window.__latency = { armed: null, inFrame: false };
    const raf = window.requestAnimationFrame.bind(window);
    window.requestAnimationFrame = cb => raf(t => {
      lat.inFrame = true;
      try { cb(t); } finally { queueMicrotask(() => { lat.inFrame = false; }); }
    });
    window.addEventListener('keydown', e => {
      if (lat.armed && lat.armed.dispatched === undefined) lat.armed.dispatched = e.timeStamp;
    }, true);
  });
  await ladder(page).locator('#ladder').focus();
  await page.keyboard.press('ArrowDown');
  await page.waitForTimeout(300);
  const samples = [];
  for (let i = 0; i < KEYS; ++i) {
    const key = Math.floor(i / 5) % 2 ? 'ArrowUp' : 'ArrowDown';
    await page.evaluate(() => {
      const lat = window.__latency;
      const table = [...document.querySelectorAll('.cv-client')].map(c => c.shadowRoot.querySelector('#ladder'))
        .find(t => t);
      const was = table.querySelector('tr[cv-current]');
      const m = lat.armed = {};
      m.done = new Promise(resolve => {
        const onChange = () => {
          const now = table.querySelector('tr[cv-current]');
          if (!now || now === was) return;
          seen.disconnect();
          const afterPaint = () => {
            const ch = new MessageChannel();
            ch.port1.onmessage = () => { m.painted = performance.now(); resolve(); };
            ch.port2.postMessage(0);
          };
          if (lat.inFrame) afterPaint(); else requestAnimationFrame(afterPaint);
        };
        const seen = new MutationObserver(onChange);
        seen.observe(table, { attributes: true, subtree: true, attributeFilter: ['cv-current'] });
      });
    });
    await page.keyboard.press(key);
    const m = await page.evaluate(async () => {
      const m = window.__latency.armed;
      await Promise.race([m.done, new Promise(r => setTimeout(r, 3000))]);
      window.__latency.armed = null;
      return { dispatched: m.dispatched, painted: m.painted };
    });
    if (m.painted !== undefined && m.dispatched !== undefined) samples.push(m.painted - m.dispatched);
  }
  const result = {
    tickMs: Number(TICK_MS),
    frames: stream.frames,
    batches: stream.batches,
    batchesPerSecond: round(stream.batches / 5),
    maxBatchesPerFrame: stream.maxBatchesPerFrame,
    patchesPerBatch: round(stream.patches / Math.max(1, stream.batches)),
    applyMs: { median: round(quantile(stream.apply, 0.5)), p99: round(quantile(stream.apply, 0.99)) },
    keys: samples.length,
    inputToPaintMs: { median: round(quantile(samples, 0.5)), p99: round(quantile(samples, 0.99)),
      max: round(Math.max(...samples)) },
  };
  console.log(JSON.stringify(result, null, 2));
  mkdirSync(artifacts, { recursive: true });
  writeFileSync(join(artifacts, 'ladder-bench.json'), JSON.stringify(result, null, 2));
  await page.screenshot({ path: join(artifacts, 'ladder-bench.png') });
  await page.close();
} finally {
  await program?.kill();
  await server.stop();
  await browser.close();
  rmSync(data, { recursive: true, force: true });
}
