// A strategy of several instruments as a new trader makes it, in the real
// program against the real SimServer with a fixed seed, at 1280x720: the two
// index futures chosen on the instrument desk and dropped on the strategy
// list, "Arbitrage strategy" places one strategy whose legs show under the
// list (Shares 1, Futures), placed with every leg's settings and nothing
// before; a leg's Shares and Coeff typed go to the server once each and its
// echo sends nothing back; a third futures dropped on the legs becomes a
// leg, announced ticker first; "Delete instrument" asks first, then the leg
// goes when the server confirms; with a target every lot pays, started, the
// lots execute and each leg shows its position. Screenshots at 1280x720 and
// 1920x1080.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { mkdtempSync, rmSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { artifacts, launchBrowser, limit, openDesktop, settled } from '../../../Platform/Display/browser/host.mjs';
import { closePanes, drag, freePort, instrumentDesk, login, mainWindow, openInstrumentDesk, startProgram, startServer, until } from '../../Support/browser/program.mjs';

const SEED = 58;
const pane = page => page.locator('.cv-dock-group', { has: page.locator('#strategies') });
const selectorWindow = page => page.locator('.cv-window', { has: page.locator('#kinds') });
const question = page => page.locator('.cv-window', { has: page.locator('.icon.question') });
const field = (page, name) => pane(page).locator(`#f_${name}`);

// A grid's rows as the trader reads them, by column title.
const gridRows = (page, id) => pane(page).locator(id).evaluate(t => {
  const heads = [...t.querySelectorAll('th')].map(h => h.textContent.trim());
  return [...t.querySelectorAll('tr')].filter(tr => tr.querySelector('td')).map(tr => {
    const row = {};
    [...tr.querySelectorAll('td')].forEach((td, i) => { row[heads[i]] = td.textContent.trim(); });
    return row;
  });
});
const rows = page => gridRows(page, '#strategies');
const legs = page => gridRows(page, '#legs');

async function shots(page, name) {
  await page.screenshot({ path: join(artifacts, `${name}.png`) });
  await page.setViewportSize({ width: 1920, height: 1080 });
  await until('fitted to 1920', async () => (await mainWindow(page).boundingBox()).width === 1920);
  await page.screenshot({ path: join(artifacts, `${name}-1920.png`) });
  await page.setViewportSize({ width: 1280, height: 720 });
  await until('fitted to 1280', async () => (await mainWindow(page).boundingBox()).width === 1280);
}

let browser;
before(async () => { browser = await launchBrowser(); });
after(async () => { await browser?.close(); });

test('exec strategies: an arbitrage strategy made of dropped futures, its legs edited, added, deleted, run', async () => {
  const data = mkdtempSync(join(tmpdir(), 'colvane-arbitrage-'));
  const [port, listPort] = [await freePort(), await freePort()];
  const server = await startServer(data, port, listPort, SEED, ['--script-stdin']);
  const query = async command => JSON.parse((await server.command(command)).slice(3));
  let program;
  try {
    program = await startProgram(data, listPort);
    const { page, errors } = await openDesktop(browser, program.url, { width: 1280, height: 720 });
    await login(page, data, 'trader');
    // The messages and the orders closed: the desk and the list below it get
    // the room for their rows and the legs.
    await closePanes(page, 'Messages', 'Orders & trades');
    const { tickers, futures } = await openInstrumentDesk(page);
    const second = tickers.findIndex((t, i) => i !== futures && /^SXI.+\d$/.test(t) && !/[CP]\d+$/.test(t));
    const third = tickers.findIndex(t => /^SXGD/.test(t));
    assert.ok(second >= 0 && third >= 0, `the futures on the desk: ${tickers}`);
    const [a, b, c] = [tickers[futures], tickers[second], tickers[third]];
    const deskCell = i => instrumentDesk(page).locator('#items tr.item').nth(i).locator('td').first();

    const open = mainWindow(page).getByRole('button', { name: 'Exec strategies', exact: true });
    await until('Exec strategies enabled', () => open.isEnabled());
    await open.click();
    await pane(page).waitFor({ timeout: limit(10000) });
    await until('the demo strategies', async () => (await rows(page)).length >= 3, 20000);
    const demo = (await rows(page)).length;

    // The two index futures dropped together; "Arbitrage strategy".
    await deskCell(futures).click();
    await deskCell(second).click({ modifiers: ['Control'] });
    await until('both futures chosen', async () =>
      (await instrumentDesk(page).locator('#items tr.item[cv-current], #items tr.item[cv-checked]').count()) === 2);
    await drag(page, deskCell(second), pane(page).locator('#strategies'));
    const dialog = selectorWindow(page);
    await dialog.waitFor({ timeout: limit(10000) });
    await dialog.getByRole('button', { name: 'Arbitrage strategy', exact: true }).click();
    await dialog.waitFor({ state: 'detached', timeout: limit(10000) });
    await until('the new strategy listed', async () => (await rows(page)).length === demo + 1, 15000);
    const placements = await query('placements');
    assert.equal(placements.length, 1, JSON.stringify(placements));
    const id = placements[0].id;
    assert.equal(placements[0].class, 'ArbitrageExecStrategy');
    for (const t of [a, b]) {
      assert.equal(placements[0].params[`${t}|Ticker`], t);
      assert.equal(placements[0].params[`${t}|Shares`], '1');
      assert.equal(placements[0].params[`${t}|Coeff`], '1');
    }
    assert.deepEqual(await query(`calls-before-placement ${id}`), []);

    // Its legs under the list.
    await pane(page).locator('#legsBox').waitFor({ timeout: limit(10000) });
    await until('two legs', async () => (await legs(page)).length === 2, 10000).catch(async e => {
      await page.screenshot({ path: join(artifacts, 'exec-arbitrage-debug.png') });
      throw e;
    });
    for (const leg of await legs(page)) {
      assert.equal(leg.Shares, '1');
      assert.equal(leg.Type, 'Futures');
    }
    const legRow = async ticker => {
      const i = (await legs(page)).findIndex(r => r.Instrument === ticker);
      assert.ok(i >= 0, `leg ${ticker}`);
      return pane(page).locator('#legs tr').filter({ has: page.locator('td') }).nth(i);
    };

    // B's Shares -1 and Coeff 2 typed: one change each, no echo sent back.
    await (await legRow(b)).click();
    await field(page, 'Shares').waitFor({ timeout: limit(10000) });
    await field(page, 'Shares').fill('-1');
    await field(page, 'Shares').press('Enter');
    await field(page, 'Coeff').fill('2');
    await field(page, 'Coeff').press('Tab');
    const changes = async () => (await query('changes')).filter(ch => ch.id === id).map(ch => `${ch.name}=${ch.value}`);
    await until('both sent', async () => (await changes()).length === 2, 10000);
    await until('the echo shown', async () => (await legs(page)).find(r => r.Instrument === b)?.Coeff === '2');
    await settled(page);
    assert.deepEqual(await changes(), [`${b}|Shares=-1`, `${b}|Coeff=2`]);

    // A third futures dropped on the legs: a leg, its ticker announced first.
    await drag(page, deskCell(third), pane(page).locator('#legsBox'));
    await until('three legs', async () => (await legs(page)).length === 3, 10000);
    await until('the leg announced', async () => (await changes()).length === 7, 10000);
    assert.equal((await changes())[2], `${c}|Ticker=${c}`);
    await shots(page, 'exec-arbitrage');

    // "Delete instrument" on it: asked first, gone when the server confirms.
    await (await legRow(c)).click();
    await page.keyboard.press('m');
    const command = pane(page).getByRole('menuitem', { name: 'Delete instrument', exact: true });
    await command.waitFor({ timeout: limit(10000) });
    await command.click();
    await question(page).waitFor({ timeout: limit(10000) });
    await page.screenshot({ path: join(artifacts, 'exec-arbitrage-question.png') });
    await question(page).getByText(c).first().waitFor({ timeout: limit(10000) });
    await question(page).getByRole('button', { name: 'Yes', exact: true }).click();
    await question(page).waitFor({ state: 'detached', timeout: limit(10000) });
    await until('the leg gone', async () => (await legs(page)).length === 2, 10000);
    assert.equal((await changes()).at(-1), `DeleteTicker=${c}`);
    // Its settings went with it: nothing is left to type into.
    await until('its settings gone', async () => (await pane(page).locator('#legEdit input').count()) === 0, 10000);

    // A target every lot pays, started: the lots execute, the legs hold them.
    await field(page, 'TargetProfit').fill('1000000');
    await field(page, 'TargetProfit').press('Enter');
    await until('target sent', async () => (await changes()).at(-1) === 'TargetProfit=1000000.0', 10000);
    const mine = async () => (await rows(page)).findIndex(r => r.Strategy.startsWith('Arbitrage-') && r.Status === 'New');
    const row = await mine();
    assert.ok(row >= 0);
    await pane(page).locator('#strategies tr.stg').nth(row).click();
    await page.keyboard.press('Space');
    await until('Start enabled', () => pane(page).locator('#start').isEnabled());
    await pane(page).locator('#start').click();
    await question(page).waitFor({ timeout: limit(10000) });
    await question(page).getByRole('button', { name: 'Yes', exact: true }).click();
    await question(page).waitFor({ state: 'detached', timeout: limit(10000) });
    await until('the lot executed', async () => {
      const now = await legs(page);
      return now.find(r => r.Instrument === a)?.Position === '1' && now.find(r => r.Instrument === b)?.Position === '-1';
    }, 30000);
    await shots(page, 'exec-arbitrage-running');

    assert.deepEqual(errors.filter(e => !/favicon|WebSocket|ERR_CONNECTION_REFUSED/.test(e)), []);
    await page.close();
  } finally {
    await program?.kill();
    await server.stop();
    rmSync(data, { recursive: true, force: true });
  }
});
