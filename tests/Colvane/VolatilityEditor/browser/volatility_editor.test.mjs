// The volatility editor as a market maker uses it, in the real program
// against the real SimServer with a fixed seed: "Volatility editor" on the
// instrument desk's futures row shows the strikes around the price with
// their call and put, the market's implied volatilities of the four quotes,
// both smiles and the server's default volatilities, and the chart draws
// the market's points and the two curves. A typed tilt moves smile 1 at
// once; MM volatilities typed on two rows and "Save to server" give "Sent 2
// volatilities to the server", and the server's answer brings them back: an
// option chart priced from the MM volatilities reprices. After a restart the
// editor returns with its smile.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { mkdtempSync, rmSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { artifacts, launchBrowser, limit, openDesktop, settled } from '../../../Platform/Display/browser/host.mjs';
import { askToClose, drag, frame, freePort, instrumentDesk, login, mainWindow, openInstrumentDesk, startProgram, startServer, until } from '../../Support/browser/program.mjs';

const SEED = 39;
const editorPane = page => page.locator('.cv-dock-body > .cv-window', { has: page.locator('#csiv'), hasNot: page.locator('#calcCoef') });
const coefEditorPane = page => page.locator('.cv-dock-body > .cv-window', { has: page.locator('#calcCoef') });
const rows = pane => pane.locator('#rows tr').evaluateAll(trs =>
  trs.filter(tr => tr.querySelector('td')).map(tr => [...tr.querySelectorAll('td')].map(td => td.textContent.trim())));
const heads = pane => pane.locator('#rows th[attrPath]').evaluateAll(hs => hs.map(h => h.getAttribute('attrPath')));
async function column(pane, path) {
  const i = (await heads(pane)).indexOf(path);
  return (await rows(pane)).map(r => r[i]);
}
const num = text => Number(String(text).replace(/\s/g, ''));
const chartPane = page => page.locator('.cv-dock-body > .cv-window', { has: page.locator('#greek') }).first();
const chartRows = pane => pane.locator('#positions tr').evaluateAll(trs =>
  trs.filter(tr => tr.querySelector('td')).map(tr => [...tr.querySelectorAll('td')].map(td => td.textContent.trim())));
async function chartColumn(pane, path) {
  const i = (await pane.locator('#positions th[attrPath]').evaluateAll(hs => hs.map(h => h.getAttribute('attrPath')))).indexOf(path);
  return (await chartRows(pane)).map(r => r[i]);
}
// A pane docked as a tab behind another is brought to the front.
async function front(page, pane, tab) {
  const tabs = page.locator('.cv-dock-tab', { hasText: tab });
  for (let i = 0; i < await tabs.count() && !(await pane.isVisible()); i++) await tabs.nth(i).click();
  await pane.waitFor({ state: 'visible', timeout: limit(5000) });
}

async function typeInto(page, field, text, key = 'Enter') {
  await field.click();
  await page.keyboard.press('End');
  const length = (await field.inputValue()).length;
  for (let i = 0; i < length; i++) await page.keyboard.press('Backspace');
  await page.keyboard.type(text);
  await page.keyboard.press(key);
}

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

let browser;
before(async () => { browser = await launchBrowser(); });
after(async () => { await browser?.close(); });

test('the volatility editor: rows, smiles, the chart, a save to the server, a restart', async () => {
  const data = mkdtempSync(join(tmpdir(), 'colvane-voleditor-'));
  const [port, listPort] = [await freePort(), await freePort()];
  const server = await startServer(data, port, listPort, SEED);
  let program;
  let page;
  let errors;
  try {
    try {
      program = await startProgram(data, listPort);
      ({ page, errors } = await openDesktop(browser, program.url, { width: 1920, height: 1080 }));
      await login(page, data, 'trader');
      const { tickers, futures } = await openInstrumentDesk(page);

      // From the keyboard: the row, then the button.
      await instrumentDesk(page).locator('#items tr.item').nth(futures).click();
      await instrumentDesk(page).locator('#volEditor').focus();
      await page.keyboard.press('Enter');
      await editorPane(page).waitFor({ timeout: limit(15000) });
      const pane = editorPane(page);
      assert.equal((await pane.locator('#base').textContent()).trim(), tickers[futures]);
      await until('the strikes', async () => (await rows(pane)).length >= 11, 15000);
      // Opened on the second series: the first expires today, and its
      // volatilities run wild; the editor starts on the nearest one that
      // does not.
      const chosenText = loc => loc.evaluate(s => s.options[s.selectedIndex]?.textContent);
      const second = await pane.locator('#series option').nth(1).textContent();
      await until('the second series chosen', async () => (await chosenText(pane.locator('#series'))) === second, 10000);
      const n = (await rows(pane)).length;
      assert.ok(n <= 21 && n % 2 === 1, `2 x 10 + 1 strikes at most: ${n}`);
      const calls = await column(pane, 'Ticker.Ticker');
      const puts = await column(pane, 'PutTicker.Ticker');
      // The put of the same strike, where the series lists one.
      calls.forEach((c, i) => {
        assert.match(c, /C\d+$/);
        if (puts[i] !== '') assert.equal(puts[i], c.replace(/C(\d+)$/, 'P$1'));
      });
      assert.ok(puts.filter(p => p !== '').length >= n / 2, `puts: ${puts}`);
      const strikes = (await column(pane, 'Ticker.Strike')).map(num);
      assert.deepEqual([...strikes].sort((a, b) => a - b), strikes, 'ascending');
      assert.equal(await pane.locator('#rows tr.near').count(), 2, 'the two strikes nearest the price');

      // The market's volatilities (a refresh after the quotes came) and the
      // server's defaults on the options SIM-01 holds.
      await until('the market volatilities', async () => {
        await pane.locator('#refresh').click();
        const bids = (await column(pane, 'CBidIV')).filter(v => num(v) > 0);
        return bids.length >= 3 && num(await pane.locator('#csiv').inputValue()) > 0;
      }, 20000);

      // Smile 1: a level, then a tilt that moves it at once.
      await typeInto(page, pane.locator('#level1'), '30');
      await until('level 30', async () => (await column(pane, 'OrsinIV')).some(v => num(v) === 30));
      const flat = await column(pane, 'OrsinIV');
      assert.ok(flat.every(v => num(v) === 30), `a flat smile at 30: ${flat}`);
      await typeInto(page, pane.locator('#tilt1'), '4');
      await until('tilted', async () => {
        const s = (await column(pane, 'OrsinIV')).map(num);
        return s[0] < 30 && s[s.length - 1] > 30;
      });
      await typeInto(page, pane.locator('#level2'), '26', 'Tab');
      await typeInto(page, pane.locator('#curve2'), '2');
      await until('smile 2', async () => (await column(pane, 'OrsinIV2')).every(v => num(v) >= 26));
      // A non-number is refused with a message; Escape undoes.
      await typeInto(page, pane.locator('#curve1'), 'abc');
      await until('refused', async () => /not a number/.test(await pane.locator('#status').textContent()));
      // The chart: points and two curves.
      await until('the chart drawn', async () => (await pane.locator('#chart svg').count()) > 0);
      await settled(page);
      await checkLayout(pane);
      await page.screenshot({ path: join(artifacts, 'voleditor-1920x1080.png') });

      // MM volatilities on two rows, then "Save to server".
      const chosen = [];
      for (const [i, value] of [[1, '33.5'], [3, '28.25']]) {
        await pane.locator('#rows tr').nth(i + 1).click();
        await until('the row chosen', async () => (await pane.locator('#chosen').textContent()).trim() === calls[i]);
        await typeInto(page, pane.locator('#mm'), value);
        await until('its MM volatility', async () => num((await column(pane, 'MMVolatility'))[i]) === num(value));
        chosen.push(calls[i]);
      }
      await pane.locator('#save').click();
      const saved = page.locator('.cv-window', { hasText: 'Sent 2 volatilities to the server' });
      await saved.waitFor({ timeout: limit(10000) });
      await page.screenshot({ path: join(artifacts, 'voleditor-saved.png') });
      await page.keyboard.press('Enter');
      await saved.waitFor({ state: 'detached', timeout: limit(10000) });

      // An option chart of a call with an ask (the price the position opens
      // at), priced from the MM volatilities: a new MM volatility saved
      // reprices it.
      const asks = (await column(pane, 'CAskIV')).map(num);
      const r = asks.findIndex(v => v > 0);
      assert.ok(r >= 0, `a call with an ask: ${asks}`);
      const saveMM = async value => {
        await pane.locator('#rows tr').nth(r + 1).click();
        await until('the row chosen', async () => (await pane.locator('#chosen').textContent()).trim() === calls[r]);
        await typeInto(page, pane.locator('#mm'), value);
        await pane.locator('#save').click();
        const box = page.locator('.cv-window', { hasText: /Sent \d+ volatilities to the server/ });
        await box.waitFor({ timeout: limit(10000) });
        await page.keyboard.press('Enter');
        await box.waitFor({ state: 'detached', timeout: limit(10000) });
      };
      await saveMM('33.5');
      await mainWindow(page).getByRole('button', { name: 'Option chart', exact: true }).click();
      await chartPane(page).waitFor({ timeout: limit(10000) });
      await front(page, pane, /Volatility editor/);
      // A drop the redraw of the rows made miss is tried again.
      for (let attempt = 1; (await chartRows(chartPane(page))).length === 0; ++attempt) {
        try {
          await drag(page, pane.locator('#rows tr').nth(r + 1).locator('td').nth(1), chartPane(page).locator('#chart'));
          await front(page, chartPane(page), /Option chart/);
          await until('the call on the chart', async () => (await chartRows(chartPane(page))).length === 1, 8000);
        } catch (e) {
          if (attempt === 3) throw e;
          await front(page, pane, /Volatility editor/);
        }
      }
      const chart = chartPane(page);
      await chart.locator('#volType').selectOption('MMVolatility');
      await until('priced at 33.5', async () => num((await chartColumn(chart, 'Volatility'))[0]) === 33.5, 10000);
      const theorAt = async () => (await chart.locator('#tTheorPL').textContent()).trim();
      const before = await theorAt();
      await front(page, pane, /Volatility editor/);
      await saveMM('45');
      await front(page, chart, /Option chart/);
      await until('repriced at 45', async () => num((await chartColumn(chart, 'Volatility'))[0]) === 45, 10000);
      await until('a new theoretical P/L', async () => (await theorAt()) !== before, 10000);
      await page.screenshot({ path: join(artifacts, 'voleditor-optionchart-repriced.png') });

      // "Coefficients editor" on the desk: the variant whose smile 1 takes a
      // coefficient from the trading minutes.
      if (!(await instrumentDesk(page).locator('#items').isVisible()))
        await instrumentDesk(page).locator('.cv-dock-tab').first().click();
      await instrumentDesk(page).locator('#items tr.item').nth(futures).click();
      await instrumentDesk(page).locator('#volEditorEx').click();
      await coefEditorPane(page).waitFor({ timeout: limit(15000) });
      const ex = coefEditorPane(page);
      await until('its strikes', async () => (await rows(ex)).length >= 11, 15000);
      await until('its second series chosen', async () => (await chosenText(ex.locator('#series'))) === second, 10000);
      await typeInto(page, ex.locator('#level1'), '30');
      await until('its smile at 30', async () => (await column(ex, 'OrsinIV')).every(v => num(v) === 30));
      await typeInto(page, ex.locator('#minutes'), '20000');
      await ex.locator('#coef1Active').click();
      await ex.locator('#calcCoef').click();
      await until('a coefficient', async () => num(await ex.locator('#coef1').inputValue()) !== 1, 10000);
      const coef = num(await ex.locator('#coef1').inputValue());
      assert.ok(coef > 0, `the coefficient: ${coef}`);
      await until('smile 1 scaled', async () =>
        (await column(ex, 'OrsinIV')).every(v => Math.abs(num(v) - 30 * coef) < 0.01), 10000);
      await checkLayout(ex);
      await page.screenshot({ path: join(artifacts, 'voleditor-coefficients.png') });
      // Unticked: the smile without it at once.
      await ex.locator('#coef1Active').click();
      await until('smile 1 unscaled', async () => (await column(ex, 'OrsinIV')).every(v => num(v) === 30), 10000);
      await front(page, pane, /Volatility editor/);

      await page.setViewportSize({ width: 1280, height: 720 });
      await until('fitted to 1280', async () => (await mainWindow(page).boundingBox())?.width === 1280);
      await settled(page);
      await page.screenshot({ path: join(artifacts, 'voleditor-1280x720.png') });
      await page.setViewportSize({ width: 1920, height: 1080 });

      const closing = await askToClose(page);
      await page.keyboard.press('Enter');
      assert.equal(await program.exited, 0);
      assert.deepEqual(errors.filter(e => !/favicon|WebSocket|ERR_CONNECTION_REFUSED/.test(e)), []);
      await page.close();
    } catch (e) {
      await page?.screenshot({ path: join(artifacts, 'voleditor-failed.png') }).catch(() => {});
      throw e;
    } finally {
      await program?.kill();
    }

    // Started again: the editor returns with its smile and, after login,
    // its rows.
    program = await startProgram(data, listPort);
    ({ page } = await openDesktop(browser, program.url, { width: 1920, height: 1080 }));
    const form = frame(page, 'Connection');
    await form.waitFor({ timeout: limit(20000) });
    await page.keyboard.press('Escape');
    await form.waitFor({ state: 'detached', timeout: limit(10000) });
    await editorPane(page).waitFor({ timeout: limit(10000) });
    assert.equal(await editorPane(page).locator('#level1').inputValue(), '30');
    assert.equal(await editorPane(page).locator('#tilt1').inputValue(), '4');
    await mainWindow(page).getByRole('button', { name: 'Connect', exact: true }).click();
    await login(page, data, 'trader');
    await until('the rows after login', async () => (await rows(editorPane(page))).length >= 11, 15000);
    await page.screenshot({ path: join(artifacts, 'voleditor-after-restart.png') });
    await page.close();
  } finally {
    await program?.kill();
    await server.stop();
    rmSync(data, { recursive: true, force: true });
  }
});

// Input is never lost: a position volatility typed and left with Tab is
// the row's at once (the grid shows it), a smile level left by a click
// elsewhere is applied, and a curve still being typed when the pane is
// closed is kept too; the editor opened again on the same underlying comes
// back with its smiles' level, tilt and curve.
test('the volatility editor: fields left by Tab, a click or closing are applied; the smiles come back', async () => {
  const data = mkdtempSync(join(tmpdir(), 'colvane-voleditor-keep-'));
  const [port, listPort] = [await freePort(), await freePort()];
  const server = await startServer(data, port, listPort, SEED);
  let program;
  let page;
  try {
    program = await startProgram(data, listPort);
    let errors;
    ({ page, errors } = await openDesktop(browser, program.url, { width: 1280, height: 720 }));
    await login(page, data, 'trader');
    const { futures } = await openInstrumentDesk(page);
    const open = async () => {
      await instrumentDesk(page).locator('#items tr.item').nth(futures).click();
      await instrumentDesk(page).locator('#volEditor').click();
      await editorPane(page).waitFor({ timeout: limit(15000) });
      await until('the strikes', async () => (await rows(editorPane(page))).length >= 11, 15000);
      return editorPane(page);
    };
    const pane = await open();
    const calls = await column(pane, 'Ticker.Ticker');

    // A position volatility typed and left with Tab.
    await pane.locator('#rows tr').nth(2).click();
    await until('the row chosen', async () => (await pane.locator('#chosen').textContent()).trim() === calls[1]);
    await typeInto(page, pane.locator('#pos'), '21.5', 'Tab');
    await until('its position volatility', async () => num((await column(pane, 'PosVolatility'))[1]) === 21.5);

    // Smile 1: a level left by a click on the rows, a tilt left by Tab.
    await typeInto(page, pane.locator('#tilt1'), '3', 'Tab');
    await pane.locator('#level1').click();
    await page.keyboard.press('End');
    for (let i = 0; i < 12; i++) await page.keyboard.press('Backspace');
    await page.keyboard.type('27');
    await pane.locator('#rows tr').nth(3).click();
    await until('smile 1 levelled and tilted', async () => {
      const s = (await column(pane, 'OrsinIV')).map(num);
      return s.length > 2 && s[0] < 27 && s[s.length - 1] > 27 && s.some(v => Math.abs(v - 27) < 3);
    });
    await settled(page);
    await page.screenshot({ path: join(artifacts, 'voleditor-tab-applied-1280x720.png') });

    // A curve still being typed when the pane is closed.
    await pane.locator('#curve1').click();
    await page.keyboard.press('End');
    for (let i = 0; i < 12; i++) await page.keyboard.press('Backspace');
    await page.keyboard.type('1.5');
    await page.locator('.cv-dock-group', { has: page.locator('#csiv') }).locator('.cv-dock-close').first().click();
    await editorPane(page).waitFor({ state: 'detached', timeout: limit(10000) });

    // Opened again: the smile as it was left.
    const again = await open();
    await until('the smile back', async () =>
      num(await again.locator('#level1').inputValue()) === 27 && num(await again.locator('#tilt1').inputValue()) === 3 &&
        num(await again.locator('#curve1').inputValue()) === 1.5, 10000);
    await until('the rows on the smile', async () => (await column(again, 'OrsinIV')).some(v => num(v) !== 0));
    await settled(page);
    await page.screenshot({ path: join(artifacts, 'voleditor-reopened-1280x720.png') });
    assert.deepEqual(errors.filter(e => !/favicon|WebSocket|ERR_CONNECTION_REFUSED/.test(e)), []);
  } catch (e) {
    await page?.screenshot({ path: join(artifacts, 'voleditor-keep-failed.png') }).catch(() => {});
    throw e;
  } finally {
    await page?.close();
    await program?.kill();
    await server.stop();
    rmSync(data, { recursive: true, force: true });
  }
});
