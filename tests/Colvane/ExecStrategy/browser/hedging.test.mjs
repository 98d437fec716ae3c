// The hedging kinds as a trader first meets them, in the real program
// against the real SimServer with a fixed seed, at 1280x720: the demo's
// stopped hedger on the index futures chosen in "Exec strategies", its panel
// lists the positions it covers (SIM-01's futures and "Bull call" options on
// that underlying); PosGroup "Bull call" typed narrows the list at once to the
// two options; started on the whole book, the hedger reports what it found
// and sells the futures until the book's delta is back within Level ± Step,
// the grid following the futures' shares; the range hedger's Level is
// read-only while HoldOnLevel is off and editable once it is ticked.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { mkdtempSync, rmSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { artifacts, launchBrowser, limit, openDesktop } from '../../../Platform/Display/browser/host.mjs';
import { freePort, login, mainWindow, startProgram, startServer, until } from '../../Support/browser/program.mjs';

const SEED = 57;
const pane = page => page.locator('.cv-dock-group', { has: page.locator('#strategies') });
const rows = page => pane(page).locator('#strategies').evaluate(t => {
  const heads = [...t.querySelectorAll('th')].map(h => h.textContent.trim());
  return [...t.querySelectorAll('tr')].filter(tr => tr.querySelector('td')).map(tr => {
    const row = {};
    [...tr.querySelectorAll('td')].forEach((td, i) => { row[heads[i]] = td.textContent.trim(); });
    return row;
  });
});
const field = (page, name) => pane(page).locator(`#f_${name}`);
// The tickers of the covered positions' grid.
const covered = page => pane(page).locator('#g_Positions').evaluate(t =>
  [...t.querySelectorAll('tr')].filter(tr => tr.querySelector('td')).map(tr => tr.querySelector('td').textContent.trim()));
// The covered positions' tickers with their shares, as the grid shows them.
const coveredShares = page => pane(page).locator('#g_Positions').evaluate(t =>
  [...t.querySelectorAll('tr')].filter(tr => tr.querySelector('td'))
    .map(tr => [...tr.querySelectorAll('td')].filter((td, i) => i === 0 || i === 2).map(td => td.textContent.trim()).join(' '))
    .join(', '));
const shown = async (page, name) => (await field(page, name).textContent()).trim();
// The list's Start and Stop ask first: the question answered Yes.
const question = page => page.locator('.cv-window', { has: page.locator('.icon.question') });
async function confirmed(page, button) {
  await pane(page).locator(button).click();
  await question(page).waitFor({ timeout: limit(10000) });
  await question(page).getByRole('button', { name: 'Yes', exact: true }).click();
  await question(page).waitFor({ state: 'detached', timeout: limit(10000) });
}

let browser;
before(async () => { browser = await launchBrowser(); });
after(async () => { await browser?.close(); });

test('hedging strategies: the covered positions and the range hedger\'s read-only Level', async () => {
  const data = mkdtempSync(join(tmpdir(), 'colvane-hedging-'));
  const [port, listPort] = [await freePort(), await freePort()];
  const server = await startServer(data, port, listPort, SEED);
  let program;
  try {
    program = await startProgram(data, listPort);
    const { page, errors } = await openDesktop(browser, program.url, { width: 1280, height: 720 });
    await login(page, data, 'trader');
    const open = mainWindow(page).getByRole('button', { name: 'Exec strategies', exact: true });
    await until('Exec strategies enabled', () => open.isEnabled());
    await open.click();
    await pane(page).waitFor({ timeout: limit(10000) });
    await until('the demo hedger', async () => (await rows(page)).some(r => /^Hedger/.test(r.Strategy)), 20000);

    // The hedger chosen: its positions, the futures with the options on it.
    const hedger = (await rows(page)).findIndex(r => /^Hedger/.test(r.Strategy));
    await pane(page).locator('#strategies tr.stg').nth(hedger).click();
    await pane(page).locator('#g_Positions').waitFor({ timeout: limit(10000) });
    await until('positions covered', async () => (await covered(page)).length >= 3, 15000).catch(async e => {
      await page.screenshot({ path: join(artifacts, 'exec-hedger-debug.png') });
      throw new Error(e.message + ': ' + await pane(page).locator('#g_Positions').evaluate(t => t.outerHTML.slice(0, 1500)));
    });
    const all = await covered(page);
    await page.screenshot({ path: join(artifacts, 'exec-hedger.png') });

    // The group typed: the list narrows at once, to the spread's two calls.
    await field(page, 'PosGroup').fill('Bull call');
    await field(page, 'PosGroup').press('Enter');
    await until('the group alone', async () => (await covered(page)).length === 2, 10000);
    const calls = await covered(page);
    assert.ok(calls.every(t => all.includes(t)), JSON.stringify({ all, calls }));

    // Back to the whole book and started: the server reports the level it
    // found on the index and trades the futures until the delta is within
    // 0 ± 2; the grid follows the positions' shares.
    await field(page, 'PosGroup').fill('');
    await field(page, 'PosGroup').press('Enter');
    await until('the whole book again', async () => (await covered(page)).length === all.length, 10000);
    const held = await coveredShares(page);
    await pane(page).locator('#strategies tr.stg').nth(hedger).locator('td').nth(1).click();
    await page.keyboard.press('Space');
    await until('ticked', async () => (await rows(page))[hedger]['✓'] === '✓');
    await until('Start enabled', () => pane(page).locator('#start').isEnabled());
    await confirmed(page, '#start');
    await until('running', async () => (await rows(page))[hedger].Status === 'Running', 15000);
    await until('the base reported', async () => (await shown(page, 'BaseTicker')) === 'SXI', 20000);
    await until('the delta back in the band', async () =>
      Math.abs(Number(await shown(page, 'CurrentLevel'))) <= 2 && (await coveredShares(page)) !== held, 60000)
      .catch(async e => {
        await page.screenshot({ path: join(artifacts, 'exec-hedger-debug.png') });
        throw new Error(`${e.message}: CurrentLevel ${await shown(page, 'CurrentLevel')}, NeedShares ` +
          `${await shown(page, 'NeedShares')}, ${held} -> ${await coveredShares(page)}`);
      });
    assert.notEqual(await shown(page, 'TickerDelta'), '');
    await page.screenshot({ path: join(artifacts, 'exec-hedger-running.png') });
    await confirmed(page, '#stop');
    await until('stopped', async () => (await rows(page))[hedger].Status === 'Stopped', 15000);

    // The range hedger: Level follows HoldOnLevel.
    const range = (await rows(page)).findIndex(r => /^RangeHedger/.test(r.Strategy));
    await pane(page).locator('#strategies tr.stg').nth(range).click();
    await field(page, 'HoldOnLevel').waitFor({ timeout: limit(10000) });
    await until('Level locked', async () => await field(page, 'Level').isDisabled());
    await field(page, 'HoldOnLevel').click();
    await until('Level editable', async () => await field(page, 'Level').isEnabled());
    await page.screenshot({ path: join(artifacts, 'exec-range-hedger.png') });
    assert.deepEqual(errors.filter(e => !/favicon|WebSocket|ERR_CONNECTION_REFUSED/.test(e)), []);
    await page.close();
  } finally {
    await program?.kill();
    await server.stop();
    rmSync(data, { recursive: true, force: true });
  }
});
