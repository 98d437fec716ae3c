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
  const { page } = await openDesktop(browser, host.url);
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

  const latencies = [];
  for (let i = 0; i < 60; ++i) {
    const id = `#c${(i * 7) % 50}_${(i * 3) % 20}`;
    const cell = page.locator(id);
    const box = await cell.boundingBox();
    const measured = cell.evaluate(el => new Promise(resolve => {
      let t0 = 0;
      el.addEventListener('pointerdown', () => { t0 = performance.now(); }, { once: true });
      const obs = new MutationObserver(() => {
        if (!t0 || !el.textContent.startsWith('hit')) return;
        obs.disconnect();
        requestAnimationFrame(() => resolve(performance.now() - t0));
      });
      obs.observe(el, { childList: true, characterData: true, subtree: true });
    }));
    await page.mouse.click(box.x + box.width / 2, box.y + box.height / 2);
    latencies.push(await measured);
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
