// The display in Chromium with a form of 1,000 cells that change all the
// time: batches per animation frame, patches and bytes per batch, the time
// the page takes to apply a batch, and input-to-paint latency (a click on a
// cell until the frame after the program's change reached it).
// Run: cmake --build <build> --target bench_display_browser
import { writeFileSync } from 'node:fs';
import { join } from 'node:path';
import { artifacts, launchBrowser, openDesktop, startHost } from '../../tests/Platform/Display/browser/host.mjs';

const quantile = (xs, q) => {
  const s = [...xs].sort((a, b) => a - b);
  return s.length ? s[Math.min(s.length - 1, Math.floor(q * s.length))] : NaN;
};
const round = x => Math.round(x * 100) / 100;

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

  // Input to paint, seen from the driver: from sending the click until a
  // frame of the page shows the program's change (an upper bound: it holds
  // the driver's own round trips).
  const latencies = [];
  for (let i = 0; i < 60; ++i) {
    const id = `#c${(i * 7) % 40}_${(i * 3) % 20}`;  // rows in view
    const box = await page.locator(id).boundingBox();
    const t0 = performance.now();
    await page.mouse.click(box.x + box.width / 2, box.y + box.height / 2);
    await page.waitForFunction(sel => {
      const root = [...document.querySelectorAll('.cv-client')].map(c => c.shadowRoot).find(r => r.querySelector(sel));
      return root && root.querySelector(sel).textContent.startsWith('hit');
    }, id, { polling: 'raf', timeout: 5000 });
    latencies.push(performance.now() - t0);
  }

  const result = {
    frames: stream.frames,
    batches: stream.batches,
    maxBatchesPerFrame: stream.maxBatchesPerFrame,
    patchesPerBatch: round(stream.patches / stream.batches),
    bytesPerBatch: Math.round(stream.bytes / stream.batches),
    applyMs: { median: round(quantile(stream.apply, 0.5)), p99: round(quantile(stream.apply, 0.99)) },
    inputToPaintMs: { median: round(quantile(latencies, 0.5)), p99: round(quantile(latencies, 0.99)),
      max: round(Math.max(...latencies)) },
  };
  console.log(JSON.stringify(result, null, 2));
  writeFileSync(join(artifacts, 'display-bench.json'), JSON.stringify(result, null, 2));
  await page.screenshot({ path: join(artifacts, 'display-bench.png') });
  await page.close();
} finally {
  await browser.close();
  await host.stop();
}
