// The option series chart as a trader uses it, in the real program against
// the real SimServer with a fixed seed: "Series chart" opens an empty chart;
// the futures dragged from the instrument desk shows the smile of its series
// at the ask, bid and last prices with the day volumes; the second series is
// chosen (the first expires today); the lines follow the market; a mark is
// added; after a restart the chart is back with its underlying.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { mkdtempSync, readFileSync, rmSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { artifacts, launchBrowser, limit, openDesktop, settled } from '../../../Platform/Display/browser/host.mjs';
import { askToClose, closePanes, frame, freePort, instrumentDesk, login, mainWindow, openInstrumentDesk, startProgram, startServer, until } from '../../Support/browser/program.mjs';

const SEED = 39;
const optionDesk = page => page.locator('.cv-dock-group', { has: page.locator('#calls') });
const chartPane = page => page.locator('.cv-dock-body > .cv-window', { has: page.locator('#seriesType') }).first();
const text = async loc => ((await loc.textContent()) || '').trim();
const legend = pane => pane.locator('#chart svg g.legend-item').evaluateAll(gs => gs.map(g => g.textContent.trim()));
const values = pane => pane.locator('#rows tr').evaluateAll(trs =>
  trs.map(tr => [...tr.querySelectorAll('td')].map(td => td.textContent.trim())));

async function drag(page, from, to) {
  const a = await from.boundingBox();
  const b = await to.boundingBox();
  await page.mouse.move(a.x + 20, a.y + a.height / 2);
  await page.mouse.down();
  await page.mouse.move(a.x + 32, a.y + a.height / 2 + 6, { steps: 3 });
  await page.mouse.move(b.x + b.width / 2, b.y + b.height / 2, { steps: 12 });
  await page.locator('.cv-drag-ghost').waitFor({ timeout: limit(5000) });
  await page.mouse.up();
  await page.locator('.cv-drag-ghost').waitFor({ state: 'detached' });
}
async function typeInto(page, loc, value) {
  await loc.click();
  await page.keyboard.press('Control+A');
  await page.keyboard.type(value);
  await page.keyboard.press('Enter');
}

let browser;
before(async () => { browser = await launchBrowser(); });
after(async () => { await browser?.close(); });

test('the series chart: a futures from the desk, its smile at three prices, a mark, a restart', async () => {
  const data = mkdtempSync(join(tmpdir(), 'colvane-serieschart-'));
  const [port, listPort] = [await freePort(), await freePort()];
  const server = await startServer(data, port, listPort, SEED);
  let program;
  let ticker;
  try {
    try {
      program = await startProgram(data, listPort);
      const { page, errors } = await openDesktop(browser, program.url, { width: 1920, height: 1080 });
      await login(page, data, 'trader');
      const { tickers, futures } = await openInstrumentDesk(page);
      // The charts need the room: the first start's Messages and Orders & trades closed.
      await closePanes(page, 'Messages', 'Orders & trades');
      ticker = tickers[futures];

      // "Series chart" on the toolbar: an empty chart that asks for an instrument.
      const button = mainWindow(page).getByRole('button', { name: 'Series chart', exact: true });
      assert.equal(await button.isEnabled(), true);
      await button.click();
      await chartPane(page).waitFor({ timeout: limit(10000) });
      await until('the chart asks for an instrument',
        async () => /Drop an instrument/.test(await text(chartPane(page).locator('#status'))));

      // A call of the futures dragged from its option desk: the futures and
      // the call's series, then the second series.
      await page.screenshot({ path: join(artifacts, 'serieschart-empty-1920x1080.png') });
      await instrumentDesk(page).locator('#items tr.item').nth(futures).click();
      await instrumentDesk(page).locator('#optionDesk').focus();
      await page.keyboard.press('Enter');
      await optionDesk(page).waitFor({ timeout: limit(15000) });
      await optionDesk(page).locator('#calls tr.near').waitFor({ timeout: limit(15000) });
      await drag(page, optionDesk(page).locator('#calls tr.near td').nth(1), chartPane(page).locator('#chart'));
      await until('the futures is the underlying', async () => (await text(chartPane(page).locator('#base'))) === ticker);
      const series = chartPane(page).locator('#series option');
      await until('two series or more', async () => (await series.count()) >= 2);
      await chartPane(page).locator('#series').selectOption('1');
      await until('the second series', async () => (await chartPane(page).locator('#series').inputValue()) === '1');

      // Eleven strikes around the price with the volatilities of their prices.
      const filled = async () => {
        const rows = await values(chartPane(page));
        if (rows.length !== 11) return false;
        // The rows of the second series, not those of the first still shown
        // (a series expiring today has volatilities far beyond these).
        if (!rows.every(r => [1, 2, 3].every(c => !r[c] || (Number(r[c]) > 1 && Number(r[c]) < 300)))) return false;
        return [1, 2, 3].every(c => rows.filter(r => /^\d+\.\d\d$/.test(r[c])).length >= 5);
      };
      await until('the smile at ask, bid and last', filled, 20000);
      const rows = await values(chartPane(page));
      for (const r of rows)
        for (const c of [1, 2, 3])
          if (r[c]) assert.ok(Number(r[c]) > 1 && Number(r[c]) < 300, `a volatility in percent: ${r}`);
      const strikes = rows.map(r => Number(r[0]));
      assert.deepEqual(strikes, [...strikes].sort((a, b) => a - b), 'strikes ascending');
      await until('the lines drawn', async () => {
        const names = await legend(chartPane(page));
        return ['Ask', 'Bid', 'Last', 'Day volume'].every(n => names.includes(n));
      }, 10000);

      // Refreshed every 2 seconds: the lines follow the market.
      await typeInto(page, chartPane(page).locator('#period'), '2');
      const svg = async () => chartPane(page).locator('#chart svg').innerHTML();
      const before = await svg();
      await until('the smile follows the market', async () => (await svg()) !== before, 20000);
      await page.screenshot({ path: join(artifacts, 'serieschart-1920x1080.png') });

      // A mark at the money, named by the trader from the keyboard.
      await chartPane(page).locator('#addMark').click();
      await until('a mark', async () => (await text(chartPane(page).locator('#markList'))).includes('Mark 1'));
      await until('the mark drawn', async () => (await legend(chartPane(page))).includes('Marks'));
      await typeInto(page, chartPane(page).locator('#markName'), 'ATM');
      await until('the mark renamed', async () => (await text(chartPane(page).locator('#markList'))).includes('ATM'));
      // The label follows at the chart's next drawing.
      await until('the mark labelled on the chart', async () =>
        (await chartPane(page).locator('#chart svg text').allTextContents()).some(t => t.trim() === 'ATM'));
      await page.screenshot({ path: join(artifacts, 'serieschart-mark-1920x1080.png') });

      // At 1280x720.
      await page.setViewportSize({ width: 1280, height: 720 });
      await until('fitted to 1280', async () => (await mainWindow(page).boundingBox())?.width === 1280);
      await settled(page);
      await page.screenshot({ path: join(artifacts, 'serieschart-1280x720.png') });
      await page.setViewportSize({ width: 1920, height: 1080 });
      await settled(page);

      // Closed from its title bar: the layout is saved.
      await askToClose(page);
      await page.keyboard.press('Enter');
      assert.equal(await program.exited, 0);
      assert.deepEqual(errors.filter(e => !/favicon|WebSocket|ERR_CONNECTION_REFUSED/.test(e)), []);
      await page.close();
    } finally {
      await program?.kill();
    }

    // Started again: the chart is back with its underlying after login.
    program = await startProgram(data, listPort);
    const { page } = await openDesktop(browser, program.url, { width: 1920, height: 1080 });
    const form = frame(page, 'Connection');
    await form.waitFor({ timeout: limit(20000) });
    await page.keyboard.press('Escape');
    await form.waitFor({ state: 'detached', timeout: limit(10000) });
    await chartPane(page).waitFor({ timeout: limit(10000) });
    await mainWindow(page).getByRole('button', { name: 'Connect', exact: true }).click();
    await login(page, data, 'trader');
    await until('the underlying back', async () => (await text(chartPane(page).locator('#base'))) === ticker, 15000);
    await until('its smile again', async () => (await values(chartPane(page))).length === 11, 15000);
    await page.screenshot({ path: join(artifacts, 'serieschart-after-restart.png') });
    const log = readFileSync(join(data, 'Log', 'colvane.log'), 'utf8');
    const bad = log.split('\n').filter(l => /\berror\b/i.test(l) && /[Ss]eries chart/.test(l));
    assert.deepEqual(bad, []);
    await page.close();
  } finally {
    await program?.kill();
    await server.stop();
    rmSync(data, { recursive: true, force: true });
  }
});
