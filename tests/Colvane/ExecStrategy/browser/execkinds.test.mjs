// The strategy kinds that work orders on one instrument, tried as a new
// trader tries them, in the real program against the real SimServer with a
// fixed seed, at 1280x720: a futures dropped on the strategy list offers the
// kinds in their order; "Hunter I.V." on a call of the desk starts at
// the option's implied volatility, locks it while the volatility comes from
// the position, reports the bid and ask volatilities once started, keeps the
// price read-only while it runs whatever volatility source the server sends
// it (free again once stopped) and builds its reverse; "Market Maker" refuses to start without its shares, takes its
// type and a volatility typed to the last digit (the server receives exactly
// that text; a theoretical price is refused on a futures), and once started
// quotes both sides, its reported prices following the market; "Speed test"
// runs its rounds to the end and reports its figures; "Buy flex option"
// unlocks its fixed expiry with "Fixed", takes a date and time picked in the
// panel (by the mouse's fill and from the keyboard) as the wall-clock time it
// names (the server records those ticks and echoes the same time once
// started), refuses a year past 9999, and reports the option's delta and the
// hedged delta. The panels are looked at in screenshots at 1280x720 and
// 1920x1080. Last, an option position of the accounts view makes a
// "Volatility limit" that closes it, and the orders view lists the market
// maker's buy and sell.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { mkdtempSync, rmSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { artifacts, launchBrowser, limit, openDesktop, settled } from '../../../Platform/Display/browser/host.mjs';
import { changesOf as changesOfStrategy, chooseStrategy, closePanes, drag, freePort, instrumentDesk, login, mainWindow,
  openInstrumentDesk, question, recorded, rowNamed, selectorWindow, startProgram, shots, startServer,
  strategiesPane as pane, strategyField, strategyRows as rows, typeInto, until } from '../../Support/browser/program.mjs';

const SEED = 56;
// The demo's strategies of the trader: two limit strategies, one of each of
// the other kinds of one instrument and a calendar spread.
const DEMO = 12;
const KINDS = ['Limit', 'Volatility limit', 'Speed test', 'Market Maker', 'Hedger', 'Range hedger', 'ReHedger',
  'Arbitrage strategy', 'Connected orders strategy', 'Buy flex option', 'Sell flex option', 'Hunter I.V.'];
const anyErrorBox = page => page.locator('.cv-window', { has: page.locator('.icon.error') });


// 100-ns ticks since 1601 of a wall-clock date and time, as the wire carries them.
const ticksOf = (y, mo, d, h, mi, s) => String((BigInt(Date.UTC(y, mo - 1, d, h, mi, s)) + 11644473600000n) * 10000n);


let browser;
before(async () => { browser = await launchBrowser(); });
after(async () => { await browser?.close(); });

test('exec strategy kinds: hunter, market maker, speed test and flex option made, set and run', async () => {
  const data = mkdtempSync(join(tmpdir(), 'colvane-execkinds-'));
  const [port, listPort] = [await freePort(), await freePort()];
  const server = await startServer(data, port, listPort, SEED, ['--script-stdin']);
  let program;
  let shownPage;
  try {
    program = await startProgram(data, listPort);
    const { page, errors } = await openDesktop(browser, program.url, { width: 1280, height: 720 });
    shownPage = page;
    await login(page, data, 'trader');
    await closePanes(page, 'Messages', 'Orders & trades');
    const { tickers, futures } = await openInstrumentDesk(page);
    const deskCell = i => instrumentDesk(page).locator('#items tr.item').nth(i).locator('td').first();
    const open = mainWindow(page).getByRole('button', { name: 'Exec strategies', exact: true });
    await until('Exec strategies enabled', () => open.isEnabled());
    await open.click();
    await pane(page).waitFor({ timeout: limit(10000) });
    await until('the demo strategies', async () => (await rows(page)).length === DEMO, 20000);

    const field = name => strategyField(page, name);
    const shown = async name => (await field(name).textContent()).trim();
    // The read-only mark on the field's row.
    const locked = name => field(name).evaluate(e => e.parentElement.classList.contains('locked'));
    // The futures dropped on the list (or the cell given) and the kind chosen: the new strategy listed, chosen and in the
    // panel; its placement.
    const make = async (kind, row = futures, source = null) => {
      const names = new Set((await rows(page)).map(r => r.Strategy));
      const placedBefore = (await recorded(server, 'placements')).length;
      if (!source) {
        source = deskCell(row);
        await source.click();
      }
      let dialog;
      for (let attempt = 1; ; ++attempt) {
        await drag(page, source, pane(page).locator('#strategies'));
        try {
          dialog = selectorWindow(page);
          await dialog.waitFor({ timeout: limit(10000) });
          break;
        } catch (e) {
          if (attempt === 3) throw e;
        }
      }
      assert.deepEqual((await dialog.locator('#kinds button').allTextContents()).map(t => t.trim()), KINDS);
      await dialog.getByRole('button', { name: kind, exact: true }).click();
      await dialog.waitFor({ state: 'detached', timeout: limit(10000) });
      // Listed under the kind's name until the server names it.
      const name = await until(`the new ${kind} listed with its name`, async () =>
        (await rows(page)).map(r => r.Strategy).find(n => !names.has(n) && !KINDS.includes(n)), 15000);
      const placements = await recorded(server, 'placements');
      assert.equal(placements.length, placedBefore + 1);
      const placed = placements[placements.length - 1];
      if (row !== null) assert.equal(placed.params.Ticker, tickers[row]);
      await choose(name);
      return { id: placed.id, name, placed };
    };
    // A strategy's status, by its name.
    const statusOf = async name => (await rows(page)).find(r => r.Strategy === name)?.Status;
    // A strategy chosen by a click on its row: its panel shown.
    const choose = name => chooseStrategy(page, name);
    const changesOf = id => changesOfStrategy(server, id);
    // Typed into a field of the panel key by key and left with Tab.
    const type = (name, text) => typeInto(page, name, text);
    // The strategy of row `row` ticked alone and started after the question;
    // an error box that refuses it is given back instead.
    const start = async name => {
      for (const r of await rows(page)) {
        if ((r['✓'] === '✓') === (r.Strategy === name)) continue;
        await rowNamed(pane(page).locator('#strategies'), r.Strategy).locator('td').nth(1).click();
        await page.keyboard.press('Space');
        await until('ticked', async () => ((await rows(page)).find(x => x.Strategy === r.Strategy)['✓'] === '✓') ===
          (r.Strategy === name));
      }
      await choose(name);
      await until('Start enabled', () => pane(page).locator('#start').isEnabled());
      await pane(page).locator('#start').click();
      await question(page).getByText('Start this strategies?').waitFor({ timeout: limit(10000) });
      await question(page).getByRole('button', { name: 'Yes', exact: true }).click();
      await question(page).waitFor({ state: 'detached', timeout: limit(10000) });
    };
    const closeError = async text => {
      const box = anyErrorBox(page);
      await box.getByText(text).first().waitFor({ timeout: limit(10000) }).catch(async e => {
        await page.screenshot({ path: join(artifacts, 'exec-kinds-debug.png') });
        throw e;
      });
      await box.getByRole('button', { name: 'OK', exact: true }).click();
      await box.waitFor({ state: 'detached', timeout: limit(10000) });
    };
    const number = async name => Number(await shown(name));
    // A pane that opened as a tab over the strategy list: its tab dragged
    // onto the instrument desk, the list stays in view below it.
    const overTheDesk = async (title, opened) => {
      const tab = page.locator('.cv-dock-tab', { hasText: title });
      const desk = await instrumentDesk(page).boundingBox();
      const from = await tab.boundingBox();
      await page.mouse.move(from.x + from.width / 2, from.y + from.height / 2);
      await page.mouse.down();
      await page.mouse.move(desk.x + desk.width / 2, desk.y + desk.height / 2, { steps: 12 });
      await page.mouse.up();
      await until(`${title} over the desk, the list in view`, async () => {
        const b = await opened.boundingBox();
        return b && Math.round(b.y) <= Math.round(desk.y) + 30 && await pane(page).locator('#strategies').isVisible();
      });
    };

    // Hunter I.V. on a call of the desk: one contract at the option's
    // implied volatility at its price; the volatility's source set to
    // "Position" locks that volatility, "Instrument" frees it again, and only
    // the source travels, twice.
    // The call near the money dragged from the futures' option desk by its
    // bid.
    await deskCell(futures).click();
    await instrumentDesk(page).locator('#optionDesk').click();
    const optionDesk = page.locator('.cv-dock-group', { has: page.locator('#calls') });
    await optionDesk.waitFor({ timeout: limit(15000) });
    await overTheDesk('Option desk', optionDesk);
    const callBid = await until('the calls quoted', async () => {
      const heads = await optionDesk.locator('#calls th[attrPath]').evaluateAll(hs => hs.map(h => h.getAttribute('attrPath')));
      const cell = optionDesk.locator('#calls tr.near td').nth(heads.findIndex(h => /\.Bid$/.test(h)));
      return (await cell.count()) && Number((await cell.textContent()).trim()) > 0 && cell;
    }, 15000);
    const hunter = await make('Hunter I.V.', null, callBid);
    assert.match(hunter.placed.params.Ticker, /C\d+$/, `a call: ${JSON.stringify(hunter.placed.params)}`);
    await optionDesk.locator('.cv-dock-close').first().click();
    await optionDesk.waitFor({ state: 'detached', timeout: limit(10000) });
    await instrumentDesk(page).locator('#items').waitFor({ timeout: limit(10000) });
    assert.equal(await field('Shares').inputValue(), '1');
    // The volatility shown with its two decimals, what was sent rounded.
    const ivText = await field('Price').inputValue();
    assert.match(ivText, /^\d+\.\d\d$/, `the volatility with two decimals: ${ivText}`);
    const iv = Number(ivText);
    assert.ok(iv > 1 && iv < 200, `the implied volatility at the price: ${iv}`);
    assert.equal(ivText, Number(hunter.placed.params.Price).toFixed(2), JSON.stringify(hunter.placed.params));
    await field('VolatilityType').selectOption('Position');
    await until('Price read-only at "Position"', () => locked('Price'));
    await field('VolatilityType').selectOption('Instrument');
    await until('Price editable at "Instrument"', async () => !(await locked('Price')));
    await until('the two changes recorded', async () => (await changesOf(hunter.id)).length === 2);
    assert.deepEqual(await changesOf(hunter.id), [['VolatilityType', 'Position'], ['VolatilityType', 'Instrument']]);
    // Hunting a volatility well under the market's, it keeps running.
    const target = (iv / 2).toFixed(2);
    await type('Price', target);
    await until('the target recorded', async () => (await changesOf(hunter.id)).length === 3);
    // (Sent as the program writes a number: 14.10 travels as "14.1".)
    const [sentName, sentValue] = (await changesOf(hunter.id)).at(-1);
    assert.deepEqual([sentName, Number(sentValue)], ['Price', Number(target)]);
    await start(hunter.name);
    await until('the hunter running', async () => (await statusOf(hunter.name)) === 'Running', 20000);
    await until('the volatilities reported', async () =>
      (await number('BidVol')) > 0 && (await number('AskVol')) > 0 && (await number('UseVolatility')) > 0, 20000);
    assert.equal(await number('UseVolatility'), Number(target));
    // The server changes the volatility's source of the running hunter
    // itself: whichever source it sends, the price stays read-only while the
    // hunter runs; stopped at "Instrument", the price is the trader's again.
    assert.ok(await locked('Price'), 'Price is read-only while the hunter runs');
    for (const source of ['Position', 'Instrument']) {
      assert.equal(await server.command(`set-param ${hunter.id} VolatilityType ${source}`), 'ok');
      await until(`the server's "${source}" shown`, async () => (await field('VolatilityType').inputValue()) === source);
      assert.ok(await locked('Price'), `Price read-only after the server's "${source}"`);
      assert.equal(await statusOf(hunter.name), 'Running');
    }
    assert.equal((await changesOf(hunter.id)).length, 3, "the server's own changes are not sent back");
    await pane(page).locator('#stop').click();
    await question(page).getByText('Stop this strategies?').waitFor({ timeout: limit(10000) });
    await question(page).getByRole('button', { name: 'Yes', exact: true }).click();
    await question(page).waitFor({ state: 'detached', timeout: limit(10000) });
    await until('the hunter stopped', async () => (await statusOf(hunter.name)) === 'Stopped', 20000);
    await until('Price editable once stopped', async () => !(await locked('Price')));
    assert.equal(await field('VolatilityType').inputValue(), 'Instrument');
    // Its reverse: one contract sold at the bid's volatility.
    const placedBefore = (await recorded(server, 'placements')).length;
    const listedBefore = (await rows(page)).length;
    await pane(page).locator('#menuButton').click();
    await pane(page).locator('#menu button', { hasText: 'Build reverse strategy' }).click();
    const reverse = await until('the reverse placed', async () => (await recorded(server, 'placements'))[placedBefore], 15000);
    assert.equal(reverse.class, 'HunterIVExecStrategy');
    assert.equal(reverse.params.Shares, '-1');
    assert.ok(Number(reverse.params.Price) > 0, JSON.stringify(reverse.params));
    await until('the reverse listed with its name', async () => {
      const now = await rows(page);
      return now.length === listedBefore + 1 && !now.some(r => KINDS.includes(r.Strategy));
    }, 15000);

    // Market Maker: no shares, no start; 5 shares, quoting at "TPrice" with a
    // volatility sent to its last digit.
    const mm = await make('Market Maker');
    assert.equal(await field('Shares').inputValue(), '0');
    assert.ok(await locked('Volatility'), 'Volatility is read-only at "LastPrice"');
    await start(mm.name);
    await closeError(/Value of 'Shares' should not be empty/);
    await type('Shares', '5');
    await field('Type').selectOption('TPrice');
    await until('Volatility editable at "TPrice"', async () => !(await locked('Volatility')));
    await type('Volatility', '23.456789');
    await until('the three changes recorded', async () => (await changesOf(mm.id)).length === 3);
    assert.deepEqual(await changesOf(mm.id), [['Shares', '5'], ['Type', 'TPrice'], ['Volatility', '23.456789']]);
    // Sent as typed, shown with a volatility's two decimals.
    await until('the volatility shown with two decimals', async () => (await field('Volatility').inputValue()) === '23.46');
    // A theoretical price needs an option: the server refuses that start on
    // a futures, and quoting around the last price starts.
    await start(mm.name);
    await closeError(/is not an option: its price can't come from a volatility/);
    await field('Type').selectOption('LastPrice');
    await until('Volatility read-only again', () => locked('Volatility'));
    await until('the type recorded', async () => (await changesOf(mm.id)).length === 4);
    assert.deepEqual((await changesOf(mm.id)).at(-1), ['Type', 'LastPrice']);
    await start(mm.name);
    await until('the market maker running', async () => (await statusOf(mm.name)) === 'Running', 20000);
    await until('both sides quoted', async () =>
      (await number('BuyPrice')) > 0 && (await number('SellPrice')) > (await number('BuyPrice')), 20000);
    assert.ok(await locked('Shares'), 'the parameters are read-only while it runs');
    await until('5 a side', async () => (await number('BuyShares')) === 5 && (await number('SellShares')) === 5, 20000);
    const quoted = [await shown('BuyPrice'), await shown('SellPrice'), await shown('ReferenceValue')];
    await until('the quotes following the market', async () =>
      JSON.stringify([await shown('BuyPrice'), await shown('SellPrice'), await shown('ReferenceValue')]) !==
      JSON.stringify(quoted), 30000);
    // The reported prices scrolled into view in the panel, as the trader does.
    await field('BuyPrice').evaluate(e => e.parentElement.scrollIntoView({ block: 'start' }));
    await shots(page, 'exec-kinds-panel');

    // Speed test: its rounds to the end, its figures reported.
    const speed = await make('Speed test');
    await start(speed.name);
    await until('the speed test done', async () => (await statusOf(speed.name)) === 'Done', 60000);
    const reported = await pane(page).locator('#panel .row .value').allTextContents();
    assert.ok(reported.some(t => Number(t.trim()) > 0), `figures reported: ${reported}`);

    // Buy flex option: "Fixed" unlocks the fixed expiry; a date and time
    // picked there is the wall-clock time the server records and echoes.
    const flex = await make('Buy flex option');
    assert.ok(await locked('ExpDateFixed'), 'ExpDateFixed is read-only unless the expiry is fixed');
    assert.equal(await field('ExpDateFixed').getAttribute('type'), 'datetime-local');
    await field('ExpDateType').selectOption('Fixed');
    await until('ExpDateFixed editable', async () => !(await locked('ExpDateFixed')) && await field('ExpDateFixed').isEnabled());
    const year = new Date().getUTCFullYear() + 1;
    await field('ExpDateFixed').focus();
    await field('ExpDateFixed').fill(`${year}-06-19T17:30:45`);
    // (Tab goes between the date's parts: Enter applies it.)
    await page.keyboard.press('Enter');
    await until('the expiry recorded', async () => (await changesOf(flex.id)).some(([n]) => n === 'ExpDateFixed'));
    assert.deepEqual((await changesOf(flex.id)).filter(([n]) => n === 'ExpDateFixed'),
      [['ExpDateFixed', ticksOf(year, 6, 19, 17, 30, 45)]]);
    assert.equal(await field('ExpDateFixed').inputValue(), `${year}-06-19T17:30:45`);
    // A year past 9999 has no date-time the wire can carry: refused with a
    // word, nothing sent, the picked time back in the field.
    await field('ExpDateFixed').evaluate(e => {
      e.value = '10000-01-01T00:00';
      e.dispatchEvent(new Event('input', { bubbles: true, composed: true }));
    });
    await page.keyboard.press('Enter');
    await until('the year refused', async () =>
      (await pane(page).locator('#status').textContent()).trim() === 'The date must be in the years 1400 to 9999.');
    await page.keyboard.press('Escape');
    await until('the picked time back', async () =>
      (await field('ExpDateFixed').inputValue()) === `${year}-06-19T17:30:45`);
    assert.equal((await changesOf(flex.id)).filter(([n]) => n === 'ExpDateFixed').length, 1);
    // From the keyboard: Up on its first part (the month) picks the next
    // month, Down takes it back, Up again: nothing is sent while picking;
    // Enter sends the month picked last, once.
    await field('ExpDateFixed').focus();
    await page.keyboard.press('ArrowUp');
    await page.keyboard.press('ArrowDown');
    await page.keyboard.press('ArrowUp');
    await new Promise(r => setTimeout(r, 500));
    assert.equal((await changesOf(flex.id)).filter(([n]) => n === 'ExpDateFixed').length, 1, 'nothing sent while picking');
    await page.keyboard.press('Enter');
    await until('the pick recorded', async () =>
      (await changesOf(flex.id)).filter(([n]) => n === 'ExpDateFixed').length === 2);
    assert.equal((await changesOf(flex.id)).at(-1)[1], ticksOf(year, 7, 19, 17, 30, 45));
    // Down, then Escape: the month kept shows, nothing sent.
    await page.keyboard.press('ArrowDown');
    await page.keyboard.press('Escape');
    await until('the month kept shown after Escape', async () =>
      (await field('ExpDateFixed').inputValue()) === `${year}-07-19T17:30:45`);
    assert.equal((await changesOf(flex.id)).filter(([n]) => n === 'ExpDateFixed').length, 2);
    await type('Volatility', '25');
    await type('Shares', '10');
    await type('MinLevel', '-2');
    await type('MaxLevel', '2');
    await until('the flex settings recorded', async () =>
      (await changesOf(flex.id)).filter(([n]) => ['Volatility', 'Shares', 'MinLevel', 'MaxLevel'].includes(n)).length === 4);
    await start(flex.name);
    await until('the flex option running', async () => (await statusOf(flex.name)) === 'Running', 20000);
    await until('the expiry echoed', async () => (await shown('ExpDateValue')) === `${year}-07-19 17:30:45`, 20000);
    await until('the deltas reported', async () =>
      (await shown('CurOptDelta')) !== '' && (await shown('CurrentDelta')) !== '' && (await number('CurOptDelta')) > 0, 20000);
    // A delta with its four decimals, the model's option price with two.
    assert.match(await shown('CurOptDelta'), /^-?\d+\.\d{4}$/);
    await until('the option price reported', async () => /^-?\d+\.\d\d$/.test(await shown('CurOptPrice')), 20000);
    await until('the hedge keeping the delta in range', async () => {
      const d = await number('CurrentDelta');
      return d >= -2 && d <= 2;
    }, 60000);
    await field('ExpDateFixed').evaluate(e => e.parentElement.scrollIntoView({ block: 'start' }));
    await shots(page, 'exec-flex');
    await field('CurOptPrice').evaluate(e => e.parentElement.scrollIntoView({ block: 'start' }));
    await page.screenshot({ path: join(artifacts, 'exec-flex-reported.png') });

    // Volatility limit on an option position of the accounts view: the
    // position's quantity negated (the strategy closes it) in one basket, at
    // the option's implied volatility.
    await mainWindow(page).getByRole('button', { name: 'Accounts', exact: true }).click();
    const accountsPane = page.locator('.cv-dock-group', { has: page.locator('#positions') });
    await accountsPane.waitFor({ timeout: limit(10000) });
    // It opens as a tab beside the strategy list: its tab dragged onto the
    // desk, the list stays in view below it.
    await overTheDesk('Accounts', accountsPane);
    const position = accountsPane.locator('#positions tr.position', { hasText: 'SIM-01' })
      .filter({ hasText: /[CP]\d+\b/ }).first();
    await position.waitFor({ timeout: limit(20000) });
    const held = await position.evaluate(tr => {
      const heads = [...tr.closest('table').querySelectorAll('th')].map(h => h.textContent.trim());
      const cells = [...tr.querySelectorAll('td')].map(td => td.textContent.trim());
      return { ticker: cells[heads.indexOf('Ticker')], shares: Number(cells[heads.indexOf('Shares')]) };
    });
    assert.match(held.ticker, /[CP]\d+$/, JSON.stringify(held));
    assert.ok(held.shares !== 0, JSON.stringify(held));
    const names = new Set((await rows(page)).map(r => r.Strategy));
    // The positions' list is short here: the row scrolled into view first.
    await position.locator('td').nth(1).scrollIntoViewIfNeeded();
    await drag(page, position.locator('td').nth(1), pane(page).locator('#strategies'));
    const dialog = selectorWindow(page);
    await dialog.waitFor({ timeout: limit(10000) });
    await dialog.getByRole('button', { name: 'Volatility limit', exact: true }).click();
    await dialog.waitFor({ state: 'detached', timeout: limit(10000) });
    const limitName = await until('the volatility limit listed with its name', async () =>
      (await rows(page)).map(r => r.Strategy).find(n => !names.has(n) && !KINDS.includes(n)), 15000);
    await choose(limitName);
    assert.equal(Number(await field('Shares').inputValue()), -held.shares);
    assert.equal(Number(await field('BasketSize').inputValue()), Math.abs(held.shares));
    assert.ok(Number(await field('Price').inputValue()) > 0);
    assert.match(await field('Price').inputValue(), /^\d+\.\d\d$/, 'the volatility with two decimals');
    const placements = await recorded(server, 'placements');
    assert.equal(placements.at(-1).class, 'VolatilityLimitExecStrategy');
    assert.equal(placements.at(-1).params.Ticker, held.ticker);
    await page.screenshot({ path: join(artifacts, 'exec-volatility-limit.png') });
    await accountsPane.locator('.cv-dock-close').first().click();
    await accountsPane.waitFor({ state: 'detached', timeout: limit(10000) });

    // The market maker's working orders in the orders view, by their
    // comment: a buy and a sell of 5.
    await mainWindow(page).getByRole('button', { name: 'Orders & trades', exact: true }).click();
    const active = page.locator('.cv-dock-group #active');
    await active.waitFor({ timeout: limit(10000) });
    const quotes = () => active.evaluate((t, name) => {
      const heads = [...t.querySelectorAll('th')].map(h => h.textContent.trim());
      return [...t.querySelectorAll('tr')].filter(tr => tr.querySelector('td')).map(tr => {
        const cells = [...tr.querySelectorAll('td')].map(td => td.textContent.trim());
        return { shares: Number(cells[heads.indexOf('Shares')]), comment: cells[heads.indexOf('Comment')] };
      }).filter(o => o.comment === `stg ${name}`).map(o => o.shares);
    }, mm.name);
    await until('a buy and a sell of 5 working', async () => {
      const working = await quotes();
      return working.includes(5) && working.includes(-5);
    }, 20000);
    await page.screenshot({ path: join(artifacts, 'exec-kinds-orders.png') });

    assert.deepEqual(errors.filter(e => !/favicon|WebSocket|ERR_CONNECTION_REFUSED/.test(e)), []);
    await page.close();
    shownPage = null;
  } catch (e) {
    // What the page showed when a step failed.
    await shownPage?.screenshot({ path: join(artifacts, 'exec-kinds-failed.png') }).catch(() => null);
    throw e;
  } finally {
    await program?.kill();
    await server.stop();
    rmSync(data, { recursive: true, force: true });
  }
});
