// The market depth as a trader uses it, in the real program against the real
// SimServer with a fixed seed: from a desk row "Market depth" opens the
// ladder docked, a row per price step with the inside market in the middle,
// offers above bids, the header's Bid and Ask the book's, the price at Last
// framed; a click on a bid's price opens the order form next to the pointer with
// that price, 1 share and the default account; 2 typed and Enter: the order
// rests and its level shows own buy volume 2, "Orders & trades" lists it
// pending; a click on that own volume asks "Cancel this orders?" and Enter
// cancels it; a click on the best offer's size proposes a buy of it, which
// fills: a trade, a position; the order line sends an order and cancels the
// instrument's orders; after SimServer drops and returns a click still
// places an order.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { mkdtempSync, rmSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { artifacts, launchBrowser, limit, openDesktop, settled } from '../../../Platform/Display/browser/host.mjs';
import { everyRow, freePort, login, mainWindow, marketMoves, startProgram, startServer, until } from '../../Support/browser/program.mjs';

const SEED = 32;
// A market that moves once a second: the ladder still moves, and the level
// a click aims at stays in the ladder while the test acts on it.
const CALM = ['--tick-ms', '1000'];
const desk = page => page.locator('.cv-dock-group', { has: page.locator('#items') });
const ladder = page => page.locator('.cv-dock-group', { has: page.locator('#ladder') });
const orders = page => page.locator('.cv-dock-group', { has: page.locator('#active') });

// The ladder's rows as the trader reads them, top (highest price) first,
// each with whether the pane shows it whole.
const levels = page => ladder(page).locator('#lines').evaluate(list => {
  const r = list.getBoundingClientRect();
  return [...list.querySelectorAll('#ladder tr')].map((tr, index) => {
    const td = [...tr.querySelectorAll('td')].map(c => c.textContent.trim());
    const b = tr.getBoundingClientRect();
    return { index, cls: tr.getAttribute('class') || '', myBid: td[0], bid: td[1], price: td[2], ask: td[3],
      myAsk: td[4], seen: b.top >= r.top - 1 && b.bottom <= r.bottom + 1 };
  });
});
// The cell of a column in the row of a price.
const escaped = text => text.replace(/[.*+?^${}()|[\]\\]/g, '\\$&');
const cell = (page, price, column) => ladder(page).locator('#ladder tr')
  .filter({ has: page.locator('td.price', { hasText: new RegExp(`^${escaped(price)}$`) }) }).locator('td').nth(column);
const samePrice = (a, b) => a !== '' && b !== '' && Math.abs(Number(a) - Number(b)) < 1e-9;
const bids = rows => rows.filter(r => /^bid/.test(r.cls) && r.bid !== '');
const asks = rows => rows.filter(r => /^ask/.test(r.cls) && r.ask !== '');
// The inside market in view: the best offer and the best bid both shown
// whole, the header's Bid and Ask theirs; the two rows then.
async function centred(page) {
  const rows = await levels(page);
  const [bid, ask] = [bids(rows)[0], asks(rows).pop()];
  if (!bid || !ask || !bid.seen || !ask.seen) return false;
  const head = await ladder(page).locator('#bid, #ask').allTextContents();
  return samePrice(head[0].trim(), bid.price) && samePrice(head[1].trim(), ask.price) ? { bid, ask, rows } : false;
}
const workingRows = page => orders(page).locator('#active').evaluate(t => {
  const heads = [...t.querySelectorAll('th')].map(h => h.textContent.trim());
  return [...t.querySelectorAll('tr')].filter(tr => tr.querySelector('td')).map(tr => {
    const row = {};
    [...tr.querySelectorAll('td')].forEach((td, i) => { row[heads[i]] = td.textContent.trim(); });
    return row;
  });
});

// A click as a person gives it on the cell of a column in the row of the
// price chosen from the ladder as it is now: the pointer brought there, a
// pause of 300 ms, the press. The rows keep their prices while the book
// ticks, so the click lands on the price chosen; what opened is checked to
// belong to it (`took`: the book may have changed the volume clicked before
// the program heard of it: the form or question is then closed with Escape
// and the click given again, for as long as the scaled limit allows). The
// row and where the pointer was.
const modal = page => page.locator('.cv-window[aria-label="Order"], .cv-window:has-text("Cancel this orders?")');
async function clickLevel(page, choose, column, opened, took = async () => true) {
  const deadline = Date.now() + limit(30000);
  while (Date.now() < deadline) {
    const level = await until('a price to click', async () => choose(await levels(page)), 15000);
    const box = await cell(page, level.price, column).boundingBox({ timeout: limit(1000) }).catch(() => null);
    if (!box) continue;
    const x = box.x + box.width / 2, y = box.y + box.height / 2;
    await page.mouse.move(x, y, { steps: 4 });
    await new Promise(r => setTimeout(r, 300));
    await page.mouse.down();
    await new Promise(r => setTimeout(r, 100));
    await page.mouse.up();
    const shown = await opened.waitFor({ timeout: limit(3000) }).then(() => true, () => false);
    if (shown && await took(level)) return { level, x, y };
    for (let k = 0; k < 3 && await modal(page).count(); ++k) {
      await page.keyboard.press('Escape');
      await modal(page).first().waitFor({ state: 'detached', timeout: limit(3000) }).catch(() => null);
    }
  }
  throw new Error('no click on the ladder took');
}

let browser;
before(async () => { browser = await launchBrowser(); });
after(async () => { await browser?.close(); });

test('market depth: the ladder, orders from its cells and its order line, after a reconnection too', async () => {
  const data = mkdtempSync(join(tmpdir(), 'colvane-depth-'));
  const [port, listPort] = [await freePort(), await freePort()];
  let server = await startServer(data, port, listPort, SEED, CALM);
  let program;
  try {
    program = await startProgram(data, listPort);
    const { page, errors } = await openDesktop(browser, program.url, { width: 1920, height: 1080 });
    await login(page, data, 'trader');

    // 1. The desk's first row (a futures), "Market depth": the ladder docks.
    // The first start's desk (no saved layout yet), filled from the server's list.
    await desk(page).locator('#items tr.item').first().waitFor({ timeout: limit(20000) });
    const ticker = (await desk(page).locator('#items tr.item').first().locator('td').first().textContent()).trim();
    await desk(page).locator('#items tr.item').first().click();
    await desk(page).locator('#depth').click();
    await ladder(page).waitFor({ timeout: limit(10000) });
    assert.equal((await ladder(page).locator('#ticker').textContent()).trim(), ticker);
    // It opens on the inside market. One look at the ladder for all of it:
    // the book ticks between two looks.
    const { rows: first } = await until('the inside market in view at 1920x1080', () => centred(page), 15000);
    // A row per price step, prices falling down the ladder, offers above
    // bids, all of it in the pane.
    const prices = first.map(r => Number(r.price));
    const step = prices[0] - prices[1];
    assert.ok(step > 0 && prices.every((p, i) => i === 0 || Math.abs(prices[i - 1] - p - step) < step / 1000),
      `a row per price step, highest on top: ${prices}`);
    assert.ok(first.every(r => r.seen), 'every row in the pane');
    assert.ok(Math.min(...asks(first).map(r => Number(r.price))) > Math.max(...bids(first).map(r => Number(r.price))),
      'offers above bids');
    // The book ticks under rows that keep their prices.
    await until('the book moves', async () => {
      const now = await levels(page);
      assert.deepEqual(now.map(r => r.price), first.map(r => r.price), 'the rows keep their prices');
      return JSON.stringify(now.map(r => [r.bid, r.ask])) !== JSON.stringify(first.map(r => [r.bid, r.ask]));
    }, 15000);
    // The price at Last framed, the only one (none while Last is out of view).
    await until('the price at Last framed', async () => {
      const last = (await ladder(page).locator('#last').textContent()).trim();
      const rows = await levels(page), framed = rows.filter(r => /last/.test(r.cls));
      return rows.some(r => samePrice(r.price, last)) ? framed.length === 1 && samePrice(framed[0].price, last)
        : framed.length === 0;
    }, 15000);
    await settled(page);
    await page.screenshot({ path: join(artifacts, 'ladder-1920x1080.png') });

    // 2. A click on the price of the fifth bid (the lowest the pane shows,
    // should it show fewer): the form opens next to the
    // pointer with that price, 1 share and the account; 2, Enter: it rests.
    const dialog = page.locator('.cv-window[aria-label="Order"]');
    const click = await clickLevel(page, l => bids(l)[Math.min(4, bids(l).length - 1)], 2, dialog,
      async l => samePrice(await dialog.locator('#price').inputValue(), l.price));
    const price = await dialog.locator('#price').inputValue();
    const at = await dialog.boundingBox();
    // Below right of the pointer, kept on the screen (1920x1080).
    const wantX = Math.min(click.x + 20, 1920 - at.width), wantY = Math.min(click.y + 15, 1080 - at.height);
    assert.ok(Math.abs(at.x - wantX) < 8 && Math.abs(at.y - wantY) < 8,
      `the form at ${at.x},${at.y} next to the pointer at ${click.x},${click.y}`);
    assert.ok(samePrice(price, click.level.price), `${price} is the clicked level's ${click.level.price}`);
    assert.equal(await dialog.locator('#shares').inputValue(), '1');
    assert.equal((await dialog.locator('#account').textContent()).trim(), 'SIM-01');
    await page.screenshot({ path: join(artifacts, 'order-form.png') });
    await page.keyboard.type('2');
    await page.keyboard.press('Enter');
    await dialog.waitFor({ state: 'detached', timeout: limit(10000) });
    await until('own buy volume 2 at the price', async () =>
      (await levels(page)).some(r => samePrice(r.price, price) && r.myBid === '2'), 15000);

    // "Orders & trades" lists it pending.
    await mainWindow(page).getByRole('button', { name: 'Orders & trades', exact: true }).click();
    await orders(page).waitFor({ timeout: limit(10000) });
    await until('the order pending', async () => (await workingRows(page)).some(o =>
      o.Ticker === ticker && Number(o.Price) === Number(price) && o.Shares === '2' && o.Status === 'pending'), 15000);

    // 3. A click on that own volume: the question lists it; Enter cancels.
    const question = page.locator('.cv-window', { hasText: 'Cancel this orders?' });
    await clickLevel(page, l => l.find(r => samePrice(r.price, price) && r.myBid === '2'), 0, question,
      () => question.getByText(new RegExp(`${escaped(ticker)}:2`)).first().waitFor({ timeout: limit(2000) }).then(() => true, () => false));
    await page.screenshot({ path: join(artifacts, 'cancel-question.png') });
    await page.keyboard.press('Enter');
    await question.waitFor({ state: 'detached', timeout: limit(10000) });
    await until('the own volume cleared', async () =>
      !(await levels(page)).some(r => samePrice(r.price, price) && r.myBid !== ''), 15000);

    // 4. A click on the best offer's size: a buy of that volume; Enter fills.
    // The form proposes a buy of the level's whole size at its price; 1 of
    // it is bought. Should the offer move away between the click and Enter
    // (the order then rests, and the order line's cancel below takes it),
    // the best offer is hit again.
    const traded = async () => {
      const t = await orders(page).locator('#trades').evaluate(tbl =>
        [...tbl.querySelectorAll('tr')].filter(tr => tr.querySelector('td')).map(tr => tr.textContent));
      return t.some(line => line.includes(ticker) && line.includes('from MarketDepth'));
    };
    let filled = false;
    for (let hit = 0; hit < 3 && !filled; ++hit) {
      await clickLevel(page, l => asks(l).pop(), 3, dialog, async l =>
        samePrice(await dialog.locator('#price').inputValue(), l.price) &&
        samePrice(await dialog.locator('#shares').inputValue(), l.ask) && Number(l.ask) > 0);
      await page.keyboard.press('Control+A');
      await page.keyboard.type('1');
      await page.keyboard.press('Enter');
      await dialog.waitFor({ state: 'detached', timeout: limit(10000) });
      filled = await until('a trade at the offer', traded, 6000).then(() => true, () => false);
    }
    assert.ok(filled, 'a buy of the best offer filled');

    // By keyboard: Down chooses a level, Enter opens the form at its price,
    // Escape closes it and nothing is sent.
    const working = (await workingRows(page)).length;
    // The level the program shows chosen: a key it took moves it. Pressed
    // again while the program has not yet followed the focus to the ladder.
    const chosenLevel = () => ladder(page).locator('#ladder tr[cv-current] td.price').allTextContents()
      .then(t => t.join());
    const wasChosen = await chosenLevel();
    await until('a level chosen from the keyboard', async () => {
      await ladder(page).locator('#ladder').focus();
      await page.keyboard.press('ArrowDown');
      return until('the key taken', async () => {
        const now = await chosenLevel();
        return now !== '' && now !== wasChosen;
      }, 1000).then(() => true, () => false);
    }, 20000);
    await page.keyboard.press('Enter');
    await dialog.waitFor({ timeout: limit(10000) });
    assert.equal(await dialog.locator('#shares').inputValue(), '1');
    await page.keyboard.press('Escape');
    await dialog.waitFor({ state: 'detached', timeout: limit(10000) });
    await settled(page);
    // The market may fill a working order meanwhile; a sent one would add a row.
    assert.ok((await workingRows(page)).length <= working, 'Escape sent nothing');

    // 5. The order line: price and shares typed, "Set order" sends; "Cancel
    // orders" cancels the instrument's working orders.
    await ladder(page).locator('#showLine').click();
    await ladder(page).locator('#orderLine').waitFor({ timeout: limit(5000) });
    // Pressed before a price and shares are typed: nothing goes, and it says so.
    const pending = (await workingRows(page)).length;
    await ladder(page).locator('#setOrder').click();
    await until('the order line asks for its parts', async () =>
      /price and the shares/.test(await ladder(page).locator('#state').textContent()));
    await marketMoves(page, 2);
    // The market may fill a working order meanwhile: never one more.
    assert.ok((await workingRows(page)).length <= pending, 'nothing sent');
    const low = bids(await levels(page)).pop().price;
    await ladder(page).locator('#price').click();
    await page.keyboard.press('Control+A');
    await page.keyboard.type(low);
    // Shares that are no whole number: the order fails, shown in a box, and
    // the status line does not say it went.
    await ladder(page).locator('#shares').click();
    await page.keyboard.press('Control+A');
    await page.keyboard.type('1.5');
    await page.keyboard.press('Tab');
    await ladder(page).locator('#setOrder').click();
    const failed = page.locator('.cv-window', { hasText: 'whole number of shares' });
    await failed.waitFor({ timeout: limit(10000) });
    assert.doesNotMatch(await ladder(page).locator('#state').textContent(), /sent/i);
    await page.keyboard.press('Enter');
    await failed.waitFor({ state: 'detached', timeout: limit(10000) });
    assert.ok((await workingRows(page)).length <= pending, 'the failed order is not there');
    await ladder(page).locator('#shares').click();
    await page.keyboard.press('Control+A');
    await page.keyboard.type('3');
    await page.keyboard.press('Tab');
    await ladder(page).locator('#setOrder').click();
    await until('the order line\'s order pending', async () => (await workingRows(page)).some(o =>
      o.Ticker === ticker && o.Shares === '3' && o.Status === 'pending'), 15000);
    await page.setViewportSize({ width: 1280, height: 720 });
    await until('fitted to 1280', async () => (await mainWindow(page).boundingBox())?.width === 1280);
    // The key hint whole, inside the pane.
    const whole = await ladder(page).locator('#hint').evaluate(h => h.scrollWidth <= h.clientWidth + 1);
    const [hintBox, paneBox] = [await ladder(page).locator('#hint').boundingBox(), await ladder(page).boundingBox()];
    assert.ok(whole && hintBox.y + hintBox.height <= paneBox.y + paneBox.height + 1, 'the key hint whole, in the pane');
    // The market has moved on since the ladder opened: "Centre" brings it.
    await ladder(page).locator('#centre').click();
    await until('the inside market in view at 1280x720', () => centred(page)).catch(async e => {
      await page.screenshot({ path: join(artifacts, 'ladder-1280x720-not-centred.png') });
      throw e;
    });
    await settled(page);
    await page.screenshot({ path: join(artifacts, 'ladder-1280x720.png') });
    await page.setViewportSize({ width: 1920, height: 1080 });
    await ladder(page).locator('#cancelOrders').click();
    await until('the instrument\'s orders canceled', async () =>
      !(await workingRows(page)).some(o => o.Ticker === ticker), 15000);

    // 7. SimServer drops and returns: the ladder shows the new book's inside
    // market, and a click on it still places.
    await server.stop();
    server = await startServer(data, port, listPort, SEED, CALM);
    await page.waitForFunction(() => /trader/.test(document.title), null, { timeout: limit(30000) });
    await until('the ladder filled again', () => centred(page), 20000);
    await clickLevel(page, l => bids(l)[Math.min(2, bids(l).length - 1)], 2, dialog,
      async l => samePrice(await dialog.locator('#price').inputValue(), l.price));
    const again = { price: await dialog.locator('#price').inputValue() };
    assert.equal((await dialog.locator('#account').textContent()).trim(), 'SIM-01');
    await page.keyboard.press('Enter');
    await dialog.waitFor({ state: 'detached', timeout: limit(10000) });
    await until('the order placed after the reconnection', async () => (await workingRows(page)).some(o =>
      o.Ticker === ticker && Number(o.Price) === Number(again.price) && o.Status === 'pending'), 15000);

    assert.deepEqual(errors.filter(e => !/favicon|WebSocket|ERR_CONNECTION_REFUSED/.test(e)), []);
    await page.close();
  } finally {
    await program?.kill();
    await server.stop();
    rmSync(data, { recursive: true, force: true });
  }
});

// An option that has quotes but has never traded (no Last): its ladder opens
// from the desk, fills, frames no level, and brings the inside market to the
// middle (the middle of its spread) even in a pane too short
// for the whole book; a click on a level's price opens the order form at it.
// SimServer's option chains have 31 strikes a series, and every third of the
// far wings never trades: the ninth strike below the middle (an
// in-the-money call, bid and offered) is one of them.
test('market depth: the ladder of an option that never traded centres between bid and offer', async () => {
  const data = mkdtempSync(join(tmpdir(), 'colvane-depth-quiet-'));
  const [port, listPort] = [await freePort(), await freePort()];
  const server = await startServer(data, port, listPort, SEED, CALM);
  let program;
  try {
    program = await startProgram(data, listPort);
    const { page, errors } = await openDesktop(browser, program.url, { width: 1920, height: 1080 });
    await login(page, data, 'trader');
    // The first start's desk (no saved layout yet), filled from the server's list.
    await desk(page).locator('#items tr.item').first().waitFor({ timeout: limit(20000) });
    const deskTickers = () => desk(page).locator('#items tr.item').evaluateAll(trs =>
      trs.map(tr => tr.querySelector('td').textContent.trim()));

    // Every option of the index, as the selector lists them.
    await desk(page).locator('#find').focus();
    await page.keyboard.press('Enter');
    const selector = page.locator('.cv-dock-group[aria-label="Instrument selector"]');
    await selector.waitFor({ timeout: limit(15000) });
    // The rows found, all of them: the list scrolled through.
    const found = async () => (await everyRow(selector.locator('#found'))).map(c =>
      ({ ticker: c[0], type: c[2], expiry: c[4], strike: Number(c[5]), side: c[6] }));
    await selector.locator('#options').focus();
    await page.keyboard.press('Space');
    await until('options ticked', () => selector.locator('#options').isChecked());
    await selector.locator('input#count').fill('5000');
    await selector.locator('input#count').press('Enter');
    await selector.locator('#lookup').selectOption('by base instrument');
    await selector.locator('#text').click();
    await page.keyboard.type('SXI');
    let all = [];
    // The list follows the text as it is typed: on a busy machine it can
    // still show the answer to "S" or "SX" (every underlying's options) for a
    // while; only the index's own count. The list's length (the page's row
    // window knows it) is watched until it holds still; then one scroll
    // through the list reads it.
    const listed = () => selector.locator('#found').evaluate(t => (t.__cvRows && t.__cvRows.total) || 0);
    let length = -1;
    await until('the options of the index', async () => {
      const n = await listed();
      const steady = n > 400 && n === length;
      length = n;
      if (!steady) return false;
      await settled(page);
      all = (await found()).filter(r => r.type === 'Option');
      return all.length > 400 && all.every(r => r.ticker.startsWith('SXI'));
    }, 60000).catch(e => {
      throw new Error(`${e.message}: ${length} rows listed, ${all.length} options read, ` +
        `${all.filter(r => !r.ticker.startsWith('SXI')).length} not of the index`);
    });
    // The list's heads stay above its rows however the search went.
    assert.deepEqual(await selector.locator('#found th').allTextContents(),
      ['Ticker', 'Name', 'Type', 'Board', 'Expiry', 'Strike', 'Side']);
    // A whole series of calls (not the one expiring today): its ninth strike below the middle.
    const day = text => text.split('.').reverse().join('');
    const earliest = all.map(r => day(r.expiry)).sort()[0];
    const series = new Map();
    for (const r of all) {
      if (!/^C/i.test(r.side) || day(r.expiry) === earliest) continue;
      const key = r.ticker.slice(0, r.ticker.lastIndexOf('C'));
      series.set(key, [...(series.get(key) || []), r]);
    }
    const calls = [...series.values()].find(s => s.length === 31);
    assert.ok(calls, `a series of 31 calls among ${[...series.values()].map(s => s.length)}`);
    const ticker = calls.sort((a, b) => a.strike - b.strike)[15 - 9].ticker;

    // Found by its ticker, dragged onto the desk; "Market depth" of its row.
    await selector.locator('#lookup').selectOption('by ticker');
    await selector.locator('#text').fill(ticker);
    await selector.locator('#text').press('Enter');
    const row = selector.locator('#found tr', { has: page.locator('td', { hasText: new RegExp(`^${escaped(ticker)}$`) }) });
    // On a busy machine the list can end up showing the answer to an
    // earlier text rather than to the ticker: the ticker is given again then.
    let asked = Date.now();
    await until('the option found', async () => {
      if ((await found()).length === 1 && await row.count() === 1) return true;
      if (Date.now() - asked > limit(3000)) {
        asked = Date.now();
        await selector.locator('#text').fill('');
        await selector.locator('#text').press('Enter');
        await settled(page);
        await selector.locator('#text').fill(ticker);
        await selector.locator('#text').press('Enter');
      }
      return false;
    }, 30000);
    const from = await row.boundingBox();
    const to = await desk(page).locator('#items').boundingBox();
    await page.mouse.move(from.x + 20, from.y + from.height / 2);
    await page.mouse.down();
    await page.mouse.move(from.x + 32, from.y + from.height / 2 + 6, { steps: 3 });
    await page.mouse.move(to.x + to.width / 2, to.y + to.height / 2, { steps: 12 });
    await page.locator('.cv-drag-ghost').waitFor({ timeout: limit(5000) });
    await page.mouse.up();
    await until('the option on the desk', async () => (await deskTickers()).includes(ticker));
    await selector.locator('.cv-dock-close').first().click();
    await selector.waitFor({ state: 'detached', timeout: limit(10000) });
    // Short: the book's 20 levels do not all fit in the ladder (its spread
    // of a few steps does).
    await page.setViewportSize({ width: 1280, height: 900 });
    await until('fitted to 1280', async () => (await mainWindow(page).boundingBox())?.width === 1280);
    await desk(page).locator('#items tr.item', { has: page.locator('td', { hasText: new RegExp(`^${escaped(ticker)}$`) }) })
      .first().click();
    await desk(page).locator('#depth').click();
    await ladder(page).waitFor({ timeout: limit(10000) });
    await until('the ladder names the option', async () =>
      (await ladder(page).locator('#ticker').textContent()).trim() === ticker);
    // The pane holds fewer rows than the book has levels; it opens on the
    // inside market all the same: the best offer and the best bid in view,
    // the row in the middle of the ladder within a step of their middle.
    // On a loaded machine the market may have moved on by the time of the
    // look (the ladder stays where it opened): "Centre" brings it back.
    const rows = await until('the book in the ladder', async () => {
      const l = await levels(page);
      return l.some(r => r.bid || r.ask) || Number((await ladder(page).locator('#bid').textContent()).trim()) > 0 ? l : false;
    }, 15000);
    assert.ok(rows.length < 20, `a pane too low for the book's 20 levels: ${rows.length} rows`);
    const middle = async () => {
      const look = await centred(page);
      if (!look) return false;
      const at = Number(look.rows[Math.floor((look.rows.length - 1) / 2)].price);
      const step = Math.abs(Number(look.rows[0].price) - Number(look.rows[1].price));
      const inside = (Number(look.bid.price) + Number(look.ask.price)) / 2;
      return Math.abs(at - inside) <= step ? look : false;
    };
    if (!await middle()) {
      await ladder(page).locator('#centre').click();
      await until('the ladder centred on the inside market', middle).catch(async e => {
        await page.screenshot({ path: join(artifacts, 'ladder-never-traded-not-centred.png') });
        throw new Error(`${e.message}: ${JSON.stringify(await levels(page))}, header ` +
          `${await ladder(page).locator('#bid, #ask').allTextContents()}`);
      });
    }
    // Never traded: no Last, no price framed.
    assert.ok(!Number((await ladder(page).locator('#last').textContent()).trim()), 'no Last');
    assert.ok(!(await levels(page)).some(r => /last/.test(r.cls)), 'no price at Last');
    await settled(page);
    await page.screenshot({ path: join(artifacts, 'ladder-never-traded-1280x900.png') });

    // A click on the price of the second bid (the best one in a pane that
    // shows no other): the form at that price.
    const dialog = page.locator('.cv-window[aria-label="Order"]');
    const click = await clickLevel(page, l => bids(l)[Math.min(1, bids(l).length - 1)], 2, dialog,
      async l => samePrice(await dialog.locator('#price').inputValue(), l.price));
    assert.ok(samePrice(await dialog.locator('#price').inputValue(), click.level.price));
    assert.equal(await dialog.locator('#shares').inputValue(), '1');
    await page.keyboard.press('Escape');
    await dialog.waitFor({ state: 'detached', timeout: limit(10000) });

    assert.deepEqual(errors.filter(e => !/favicon|WebSocket|ERR_CONNECTION_REFUSED/.test(e)), []);
    await page.close();
  } finally {
    await program?.kill();
    await server.stop();
    rmSync(data, { recursive: true, force: true });
  }
});
