// Dragging an instrument from one form to another in Chromium, as a trader
// would: a row of the instrument list dragged with the mouse and let go over
// the chart changes the chart's instrument in the program, and the page shows
// it; Escape during a drag cancels it.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { join } from 'node:path';
import { artifacts, expectText, useDesktop } from '../../../Platform/Display/browser/host.mjs';

const withDesktop = useDesktop();

const center = async locator => {
  const b = await locator.boundingBox();
  return { x: b.x + b.width / 2, y: b.y + b.height / 2 };
};

// Presses on the row and moves the pointer, in steps, over the chart.
async function dragRowOverChart(page, ticker) {
  const from = await center(page.locator(`tr#${ticker}`));
  const to = await center(page.locator('#plot'));
  await page.mouse.move(from.x, from.y);
  await page.mouse.down();
  await page.mouse.move(from.x + 12, from.y + 6, { steps: 3 });
  await page.mouse.move(to.x, to.y, { steps: 12 });
  await page.locator('.cv-drag-ghost').waitFor();
}

test('a row of the instrument list dropped on the chart changes the chart instrument', async () => {
  await withDesktop(async page => {
    await expectText(page, '#ticker', 'none');
    await dragRowOverChart(page, 'SiZ6');
    assert.equal((await page.locator('.cv-drag-ghost').textContent()).trim(), 'SiZ6 92415.0');
    assert.equal(await page.locator('.cv-drop-mark').isVisible(), true);
    await page.screenshot({ path: join(artifacts, 'dragging.png') });
    await page.mouse.up();
    await expectText(page, '#ticker', 'SiZ6');
    await expectText(page, '#hint', 'Price history of SiZ6');
    assert.equal(await page.locator('.cv-drag-ghost').count(), 0);
    await page.screenshot({ path: join(artifacts, 'dropped.png') });

    // Another one replaces it.
    await dragRowOverChart(page, 'BRF7');
    await page.mouse.up();
    await expectText(page, '#ticker', 'BRF7');
  });
});

test('Escape during a drag cancels it and the chart keeps its instrument', async () => {
  await withDesktop(async page => {
    await dragRowOverChart(page, 'RIZ6');
    await page.keyboard.press('Escape');
    await page.locator('.cv-drag-ghost').waitFor({ state: 'detached' });
    await page.mouse.up();
    await expectText(page, '.status', 'Drag of RIZ6 cancelled');
    await expectText(page, '#ticker', 'none');
    // Both windows are still there: Escape closed nothing.
    assert.equal(await page.locator('.cv-window').count(), 2);
  });
});
