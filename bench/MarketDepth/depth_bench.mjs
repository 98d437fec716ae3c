// The ladder in Chromium against the real program and SimServer, on demand:
// `cmake --build <dir> --target bench_depth_browser` (ROUNDS). Per round: a
// click on a bid's price cell until the order form is shown, then Enter
// until the own volume shows in the level (SimServer acknowledges at once);
// the orders are canceled between rounds. Prints the median and p99 of
// both.
import { mkdtempSync, rmSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { performance } from 'node:perf_hooks';
import { launchBrowser, openDesktop } from '../../tests/Platform/Display/browser/host.mjs';
import { freePort, login, mainWindow, startProgram, startServer, until } from
  '../../tests/Colvane/Support/browser/program.mjs';

const ROUNDS = Number(process.env.ROUNDS || 30);
const desk = page => page.locator('.cv-dock-group', { has: page.locator('#items') });
const ladder = page => page.locator('.cv-dock-group', { has: page.locator('#ladder') });
const bids = page => ladder(page).locator('#ladder').evaluate(t =>
  [...t.querySelectorAll('tr.bid td.price')].map(td => td.textContent.trim()));
const level = (page, price) => ladder(page).locator('#ladder tr')
  .filter({ has: page.locator('td.price', { hasText: new RegExp(`^${price}$`) }) });

function summary(name, ms) {
  const s = [...ms].sort((a, b) => a - b);
  const at = q => s[Math.min(s.length - 1, Math.floor(q * s.length))];
  console.log(`${name}: median ${at(0.5).toFixed(1)} ms, p99 ${at(0.99).toFixed(1)} ms, ` +
    `max ${s[s.length - 1].toFixed(1)} ms over ${s.length}`);
}

const data = mkdtempSync(join(tmpdir(), 'colvane-depth-bench-'));
const [port, listPort] = [await freePort(), await freePort()];
const server = await startServer(data, port, listPort, 32, ['--tick-ms', '1000']);
const browser = await launchBrowser();
let program;
try {
  program = await startProgram(data, listPort);
  const { page } = await openDesktop(browser, program.url, { width: 1920, height: 1080 });
  await login(page, data, 'trader');
  const instruments = mainWindow(page).getByRole('button', { name: 'Instruments', exact: true });
  await until('Instruments enabled', () => instruments.isEnabled());
  await instruments.click();
  await desk(page).locator('#items tr.item').first().click();
  await desk(page).locator('#depth').click();
  await until('the ladder filled', async () => (await bids(page)).length >= 5, 20000);
  await ladder(page).locator('#showLine').click();
  const dialog = page.locator('.cv-window[aria-label="Order"]');
  const toForm = [], toVolume = [];
  for (let round = 0; round < ROUNDS; ++round) {
    const price = (await bids(page))[4];
    const cell = level(page, price).locator('td.price');
    const box = await cell.boundingBox().catch(() => null);
    if (!box) continue;
    const t0 = performance.now();
    await page.mouse.click(box.x + box.width / 2, box.y + box.height / 2);
    if (!await dialog.waitFor({ timeout: 3000 }).then(() => true, () => false)) continue;
    toForm.push(performance.now() - t0);
    const shown = await dialog.locator('#price').inputValue();
    const t1 = performance.now();
    await page.keyboard.press('Enter');
    if (await level(page, shown).locator('td.own').first().filter({ hasText: /^1$/ })
      .waitFor({ timeout: 5000 }).then(() => true, () => false))
      toVolume.push(performance.now() - t1);
    await ladder(page).locator('#cancelOrders').click();
    await until('own volume cleared', async () =>
      (await level(page, shown).locator('td.own').first().textContent().catch(() => '')).trim() === '', 10000)
      .catch(() => null);
  }
  summary('click on a price to the order form shown', toForm);
  summary('Enter to the own volume shown in the level', toVolume);
  await page.close();
} finally {
  await program?.kill();
  await server.stop();
  await browser.close();
  rmSync(data, { recursive: true, force: true });
}
