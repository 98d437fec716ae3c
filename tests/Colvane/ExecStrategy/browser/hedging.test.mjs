// The hedging kinds as a trader first meets them, in the real program
// against the real SimServer with a fixed seed, at 1280x720. The demo's
// stopped hedger on the index futures chosen in "Exec strategies": the
// positions it covers (SIM-01's futures and "Bull call" options on that
// underlying) show under the list; PosGroup "Bull call" typed narrows them at
// once to the two options. Over the whole book again, started with a delta of
// 0 ± 2 traded at market a contract at a time, it reports the level, the
// contracts it needs, the futures' delta and the base; SimServer sells the
// futures, the trade shows in the orders & trades view and the position left
// in the covered positions and the accounts view, and the level comes back
// within ± 2. The range hedger: Level is read-only while HoldOnLevel is off
// and editable once it is ticked, StartPrice likewise with StartPriceType,
// the server receiving only the parameter changed each time; an OrderTimeout
// of 61 is refused by the server and the field comes back; started with a
// start price below the market, the price is crossed and hedging begins. The
// re-hedger refuses an option dropped for it, and on the futures, given a
// band around where its group's delta stands, places a buy and a sell within
// its stop prices. The panels are looked at in screenshots at 1280x720 and
// 1920x1080.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { mkdtempSync, rmSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { artifacts, launchBrowser, limit, openDesktop, settled } from '../../../Platform/Display/browser/host.mjs';
import { changesOf as changesOfStrategy, chooseStrategy, drag, freePort, instrumentDesk, login, mainWindow,
  openInstrumentDesk, question, recorded, rowNamed, selectorWindow, shots, startProgram, startServer,
  strategiesPane as pane, strategyField as field, strategyRows as rows, tableRows, typeInto, until }
  from '../../Support/browser/program.mjs';

const SEED = 57;
const anyErrorBox = page => page.locator('.cv-window', { has: page.locator('.icon.error') });
// The read-only mark on the field's row.
const locked = (page, name) => field(page, name).evaluate(e => e.parentElement.classList.contains('locked'));
const shown = async (page, name) => (await field(page, name).textContent()).trim();
const number = async (page, name) => Number(await shown(page, name));
// The rows of the covered positions' grid: ticker, group, shares.
const coveredRows = page => pane(page).locator('#g_Positions').evaluate(t =>
  [...t.querySelectorAll('tr')].filter(tr => tr.querySelector('td')).map(tr => {
    const cells = [...tr.querySelectorAll('td')].map(td => td.textContent.trim());
    return { ticker: cells[0], group: cells[1], shares: Number(cells[2]) };
  }));
const covered = async page => (await coveredRows(page)).map(r => r.ticker);

let browser;
before(async () => { browser = await launchBrowser(); });
after(async () => { await browser?.close(); });

test('hedging strategies: covered positions, the hedger and range hedger run, the re-hedger\'s band', async () => {
  const data = mkdtempSync(join(tmpdir(), 'colvane-hedging-'));
  const [port, listPort] = [await freePort(), await freePort()];
  const server = await startServer(data, port, listPort, SEED, ['--script-stdin']);
  let program;
  let shownPage;
  try {
    program = await startProgram(data, listPort);
    const { page, errors } = await openDesktop(browser, program.url, { width: 1280, height: 720 });
    shownPage = page;
    await login(page, data, 'trader');
    const { tickers, futures } = await openInstrumentDesk(page);
    const open = mainWindow(page).getByRole('button', { name: 'Exec strategies', exact: true });
    await until('Exec strategies enabled', () => open.isEnabled());
    await open.click();
    await pane(page).waitFor({ timeout: limit(10000) });
    await until('the demo hedger', async () => (await rows(page)).some(r => /^Hedger/.test(r.Strategy)), 20000);

    const statusOf = async name => (await rows(page)).find(r => r.Strategy === name)?.Status;
    const nameOf = async prefix => (await rows(page)).find(r => prefix.test(r.Strategy)).Strategy;
    const choose = name => chooseStrategy(page, name);
    // Typed into a field of the panel key by key and left with Tab.
    const type = (name, text) => typeInto(page, name, text);
    const changesOf = id => changesOfStrategy(server, id);
    // The strategy ticked alone and started (or stopped) after the question.
    const command = async (name, button) => {
      for (const r of await rows(page)) {
        if ((r['✓'] === '✓') === (r.Strategy === name)) continue;
        await rowNamed(pane(page).locator('#strategies'), r.Strategy).locator('td').nth(1).click();
        await page.keyboard.press('Space');
        await until('ticked', async () => ((await rows(page)).find(x => x.Strategy === r.Strategy)['✓'] === '✓') ===
          (r.Strategy === name));
      }
      await choose(name);
      await until(`${button} enabled`, () => pane(page).locator(button).isEnabled());
      await pane(page).locator(button).click();
      await question(page).getByRole('button', { name: 'Yes', exact: true }).waitFor({ timeout: limit(10000) });
      await question(page).getByRole('button', { name: 'Yes', exact: true }).click();
      await question(page).waitFor({ state: 'detached', timeout: limit(10000) });
    };
    const start = name => command(name, '#start');
    const stop = async name => {
      await command(name, '#stop');
      await until(`${name} stopped`, async () => (await statusOf(name)) === 'Stopped', 20000);
    };
    const closeError = async text => {
      const box = anyErrorBox(page);
      await box.getByText(text).first().waitFor({ timeout: limit(10000) });
      await box.getByRole('button', { name: 'OK', exact: true }).click();
      await box.waitFor({ state: 'detached', timeout: limit(10000) });
    };

    const hedger = await nameOf(/^Hedger/);
    const deskCell = i => instrumentDesk(page).locator('#items tr.item').nth(i).locator('td').first();

    // The index futures dragged from the desk onto the list, "Hedger"
    // chosen: a new hedger on them, covering the book on their base.
    const listed = new Set((await rows(page)).map(r => r.Strategy));
    const placedBefore = (await recorded(server, 'placements')).length;
    await deskCell(futures).click();
    for (let attempt = 1; ; ++attempt) {
      await drag(page, deskCell(futures), pane(page).locator('#strategies'));
      try {
        await selectorWindow(page).waitFor({ timeout: limit(10000) });
        break;
      } catch (e) {
        if (attempt === 3) throw e;
      }
    }
    await selectorWindow(page).getByRole('button', { name: 'Hedger', exact: true }).click();
    await selectorWindow(page).waitFor({ state: 'detached', timeout: limit(10000) });
    const made = await until('the new hedger listed with its name', async () =>
      (await rows(page)).map(r => r.Strategy).find(n => !listed.has(n) && /^Hedger-/.test(n)), 15000);
    const placement = (await recorded(server, 'placements'))[placedBefore];
    assert.equal(placement.class, 'HedgingExecStrategy');
    assert.equal(placement.params.Ticker, tickers[futures]);
    await choose(made);
    await pane(page).locator('#g_Positions').waitFor({ timeout: limit(10000) });
    await until('the new hedger\'s positions', async () => {
      const held = await covered(page);
      return held.length >= 3 && held.includes(tickers[futures]);
    }, 15000);

    // The demo's hedger chosen: its positions, the futures with the options
    // on it.
    await choose(hedger);
    await pane(page).locator('#g_Positions').waitFor({ timeout: limit(10000) });
    await until('positions covered', async () => (await covered(page)).length >= 3, 15000);
    const all = await covered(page);
    assert.ok(all.includes(tickers[futures]), JSON.stringify({ all, futures: tickers[futures] }));

    // The group typed: the list narrows at once, to the spread's two calls.
    await field(page, 'PosGroup').fill('Bull call');
    await field(page, 'PosGroup').press('Enter');
    await until('the group alone', async () => (await covered(page)).length === 2, 10000);
    const calls = await covered(page);
    assert.ok(calls.every(t => all.includes(t) && /C\d+$/.test(t)), JSON.stringify({ all, calls }));

    // The whole book again, its settings: the delta held at 0 ± 2, at
    // market, a contract at a time.
    await field(page, 'PosGroup').fill('');
    await field(page, 'PosGroup').press('Enter');
    await until('the whole book again', async () => (await covered(page)).length === all.length, 10000);
    const futuresHeld = rows => rows.filter(r => r.ticker === tickers[futures] && r.group === '')
      .reduce((n, r) => n + r.shares, 0);
    const heldBefore = futuresHeld(await coveredRows(page));
    assert.ok(heldBefore >= 3, JSON.stringify(await coveredRows(page)));
    await field(page, 'HedgeType').selectOption('Delta');
    await type('Level', '0');
    await type('Step', '2');
    await field(page, 'OrderType').selectOption('Market');
    await type('BasketSize', '1');
    assert.deepEqual([await field(page, 'HedgeType').inputValue(), Number(await field(page, 'Level').inputValue()),
      Number(await field(page, 'Step').inputValue()), await field(page, 'OrderType').inputValue(),
      Number(await field(page, 'BasketSize').inputValue())], ['Delta', 0, 2, 'Market', 1]);
    await start(hedger);
    await until('the hedger running', async () => (await statusOf(hedger)) === 'Running', 20000);
    // What it reports: the level, the need, the futures' delta, the base.
    await until('the hedger reports', async () =>
      (await shown(page, 'BaseTicker')) !== '' && (await number(page, 'TickerDelta')) === 1, 20000);
    assert.match(await shown(page, 'BaseTicker'), /^SXI/);
    assert.ok(Number.isFinite(await number(page, 'CurrentLevel')), await shown(page, 'CurrentLevel'));
    assert.ok(Number.isInteger(await number(page, 'NeedShares')), await shown(page, 'NeedShares'));
    // The market trades its hedge: the futures sold, the level back within
    // the band.
    await until('the level within 0 ± 2', async () => Math.abs(await number(page, 'CurrentLevel')) <= 2, 30000);
    assert.equal(await number(page, 'NeedShares'), 0);

    // Its trade in the orders & trades view, by its comment.
    const trades = page.locator('.cv-dock-group #trades');
    if (!(await trades.count()))
      await mainWindow(page).getByRole('button', { name: 'Orders & trades', exact: true }).click();
    await trades.waitFor({ state: 'attached', timeout: limit(10000) });
    const hedged = async () => (await tableRows(trades)).filter(t => t.Ticker === tickers[futures] &&
      t.Comment === `stg ${hedger}`).reduce((n, t) => n + Number(t.Shares), 0);
    await until('the hedge traded', async () => (await hedged()) < 0, 20000);
    const sold = await hedged();
    assert.ok(heldBefore + sold < heldBefore, JSON.stringify({ heldBefore, sold }));
    assert.ok((await tableRows(page.locator('.cv-dock-group #old'))).some(o =>
      o.Ticker === tickers[futures] && o.Comment === `stg ${hedger}` && /filled/i.test(o.Status)));
    // The covered positions follow: the futures now holds what is left.
    await until('the covered futures following the fill', async () =>
      futuresHeld(await coveredRows(page)) === heldBefore + sold, 20000);
    await field(page, 'CurrentLevel').evaluate(e => e.parentElement.scrollIntoView({ block: 'start' }));
    await shots(page, 'exec-hedger');
    // Under the list, every covered position in view at once at 1280x720,
    // each of its columns whole, with no scrolling.
    const boxOf = async locator => locator.evaluate(e => {
      const r = e.getBoundingClientRect();
      return { top: r.top, bottom: r.bottom, left: r.left, right: r.right };
    });
    const paneBox = await boxOf(pane(page));
    const coveredBox = await boxOf(pane(page).locator('#coveredBox'));
    const lines = await pane(page).locator('#g_Positions tr').evaluateAll(trs => trs.filter(tr => tr.querySelector('td, th')).map(tr => {
      const r = tr.getBoundingClientRect();
      return { top: r.top, bottom: r.bottom, right: r.right };
    }));
    assert.ok(coveredBox.bottom <= paneBox.bottom + 1 && lines.length === (await coveredRows(page)).length + 1 &&
      lines.every(l => l.top >= coveredBox.top - 1 && l.bottom <= coveredBox.bottom + 1 && l.right <= coveredBox.right + 1),
    JSON.stringify({ paneBox, coveredBox, lines }));

    // And the accounts view: SIM-01's futures holds the same.
    await mainWindow(page).getByRole('button', { name: 'Accounts', exact: true }).click();
    const positions = page.locator('.cv-dock-group #positions');
    await positions.waitFor({ state: 'attached', timeout: limit(10000) });
    await until('the futures position after the fill', async () => (await tableRows(positions)).filter(p =>
      p.Account === 'SIM-01' && p.Ticker === tickers[futures] && p.Group === '')
      .reduce((n, p) => n + Number(p.Shares), 0) === heldBefore + sold, 20000);
    await page.screenshot({ path: join(artifacts, 'exec-hedger-views.png') });
    const accounts = page.locator('.cv-dock-group', { has: page.locator('#positions') });
    await accounts.locator('.cv-dock-close').first().click();
    await accounts.waitFor({ state: 'detached', timeout: limit(10000) });
    // One hedger at a time on the book.
    await stop(hedger);

    // The range hedger: Level follows HoldOnLevel, StartPrice
    // StartPriceType; each change alone travels.
    const range = await nameOf(/^RangeHedger/);
    await choose(range);
    await field(page, 'HoldOnLevel').waitFor({ timeout: limit(10000) });
    await until('Level locked', async () => await field(page, 'Level').isDisabled());
    await until('StartPrice locked', async () => await field(page, 'StartPrice').isDisabled());
    const before = (await recorded(server, 'changes')).length;
    await field(page, 'HoldOnLevel').click();
    await until('Level editable', async () => await field(page, 'Level').isEnabled());
    await field(page, 'StartPriceType').selectOption('>');
    await until('StartPrice editable', async () => await field(page, 'StartPrice').isEnabled());
    await until('two changes recorded', async () => (await recorded(server, 'changes')).length === before + 2);
    assert.deepEqual((await recorded(server, 'changes')).slice(before).map(c => [c.name, c.value]),
      [['HoldOnLevel', 'true'], ['StartPriceType', '>']]);

    // 61 seconds is past the order timeout's range: refused in words before
    // anything is sent, and the field comes back to its 30.
    const beforeTimeout = (await recorded(server, 'changes')).length;
    await type('OrderTimeout', '61');
    await page.getByText(`${range}: OrderTimeout must be a whole number from 0 to 60`).first()
      .waitFor({ timeout: limit(10000) });
    await until('the timeout back', async () => (await field(page, 'OrderTimeout').inputValue()) === '30');
    assert.equal((await recorded(server, 'changes')).length, beforeTimeout);
    // A start price below the market: crossed at once, hedging begins.
    const price = await until('the futures priced on the desk', async () => {
      const row = await instrumentDesk(page).locator('#items tr.item').nth(futures).evaluate(tr => {
        const heads = [...tr.closest('table').querySelectorAll('th')].map(h => h.textContent.trim());
        const cells = [...tr.querySelectorAll('td')].map(td => td.textContent.trim());
        return { last: cells[heads.indexOf('Last')], bid: cells[heads.indexOf('Bid')] };
      });
      const p = Number(row.last) || Number(row.bid);
      return p > 0 ? p : false;
    });
    await type('StartPrice', String(Math.floor(price * 0.95)));
    await until('StartPrice recorded', async () =>
      (await recorded(server, 'changes')).slice(before).some(c => c.name === 'StartPrice'));
    await start(range);
    await until('the range hedger running', async () => (await statusOf(range)) === 'Running', 20000);
    await until('the start price crossed', async () => (await shown(page, 'StartPriceCrossed')) === 'true',
      20000);
    await until('hedging begun', async () => (await shown(page, 'BaseTicker')) !== '' &&
      (await number(page, 'TickerDelta')) === 1, 20000);
    assert.ok(await locked(page, 'Level'), 'the parameters are read-only while it runs');
    // The server turns HoldOnLevel off and on again itself while it runs:
    // the panel shows each, Level stays read-only, nothing goes back.
    const rangeId = (await recorded(server, 'changes')).slice(before).find(c => c.name === 'HoldOnLevel').id;
    const sentBefore = (await recorded(server, 'changes')).length;
    for (const hold of ['false', 'true']) {
      assert.equal(await server.command(`set-param ${rangeId} HoldOnLevel ${hold}`), 'ok');
      await until(`the server's HoldOnLevel ${hold} shown`, async () =>
        (await field(page, 'HoldOnLevel').isChecked()) === (hold === 'true'));
      assert.ok(await locked(page, 'Level'), `Level read-only after the server's HoldOnLevel ${hold}`);
    }
    assert.equal((await recorded(server, 'changes')).length, sentBefore, "the server's own changes are not sent back");
    await field(page, 'StartPriceCrossed').evaluate(e => e.parentElement.scrollIntoView({ block: 'center' }));
    await shots(page, 'exec-range-hedger');
    await stop(range);

    // The re-hedger takes no option.
    const call = tickers.findIndex(t => /C\d+$/.test(t));
    assert.ok(call >= 0, `a call on the desk: ${tickers}`);
    await deskCell(call).click();
    await drag(page, deskCell(call), pane(page).locator('#listBox'));
    const dialog = selectorWindow(page);
    await dialog.waitFor({ timeout: limit(10000) });
    await dialog.getByRole('button', { name: 'ReHedger', exact: true }).click();
    await closeError(`Can't set instrument '${tickers[call]}' to strategy 'ReHedger'`);
    await dialog.getByRole('button', { name: 'Cancel', exact: true }).click();
    await dialog.waitFor({ state: 'detached', timeout: limit(10000) });

    // On the futures, over the group's positions: started once to see where
    // the group's delta stands, stopped, given a band of a hundredth around
    // it, started again: it places a buy and a sell within the stop prices.
    const rehedger = await nameOf(/^ReHedger/);
    await choose(rehedger);
    const stopBuy = Number(await field(page, 'StopBuyPrice').inputValue());
    const stopSell = Number(await field(page, 'StopSellPrice').inputValue());
    assert.ok(stopBuy > 0 && stopSell > stopBuy, JSON.stringify({ stopBuy, stopSell }));
    const changedBefore = (await recorded(server, 'changes')).length;
    await field(page, 'PosGroup').fill('Bull call');
    await field(page, 'PosGroup').press('Enter');
    await until('the group recorded', async () => (await recorded(server, 'changes')).length === changedBefore + 1);
    await start(rehedger);
    await until('the re-hedger running', async () => (await statusOf(rehedger)) === 'Running', 20000);
    const level = await until('the group\'s delta', async () => {
      const n = await number(page, 'CurrentLevel');
      return n !== 0 && Number.isFinite(n) ? n : false;
    }, 20000);
    await stop(rehedger);
    const changed = (await recorded(server, 'changes')).length;
    await type('MinLevel', (level - 0.01).toFixed(4));
    await type('MaxLevel', (level + 0.01).toFixed(4));
    await until('the band recorded', async () => (await recorded(server, 'changes')).length === changed + 2);
    await start(rehedger);
    await until('the re-hedger running again', async () => (await statusOf(rehedger)) === 'Running', 20000);
    // Its buy and its sell as they are placed (the group's delta moves with
    // the market: one may fill and the band be placed again), each within
    // the stop prices.
    const placed = { buy: [], sell: [] };
    await until('a buy and a sell placed', async () => {
      const [buy, sell] = [await number(page, 'OrderBuyPrice'), await number(page, 'OrderSellPrice')];
      if (buy > 0) placed.buy.push(buy);
      if (sell > 0) placed.sell.push(sell);
      return placed.buy.length > 0 && placed.sell.length > 0;
    }, 30000);
    assert.ok([...placed.buy, ...placed.sell].every(p => stopBuy <= p && p <= stopSell),
      JSON.stringify({ stopBuy, placed, stopSell }));
    await field(page, 'OrderBuyPrice').evaluate(e => e.parentElement.scrollIntoView({ block: 'center' }));
    await page.screenshot({ path: join(artifacts, 'exec-rehedger.png') });

    assert.deepEqual(errors.filter(e => !/favicon|WebSocket|ERR_CONNECTION_REFUSED/.test(e)), []);
    await page.close();
    shownPage = null;
  } catch (e) {
    await shownPage?.screenshot({ path: join(artifacts, 'exec-hedging-failed.png') }).catch(() => null);
    const panelText = await shownPage?.locator('#panel').evaluate(p => p.innerText).catch(() => '');
    throw new Error(`${e.message}\nThe panel showed:\n${panelText}`, { cause: e });
  } finally {
    await program?.kill();
    await server.stop();
    rmSync(data, { recursive: true, force: true });
  }
});
