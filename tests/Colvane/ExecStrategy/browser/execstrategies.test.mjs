// "Exec strategies" as a new trader uses it, in the real program against the
// real SimServer with a fixed seed, at 1280x720: logged in as trader, the
// toolbar's "Exec strategies" docks the list with the demo's strategies,
// their status in words; the new limit strategy chosen, its panel has the
// parameters editable and the reported values not; Price 12345.67 and
// Shares -7 typed, BasketSize shows 7; a comment of markup and quotes shows
// as text in the list and the log; Start: "Start sent", then "Running",
// every parameter but AutoReStart read-only (Start, Stop and Delete after
// their question); its log shows the latest 50
// rows, then 5 when 5 are asked for; stopped, priced under the market and
// started again it sells: its position and rest change and its "stg" orders
// are in the orders view; Delete takes the row away; after SimServer comes
// back each strategy is listed once.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { mkdtempSync, rmSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { artifacts, launchBrowser, limit, openDesktop, settled } from '../../../Platform/Display/browser/host.mjs';
import { freePort, login, mainWindow, rowNamed, startProgram, startServer, tableRows, until } from '../../Support/browser/program.mjs';

const SEED = 54;
const pane = page => page.locator('.cv-dock-group', { has: page.locator('#strategies') });

// The list's rows as the trader reads them, by column title.
const rows = page => tableRows(pane(page).locator('#strategies'));
const field = (page, name) => pane(page).locator(`#f_${name}`);
// The list's Start, Stop and Delete ask first: the question answered Yes.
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

test('exec strategies: the list, a limit strategy edited, started, stopped and deleted', async () => {
  const data = mkdtempSync(join(tmpdir(), 'colvane-strategies-'));
  const [port, listPort] = [await freePort(), await freePort()];
  let server = await startServer(data, port, listPort, SEED);
  let program;
  try {
    program = await startProgram(data, listPort);
    const { page, errors } = await openDesktop(browser, program.url, { width: 1280, height: 720 });
    await login(page, data, 'trader');

    const open = mainWindow(page).getByRole('button', { name: 'Exec strategies', exact: true });
    await until('Exec strategies enabled', () => open.isEnabled());
    await open.click();
    await pane(page).waitFor({ timeout: limit(10000) });
    // The demo's limits, a new one and a running one, among the other kinds'.
    const isLimit = r => /^Limit/.test(r.Strategy);
    await until('the demo strategies', async () => (await rows(page)).filter(isLimit).length === 2, 20000);
    const listed = await rows(page);
    assert.deepEqual(listed.filter(isLimit).map(r => r.Status).sort(), ['New', 'Running'], JSON.stringify(listed));
    await page.screenshot({ path: join(artifacts, 'exec-strategies.png') });

    // The new one chosen: its parameters editable, the reported values not.
    // Its row is found by its name wherever the list has it.
    const fresh = listed.find(r => isLimit(r) && r.Status === 'New').Strategy;
    const freshRow = () => rowNamed(pane(page).locator('#strategies'), fresh);
    const freshListed = async () => (await rows(page)).find(r => r.Strategy === fresh);
    await freshRow().click();
    await field(page, 'Price').waitFor({ timeout: limit(10000) }).catch(async e => {
      await page.screenshot({ path: join(artifacts, 'exec-debug.png') });
      throw e;
    });
    assert.equal(await field(page, 'Price').isEditable(), true);
    assert.equal(await field(page, 'OpenShares').evaluate(e => e.tagName.toLowerCase()), 'span');
    const seededPrice = Number(await field(page, 'Price').inputValue());
    await field(page, 'Shares').fill('-7');
    await field(page, 'Shares').press('Enter');
    await field(page, 'Price').fill('12345.67');
    await field(page, 'Price').press('Enter');
    await until('BasketSize 7', async () => (await field(page, 'BasketSize').inputValue()) === '7').catch(async e => {
      await page.screenshot({ path: join(artifacts, 'exec-debug.png') });
      throw e;
    });

    // A comment of markup and quotes shows as text, here and in the server's
    // echo in the list: nothing of it runs or becomes an element.
    const markup = `<img src=x onerror="window.__stgMarkup=1"><b>b</b> "q" 'q'`;
    await field(page, 'Comment').fill(markup);
    await field(page, 'Comment').press('Enter');
    await until('the echo of the comment', async () =>
      (await freshListed())['Last message'] === `Comment set to ${markup}`);
    assert.equal(await field(page, 'Comment').inputValue(), markup);
    assert.equal(await pane(page).locator('img, b').count(), 0);
    assert.equal(await page.evaluate(() => window.__stgMarkup), undefined);

    // Ticked with Space and started: start sent, then running, locked but AutoReStart.
    await freshRow().click();
    await page.keyboard.press('Space');
    await until('ticked', async () => (await freshListed())['✓'] === '✓');
    await until('Start enabled', () => pane(page).locator('#start').isEnabled());
    await confirmed(page, '#start');
    await until('running', async () => (await freshListed()).Status === 'Running', 15000);
    assert.equal(await field(page, 'Price').isDisabled(), true);
    assert.equal(await field(page, 'AutoReStart').isDisabled(), false);
    await page.screenshot({ path: join(artifacts, 'exec-running.png') });

    // Its log, from the list's Log button: the latest 50 rows, then 5 asked for.
    await freshRow().click();
    await pane(page).locator('#log').click();
    const log = page.locator('.cv-window', { has: page.locator('#rows') });
    await log.waitFor({ timeout: limit(10000) }).catch(async e => {
      await page.screenshot({ path: join(artifacts, 'exec-debug.png') });
      throw e;
    });
    const logRows = () => log.locator('#rows tr.row').count();
    await until('50 log rows', async () => (await logRows()) === 50, 15000);
    const echoed = await log.locator('#rows td').evaluateAll(tds => tds.filter(td => td.textContent.includes('<img')).length);
    assert.ok(echoed > 0, 'the comment\'s row shows its markup as text');
    assert.equal(await log.locator('img, b').count(), 0);
    await log.locator('#size').fill('5');
    await log.locator('#size').press('Enter');
    await until('5 log rows', async () => (await logRows()) === 5, 15000);
    assert.equal((await log.locator('#count').textContent()).trim(), '5 rows');
    await page.screenshot({ path: join(artifacts, 'exec-log.png') });
    await log.locator('button[name="Cancel"]').click();
    await log.waitFor({ state: 'detached', timeout: limit(10000) });

    // Stopped.
    await until('Stop enabled', () => pane(page).locator('#stop').isEnabled());
    await confirmed(page, '#stop');
    await until('stopped', async () => (await freshListed()).Status === 'Stopped', 15000);

    // Priced over the market with no stop and started again: its order
    // rests and takes guaranty. Stopped, priced under the market and started
    // again: it sells, and the position and the rest show the fills.
    const shown = name => field(page, name).evaluate(e => e.textContent.trim());
    const [openBefore, restBefore] = [await shown('OpenShares'), await shown('SharesRest')];
    assert.equal(restBefore, '-7');
    await freshRow().click();
    await field(page, 'StopPrice').fill('0');
    await field(page, 'StopPrice').press('Enter');
    // Within the day's price limits (a tenth either side of the settlement).
    const over = String(Math.ceil(seededPrice * 1.05));
    await field(page, 'Price').fill(over);
    await field(page, 'Price').press('Enter');
    await until('the price over the market', async () => Number(await field(page, 'Price').inputValue()) === Number(over));
    await until('Start enabled again', () => pane(page).locator('#start').isEnabled());
    await confirmed(page, '#start');
    await until('the order\'s guaranty', async () => Number(await shown('OrderGM')) > 0, 20000);
    assert.equal(await shown('OrderShares'), '-7');
    await field(page, 'OrderGM').scrollIntoViewIfNeeded();
    await page.screenshot({ path: join(artifacts, 'exec-working.png') });
    await confirmed(page, '#stop');
    await until('stopped again', async () => (await freshListed()).Status === 'Stopped', 15000);
    const under = String(Math.ceil(seededPrice * 0.92));
    await field(page, 'Price').fill(under);
    await field(page, 'Price').press('Enter');
    await until('the new price', async () => Number(await field(page, 'Price').inputValue()) === Number(under));
    await until('Start enabled again', () => pane(page).locator('#start').isEnabled());
    await confirmed(page, '#start');
    await until('filled', async () => (await shown('SharesRest')) !== restBefore, 20000).catch(async e => {
      await page.screenshot({ path: join(artifacts, 'exec-debug.png') });
      throw e;
    });
    assert.notEqual(await shown('OpenShares'), openBefore);
    assert.ok(Number(await shown('OpenShares')) < 0, await shown('OpenShares'));
    await page.screenshot({ path: join(artifacts, 'exec-filled.png') });

    await until('done or stopped', async () => /^(Done|Stopped|Running)$/.test((await freshListed()).Status));
    if ((await freshListed()).Status === 'Running') {
      await confirmed(page, '#stop');
      await until('stopped', async () => (await freshListed()).Status === 'Stopped', 15000);
    }
    // Deleted: the row goes.
    await until('Delete enabled', () => pane(page).locator('#delete').isEnabled());
    await confirmed(page, '#delete');
    await until('the row gone', async () => (await rows(page)).length === listed.length - 1, 15000);

    // The strategy's orders are in the orders view, by their comment.
    await mainWindow(page).getByRole('button', { name: 'Orders & trades', exact: true }).click();
    const stgOrders = () => page.locator('.cv-dock-group td').evaluateAll(tds =>
      tds.filter(td => /^stg Limit-/.test(td.textContent.trim())).length);
    await until('the strategy\'s orders listed', async () => (await stgOrders()) > 0, 15000);
    await settled(page);
    await page.screenshot({ path: join(artifacts, 'exec-orders.png') });

    // SimServer goes and comes back with its demo: each strategy listed once.
    await server.stop();
    server = await startServer(data, port, listPort, SEED);
    await page.waitForFunction(() => /trader/.test(document.title), null, { timeout: limit(30000) });
    await until('the demo listed again', async () => (await rows(page)).filter(isLimit).length >= 2, 20000);
    await page.waitForTimeout(1000);
    const names = (await rows(page)).map(r => r.Strategy);
    assert.equal(names.filter(n => /^Limit/.test(n)).length, 2, JSON.stringify(names));
    assert.equal(new Set(names).size, names.length, JSON.stringify(names));

    assert.deepEqual(errors.filter(e => !/favicon|WebSocket|ERR_CONNECTION_REFUSED/.test(e)), []);
    await page.close();
  } finally {
    await program?.kill();
    await server.stop();
    rmSync(data, { recursive: true, force: true });
  }
});
