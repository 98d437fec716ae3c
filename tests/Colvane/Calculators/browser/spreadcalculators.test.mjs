// The vertical and the option spread calculators as a trader uses them, in
// the real program against the real SimServer with a fixed seed, opened
// from the instrument desk's futures row on the second series (the first
// expires today). The vertical one: 11 strike rows with the put and the
// call priced with the market's implied volatilities, the near strikes
// marked, the chosen strike's fields following the market; a typed put
// implied volatility of 25 takes it off line and prices that put at 25 %;
// back on line, the market's volatilities again. The spread one: 12 rows
// "lower/higher" with both spreads and the server's margins; leg 1 at 2
// moves the columns and the margins; the put spread on the option chart.
// After a restart both come back with their settings.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { mkdtempSync, readFileSync, rmSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { artifacts, launchBrowser, limit, openDesktop, settled } from '../../../Platform/Display/browser/host.mjs';
import { askToClose, frame, freePort, instrumentDesk, login, mainWindow, marketMoves, openInstrumentDesk, startProgram, startServer, until } from '../../Support/browser/program.mjs';

const SEED = 37;
const vertical = page => page.locator('.cv-dock-body > .cv-window', { has: page.locator('#putIV') });
const spread = page => page.locator('.cv-dock-body > .cv-window', { has: page.locator('#shares1') });
const chartPane = page => page.locator('.cv-window', { has: page.locator('#refreshGM') });
const rows = (pane, id) => pane.locator(`#${id} tr`).evaluateAll(trs =>
  trs.filter(tr => tr.querySelector('td')).map(tr => [...tr.querySelectorAll('td')].map(td => td.textContent.trim())));
const heads = (pane, id) => pane.locator(`#${id} th[attrPath]`).evaluateAll(hs => hs.map(h => h.getAttribute('attrPath')));
async function column(pane, id, path) {
  const i = (await heads(pane, id)).indexOf(path);
  assert.ok(i >= 0, `a column ${path}`);
  return (await rows(pane, id)).map(r => r[i]);
}
const num = text => Number(String(text).replace(/\s/g, ''));

// Every header and control of the pane in view and whole.
async function checkLayout(pane) {
  const bad = await pane.evaluate(g => {
    const box = g.getBoundingClientRect();
    return [...g.querySelectorAll('th, button, label')].filter(h => getComputedStyle(h).display !== 'none').map(h => {
      const r = h.getBoundingClientRect();
      return { text: h.textContent.trim(), in: r.left >= box.left - 1 && r.right <= box.right + 1,
        cut: h.scrollWidth > h.clientWidth + 1 };
    }).filter(h => !h.in || h.cut);
  });
  assert.deepEqual(bad, [], 'every header and control in view and whole');
}

async function typeInto(page, field, text, key = 'Enter') {
  await field.click();
  await page.keyboard.press('End');
  const length = (await field.inputValue()).length;
  for (let i = 0; i < length; i++) await page.keyboard.press('Backspace');
  await page.keyboard.type(text);
  await page.keyboard.press(key);
}

// The second series chosen from the pane's list.
async function secondSeries(pane) {
  await until('two series listed', async () => (await pane.locator('#series option').count()) >= 2, 15000);
  const second = await pane.locator('#series option').nth(1).getAttribute('value');
  await pane.locator('#series').selectOption(second);
  const text = (await pane.locator('#series option').nth(1).textContent()).trim();
  await until('the second series shown', async () => (await pane.locator('#status').textContent()).includes(text), 15000);
  return text;
}

let browser;
before(async () => { browser = await launchBrowser(); });
after(async () => { await browser?.close(); });

test('the vertical and spread calculators: priced, off line and back, margins, the chart, a restart', async () => {
  const data = mkdtempSync(join(tmpdir(), 'colvane-spreadcalculators-'));
  const [port, listPort] = [await freePort(), await freePort()];
  const server = await startServer(data, port, listPort, SEED, ['--margin-delay-ms', '300']);
  let program;
  let underlying;
  let expiry;
  let page;
  let errors;
  try {
    try {
      program = await startProgram(data, listPort);
      ({ page, errors } = await openDesktop(browser, program.url, { width: 1920, height: 1080 }));
      await login(page, data, 'trader');
      const { tickers, futures } = await openInstrumentDesk(page);
      underlying = tickers[futures];

      // The vertical calculator from the desk, by the keyboard.
      await instrumentDesk(page).locator('#items tr.item').nth(futures).click();
      await instrumentDesk(page).locator('#verticalCalc').focus();
      await page.keyboard.press('Enter');
      await vertical(page).waitFor({ timeout: limit(15000) });
      const table = vertical(page);
      assert.equal((await table.locator('#base').textContent()).trim(), underlying);
      expiry = await secondSeries(table);
      await until('11 strikes', async () => (await rows(table, 'rows')).length === 11, 15000);
      assert.equal(await table.locator('#rows tr.near').count(), 2, 'the two near strikes marked');
      await until('puts and calls priced', async () => {
        const puts = (await column(table, 'rows', 'OptionPut.TheorPrice')).map(num);
        const calls = (await column(table, 'rows', 'OptionCall.TheorPrice')).map(num);
        const deltas = (await column(table, 'rows', 'OptionPut.Delta')).map(num);
        return puts.every(v => v > 0) && calls.filter(v => v > 0).length >= 10 && deltas.every(v => v < 0);
      }, 15000);
      // The market's implied volatilities with the prices, nothing pressed.
      await until('implied volatilities on opening', async () => {
        const puts = (await column(table, 'rows', 'OptionPut.ImpVolatility')).map(num);
        const calls = (await column(table, 'rows', 'OptionCall.ImpVolatility')).map(num);
        return puts.filter(v => v > 0).length >= 5 && calls.filter(v => v > 0).length >= 5;
      }, 10000);
      await settled(page);
      await checkLayout(table);
      await page.screenshot({ path: join(artifacts, 'vertical-online-1920x1080.png') });

      // The chosen strike's fields follow the market as the grid does: the
      // strike whose put trades first is chosen, then its next trade shows.
      const putLasts = () => column(table, 'rows', 'OptionPut.Last');
      const lastsBefore = await putLasts();
      let traded = -1;
      await until('a put trade', async () => {
        traded = (await putLasts()).findIndex((v, i) => v !== lastsBefore[i]);
        return traded >= 0;
      }, 30000);
      await table.locator('#rows tr').filter({ has: page.locator('td') }).nth(traded).click();
      await until('that strike chosen', async () =>
        num((await table.locator('#chosen').textContent()).replace('Strike', '')) ===
          num((await column(table, 'rows', 'Strike'))[traded]));
      const lastChosen = (await putLasts())[traded];
      await until('its next trade', async () => (await putLasts())[traded] !== lastChosen, 60000);
      await until('its Last in the field as in the grid', async () =>
        num(await table.locator('#putLast').inputValue()) === num((await putLasts())[traded]), 3000);

      // 25 typed into the near put's implied volatility.
      const near = table.locator('#rows tr.near').first();
      await near.click();
      await until('the strike chosen', async () => /Strike/.test(await table.locator('#chosen').textContent()));
      const putsBefore = await column(table, 'rows', 'OptionPut.TheorPrice');
      await typeInto(page, table.locator('#putIV'), '25');
      await until('off line', async () => /Off line/.test(await table.locator('#mode').textContent()));
      assert.equal(await table.locator('#onLine').isChecked(), false);
      const strike = num((await table.locator('#chosen').textContent()).replace('Strike', ''));
      const at = (await column(table, 'rows', 'Strike')).map(num).indexOf(strike);
      await until('the put at 25 %', async () => num((await column(table, 'rows', 'OptionPut.ImpVolatility'))[at]) === 25);
      // That put priced at 25 %, the others from the same off-line inputs.
      await until('the put repriced', async () =>
        (await column(table, 'rows', 'OptionPut.TheorPrice'))[at] !== putsBefore[at], 10000);
      assert.ok((await column(table, 'rows', 'OptionCall.TheorPrice')).filter(v => num(v) > 0).length >= 10);
      const offLine = JSON.stringify(await rows(table, 'rows'));
      await marketMoves(page);
      assert.equal(JSON.stringify(await rows(table, 'rows')), offLine, 'off line the market does not reach the rows');
      await page.screenshot({ path: join(artifacts, 'vertical-offline-1920x1080.png') });
      await table.locator('#onLine').focus();
      await page.keyboard.press('Space');
      await until('on line', async () => /On line/.test(await table.locator('#mode').textContent()));
      await until('the typed volatility gone, the market\'s back', async () => {
        const ivs = (await column(table, 'rows', 'OptionPut.ImpVolatility')).map(num);
        return ivs[at] !== 25 && ivs.filter(v => v > 0).length >= 5;
      });

      // The spread calculator from the desk. Its rows show their figures as
      // they first appear (the model's values of the spreads), not zeros
      // until the first recalculation two seconds later.
      await instrumentDesk(page).locator('#items tr.item').nth(futures).click();
      await instrumentDesk(page).locator('#spreadCalc').click();
      await spread(page).waitFor({ timeout: limit(15000) });
      const spreads = spread(page);
      const firstFigures = spreads.locator('#rows').evaluate((table, wait) => new Promise(resolve => {
        const look = () => {
          const i = [...table.querySelectorAll('th[attrPath]')].map(h => h.getAttribute('attrPath')).indexOf('TpricePut');
          const trs = [...table.querySelectorAll('tr')].filter(tr => tr.querySelector('td'));
          if (i < 0 || !trs.length) return false;
          resolve(trs.map(tr => (tr.querySelectorAll('td')[i]?.textContent || '').trim()));
          return true;
        };
        if (look()) return;
        const watch = new MutationObserver(() => { if (look()) watch.disconnect(); });
        watch.observe(table, { childList: true, subtree: true, characterData: true });
        setTimeout(() => { watch.disconnect(); resolve(null); }, wait);
      }), limit(15000));
      assert.equal(await secondSeries(spreads), expiry);
      await until('12 rows', async () => (await rows(spreads, 'rows')).length === 12, 15000);
      const seen = await firstFigures;
      assert.ok(seen && seen.filter(v => num(v) > 0).length >= seen.length - 2, `figures from the first sight: ${seen}`);
      const pairs = await column(spreads, 'rows', 'sStrike');
      for (const pair of pairs) {
        const [low, high] = pair.split('/').map(num);
        assert.ok(low < high, `lower first: ${pair}`);
      }
      await until('the spreads and margins', async () => {
        const t = (await column(spreads, 'rows', 'TpricePut')).map(num);
        const m = (await column(spreads, 'rows', 'MarketPut'));
        const gm = (await column(spreads, 'rows', 'ByGMPut')).map(num);
        const delta = (await column(spreads, 'rows', 'DeltaPut')).map(num);
        return t.filter(v => v > 0).length >= 10 && m.every(v => v !== '') && gm.filter(v => v > 0).length >= 10 &&
          delta.some(v => v !== 0);
      }, 20000);
      await settled(page);
      await checkLayout(spreads);
      await page.screenshot({ path: join(artifacts, 'spread-1920x1080.png') });
      const margins = await column(spreads, 'rows', 'ByGMPut');
      const deltas = await column(spreads, 'rows', 'DeltaPut');
      await typeInto(page, spreads.locator('#shares1'), '2');
      await until('the columns with leg 1 at 2', async () =>
        JSON.stringify(await column(spreads, 'rows', 'DeltaPut')) !== JSON.stringify(deltas), 10000);
      await until('the margins with leg 1 at 2', async () =>
        JSON.stringify(await column(spreads, 'rows', 'ByGMPut')) !== JSON.stringify(margins), 10000);
      for (const wrong of ['1000001', '1.5', '']) {
        await typeInto(page, spreads.locator('#shares1'), wrong);
        await until(`'${wrong}' refused`, async () =>
          /Leg 1 must be a whole number/.test(await spreads.locator('#status').textContent()) &&
          (await spreads.locator('#shares1').inputValue()) === '2');
        // The next accepted input ends the refusal.
        await typeInto(page, spreads.locator('#strikes'), '5');
        await until('the refusal over', async () => /pairs of strikes/.test(await spreads.locator('#status').textContent()));
      }
      assert.equal(num(await spreads.locator('#shares1').inputValue()), 2);

      // The put spread of the row at the money on the option chart.
      await spreads.locator('#rows tr.near').last().click();
      await spreads.locator('#putChart').click();
      await chartPane(page).first().waitFor({ timeout: limit(15000) });
      const chart = chartPane(page).first();
      await until('the two legs', async () => (await rows(chart, 'positions')).length === 2, 15000);
      assert.deepEqual((await column(chart, 'positions', 'Shares')).map(num), [-1, 2]);
      const legs = await column(chart, 'positions', 'Ticker');
      assert.match(legs[0], /P\d+$/);
      assert.match(legs[1], /P\d+$/);
      await settled(page);
      await page.screenshot({ path: join(artifacts, 'spread-chart-1920x1080.png') });

      await page.setViewportSize({ width: 1280, height: 720 });
      await until('fitted to 1280', async () => (await mainWindow(page).boundingBox())?.width === 1280);
      await settled(page);
      await page.screenshot({ path: join(artifacts, 'spreadcalculators-1280x720.png') });
      await checkLayout(vertical(page));
      await checkLayout(spread(page));
      await page.setViewportSize({ width: 1920, height: 1080 });

      await askToClose(page);
      await page.keyboard.press('Enter');
      assert.equal(await program.exited, 0);
      assert.deepEqual(errors.filter(e => !/favicon|WebSocket|ERR_CONNECTION_REFUSED/.test(e)), []);
      await page.close();
    } catch (e) {
      await page?.screenshot({ path: join(artifacts, 'spreadcalculators-failed.png') }).catch(() => {});
      throw e;
    } finally {
      await program?.kill();
    }

    // Started again: both calculators back with their settings.
    program = await startProgram(data, listPort);
    ({ page } = await openDesktop(browser, program.url, { width: 1920, height: 1080 }));
    const form = frame(page, 'Connection');
    await form.waitFor({ timeout: limit(20000) });
    await page.keyboard.press('Escape');
    await form.waitFor({ state: 'detached', timeout: limit(10000) });
    // Restored panes (one may be a hidden tab of the other's group).
    await vertical(page).waitFor({ state: 'attached', timeout: limit(10000) });
    await spread(page).waitFor({ state: 'attached', timeout: limit(10000) });
    await mainWindow(page).getByRole('button', { name: 'Connect', exact: true }).click();
    await login(page, data, 'trader');
    await until('the strike table after login', async () => (await rows(vertical(page), 'rows')).length === 11, 15000);
    await until('the spreads after login', async () => (await rows(spread(page), 'rows')).length === 12, 15000);
    assert.equal((await vertical(page).locator('#base').textContent()).trim(), underlying);
    assert.equal((await spread(page).locator('#base').textContent()).trim(), underlying);
    assert.ok((await vertical(page).locator('#status').textContent()).includes(expiry));
    assert.ok((await spread(page).locator('#status').textContent()).includes(expiry));
    assert.equal(await spread(page).locator('#shares1').inputValue(), '2');
    await settled(page);
    await page.screenshot({ path: join(artifacts, 'spreadcalculators-after-restart.png') });
    const log = readFileSync(join(data, 'Log', 'colvane.log'), 'utf8');
    const bad = log.split('\n').filter(l => /\berror\b/i.test(l) && /alculator/.test(l) && !/must be/.test(l));
    assert.deepEqual(bad, []);
    await page.close();
  } finally {
    await program?.kill();
    await server.stop();
    rmSync(data, { recursive: true, force: true });
  }
});
