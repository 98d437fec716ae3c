// The log viewer and the chart as a trader sees and uses them in Chromium.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { join } from 'node:path';
import { artifacts, launchBrowser, limit, openDesktop, settled, startHost, until } from '../../Platform/Display/browser/host.mjs';

let browser;
before(async () => { browser = await launchBrowser(); });
after(async () => { await browser?.close(); });

async function withDesktop(args, fn) {
  const host = await startHost(args);
  const { page, errors } = await openDesktop(browser, host.url);
  try {
    await fn(page);
    assert.deepEqual(errors.filter(e => !/favicon/.test(e)), []);
  } finally {
    await page.close();
    await host.stop();
  }
}

test('the log viewer shows the lines held before it opened, then new lines live', async () => {
  await withDesktop(['--log'], async page => {
    const rows = page.locator('#msgs tbody tr');
    await rows.first().waitFor({ timeout: limit(10000) });
    assert.equal(await rows.first().locator('td.text').textContent(), 'before the viewer 0');
    const ticks = async () => (await page.locator('#msgs tbody tr td.text').allTextContents())
      .filter(t => t.startsWith('tick ')).map(t => Number(t.slice(5)));
    const shown = await ticks();
    const latest = shown.length ? shown[shown.length - 1] : 0;
    // New lines keep arriving while the page is open, each once and in order.
    await page.locator('#msgs tbody tr td.text', { hasText: new RegExp(`^tick ${latest + 3}$`) })
      .waitFor({ timeout: limit(10000) });
    const all = await ticks();
    assert.deepEqual(all, all.map((_, i) => i + 1));
    assert.ok(all.length >= latest + 3);
    await page.locator('#msgs tbody tr.Warning td.text').first().waitFor({ timeout: limit(5000) });
    assert.equal(await page.locator('#msgs tbody tr.Warning td.text').first().textContent(), 'tick 5');
    assert.match(await page.locator('#count').textContent(), /^\d+ lines$/);
    await page.screenshot({ path: join(artifacts, 'log-viewer.png') });
  });
});

test('a chart of a thousand points is drawn and a click on its line reaches the script', async () => {
  await withDesktop(['--chart'], async page => {
    const svg = page.locator('#chart svg.chart');
    await svg.waitFor({ timeout: limit(10000) });
    assert.equal(await page.locator('#chart g.series-0').count(), 1);
    // The axis labels went through the form's label function.
    assert.ok((await page.locator('#chart g.axis-bottom text').allTextContents()).some(t => t.startsWith('D')));
    await page.screenshot({ path: join(artifacts, 'chart.png') });

    // Click exactly on the line: find a point of its path on the screen.
    const target = await page.locator('#chart g.series-0 path, #chart g.series-0 polyline').first().evaluate(el => {
      const box = el.ownerSVGElement.getBoundingClientRect();
      const len = el.getTotalLength();
      const p = el.getPointAtLength(len / 2);
      return { x: box.left + p.x, y: box.top + p.y };
    });
    await page.mouse.click(target.x, target.y);
    await page.locator('#clicked', { hasText: 'Series 0 point' }).waitFor({ timeout: limit(10000) });
    const index = Number((await page.locator('#clicked').textContent()).split(' ').pop());
    assert.ok(index > 300 && index < 700, `clicked point ${index}`);
  });
});

test('the colour line follows a drag and the cursor follows the pointer over the line', async () => {
  await withDesktop(['--chart'], async page => {
    const line = page.locator('#chart line.color-line');
    // A level line is as thin as its stroke: it is there once attached.
    await line.waitFor({ state: 'attached', timeout: limit(10000) });
    const at = async () => line.evaluate(el => {
      const box = el.ownerSVGElement.getBoundingClientRect();
      return { x: box.left + Number(el.getAttribute('x1')) + 120, y: box.top + Number(el.getAttribute('y1')) };
    });
    const start = await at();
    // Drag the level up by 80 pixels, as a trader does.
    await page.mouse.move(start.x, start.y);
    await page.mouse.down();
    for (let i = 1; i <= 8; ++i) await page.mouse.move(start.x, start.y - i * 10);
    await page.mouse.up();
    await page.locator('#level', { hasText: /^begin,drag,end at \d+$/ }).waitFor({ timeout: limit(10000) });
    const level = Number((await page.locator('#level').textContent()).split(' ').pop());
    assert.ok(level > 100500, `the level moved up to ${level}`);
    // The line is drawn where it was let go.
    let moved = await at();
    await until('the line drawn where it was let go', async () => {
      moved = await at();
      return Math.abs(moved.y - (start.y - 80)) <= 3;
    }).catch(() => null);
    assert.ok(Math.abs(moved.y - (start.y - 80)) <= 3, `line drawn at ${moved.y}, pointer at ${start.y - 80}`);

    // The cursor snaps to the line's points under the pointer.
    const box = await page.locator('#chart svg.chart').boundingBox();
    await page.mouse.move(box.x + box.width / 2, box.y + box.height / 2);
    const cursorAt = async () => Number(((await page.locator('#cursor').textContent()).match(/^Cursor (\d+): \d+$/) || [])[1]);
    let index = await cursorAt();
    await until('the cursor on the line', async () => {
      index = await cursorAt();
      return index > 400 && index < 700;
    }).catch(() => null);
    assert.ok(index > 400 && index < 700, `the cursor is at point ${index}`);
    await page.locator('#chart g.cursor').waitFor({ timeout: limit(5000) });
    await page.screenshot({ path: join(artifacts, 'chart-tools.png') });
  });
});

test('a drag of the colour line let go over another chart ends in the chart where it began', async () => {
  await withDesktop(['--chart'], async page => {
    const line = page.locator('#chart line.color-line');
    await line.waitFor({ state: 'attached', timeout: limit(10000) });
    await page.locator('#spark svg.chart').waitFor({ timeout: limit(10000) });
    const start = await line.evaluate(el => {
      const box = el.ownerSVGElement.getBoundingClientRect();
      return { x: box.left + Number(el.getAttribute('x1')) + 120, y: box.top + Number(el.getAttribute('y1')) };
    });
    const spark = await page.locator('#spark svg.chart').boundingBox();
    await page.mouse.move(start.x, start.y);
    await page.mouse.down();
    await page.mouse.move(start.x, start.y - 20);
    await page.mouse.move(spark.x + spark.width / 2, spark.y + spark.height / 2, { steps: 5 });
    await page.mouse.up();
    // The chart where the press began hears the release: the drag ends.
    await page.locator('#level', { hasText: /^begin,drag,end at \d+$/ }).waitFor({ timeout: limit(10000) });
  });
});

test('a drag of the colour line that the browser cancels ends in its chart', async () => {
  await withDesktop(['--chart'], async page => {
    const line = page.locator('#chart line.color-line');
    await line.waitFor({ state: 'attached', timeout: limit(10000) });
    const start = await line.evaluate(el => {
      const box = el.ownerSVGElement.getBoundingClientRect();
      return { x: box.left + Number(el.getAttribute('x1')) + 120, y: box.top + Number(el.getAttribute('y1')) };
    });
    await page.mouse.move(start.x, start.y);
    await page.mouse.down();
    await page.mouse.move(start.x, start.y - 20, { steps: 2 });
    // The browser takes the pointer (a touch turned into a scroll, a window
    // switch): no pointerup follows, only pointercancel.
    await page.evaluate(() => window.dispatchEvent(new PointerEvent('pointercancel', { pointerId: 1, bubbles: true })));
    await page.locator('#level', { hasText: /^begin,drag,end at \d+$/ }).waitFor({ timeout: limit(10000) });
    await page.mouse.up();
  });
});

test('the splash shows its picture, its text and the start\'s progress above the desktop', async () => {
  await withDesktop(['--splash'], async page => {
    const picture = page.locator('#picture');
    await picture.waitFor({ timeout: limit(10000) });
    await page.waitForFunction(() => {
      const frames = [...document.querySelectorAll('*')].map(e => e.shadowRoot).filter(Boolean);
      const img = frames.map(r => r.querySelector('#picture')).find(Boolean);
      return img && img.complete && img.naturalWidth === 640;
    }, null, { timeout: limit(10000) });
    assert.equal(await page.locator('#text').textContent(), 'Wait while application load its data...');
    assert.equal(await page.locator('#bar').getAttribute('value'), '60');
    assert.equal(await page.locator('#bar').isVisible(), true);
    const box = await picture.boundingBox();
    assert.equal(Math.round(box.width), 640);
    assert.equal(Math.round(box.height), 360);
    await page.screenshot({ path: join(artifacts, 'splash-1920.png') });
    // A smaller page: the splash is centred on it again.
    await page.setViewportSize({ width: 1280, height: 720 });
    await page.waitForFunction(() => {
      const frames = [...document.querySelectorAll('*')].map(e => e.shadowRoot).filter(Boolean);
      const r = frames.map(f => f.querySelector('#picture')).find(Boolean).getBoundingClientRect();
      return Math.abs(r.x - (1280 - 640) / 2) <= 2 && Math.abs(r.y - (720 - 360) / 2) <= 2;
    }, null, { timeout: limit(10000) });
    await page.screenshot({ path: join(artifacts, 'splash-1280.png') });
  });
});
