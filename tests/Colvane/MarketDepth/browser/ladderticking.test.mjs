// The ladder on a book that ticks as fast as SimServer's demo runs (a walk
// step every 100 ms), with four option desks open beside it, as a trader
// uses it, at 1920x1080 and at 1280x720: the ladder is a row per price step
// with the inside market in the middle and empty steps shown; its rows keep
// their prices for 10 s of ticks; 20 prices aimed at as a person clicks
// (the pointer moved there, a pause of 300 ms, the press) each open the
// order form at that very price; the wheel moves the axis a step a notch,
// "Centre" and C bring the inside market back, and "Follow" brings it back
// by itself once it left the ladder; Up and Down choose a price and Enter
// orders there.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { mkdtempSync, rmSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { artifacts, launchBrowser, limit, openDesktop, settled } from '../../../Platform/Display/browser/host.mjs';
import { freePort, login, openInstrumentDesk, instrumentDesk, mainWindow, startProgram, startServer, until }
  from '../../Support/browser/program.mjs';

const SEED = 32;
const FASTEST = ['--tick-ms', '100'];
const CLICKS = 20;
// A person's click: the pointer brought to the price, a pause, the press
// held as a hand holds it.
const PAUSE_MS = 300;
const HOLD_MS = 100;

const ladder = page => page.locator('.cv-dock-group', { has: page.locator('#ladder') });
const optionDesks = page => page.locator('.cv-window', { has: page.locator('#calls') });
const dialog = page => page.locator('.cv-window[aria-label="Order"]');
const sleep = ms => new Promise(r => setTimeout(r, ms));

// The ladder's rows as the page shows them, top (highest price) first, each
// with whether the pane shows it whole.
const levels = page => ladder(page).locator('#lines').evaluate(list => {
  const r = list.getBoundingClientRect();
  return [...list.querySelectorAll('#ladder tr')].map(tr => {
    const td = [...tr.querySelectorAll('td')].map(c => c.textContent.trim());
    const b = tr.getBoundingClientRect();
    return { cls: tr.getAttribute('class') || '', myBid: td[0], bid: td[1], price: td[2], ask: td[3], myAsk: td[4],
      current: tr.hasAttribute('cv-current'), seen: b.top >= r.top - 1 && b.bottom <= r.bottom + 1 };
  });
});
const samePrice = (a, b) => a !== '' && b !== '' && Math.abs(Number(a) - Number(b)) < 1e-9;
const bestBid = rows => rows.find(r => /^bid/.test(r.cls) && r.bid !== '');
const bestAsk = rows => rows.filter(r => /^ask/.test(r.cls) && r.ask !== '').pop();
// The inside market in view: the best offer and the best bid both shown
// whole, and the header's Bid and Ask theirs.
async function insideInView(page) {
  const rows = await levels(page);
  const [bid, ask] = [bestBid(rows), bestAsk(rows)];
  if (!bid || !ask || !bid.seen || !ask.seen) return false;
  const head = await ladder(page).locator('#bid, #ask').allTextContents();
  return samePrice(head[0].trim(), bid.price) && samePrice(head[1].trim(), ask.price) ? { bid, ask } : false;
}
// The row of a price: the cell of a column (2 is the price).
const cellAt = (page, price, column = 2) => ladder(page).locator('#ladder tr').filter({
  has: page.locator('td.price', { hasText: new RegExp(`^${price.replace(/[.]/g, '\\.')}$`) }) }).locator('td').nth(column);

// The price of the ladder's row under the pointer when the button went
// down, as the page showed it then.
async function watchPresses(page) {
  await page.evaluate(() => {
    window.__pressedPrice = [];
    document.addEventListener('pointerdown', e => {
      const cell = e.composedPath().find(n => n.localName === 'td');
      const row = cell && cell.closest('tr');
      const price = row && row.closest('#ladder') ? row.querySelector('td.price') : null;
      window.__pressedPrice.push(price ? price.textContent.trim() : '');
    }, true);
  });
}
const lastPressed = page => page.evaluate(() => window.__pressedPrice[window.__pressedPrice.length - 1]);

// The k-th price aimed at, read from the ladder as it is: 0 to 5 steps
// from the inside market (as far as the ladder shows), on the offers' side
// and the bids' in turn, or in a pane too low for both sides any of the
// prices it shows. Should the market have left the ladder altogether, the
// trader brings it back with "Centre" first.
async function aim(page, k) {
  if (!(await levels(page)).some(r => r.seen && (r.bid || r.ask))) {
    await ladder(page).locator('#centre').click();
    await until('the market back in view', async () => (await levels(page)).some(r => r.seen && (r.bid || r.ask)), 10000);
  }
  const inside = await insideInView(page);
  const rows = (await levels(page)).filter(r => r.seen);
  if (!inside) return rows[(k * 5) % rows.length].price;
  const from = rows.findIndex(r => r.price === (k % 2 ? inside.ask : inside.bid).price);
  const at = Math.max(0, Math.min(rows.length - 1, from + (k % 2 ? -1 : 1) * (k % 6)));
  return rows[at].price;
}

// Twenty prices aimed at and clicked as a person does: every one opens the
// order form at the price aimed at, the first time.
async function clickSeries(page, size) {
  const results = [];
  for (let k = 0; k < CLICKS; ++k) {
    const aimed = await aim(page, k);
    const box = await cellAt(page, aimed).boundingBox({ timeout: limit(2000) });
    await page.mouse.move(box.x + box.width / 2, box.y + box.height / 2, { steps: 4 });
    await sleep(PAUSE_MS);
    await page.mouse.down();
    await sleep(HOLD_MS);
    await page.mouse.up();
    const pressed = await lastPressed(page);
    await dialog(page).waitFor({ timeout: limit(5000) }).catch(() => {
      throw new Error(`click ${k} at ${aimed} (pressed ${pressed}): no order form`);
    });
    const price = await until(`the form's price after click ${k}`, async () =>
      (await dialog(page).locator('#price').inputValue()) || null, 5000);
    if (k === 0) await page.screenshot({ path: join(artifacts, `ladder-ticking-form-${size}.png`) });
    results.push(samePrice(price, aimed) && samePrice(pressed, aimed));
    assert.ok(samePrice(pressed, aimed), `click ${k}: the row under the pointer at the press was ${pressed}, aimed ${aimed}`);
    assert.ok(samePrice(price, aimed), `click ${k}: the form at ${price} for the price aimed at, ${aimed}`);
    assert.equal(await dialog(page).locator('#shares').inputValue(), '1');
    await page.keyboard.press('Escape');
    await dialog(page).waitFor({ state: 'detached', timeout: limit(5000) });
  }
  return results.filter(Boolean).length;
}

// The rows keep their prices for 10 s while the book ticks under them.
async function axisStill(page, size) {
  const prices = rows => rows.map(r => r.price).join(' ');
  const first = await levels(page);
  let changes = 0, last = JSON.stringify(first.map(r => [r.bid, r.ask, r.cls]));
  const end = Date.now() + 10000;
  while (Date.now() < end) {
    await sleep(250);
    const now = await levels(page);
    assert.equal(prices(now), prices(first), 'the rows keep their prices while the book ticks');
    const seen = JSON.stringify(now.map(r => [r.bid, r.ask, r.cls]));
    if (seen !== last) { ++changes; last = seen; }
  }
  assert.ok(changes >= 3, `the book ticked under the still axis (${changes} changes)`);
  await page.screenshot({ path: join(artifacts, `ladder-after-10s-${size}.png`) });
  return changes;
}

// The axis moves when the trader asks: the wheel a step a notch (towards
// the trader: lower prices), "Centre" and C back to the inside market, and
// with "Follow" by itself once the inside market has left the ladder.
async function movingTheAxis(page) {
  const topPrice = async () => (await levels(page))[0].price;
  const box = await ladder(page).locator('#ladder').boundingBox();
  await page.mouse.move(box.x + box.width / 2, box.y + box.height / 2);
  const before = await topPrice();
  const step = Math.abs(Number((await levels(page))[0].price) - Number((await levels(page))[1].price));
  await page.mouse.wheel(0, 100);
  await until('a notch down: a step lower', async () =>
    Math.abs(Number(await topPrice()) - (Number(before) - step)) < step / 2, 5000);
  for (let n = 0; n < 3; ++n) await page.mouse.wheel(0, -100);
  await until('three notches up: two steps above where it was', async () =>
    Math.abs(Number(await topPrice()) - (Number(before) + 2 * step)) < step / 2, 5000);
  // Far enough up that the market is out of the ladder; Centre brings it.
  const rows = (await levels(page)).length;
  for (let n = 0; n < rows; ++n) await page.mouse.wheel(0, -100);
  await until('the inside market out of the ladder', async () => !(await insideInView(page)), 5000);
  await ladder(page).locator('#centre').click();
  await until('"Centre": the inside market back', () => insideInView(page), 5000);
  for (let n = 0; n < rows; ++n) await page.mouse.wheel(0, 100);
  await until('the inside market out of the ladder again', async () => !(await insideInView(page)), 5000);
  await ladder(page).locator('#ladder').focus();
  await until('C: the inside market back', async () => {
    await page.keyboard.press('c');
    return until('centred', () => insideInView(page), 1000).catch(() => false);
  }, 10000);
  // Following: the ladder brings the market back by itself.
  await ladder(page).locator('#follow').click();
  await until('"Follow" ticked', () => ladder(page).locator('#follow').isChecked(), 5000);
  await page.mouse.move(box.x + box.width / 2, box.y + box.height / 2);
  for (let n = 0; n < rows; ++n) await page.mouse.wheel(0, -100);
  await until('followed: the inside market back', () => insideInView(page), 10000);
  await ladder(page).locator('#follow').click();
  await until('"Follow" unticked', async () => !(await ladder(page).locator('#follow').isChecked()), 5000);
}

// Up and Down choose a price, one step a key; the choice stays on its price
// while the book ticks; Enter opens the form at it; Escape closes the form
// and a second Escape leaves the price; Enter then asks for a price.
const chosen = async page => (await levels(page)).find(r => r.current) || null;
async function keyboardPath(page) {
  await until('a price chosen from the keyboard', async () => {
    await ladder(page).locator('#ladder').focus();
    await page.keyboard.press('ArrowDown');
    return until('the key taken', () => chosen(page), 1000).then(() => true, () => false);
  }, 20000);
  for (let n = 0; n < 4; ++n) {
    const from = await chosen(page);
    await page.keyboard.press('ArrowDown');
    await until('Down: a step lower', async () => Number((await chosen(page))?.price) < Number(from.price), 5000);
  }
  const below = await chosen(page);
  await page.keyboard.press('ArrowUp');
  await until('Up: a step higher', async () => Number((await chosen(page))?.price) > Number(below.price), 5000);
  const pick = await chosen(page);
  const end = Date.now() + 2000;
  while (Date.now() < end) {
    const marks = (await levels(page)).filter(r => r.current);
    assert.deepEqual(marks.map(r => r.price), [pick.price], 'the choice stays on its price');
    await sleep(200);
  }
  await page.keyboard.press('Enter');
  await dialog(page).waitFor({ timeout: limit(5000) });
  assert.ok(samePrice(await dialog(page).locator('#price').inputValue(), pick.price), 'Enter: the form at the chosen price');
  assert.equal(await dialog(page).locator('#shares').inputValue(), '1');
  await page.keyboard.press('Escape');
  await dialog(page).waitFor({ state: 'detached', timeout: limit(5000) });
  assert.equal((await chosen(page))?.price, pick.price, 'the price still chosen after the form closed');
  await page.keyboard.press('Escape');
  await until('Escape left the price', async () => (await chosen(page)) === null, 5000);
  await page.keyboard.press('Enter');
  await until('the ladder asks for a price', async () =>
    /Choose a price/.test(await ladder(page).locator('#state').textContent()), 5000);
  assert.equal(await dialog(page).count(), 0, 'no form without a price');
}

let browser;
before(async () => { browser = await launchBrowser(); });
after(async () => { await browser?.close(); });

test('the ladder on a fast book beside four option desks: a fixed price axis, 20 aimed clicks of 20', async () => {
  const data = mkdtempSync(join(tmpdir(), 'colvane-ladder-'));
  const [port, listPort] = [await freePort(), await freePort()];
  const server = await startServer(data, port, listPort, SEED, FASTEST);
  let program;
  try {
    program = await startProgram(data, listPort);
    const { page, errors } = await openDesktop(browser, program.url, { width: 1920, height: 1080 });
    await login(page, data, 'trader');
    const { tickers, futures } = await openInstrumentDesk(page);

    // Four option desks of the futures, each live.
    const futuresRow = instrumentDesk(page).locator('#items tr.item').nth(futures);
    for (let n = 1; n <= 4; ++n) {
      await futuresRow.click();
      await instrumentDesk(page).locator('#optionDesk').click();
      await until(`option desk ${n} open`, async () => (await optionDesks(page).count()) >= n, 15000);
    }
    await until('four option desks filled', async () => {
      const counts = await optionDesks(page).evaluateAll(ws => ws.map(w =>
        w.querySelector('.cv-client').shadowRoot.querySelectorAll('#calls tr td').length));
      return counts.length === 4 && counts.every(c => c > 0);
    }, 30000);

    // The ladder of the futures: it opens on the inside market.
    await futuresRow.click();
    await instrumentDesk(page).locator('#depth').click();
    await ladder(page).waitFor({ timeout: limit(15000) });
    assert.equal((await ladder(page).locator('#ticker').textContent()).trim(), tickers[futures]);
    await until('the inside market in view', () => insideInView(page), 20000);
    await watchPresses(page);

    const report = [];
    const paneHeight = async () => (await ladder(page).locator('#lines').boundingBox().catch(() => null))?.height ?? 0;
    for (const [width, height] of [[1920, 1080], [1280, 720]]) {
      const size = `${width}x${height}`;
      await page.setViewportSize({ width, height });
      await until(`fitted to ${width}`, async () => (await mainWindow(page).boundingBox())?.width === width);
      await settled(page);
      // Where the ladder docked beside the desks: the market brought back
      // to the middle, then the clicks.
      await ladder(page).locator('#centre').click();
      await until(`the inside market in view at ${size}`, () => insideInView(page), 10000).catch(async e => {
        await page.screenshot({ path: join(artifacts, `ladder-not-centred-${size}.png`) });
        throw new Error(`${e.message}: ${JSON.stringify(await levels(page))}`);
      });
      const docked = (await levels(page)).length;
      const hits = await clickSeries(page, size);

      // The ladder maximised over the desks (still open and ticking): the
      // whole book on a row per price step, with empty steps beyond it.
      const before = await paneHeight();
      await ladder(page).locator('.cv-dock-max').click();
      await until('the ladder maximised', async () => (await paneHeight()) > before + 100, 10000);
      await settled(page);
      await ladder(page).locator('#centre').click();
      await until(`the inside market in view, maximised at ${size}`, () => insideInView(page), 10000);
      const rows = await levels(page);
      const prices = rows.map(r => Number(r.price));
      const step = prices[0] - prices[1];
      assert.ok(step > 0 && prices.every((p, i) => i === 0 || Math.abs(prices[i - 1] - p - step) < step / 1000),
        `a row per price step, highest on top: ${prices}`);
      assert.ok(rows.every(r => r.seen), 'every row of the ladder in the pane');
      assert.ok(rows.some(r => r.bid === '' && r.ask === ''), `empty price steps shown at ${size}`);
      await page.screenshot({ path: join(artifacts, `ladder-ticking-${size}.png`) });
      const changes = await axisStill(page, size);
      report.push(`${size}: ${hits} of ${CLICKS} clicks opened the form at the price aimed at (${docked} rows ` +
        `docked); maximised ${rows.length} rows, ${changes} changes of the book under a still axis in 10 s`);
      await movingTheAxis(page);
      await keyboardPath(page);
      const maximised = await paneHeight();
      await ladder(page).locator('.cv-dock-max').click();
      await until('the ladder back in its place', async () => (await paneHeight()) < maximised - 100, 10000);
    }
    for (const line of report) console.log(`# ${line}`);

    assert.deepEqual(errors.filter(e => !/favicon|WebSocket|ERR_CONNECTION_REFUSED/.test(e)), []);
    await page.close();
  } finally {
    await program?.kill();
    await server.stop();
    rmSync(data, { recursive: true, force: true });
  }
});
