// The desktop follows the zoom, in the real program against SimServer's
// market: at 2560x1440 the trader opens the desk, the ladder, accounts, the
// option desk and the volatility editor, zooms in with Ctrl+Plus: the main
// window still spans the page with its whole toolbar, every pane lies in the
// page, a splitter follows the pointer. Ctrl with the wheel steps once a
// notch and a pinch's small deltas add up before they step; Ctrl+0 is 100 %.
// A wide window zoomed out to 25 % keeps its connection and takes clicks.
// The zoom saved with the layout is back after a restart.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { mkdtempSync, rmSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { artifacts, launchBrowser, limit, openDesktop, settled } from '../../../Platform/Display/browser/host.mjs';
import { freePort, instrumentDesk, login, mainWindow, openInstrumentDesk, startProgram, startServer, until } from '../../Support/browser/program.mjs';

const SEED = 43;
const zoomOf = page => page.evaluate(() => Number(document.documentElement.style.zoom || 1));
const shot = (page, name) => page.screenshot({ path: join(artifacts, `zoom-${name}.png`) });

// The desktop laid out for the page at this zoom: the main window as wide as
// the page, its last button inside it, every docked pane inside the page.
async function fitted(page, label) {
  const { width, height } = page.viewportSize();
  await until(`${label}: laid out for the page`, async () => {
    const main = await mainWindow(page).boundingBox();
    const last = await mainWindow(page).getByRole('button', { name: 'Save layout' }).boundingBox();
    if (!main || !last || Math.abs(main.width - width) > 2 || last.x + last.width > main.x + main.width) return false;
    const panes = await page.locator('.cv-dock-group').evaluateAll(gs => gs.map(g => g.getBoundingClientRect().toJSON()));
    return panes.length > 0 && panes.every(r => r.x >= -1 && r.y >= -1 && r.right <= width + 2 && r.bottom <= height + 2);
  }, 15000);
}

async function stepTo(page, key, want) {
  await page.keyboard.press(key);
  await until(`zoom ${want}`, async () => (await zoomOf(page)) === want, 5000);
  await settled(page);
}

let browser;
before(async () => { browser = await launchBrowser(); });
after(async () => { await browser?.close(); });

test('the desktop follows the zoom, stays whole, and keeps the zoom with its layout', async () => {
  const data = mkdtempSync(join(tmpdir(), 'colvane-zoom-'));
  const [port, listPort] = [await freePort(), await freePort()];
  const server = await startServer(data, port, listPort, SEED);
  let program;
  let page;
  try {
    program = await startProgram(data, listPort);
    let errors;
    ({ page, errors } = await openDesktop(browser, program.url, { width: 2560, height: 1440 }));
    await login(page, data, 'trader');
    const { futures } = await openInstrumentDesk(page);
    const desk = instrumentDesk(page);
    // Each tool opened from the desk: its pane, as a group of its own or a tab.
    for (const [button, title] of [['#depth', 'Market depth'], ['#optionDesk', 'Option desk'],
      ['#volEditor', 'Volatility editor']]) {
      if (!(await desk.isVisible())) await page.locator('.cv-dock-tab', { hasText: 'Instrument desk' }).first().click();
      await desk.locator('#items tr.item').nth(futures).click();
      await desk.locator(button).click();
      await until(`${button} opened`, async () =>
        (await page.locator(`.cv-dock-group[aria-label^="${title}"]`).count()) +
        (await page.locator('.cv-dock-tab', { hasText: title }).count()) > 0, 15000);
    }
    await mainWindow(page).getByRole('button', { name: 'Accounts', exact: true }).click();
    await page.locator('.cv-dock-group[aria-label="Accounts"], .cv-dock-tab:has-text("Accounts")').first()
      .waitFor({ timeout: limit(15000) });
    await settled(page);
    await fitted(page, '100 %');
    await shot(page, '2560x1440-100');

    // Ctrl+Plus three times: 110, 125, 150 %; the program's screen is the
    // page's at that zoom.
    await desk.locator('#items tr.item').nth(futures).click();
    await stepTo(page, 'Control+Equal', 1.1);
    await stepTo(page, 'Control+Equal', 1.25);
    await stepTo(page, 'Control+Equal', 1.5);
    await fitted(page, '150 %');
    await until('the program\'s screen at 150 %', async () =>
      Math.abs((await mainWindow(page).evaluate(f => f.offsetWidth)) - Math.round(2560 / 1.5)) <= 2, 10000);
    await shot(page, '2560x1440-150');

    // A splitter between docked panes follows the pointer at this zoom.
    const splitter = page.locator('.cv-dock-split:not(.cv-dock-split-v)').first();
    const at = await splitter.boundingBox();
    await page.mouse.move(at.x + at.width / 2, at.y + at.height / 2);
    await page.mouse.down();
    await page.mouse.move(at.x + at.width / 2 - 60, at.y + at.height / 2, { steps: 6 });
    await page.mouse.up();
    await until('the splitter where it was let go', async () => {
      const now = await page.locator('.cv-dock-split:not(.cv-dock-split-v)').first().boundingBox();
      return now && Math.abs(now.x - (at.x - 60)) <= 3;
    }, 10000);

    // The wheel: one notch is one step; a pinch's many small deltas add up.
    await page.keyboard.down('Control');
    await page.mouse.move(1280, 900);
    await page.mouse.wheel(0, 100);
    await until('one notch out', async () => (await zoomOf(page)) === 1.25, 5000);
    for (let i = 0; i < 30; i++) await page.mouse.wheel(0, -4);
    await settled(page);
    assert.equal(await zoomOf(page), 1.5, 'a pinch of 120 px is one step, never a jump to 500 %');
    await page.keyboard.up('Control');
    await stepTo(page, 'Control+Digit0', 1);
    await fitted(page, 'back to 100 %');

    // A wide window far out: the screen reported stays within the program's
    // limit, the connection holds and a click still works.
    await page.setViewportSize({ width: 5120, height: 1440 });
    for (const z of [0.9, 0.8, 0.75, 0.67, 0.5, 0.33, 0.25]) await stepTo(page, 'Control+Minus', z);
    await settled(page);
    await until('still connected', () => page.evaluate(() => document.getElementById('cv-status').hidden), 5000);
    const messages = mainWindow(page).getByRole('button', { name: 'Messages', exact: true });
    await messages.click();
    await page.locator('.cv-dock-group[aria-label="Messages"]').waitFor({ timeout: limit(10000) });
    assert.ok(await page.evaluate(() => document.getElementById('cv-status').hidden), 'no reconnection');
    await shot(page, '5120x1440-25');

    // 150 % saved with the layout, and back after a restart.
    await page.setViewportSize({ width: 2560, height: 1440 });
    await stepTo(page, 'Control+Digit0', 1);
    for (const z of [1.1, 1.25, 1.5]) await stepTo(page, 'Control+Equal', z);
    await mainWindow(page).getByRole('button', { name: 'Save layout' }).click();
    await mainWindow(page).locator('#note', { hasText: 'Layout saved' }).waitFor({ timeout: limit(10000) });
    assert.deepEqual(errors.filter(e => !/favicon|WebSocket|ERR_CONNECTION_REFUSED/.test(e)), []);
    await page.close();
    page = null;
    await program.kill();

    program = await startProgram(data, listPort);
    ({ page } = await openDesktop(browser, program.url, { width: 1920, height: 1080 }));
    await login(page, data, 'trader');
    await until('the zoom back', async () => (await zoomOf(page)) === 1.5, 20000);
    await fitted(page, '150 % after a restart');
    await shot(page, '1920x1080-150-restarted');
    await page.setViewportSize({ width: 1280, height: 720 });
    await stepTo(page, 'Control+Digit0', 1);
    await fitted(page, '1280x720 at 100 %');
    await shot(page, '1280x720-100-restarted');
  } catch (e) {
    await page?.screenshot({ path: join(artifacts, 'zoom-failed.png') }).catch(() => {});
    throw e;
  } finally {
    await page?.close();
    await program?.kill();
    await server.stop();
    rmSync(data, { recursive: true, force: true });
  }
});
