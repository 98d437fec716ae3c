// The display in Chromium with a form of 1,000 cells that change all the
// time: batches per animation frame, patches and bytes per batch, the time
// the page takes to apply a batch, and input-to-paint latency (a click on a
// cell in Chromium until the program's change to it has been painted).
// Run: cmake --build <build> --target bench_display_browser (CLICKS=n to
// change the number of clicks, 500 by default).
import { writeFileSync } from 'node:fs';
import { join } from 'node:path';
import { artifacts, launchBrowser, openDesktop, startHost } from '../../tests/Platform/Display/browser/host.mjs';

const quantile = (xs, q) => {
  const s = [...xs].sort((a, b) => a - b);
  return s.length ? s[Math.min(s.length - 1, Math.floor(q * s.length))] : NaN;
};
const round = x => Math.round(x * 100) / 100;
// Enough clicks that the 99th percentile is not simply the slowest one.
const CLICKS = Number(process.env.CLICKS || 500);

const host = await startHost(['--grid']);
const browser = await launchBrowser();
try {
  const { page, errors } = await openDesktop(browser, host.url);
  process.on('exit', () => { if (errors.length) console.error('page errors:', errors.slice(0, 5)); });
  // Stream for a while, counting the page's animation frames.
  const stream = await page.evaluate(async () => {
    const s = window.__colvane.stats;
    const start = { batches: s.batches, patches: s.patches, bytes: s.bytes, applied: s.apply.length };
    let frames = 0;
    let running = true;
    const count = () => { frames++; if (running) requestAnimationFrame(count); };
    requestAnimationFrame(count);
    await new Promise(r => setTimeout(r, 5000));
    running = false;
    const apply = s.apply.slice(start.applied);
    return { frames, batches: s.batches - start.batches, patches: s.patches - start.patches,
      bytes: s.bytes - start.bytes, maxBatchesPerFrame: s.maxBatchesPerFrame, apply };
  });

  // Input to paint, measured inside the page: from the moment Chromium
  // dispatched the click (the event's own time stamp, so time spent waiting
  // for a busy page counts) until the frame that shows the program's change
  // to the cell has been painted (a task posted from that frame runs after
  // its paint). On the way: when the page sent the click, when the batch with
  // the change arrived and when it was applied.
  await page.evaluate(() => {
    const lat = window.__latency = { armed: null, inFrame: false };
    // Whether a change was made in a frame's callbacks (painted in that frame)
    // or between frames (painted in the next).
    const raf = window.requestAnimationFrame.bind(window);
    window.requestAnimationFrame = cb => raf(t => {
      lat.inFrame = true;
      try { cb(t); } finally { queueMicrotask(() => { lat.inFrame = false; }); }
    });
    window.addEventListener('click', e => {
      if (lat.armed && lat.armed.dispatched === undefined) {
        lat.armed.dispatched = e.timeStamp;
        lat.armed.sent = performance.now();
      }
    }, true);
  });
  const samples = [];
  const roundTrips = [];
  for (let i = 0; i < CLICKS; ++i) {
    const id = `#c${(i * 7) % 40}_${(i * 3) % 20}`;  // rows in view
    const box = await page.locator(id).boundingBox();
    const hit = `hit ${i + 1}`;
    await page.evaluate(([sel, want]) => {
      const lat = window.__latency;
      const cell = [...document.querySelectorAll('.cv-client')].map(c => c.shadowRoot.querySelector(sel)).find(Boolean);
      const m = lat.armed = {};
      m.done = new Promise(resolve => {
        const seen = new MutationObserver(() => {
          if (cell.textContent !== want) return;
          seen.disconnect();
          m.applied = performance.now();
          m.arrived = window.__colvane.stats.arrived;
          let left = 2;
          const end = () => { if (--left === 0) resolve(); };
          // A task posted from a frame runs after that frame's paint.
          const afterPaint = () => {
            const ch = new MessageChannel();
            ch.port1.onmessage = () => { m.painted = performance.now(); end(); };
            ch.port2.postMessage(0);
            requestAnimationFrame(t => { m.nextFrame = t; end(); });
          };
          if (lat.inFrame) afterPaint(); else requestAnimationFrame(afterPaint);
        });
        seen.observe(cell, { childList: true, characterData: true, subtree: true });
      });
    }, [id, hit]);
    const t0 = performance.now();
    await page.mouse.click(box.x + box.width / 2, box.y + box.height / 2);
    const m = await page.evaluate(async () => {
      const m = window.__latency.armed;
      await Promise.race([m.done, new Promise(r => setTimeout(r, 5000))]);
      window.__latency.armed = null;
      return { dispatched: m.dispatched, sent: m.sent, arrived: m.arrived, applied: m.applied, painted: m.painted,
        nextFrame: m.nextFrame };
    });
    roundTrips.push(performance.now() - t0);
    if (m.painted === undefined || m.dispatched === undefined) throw new Error(`the click on ${id} was not painted`);
    samples.push(m);
  }
  const figure = f => {
    const xs = samples.map(f);
    return { median: round(quantile(xs, 0.5)), p99: round(quantile(xs, 0.99)), max: round(Math.max(...xs)) };
  };

  // Batches the page left unapplied because they came before the effect of
  // a click, and had sent again merged with it.
  const held = await page.evaluate(() => window.__colvane.stats.held ?? 0);
  // Pauses the page took after frames that were long to draw.
  const rests = await page.evaluate(() => window.__colvane.stats.rests ?? 0);
  const result = {
    frames: stream.frames,
    batches: stream.batches,
    batchesPerSecond: round(stream.batches / 5),
    maxBatchesPerFrame: stream.maxBatchesPerFrame,
    patchesPerBatch: round(stream.patches / stream.batches),
    bytesPerBatch: Math.round(stream.bytes / stream.batches),
    applyMs: { median: round(quantile(stream.apply, 0.5)), p99: round(quantile(stream.apply, 0.99)) },
    clicks: samples.length,
    held,
    rests,
    inputToPaintMs: figure(m => m.painted - m.dispatched),
    // Where the time goes: the click waiting for the page, the program and the
    // network (page sent the click until the batch arrived), the batch waiting
    // for the next frame, and that frame's own work up to its paint.
    clickToHandlerMs: figure(m => m.sent - m.dispatched),
    handlerToBatchMs: figure(m => m.arrived - m.sent),
    batchToApplyMs: figure(m => m.applied - m.arrived),
    applyToPaintMs: figure(m => m.painted - m.applied),
    // The start of the frame after the painted one: an upper bound on the paint.
    inputToNextFrameMs: figure(m => m.nextFrame - m.dispatched),
    // From the driver: sending the click until the page reported the paint,
    // with the driver's own round trips.
    driverRoundTripMs: { median: round(quantile(roundTrips, 0.5)), p99: round(quantile(roundTrips, 0.99)) },
  };
  console.log(JSON.stringify(result, null, 2));
  writeFileSync(join(artifacts, 'display-bench.json'), JSON.stringify(result, null, 2));
  await page.screenshot({ path: join(artifacts, 'display-bench.png') });
  await page.close();
} finally {
  await browser.close();
  await host.stop();
}
