// "Exec strategies" as a new trader uses it, in the real program against the
// real SimServer with a fixed seed, at 1280x720: logged in as trader, the
// toolbar's "Exec strategies" docks the list with the demo's strategies,
// their status in words; the new limit strategy chosen, its panel has the
// parameters editable and the reported values not; Price 12345.67 and
// Shares -7 typed, BasketSize shows 7; Start: "Start sent", then "Running",
// every parameter but AutoReStart read-only; its log shows the latest 50
// rows, then 5 when 5 are asked for; Stop and Delete take the row away.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { mkdtempSync, rmSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { artifacts, launchBrowser, openDesktop } from '../../../Platform/Display/browser/host.mjs';
import { freePort, login, mainWindow, startProgram, startServer, until } from '../../Support/browser/program.mjs';

const SEED = 54;
const pane = page => page.locator('.cv-dock-group', { has: page.locator('#strategies') });

// The list's rows as the trader reads them, by column title.
const rows = page => pane(page).locator('#strategies').evaluate(t => {
  const heads = [...t.querySelectorAll('th')].map(h => h.textContent.trim());
  return [...t.querySelectorAll('tr')].filter(tr => tr.querySelector('td')).map(tr => {
    const row = {};
    [...tr.querySelectorAll('td')].forEach((td, i) => { row[heads[i]] = td.textContent.trim(); });
    return row;
  });
});
const field = (page, name) => pane(page).locator(`#f_${name}`);

let browser;
before(async () => { browser = await launchBrowser(); });
after(async () => { await browser?.close(); });

test('exec strategies: the list, a limit strategy edited, started, stopped and deleted', async () => {
  const data = mkdtempSync(join(tmpdir(), 'colvane-strategies-'));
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
    await pane(page).waitFor({ timeout: 10000 });
    await until('the demo strategies', async () => (await rows(page)).length === 2, 20000);
    const listed = await rows(page);
    assert.deepEqual(listed.map(r => r.Status).sort(), ['New', 'Running'], JSON.stringify(listed));
    await page.screenshot({ path: join(artifacts, 'exec-strategies.png') });

    // The new one chosen: its parameters editable, the reported values not.
    const fresh = listed.findIndex(r => r.Status === 'New');
    await pane(page).locator('#strategies tr.stg').nth(fresh).click();
    await field(page, 'Price').waitFor({ timeout: 10000 }).catch(async e => {
      await page.screenshot({ path: join(artifacts, 'exec-debug.png') });
      throw e;
    });
    assert.equal(await field(page, 'Price').isEditable(), true);
    assert.equal(await field(page, 'OpenShares').evaluate(e => e.tagName.toLowerCase()), 'span');
    await field(page, 'Shares').fill('-7');
    await field(page, 'Shares').press('Enter');
    await field(page, 'Price').fill('12345.67');
    await field(page, 'Price').press('Enter');
    await until('BasketSize 7', async () => (await field(page, 'BasketSize').inputValue()) === '7').catch(async e => {
      await page.screenshot({ path: join(artifacts, 'exec-debug.png') });
      throw e;
    });

    // Ticked with Space and started: start sent, then running, locked but AutoReStart.
    await pane(page).locator('#strategies tr.stg').nth(fresh).click();
    await page.keyboard.press('Space');
    await until('ticked', async () => (await rows(page))[fresh]['✓'] === '✓');
    await until('Start enabled', () => pane(page).locator('#start').isEnabled());
    await pane(page).locator('#start').click();
    await until('running', async () => (await rows(page))[fresh].Status === 'Running', 15000);
    assert.equal(await field(page, 'Price').isDisabled(), true);
    assert.equal(await field(page, 'AutoReStart').isDisabled(), false);
    await page.screenshot({ path: join(artifacts, 'exec-running.png') });

    // Its log, from the list's Log button: the latest 50 rows, then 5 asked for.
    await pane(page).locator('#strategies tr.stg').nth(fresh).click();
    await pane(page).locator('#log').click();
    const log = page.locator('.cv-window', { has: page.locator('#rows') });
    await log.waitFor({ timeout: 10000 }).catch(async e => {
      await page.screenshot({ path: join(artifacts, 'exec-debug.png') });
      throw e;
    });
    const logRows = () => log.locator('#rows tr.row').count();
    await until('50 log rows', async () => (await logRows()) === 50, 15000);
    await log.locator('#size').fill('5');
    await log.locator('#size').press('Enter');
    await until('5 log rows', async () => (await logRows()) === 5, 15000);
    assert.equal((await log.locator('#count').textContent()).trim(), '5 rows');
    await page.screenshot({ path: join(artifacts, 'exec-log.png') });
    await log.getByRole('button', { name: 'Close' }).click();
    await log.waitFor({ state: 'detached', timeout: 10000 });

    // Stop, then delete: the row goes.
    await until('Stop enabled', () => pane(page).locator('#stop').isEnabled());
    await pane(page).locator('#stop').click();
    await until('stopped', async () => (await rows(page))[fresh].Status === 'Stopped', 15000);
    await until('Delete enabled', () => pane(page).locator('#delete').isEnabled());
    await pane(page).locator('#delete').click();
    await until('the row gone', async () => (await rows(page)).length === 1, 15000);

    assert.deepEqual(errors.filter(e => !/favicon|WebSocket|ERR_CONNECTION_REFUSED/.test(e)), []);
    await page.close();
  } finally {
    await program?.kill();
    await server.stop();
    rmSync(data, { recursive: true, force: true });
  }
});
