// Strategies made, started, copied, reversed and deleted as a new trader
// does it, in the real program against the real SimServer with a fixed seed,
// at 1280x720: two futures chosen on the instrument desk (a click, then
// Ctrl+click) and dragged together onto the strategy list open the selector
// with SIM-01 chosen and a row per futures (Shares 1, Price the futures'
// last, Use ticked) and one button per kind; the second row unticked,
// "Limit" closes it and lists and selects one new strategy, which SimServer
// received in one placement of SIM-01 with the whole map and no call before;
// the index refused by the kind keeps the dialog open with the reason, and
// a refusal the server was told to make keeps it open with the reasons as
// its status; a position row dragged
// from the accounts view brings its quantity negated (the strategy closes
// it); Start asks first, listing the ticked strategies, then starts them, a
// refusal of one in a box that names it while the other starts; "Build copy"
// and "Build reverse strategy" place new strategies; Delete lists and
// deletes only what may be deleted. A user without an account allowed to
// trade is told so when he makes a strategy. The selector and the question
// are looked at in screenshots at 1280x720 and 1920x1080.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { mkdtempSync, rmSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { artifacts, launchBrowser, limit, openDesktop, settled } from '../../../Platform/Display/browser/host.mjs';
import { closePanes, drag, freePort, instrumentDesk, login, mainWindow, openInstrumentDesk, rowNamed, serverNamed,
  startProgram, startServer, until } from '../../Support/browser/program.mjs';

const SEED = 55;
const pane = page => page.locator('.cv-dock-group', { has: page.locator('#strategies') });
const selectorWindow = page => page.locator('.cv-window', { has: page.locator('#kinds') });
const question = page => page.locator('.cv-window', { has: page.locator('.icon.question') });
const errorBox = page => page.locator('.cv-window[aria-label="Error"]');
// Any error box, whatever its title (a refused start names its strategy there).
const anyErrorBox = page => page.locator('.cv-window', { has: page.locator('.icon.error') });

const rows = page => pane(page).locator('#strategies').evaluate(t => {
  const heads = [...t.querySelectorAll('th')].map(h => h.textContent.trim());
  return [...t.querySelectorAll('tr')].filter(tr => tr.querySelector('td')).map(tr => {
    const row = { current: tr.classList.contains('current') || tr.hasAttribute('current') || tr.hasAttribute('cv-current') };
    [...tr.querySelectorAll('td')].forEach((td, i) => { row[heads[i]] = td.textContent.trim(); });
    return row;
  });
});
const textOf = async locator => (await locator.textContent()).trim();

// The error box once it says each of the expected texts; closed.
async function closeErrorBox(page, ...expected) {
  const box = errorBox(page);
  await box.waitFor({ timeout: limit(10000) });
  for (const text of expected)
    await box.getByText(text).first().waitFor({ timeout: limit(10000) }).catch(async e => {
      await page.screenshot({ path: join(artifacts, 'exec-debug.png') });
      throw e;
    });
  await box.getByRole('button', { name: 'OK', exact: true }).click();
  await box.waitFor({ state: 'detached', timeout: limit(10000) });
}

// A row dragged onto the list: the selector open. The row is the desk's
// row `row`, or a locator of any draggable cell.
async function dropOnList(page, row) {
  const from = typeof row === 'number' ? instrumentDesk(page).locator('#items tr.item').nth(row).locator('td').first() : row;
  for (let attempt = 1; ; ++attempt) {
    await drag(page, from, pane(page).locator('#strategies'));
    try {
      await selectorWindow(page).waitFor({ timeout: limit(10000) });
      return selectorWindow(page);
    } catch (e) {
      await page.screenshot({ path: join(artifacts, `exec-drop-missed-${attempt}.png`) });
      if (attempt === 3) throw e;
    }
  }
}

// A dialog whose form fits it: no empty band below its buttons, nothing cut.
async function checkFits(dialog, what) {
  const gap = await dialog.evaluate(w => {
    const client = w.querySelector('.cv-client');
    const root = client.shadowRoot || client;
    const buttons = [...root.querySelectorAll('.buttons')].pop();
    const scrolls = [client, ...root.querySelectorAll('html, body')].some(e => e.scrollHeight > e.clientHeight + 1);
    const c = client.getBoundingClientRect(), b = buttons.getBoundingClientRect();
    return { below: Math.round(c.bottom - b.bottom), scrolls };
  });
  assert.ok(gap.below >= 0 && gap.below <= 24 && !gap.scrolls, `${what} fits its content: ${JSON.stringify(gap)}`);
}

// The page at 1280x720 and at 1920x1080, a screenshot of each.
async function shots(page, name, dialog) {
  await page.screenshot({ path: join(artifacts, `${name}.png`) });
  if (dialog) await checkFits(dialog, name);
  await page.setViewportSize({ width: 1920, height: 1080 });
  await until('fitted to 1920', async () => (await mainWindow(page).boundingBox())?.width === 1920).catch(async e => {
    await page.screenshot({ path: join(artifacts, `${name}-not-fitted.png`) });
    const seen = await page.evaluate(() => [innerWidth, innerHeight, ...[...document.querySelectorAll('.cv-window')].map(w => `${w.getAttribute('aria-label')}:${Math.round(w.getBoundingClientRect().width)}`)]);
    throw new Error(`${e.message}: ${JSON.stringify(seen)} main ${JSON.stringify(await mainWindow(page).boundingBox())}`);
  });
  await page.screenshot({ path: join(artifacts, `${name}-1920.png`) });
  if (dialog) await checkFits(dialog, `${name} at 1920x1080`);
  await page.setViewportSize({ width: 1280, height: 720 });
  await until('fitted to 1280', async () => (await mainWindow(page).boundingBox())?.width === 1280);
}

let browser;
before(async () => { browser = await launchBrowser(); });
after(async () => { await browser?.close(); });

test('exec strategies: made from a drop, started, copied, reversed and deleted', async () => {
  const data = mkdtempSync(join(tmpdir(), 'colvane-execcreate-'));
  const [port, listPort] = [await freePort(), await freePort()];
  const server = await startServer(data, port, listPort, SEED, ['--script-stdin']);
  let program;
  let managerData;
  try {
    program = await startProgram(data, listPort);
    const { page, errors } = await openDesktop(browser, program.url, { width: 1280, height: 720 });
    await login(page, data, 'trader');
    // The messages and the orders closed: the desk gets the room to have the
    // list below it, and the accounts' positions room beside the desk.
    await closePanes(page, 'Messages', 'Orders & trades');
    const { tickers, futures } = await openInstrumentDesk(page);
    const index = tickers.findIndex(t => t === 'SXI');
    const second = tickers.findIndex((t, i) => i !== futures && /^SXI.+\d$/.test(t) && !/[CP]\d+$/.test(t));
    assert.ok(second >= 0, `two futures of the index on the desk: ${tickers}`);
    const deskCell = i => instrumentDesk(page).locator('#items tr.item').nth(i).locator('td').first();

    const open = mainWindow(page).getByRole('button', { name: 'Exec strategies', exact: true });
    await until('Exec strategies enabled', () => open.isEnabled());
    await open.click();
    await pane(page).waitFor({ timeout: limit(10000) });
    // The demo's strategies: two limits among those of the other kinds.
    await until('the demo strategies', async () =>
      (await rows(page)).filter(r => /^Limit/.test(r.Strategy)).length === 2, 20000);
    const seeded = (await rows(page)).length;

    await page.screenshot({ path: join(artifacts, 'exec-layout.png') });
    // Two futures chosen on the desk (a click, Ctrl+click) and dropped
    // together: SIM-01, a row of each, one button per kind.
    await deskCell(futures).click();
    await deskCell(second).click({ modifiers: ['Control'] });
    await until('both futures chosen on the desk', async () =>
      (await instrumentDesk(page).locator('#items tr.item[cv-current], #items tr.item[cv-checked]').count()) === 2);
    let dialog = await dropOnList(page, second);
    assert.equal(await dialog.locator('#account').inputValue(), 'SIM-01');
    const items = dialog.locator('#rows tr.item');
    assert.equal(await items.count(), 2);
    assert.deepEqual((await items.locator('td.ticker').allTextContents()).map(t => t.trim()),
      [tickers[futures], tickers[second]].sort((a, b) => tickers.indexOf(a) - tickers.indexOf(b)));
    const first = items.filter({ has: page.locator('td.ticker', { hasText: tickers[futures] }) });
    const other = items.filter({ has: page.locator('td.ticker', { hasText: tickers[second] }) });
    for (const item of [first, other]) {
      assert.equal(await item.locator('.f_Shares').inputValue(), '1');
      assert.ok(Number(await item.locator('.f_Price').inputValue()) > 0);
      assert.equal(await item.locator('.f_Use').isChecked(), true);
    }
    assert.deepEqual((await dialog.locator('#kinds button').allTextContents()).map(t => t.trim()),
      ['Limit', 'Volatility limit', 'Speed test', 'Market Maker', 'Hedger', 'Range hedger', 'ReHedger',
        'Arbitrage strategy', 'Connected orders strategy', 'Buy flex option', 'Sell flex option', 'Hunter I.V.']);
    // A quantity no count holds is refused in the grid.
    await first.locator('.f_Shares').fill('3e9');
    await first.locator('.f_Shares').press('Enter');
    await until('3e9 refused', async () => /Bad quantity/.test(await textOf(dialog.locator('#status')))).catch(async e => {
      await page.screenshot({ path: join(artifacts, 'exec-debug.png') });
      throw e;
    });
    assert.equal(await first.locator('.f_Shares').inputValue(), '1');
    // Left by Tab, the typed quantity is kept, as in every field.
    await first.locator('.f_Shares').fill('2');
    await first.locator('.f_Shares').press('Tab');
    // A refused quantity left by pressing "Limit": nothing is made, the
    // refusal stays in view and the row keeps its quantity.
    await first.locator('.f_Shares').fill('3e9');
    await dialog.getByRole('button', { name: 'Limit', exact: true }).click();
    await until('3e9 refused by the press', async () => /Bad quantity/.test(await textOf(dialog.locator('#status'))));
    // The press has been answered once the page is quiet again.
    await settled(page);
    assert.equal(await first.locator('.f_Shares').inputValue(), '2');
    assert.equal(JSON.parse((await server.command('placements')).slice(3)).length, 0);
    assert.ok(await dialog.isVisible());
    // The kept quantity typed again takes the refusal away.
    await first.locator('.f_Shares').fill('2');
    await first.locator('.f_Shares').press('Tab');
    await until('the refusal gone', async () => (await textOf(dialog.locator('#status'))) === '');
    // The second futures left out.
    await other.locator('.f_Use').click();
    await until('the second row unticked', async () => !(await other.locator('.f_Use').isChecked()));
    await shots(page, 'exec-selector', dialog);

    // "Limit": the dialog closes, one new strategy is listed and selected.
    await dialog.getByRole('button', { name: 'Limit', exact: true }).click();
    await dialog.waitFor({ state: 'detached', timeout: limit(10000) });
    await until('the new strategy listed', async () => (await rows(page)).length === seeded + 1, 15000);
    const placements = JSON.parse((await server.command('placements')).slice(3));
    assert.equal(placements.length, 1, JSON.stringify(placements));
    assert.equal(placements[0].account, 'SIM-01');
    assert.equal(placements[0].params.Shares, '2');
    assert.equal(placements[0].params.BasketSize, '2');
    assert.equal(placements[0].params.Ticker, tickers[futures]);
    const before = JSON.parse((await server.command(`calls-before-placement ${placements[0].id}`)).slice(3));
    assert.deepEqual(before, []);

    // The index: the kind refuses it, the dialog stays.
    if (index >= 0) {
      dialog = await dropOnList(page, index);
      await dialog.getByRole('button', { name: 'Limit', exact: true }).click();
      await closeErrorBox(page, /Can't set instrument 'SXI' to strategy 'Limit'/);
      await dialog.getByRole('button', { name: 'Cancel', exact: true }).click();
      await dialog.waitFor({ state: 'detached', timeout: limit(10000) });
    }

    // A refusal the server was told to make: its reasons, nothing listed.
    assert.equal(await server.command('refuse-placement Market closed|No money'), 'ok');
    await deskCell(futures).click();  // chosen alone
    dialog = await dropOnList(page, futures);
    await dialog.getByRole('button', { name: 'Limit', exact: true }).click();
    // The server's answer comes later: the dialog says why, as its status.
    for (const reason of [/Market closed/, /No money/, /Not placed: /])
      await dialog.locator('#status').getByText(reason).waitFor({ timeout: limit(10000) });
    await dialog.getByRole('button', { name: 'Cancel', exact: true }).click();
    await dialog.waitFor({ state: 'detached', timeout: limit(10000) });
    assert.equal((await rows(page)).length, seeded + 1);

    // A position row of the accounts view dropped: its quantity negated (the
    // strategy closes the position), its account chosen.
    await mainWindow(page).getByRole('button', { name: 'Accounts', exact: true }).click();
    const accountsPane = page.locator('.cv-dock-group', { has: page.locator('#positions') });
    await accountsPane.waitFor({ timeout: limit(10000) });
    // It opens as a tab beside the strategy list: its tab dragged onto the
    // desk, it is a tab there and the list is in view below it.
    const tab = page.locator('.cv-dock-tab', { hasText: 'Accounts' });
    const desk = await instrumentDesk(page).boundingBox();
    const from = await tab.boundingBox();
    await page.mouse.move(from.x + from.width / 2, from.y + from.height / 2);
    await page.mouse.down();
    await page.mouse.move(desk.x + desk.width / 2, desk.y + desk.height / 2, { steps: 12 });
    await page.mouse.up();
    await until('the accounts over the desk, the list in view', async () => {
      const b = await accountsPane.boundingBox();
      return b && Math.round(b.y) <= Math.round(desk.y) + 30 && await pane(page).locator('#strategies').isVisible();
    }).catch(async e => {
      await page.screenshot({ path: join(artifacts, 'exec-debug.png') });
      throw e;
    });
    await pane(page).locator('#strategies').waitFor({ timeout: limit(10000) });
    const position = accountsPane.locator('#positions tr.position', { hasText: 'SIM-01' }).first();
    await position.waitFor({ timeout: limit(20000) });
    const held = await position.evaluate(tr => {
      const heads = [...tr.closest('table').querySelectorAll('th')].map(h => h.textContent.trim());
      const cells = [...tr.querySelectorAll('td')].map(td => td.textContent.trim());
      return { ticker: cells[heads.indexOf('Ticker')], shares: Number(cells[heads.indexOf('Shares')]) };
    });
    assert.ok(held.shares !== 0, JSON.stringify(held));
    await page.screenshot({ path: join(artifacts, 'exec-accounts.png') });
    dialog = await dropOnList(page, position.locator('td').nth(1));
    assert.equal(await dialog.locator('#account').inputValue(), 'SIM-01');
    const dropped = dialog.locator('#rows tr.item');
    assert.equal(await dropped.count(), 1);
    assert.equal(await textOf(dropped.first().locator('td.ticker')), held.ticker);
    assert.equal(Number(await dropped.first().locator('.f_Shares').inputValue()), -held.shares);
    await dialog.getByRole('button', { name: 'Cancel', exact: true }).click();
    await dialog.waitFor({ state: 'detached', timeout: limit(10000) });
    await accountsPane.locator('.cv-dock-close').first().click();
    await accountsPane.waitFor({ state: 'detached', timeout: limit(10000) });

    // Two new strategies ticked, Start: the question lists both; Yes starts
    // them. Rows are found by their names: the list orders them anew as
    // strategies come and go.
    const listed = await rows(page);
    const strategyRow = name => rowNamed(pane(page).locator('#strategies'), name);
    const listedAs = async name => (await rows(page)).find(r => r.Strategy === name);
    const fresh = listed.filter(r => r.Status === 'New').map(r => r.Strategy);
    assert.ok(fresh.length >= 2, JSON.stringify(listed));
    for (const name of fresh.slice(0, 2)) {
      await strategyRow(name).locator('td').nth(1).click();
      await page.keyboard.press('Space');
      await until('ticked', async () => (await listedAs(name))['✓'] === '✓');
    }
    await until('Start enabled', () => pane(page).locator('#start').isEnabled());
    await pane(page).locator('#start').click();
    await question(page).waitFor({ timeout: limit(10000) });
    await question(page).getByText('Start this strategies?').waitFor({ timeout: limit(10000) });
    await until('both listed in the question', async () => (await question(page).getByText(/^Limit:/).count()) === 2);
    await shots(page, 'exec-question', question(page));
    // The server refuses the first start: a box names that strategy and says
    // why; the other starts.
    const asked = (await question(page).getByText(/^Limit:/).allTextContents()).map(t => t.trim());
    assert.equal(await server.command('refuse-start Not in this session'), 'ok');
    await question(page).getByRole('button', { name: 'Yes', exact: true }).click();
    await question(page).waitFor({ state: 'detached', timeout: limit(10000) });
    const refusal = anyErrorBox(page);
    await refusal.getByText('Not in this session').first().waitFor({ timeout: limit(10000) });
    // The box's whole text, its title and its form (the form is in the window's shadow root).
    const refusalText = await refusal.evaluate(w =>
      w.textContent + ' ' + (w.querySelector('.cv-client').shadowRoot?.textContent || ''));
    const named = asked.filter(a => refusalText.includes(a));
    assert.equal(named.length, 1, `the box names one strategy: ${refusalText}`);
    await page.screenshot({ path: join(artifacts, 'exec-start-refused.png') });
    await refusal.getByRole('button', { name: 'OK', exact: true }).click();
    await refusal.waitFor({ state: 'detached', timeout: limit(10000) });
    await until('the other running, the refused one not', async () => {
      const now = await rows(page);
      const started = fresh.slice(0, 2).filter(n => /Running|Done|Start sent|Starting/.test(now.find(r => r.Strategy === n).Status));
      return started.length === 1;
    }, 20000);
    // Start again: the refused one is asked about (with the other if it is
    // done already) and starts now.
    await until('Start enabled', () => pane(page).locator('#start').isEnabled());
    await pane(page).locator('#start').click();
    await question(page).getByText('Start this strategies?').waitFor({ timeout: limit(10000) });
    await question(page).getByText(named[0], { exact: true }).waitFor({ timeout: limit(10000) });
    await question(page).getByRole('button', { name: 'Yes', exact: true }).click();
    await question(page).waitFor({ state: 'detached', timeout: limit(10000) });
    await until('both running', async () => {
      const now = await rows(page);
      return fresh.slice(0, 2).every(n => /Running|Done|Start sent|Starting/.test(now.find(r => r.Strategy === n).Status));
    }, 20000);

    // "Build copy" of the chosen strategy from its commands: a new row.
    const count = (await rows(page)).length;
    const namesBefore = (await rows(page)).map(r => r.Strategy);
    await strategyRow(fresh[0]).locator('td').nth(1).click();
    await pane(page).locator('#menuButton').click();
    await pane(page).locator('#menu button', { hasText: 'Build copy' }).click();
    await until('the copy listed', async () => (await rows(page)).length === count + 1, 15000);
    const copyName = await until('the copy named', async () =>
      (await rows(page)).map(r => r.Strategy).find(n => serverNamed(n) && !namesBefore.includes(n)), 15000);
    // The copy just made is the chosen row of the list, as its panel shows.
    await until('the copy chosen in the list', async () =>
      (await rows(page)).filter(r => r.current).map(r => r.Strategy).join() === copyName, 10000);
    // The row clicked by its name, not its place: the list may still be
    // taking its new order from the copy (a click by place then chose the
    // row that came there); and the panel read once that row is marked chosen.
    const chosenName = fresh[0];
    await strategyRow(chosenName).locator('td').nth(1).click();
    // The chosen strategy's own values, from its panel.
    const value = async name => {
      const f = pane(page).locator(`#f_${name}`);
      return (await f.evaluate(e => e.tagName.toLowerCase())) === 'input' ? f.inputValue() : textOf(f);
    };
    await pane(page).locator('#f_Shares').waitFor({ timeout: limit(10000) });
    // The panel follows the chosen row a moment after the click: read it once
    // it shows the quantity the row's description gives.
    const described = d => { const m = /\b(Buy|Sell) (\d+)/.exec(d || ''); return m ? (m[1] === 'Buy' ? 1 : -1) * Number(m[2]) : null; };
    await until('the panel shows the chosen strategy', async () => {
      const chosen = (await rows(page)).find(r => r.current);
      const want = chosen && chosen.Strategy === chosenName ? described(chosen.Description) : null;
      return want !== null && Number(await value('Shares')) === want;
    }, 10000).catch(async e => {
      await page.screenshot({ path: join(artifacts, 'exec-chosen-debug.png') });
      throw new Error(`${e.message}: clicked ${chosenName}, panel ${await value('Shares')}, rows ${JSON.stringify(await rows(page))}`);
    });
    const [shares, basket] = [await value('Shares'), await value('BasketSize')];
    await pane(page).locator('#menuButton').click();
    await pane(page).locator('#menu button', { hasText: 'Build reverse strategy' }).click();
    await until('the reverse listed', async () => (await rows(page)).length === count + 2, 15000);
    const all = JSON.parse((await server.command('placements')).slice(3));
    const reverse = all[all.length - 1];
    assert.equal(reverse.params.Shares, String(-Number(shares)), JSON.stringify(reverse));
    assert.equal(reverse.params.BasketSize, basket);
    const copy = all[all.length - 2];
    assert.notEqual(copy.id, reverse.id);

    // The copy (new) and a running strategy ticked, Delete: the question lists
    // only the copy, which goes once confirmed; the running one stays.
    for (const r of await rows(page)) assert.ok(r.Status);
    const now = await rows(page);
    const running = now.find(r => r.Status === 'Running')?.Strategy;
    assert.ok((await listedAs(copyName))?.Status === 'New' && running, JSON.stringify(now));
    for (const name of [copyName, running]) {
      if ((await listedAs(name))['✓'] === '✓') continue;
      await strategyRow(name).locator('td').nth(1).click();
      await page.keyboard.press('Space');
      await until('ticked', async () => (await listedAs(name))['✓'] === '✓');
    }
    await until('Delete enabled', () => pane(page).locator('#delete').isEnabled());
    const deletableOf = rs => rs.filter(r => r['✓'] === '✓' && !/Running|Start/.test(r.Status)).length;
    const deletableBefore = deletableOf(await rows(page));
    await pane(page).locator('#delete').click();
    await question(page).getByText('Delete this strategies?').waitFor({ timeout: limit(10000) });
    await until('only the copy asked about', async () => (await question(page).getByText(/^Limit:/).count()) >= 1);
    // The question lists the ticked strategies that are not running as it
    // opens; a running one may end meanwhile (its order filled on the moving
    // market), and the rows read before and after then differ by it.
    const deletable = await question(page).getByText(/^Limit:/).count();
    const deletableAfter = deletableOf(await rows(page));
    assert.ok(deletable === deletableBefore || deletable === deletableAfter,
      `${deletable} asked about, ${deletableBefore} deletable before the question, ${deletableAfter} after`);
    await question(page).getByRole('button', { name: 'Yes', exact: true }).click();
    await question(page).waitFor({ state: 'detached', timeout: limit(10000) });
    await until('the deleted rows gone', async () => (await rows(page)).length === count + 2 - deletable, 15000)
      .catch(async e => {
        throw new Error(`${e.message}: ${count + 2} rows, ${deletable} to go, now ${JSON.stringify(await rows(page))}`);
      });
    assert.ok((await rows(page)).some(r => r.Status === 'Running'));

    assert.deepEqual(errors.filter(e => !/favicon|WebSocket|ERR_CONNECTION_REFUSED/.test(e)), []);
    await page.close();
    await program.kill();
    program = null;

    // The account manager forbids trading on SIM-01, the one account that
    // could trade: dropped futures find no account, and "Limit" says so.
    // A program data folder of his own: the trader's layout is not restored.
    managerData = mkdtempSync(join(tmpdir(), 'colvane-execcreate-manager-'));
    program = await startProgram(managerData, listPort);
    const manager = await openDesktop(browser, program.url, { width: 1280, height: 720 });
    const mpage = manager.page;
    await login(mpage, data, 'manager');
    await closePanes(mpage, 'Messages');
    await mainWindow(mpage).getByRole('button', { name: 'Accounts', exact: true }).click();
    const money = mpage.locator('.cv-dock-group', { has: mpage.locator('#accounts') });
    await money.waitFor({ timeout: limit(10000) });
    const sim01 = money.locator('#accounts tr.account', { hasText: 'SIM-01' });
    await sim01.waitFor({ timeout: limit(20000) });
    await sim01.locator('td').first().click();
    await money.locator('#enable').click();
    await until('SIM-01 may not trade', async () =>
      (await sim01.getByRole('cell', { name: 'No', exact: true }).count()) >= 1, 20000);
    await money.locator('.cv-dock-close').first().click();
    await money.waitFor({ state: 'detached', timeout: limit(10000) });
    const desk2 = await openInstrumentDesk(mpage);
    const open2 = mainWindow(mpage).getByRole('button', { name: 'Exec strategies', exact: true });
    await until('Exec strategies enabled', () => open2.isEnabled());
    await open2.click();
    await pane(mpage).waitFor({ timeout: limit(10000) });
    dialog = await dropOnList(mpage, desk2.futures);
    assert.equal(await dialog.locator('#account').inputValue(), '');
    await shots(mpage, 'exec-selector-no-account', dialog);
    await dialog.getByRole('button', { name: 'Limit', exact: true }).click();
    await closeErrorBox(mpage, 'You do not have accounts available for execution');
    await dialog.getByRole('button', { name: 'Cancel', exact: true }).click();
    await dialog.waitFor({ state: 'detached', timeout: limit(10000) });
    assert.deepEqual(await rows(mpage), []);
    assert.deepEqual(manager.errors.filter(e => !/favicon|WebSocket|ERR_CONNECTION_REFUSED/.test(e)), []);
    await mpage.close();
  } finally {
    await program?.kill();
    await server.stop();
    rmSync(data, { recursive: true, force: true });
    if (managerData) rmSync(managerData, { recursive: true, force: true });
  }
});
