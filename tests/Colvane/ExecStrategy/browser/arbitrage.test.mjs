// A strategy of several instruments as a new trader makes it, in the real
// program against the real SimServer with a fixed seed, at 1280x720: the two
// index futures chosen on the instrument desk and dropped on the strategy
// list, "Arbitrage strategy" places one strategy whose legs show under the
// list (Shares 1, Futures), placed with every leg's settings and nothing
// before; a leg's Shares and Coeff typed go to the server once each and its
// echo sends nothing back; a third futures dropped on the legs becomes a
// leg, announced ticker first, and a leg dropped again adds nothing;
// "Delete instrument" asks first, then the leg goes when the server
// confirms; with a target every lot pays, started, the
// lots execute, each leg shows its position and its quotes, the targets are
// reported; a drop on it then adds nothing, its legs cannot be deleted and
// "Show market depth" on a leg docks its ladder; stopped and reversed, the
// new strategy's legs sell and buy the other way in the same order and
// quote. The same two futures as "Connected orders strategy": its first leg
// works a limit order under the market with its guaranty, the other waits;
// stopped and reversed, again connected orders. Screenshots at 1280x720 and
// 1920x1080.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { mkdtempSync, rmSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { artifacts, launchBrowser, limit, openDesktop, settled } from '../../../Platform/Display/browser/host.mjs';
import { closePanes, drag, freePort, instrumentDesk, login, mainWindow, marketMoves, openInstrumentDesk, rowNamed,
  serverNamed, shots, startProgram, startServer, tableRows, until } from '../../Support/browser/program.mjs';

const SEED = 58;
const pane = page => page.locator('.cv-dock-group', { has: page.locator('#strategies') });
const ladder = page => page.locator('.cv-dock-group', { has: page.locator('#ladder') });
const selectorWindow = page => page.locator('.cv-window', { has: page.locator('#kinds') });
const question = page => page.locator('.cv-window', { has: page.locator('.icon.question') });
const field = (page, name) => pane(page).locator(`#f_${name}`);

// A grid's rows as the trader reads them, by column title.
const gridRows = (page, id) => tableRows(pane(page).locator(id));
const rows = page => gridRows(page, '#strategies');
const legs = page => gridRows(page, '#legs');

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
    // Strategies are found by their names: rows move as strategies come and
    // go (a new one may be listed above the others).
    const names = async () => (await rows(page)).map(r => r.Strategy);
    const newName = async before => (await names()).find(n => serverNamed(n) && !before.includes(n));
    const listedBefore = await names();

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
    const arbitrage = await until('the new strategy named', () => newName(listedBefore));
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
      assert.ok((await legs(page)).some(r => r.Instrument === ticker), `leg ${ticker}`);
      return rowNamed(pane(page).locator('#legs'), ticker);
    };

    // A strategy's row by its name, chosen as the trader chooses it: clicked,
    // and the list showing it as the current row. The one row ticked, as
    // Start and Stop act on the ticked ones.
    const strategyRow = name => rowNamed(pane(page).locator('#strategies'), name);
    const listed = async name => (await rows(page)).find(r => r.Strategy === name);
    const choose = async name => {
      await strategyRow(name).locator('td').nth(1).click();
      await until(`${name} chosen`, async () => (await strategyRow(name).getAttribute('cv-current')) !== null);
    };
    const tickOnly = async name => {
      for (const r of await rows(page)) {
        if ((r['✓'] === '✓') === (r.Strategy === name)) continue;
        await choose(r.Strategy);
        await page.keyboard.press('Space');
        await until('ticked as asked', async () => ((await listed(r.Strategy))['✓'] === '✓') === (r.Strategy === name));
      }
      await choose(name);
    };
    const confirmed = async button => {
      await until(`${button} enabled`, () => pane(page).locator(button).isEnabled());
      await pane(page).locator(button).click();
      await question(page).waitFor({ timeout: limit(10000) });
      await question(page).getByRole('button', { name: 'Yes', exact: true }).click();
      await question(page).waitFor({ state: 'detached', timeout: limit(10000) });
    };
    const shown = async name => (await field(page, name).textContent()).trim();
    // Each leg's bid and ask are prices, never its ticker.
    const quoting = (...tickers) => until('the legs quoting', async () => {
      const now = await legs(page);
      return tickers.every(t => {
        const leg = now.find(r => r.Instrument === t);
        return leg && Number(leg.Bid) > 0 && Number(leg.Ask) >= Number(leg.Bid);
      });
    }, 15000).catch(async e => {
      throw new Error(`${e.message}: ${JSON.stringify(await legs(page))}`);
    });
    // A leg's commands from the context-menu key, the menu left open.
    const legCommands = async ticker => {
      await (await legRow(ticker)).click();
      await page.keyboard.press('m');
      const items = pane(page).locator('#menu').getByRole('menuitem');
      await items.first().waitFor({ timeout: limit(10000) });
      return (await items.allTextContents()).map(t => t.trim());
    };
    // "Build reverse strategy" on a stopped strategy: placed under a new id
    // and listed under a new name.
    const reverse = async (name, kind, from) => {
      const before = (await query('placements')).length;
      const namesBefore = await names();
      await choose(name);
      await pane(page).locator('#menuButton').click();
      await pane(page).locator('#menu button', { hasText: 'Build reverse strategy' }).click();
      const placed = await until('the reverse placed', async () => (await query('placements'))[before], 15000);
      assert.equal(placed.class, kind);
      assert.notEqual(placed.id, from);
      const reversedName = await until('the reverse listed', () => newName(namesBefore), 15000);
      return { placed, name: reversedName };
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
    // A dropped again: it is a leg already, nothing is added or sent.
    await drag(page, deskCell(futures), pane(page).locator('#legsBox'));
    await marketMoves(page);
    assert.equal((await legs(page)).length, 3);
    assert.equal((await changes()).length, 7);
    await shots(page, 'exec-arbitrage');

    // "Delete instrument" on it: asked first, gone when the server confirms.
    await (await legRow(c)).click();
    await page.keyboard.press('m');
    const command = pane(page).getByRole('menuitem', { name: 'Delete instrument', exact: true });
    await command.waitFor({ timeout: limit(10000) });
    await command.click();
    await question(page).waitFor({ timeout: limit(10000) });
    await page.screenshot({ path: join(artifacts, 'exec-arbitrage-question.png') });
    await question(page).getByText('Delete this objects?').waitFor({ timeout: limit(10000) });
    await question(page).getByText(c).first().waitFor({ timeout: limit(10000) });
    await question(page).getByRole('button', { name: 'Yes', exact: true }).click();
    await question(page).waitFor({ state: 'detached', timeout: limit(10000) });
    await until('the leg gone', async () => (await legs(page)).length === 2, 10000);
    assert.equal((await changes()).at(-1), `DeleteTicker=${c}`);
    // Its settings went with it: nothing is left to type into.
    await until('its settings gone', async () => (await pane(page).locator('#legEdit input').count()) === 0, 10000);

    // A target every lot pays and lots enough to run on, started: the lots
    // execute, each leg holds its side, the targets are reported.
    await field(page, 'TargetProfit').fill('1000000');
    await field(page, 'TargetProfit').press('Enter');
    await until('target sent', async () => (await changes()).at(-1) === 'TargetProfit=1000000.0', 10000);
    await field(page, 'LotCount').fill('1000');
    await field(page, 'LotCount').press('Enter');
    await until('lots sent', async () => (await changes()).at(-1) === 'LotCount=1000', 10000);
    assert.equal((await listed(arbitrage)).Status, 'New');
    await tickOnly(arbitrage);
    await confirmed('#start');
    await until('the lots executing', async () => {
      const now = await legs(page);
      return Number(now.find(r => r.Instrument === a)?.Position) >= 1 && Number(now.find(r => r.Instrument === b)?.Position) <= -1;
    }, 30000);
    assert.equal((await listed(arbitrage)).Status, 'Running');
    await until('the targets reported', async () => Number(await shown('ExecLot')) >= 1 &&
      (await shown('MarketTarget')) !== '' && Number(await shown('MarketTarget')) !== 0, 15000);
    const lots = Number(await shown('ExecLot'));
    await until('more lots executed', async () => Number(await shown('ExecLot')) > lots, 15000);
    // Every leg quotes in its own cells while its settings are locked.
    await quoting(a, b);
    await shots(page, 'exec-arbitrage-running');

    // Running: a drop on it adds nothing and its legs cannot be deleted; the
    // leg's commands still show its ladder.
    const sent = (await changes()).length;
    await drag(page, deskCell(third), pane(page).locator('#legsBox'));
    await marketMoves(page);
    assert.equal((await legs(page)).length, 2);
    assert.equal((await changes()).length, sent);
    const offered = await legCommands(a);
    assert.ok(!offered.includes('Delete instrument') && offered.includes('Show market depth'), offered.join());

    // "Show market depth" on a leg: its ladder docks.
    await pane(page).getByRole('menuitem', { name: 'Show market depth', exact: true }).click();
    await ladder(page).waitFor({ timeout: limit(10000) });
    await until('the ladder of the leg', async () => (await ladder(page).locator('#ticker').textContent()).trim() === a, 10000);
    await until('the ladder filled', async () => (await ladder(page).locator('#ladder tr td.price').count()) > 0, 10000);
    await ladder(page).locator('.cv-dock-close').click();
    await ladder(page).waitFor({ state: 'detached', timeout: limit(10000) });

    // Stopped, then reversed: a new strategy whose legs sell A and buy B, in
    // that order, quoting as soon as it is placed.
    await confirmed('#stop');
    await until('stopped', async () => (await listed(arbitrage)).Status === 'Stopped', 15000);
    const reversed = await reverse(arbitrage, 'ArbitrageExecStrategy', id);
    assert.deepEqual([reversed.placed.params[`${a}|Shares`], reversed.placed.params[`${b}|Shares`]], ['-1', '1']);
    await until('the reverse new', async () => (await listed(reversed.name))?.Status === 'New');
    await choose(reversed.name);
    await until('its legs in order', async () => (await legs(page)).map(r => `${r.Instrument} ${r.Shares}`).join() === `${a} -1,${b} 1`, 10000);
    await quoting(a, b);


    // The same with "Connected orders strategy": the first leg works a limit
    // order under the market (its guaranty taken), the others wait for its
    // fills; stopped and reversed, again connected orders.
    await deskCell(futures).click();
    await deskCell(second).click({ modifiers: ['Control'] });
    await until('both futures chosen again', async () =>
      (await instrumentDesk(page).locator('#items tr.item[cv-current], #items tr.item[cv-checked]').count()) === 2);
    const placedBefore = (await query('placements')).length;
    const namesBefore = await names();
    await drag(page, deskCell(second), pane(page).locator('#strategies'));
    await selectorWindow(page).waitFor({ timeout: limit(10000) });
    await selectorWindow(page).getByRole('button', { name: 'Connected orders strategy', exact: true }).click();
    await selectorWindow(page).waitFor({ state: 'detached', timeout: limit(10000) });
    const connected = await until('the connected strategy placed', async () => (await query('placements'))[placedBefore], 15000);
    assert.equal(connected.class, 'ConnectedOrdersExecStrategy');
    const linked = await until('the connected strategy listed', () => newName(namesBefore), 15000);
    assert.match(linked, /^Connected-/);
    await choose(linked);
    await until('its legs', async () => (await legs(page)).map(r => `${r.Instrument} ${r.Shares}`).join() === `${a} 1,${b} 1`, 10000);
    await quoting(a, b);
    // A lot costs the two asks: a target a hundred steps under it puts A's
    // limit a hundred steps under its ask.
    const asks = await legs(page);
    const target = Number(asks.find(r => r.Instrument === a).Ask) + Number(asks.find(r => r.Instrument === b).Ask) - 1000;
    await field(page, 'TargetProfit').fill(String(target));
    await field(page, 'TargetProfit').press('Enter');
    const changesOf = async sid => (await query('changes')).filter(ch => ch.id === sid).map(ch => `${ch.name}=${ch.value}`);
    await until('its target sent', async () => (await changesOf(connected.id)).at(-1)?.startsWith('TargetProfit='), 10000);
    await tickOnly(linked);
    await confirmed('#start');
    await until('the first leg working its order', async () => {
      const lead = (await legs(page)).find(r => r.Instrument === a);
      return lead?.Order === '1' && Number(lead['Order price']) < Number(lead.Ask) && Number(lead['Order GM']) > 0;
    }, 30000).catch(async e => {
      await page.screenshot({ path: join(artifacts, 'exec-connected-debug.png') });
      throw new Error(`${e.message}: ${JSON.stringify(await legs(page))} ${JSON.stringify(await listed(linked))}`);
    });
    assert.ok(!Number((await legs(page)).find(r => r.Instrument === b).Order), 'B waits for A');
    await page.screenshot({ path: join(artifacts, 'exec-arbitrage-connected.png') });
    await confirmed('#stop');
    await until('the connected stopped', async () => (await listed(linked)).Status === 'Stopped', 15000);
    const back = await reverse(linked, 'ConnectedOrdersExecStrategy', connected.id);
    assert.deepEqual([back.placed.params[`${a}|Shares`], back.placed.params[`${b}|Shares`]], ['-1', '-1']);

    assert.deepEqual(errors.filter(e => !/favicon|WebSocket|ERR_CONNECTION_REFUSED/.test(e)), []);
    await page.close();
  } finally {
    await program?.kill();
    await server.stop();
    rmSync(data, { recursive: true, force: true });
  }
});
