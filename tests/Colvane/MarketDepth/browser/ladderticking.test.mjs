// The ladder on a book that ticks as fast as SimServer's demo runs (a walk
// step every 100 ms), with four option desks open beside it, as a trader
// uses it: every press opens the order form at the price of the row under
// the pointer at the press (the button is held as a hand holds it, while
// the book moves), 20 of them at the prices aimed at; then from the
// keyboard Up and Down choose a level, the choice stays on its price while
// the book ticks, Enter opens the form at that price, Escape closes the form
// and a second Escape leaves the level. At 1920x1080 and at 1280x720.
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
// How long a hand holds the button down in a click.
const HOLD_MS = 120;

const ladder = page => page.locator('.cv-dock-group', { has: page.locator('#ladder') });
const optionDesks = page => page.locator('.cv-window', { has: page.locator('#calls') });
const dialog = page => page.locator('.cv-window[aria-label="Order"]');

// The ladder's rows as the page shows them, top (highest price) first.
const levels = page => ladder(page).locator('#ladder').evaluate(t =>
  [...t.querySelectorAll('tr')].filter(tr => tr.querySelector('td')).map(tr => ({
    cls: tr.getAttribute('class') || '', price: tr.querySelector('td.price').textContent.trim(),
    current: tr.hasAttribute('cv-current') })));
const samePrice = (a, b) => a !== '' && b !== '' && Math.abs(Number(a) - Number(b)) < 1e-9;

// The price of the ladder's row under the pointer when the button went
// down, as the page showed it then (kept by a listener of the page that
// runs before the program hears of the press).
async function watchPresses(page) {
  await page.evaluate(() => {
    window.__pressedPrice = [];
    let lastCell = null;
    window.__pressedCellStands = () => !!lastCell && lastCell.isConnected;
    document.addEventListener('pointerdown', e => {
      const cell = e.composedPath().find(n => n.localName === 'td');
      lastCell = cell;
      const row = cell && cell.closest('tr');
      const price = row && row.closest('#ladder') ? row.querySelector('td.price') : null;
      window.__pressedPrice.push(price ? price.textContent.trim() : '');
    }, true);
  });
}
const lastPressed = page => page.evaluate(() => window.__pressedPrice[window.__pressedPrice.length - 1]);

// The price cell of a level near the touch (ranks 1 to 6 of each side:
// prices the book still holds a moment later), the k-th of the series.
function aim(rows, k) {
  const asks = rows.filter(r => /^ask/.test(r.cls)).reverse();  // best first
  const bids = rows.filter(r => /^bid/.test(r.cls));
  const side = k % 2 ? asks : bids;
  return side[1 + (k % 6)] || null;
}

// Presses the price cell of the aimed level and lets go after a hand's
// hold; the pointer is brought there first and the row under it checked to
// be the aimed price just before the press (the book may have taken the
// price away while the pointer travelled: then the aim is taken again).
async function pressAimed(page, k) {
  const deadline = Date.now() + limit(20000);
  while (Date.now() < deadline) {
    const target = aim(await levels(page), k);
    if (!target) { await new Promise(r => setTimeout(r, 50)); continue; }
    const cell = ladder(page).locator('#ladder tr').filter({
      has: page.locator('td.price', { hasText: new RegExp(`^${target.price.replace('.', '\\.')}$`) }) })
      .locator('td.price');
    await cell.scrollIntoViewIfNeeded({ timeout: limit(1000) }).catch(() => null);
    const box = await cell.boundingBox({ timeout: limit(1000) }).catch(() => null);
    if (!box) continue;
    const x = box.x + box.width / 2, y = box.y + box.height / 2;
    await page.mouse.move(x, y);
    const under = await page.evaluate(([px, py]) => {
      const client = document.elementFromPoint(px, py)?.closest('.cv-client');
      const hit = client ? client.shadowRoot.elementFromPoint(px, py) : null;
      const row = hit && hit.closest('tr');
      const price = row && row.closest('#ladder') ? row.querySelector('td.price') : null;
      return price ? price.textContent.trim() : '';
    }, [x, y]);
    if (under !== target.price) continue;
    await page.mouse.down();
    await new Promise(r => setTimeout(r, HOLD_MS));
    await page.mouse.up();
    return { aimed: target.price, pressed: await lastPressed(page) };
  }
  throw new Error(`no aim at a level near the touch (${k})`);
}

// Waits for the order form and its price; closes it with Escape.
async function formPrice(page, what) {
  await dialog(page).waitFor({ timeout: limit(5000) }).catch(() => {
    throw new Error(`no order form after ${what}`);
  });
  const price = await until(`the form's price after ${what}`, async () =>
    (await dialog(page).locator('#price').inputValue()) || null, 5000);
  return price;
}
async function closeForm(page) {
  await page.keyboard.press('Escape');
  await dialog(page).waitFor({ state: 'detached', timeout: limit(5000) });
}

// Presses until 20 have opened the form at the price aimed at. Every form
// that opens is at the price of the row under the pointer at the press. A
// fast market may beat a press: the level under the pointer moved before
// the last look (the rows moved under the pointer), or its price left the
// book before the program heard of the press (the page then takes the row
// away, and the program has no level there to order at): that press is
// tried again, as the trader would. A press whose row stands and opens
// nothing fails.
async function clickSeries(page, size) {
  const missed = [];
  let hits = 0, presses = 0, beaten = 0;
  while (hits < CLICKS && presses < 4 * CLICKS) {
    const k = presses++;
    const { aimed, pressed } = await pressAimed(page, k);
    let goneAt = 0;
    const outcome = await until(`the form or the level gone after press ${k} at ${pressed}`, async () => {
      if (await dialog(page).count()) return 'form';
      if (await page.evaluate(() => window.__pressedCellStands())) return null;
      goneAt ||= Date.now();
      return Date.now() - goneAt > limit(1000) ? 'gone' : null;
    }, 10000).catch(() => 'nothing');
    if (outcome === 'gone') { ++beaten; continue; }
    if (outcome === 'nothing') { missed.push(`press ${k} at ${pressed}: no form, the row still there`); continue; }
    const price = await formPrice(page, `press ${k} at ${pressed}`);
    if (hits === 0) await page.screenshot({ path: join(artifacts, `ladder-ticking-form-${size}.png`) });
    assert.ok(samePrice(price, pressed), `press ${k}: the form at ${price} for the price pressed, ${pressed}`);
    if (samePrice(pressed, aimed)) ++hits;
    await closeForm(page);
  }
  assert.deepEqual(missed, []);
  assert.equal(hits, CLICKS, `${hits} of ${presses} presses opened the form at the price aimed at (${beaten} beaten by the book)`);
  return { presses, beaten };
}

// The ladder takes the keys: Down pressed until a level shows chosen (the
// program follows the page's focus to the ladder first).
const chosen = async page => (await levels(page)).find(r => r.current) || null;
async function keyboardPath(page, size) {
  await ladder(page).locator('#ladder').focus();
  await until('a level chosen from the keyboard', async () => {
    await ladder(page).locator('#ladder').focus();
    await page.keyboard.press('ArrowDown');
    return until('the key taken', () => chosen(page), 1000).then(() => true, () => false);
  }, 20000);
  // Down a few offers, one row a key (prices fall down the ladder), then
  // one back up: an offer a few levels from the touch.
  const rows = await levels(page);
  for (let at = rows.findIndex(r => r.current); at < 5; ++at) {
    const before = await chosen(page);
    await page.keyboard.press('ArrowDown');
    await until('Down moved the choice to a lower price', async () =>
      Number((await chosen(page))?.price ?? Infinity) < Number(before.price), 5000);
  }
  const below = await chosen(page);
  // From here on the page notes every price whose row leaves the ladder,
  // even for a moment between two looks of this test (on a loaded machine
  // a price can leave and come back between them, taking the choice to a
  // neighbour for good).
  await ladder(page).locator('#ladder').evaluate(t => {
    window.__leftPrices = new Set();
    const priceOf = row => row.querySelector?.('td.price')?.textContent.trim();
    new MutationObserver(records => {
      for (const r of records) {
        if (r.type === 'characterData' && r.target.parentElement?.matches('td.price'))
          window.__leftPrices.add((r.oldValue || '').trim());
        for (const n of r.removedNodes) {
          if (n.nodeType === Node.TEXT_NODE && r.target.matches?.('td.price')) window.__leftPrices.add(n.data.trim());
          else if (n.nodeType === Node.ELEMENT_NODE) {
            if (n.matches('td.price')) window.__leftPrices.add(n.textContent.trim());
            for (const row of n.matches('tr') ? [n] : n.querySelectorAll('tr')) window.__leftPrices.add(priceOf(row));
          }
        }
      }
    }).observe(t, { childList: true, subtree: true, characterData: true, characterDataOldValue: true });
  });
  const leftLadder = (page, price) => page.evaluate(p => window.__leftPrices.has(p), price);
  await page.keyboard.press('ArrowUp');
  await until('Up moved the choice', async () => {
    const c = await chosen(page);
    return c && c.price !== below.price;
  }, 5000).catch(async e => {
    throw new Error(`${e.message} from ${below.price}: ${JSON.stringify(await levels(page))}`);
  });
  const pick = await chosen(page);

  // The book ticks on: the choice stays on its price (or, should the price
  // leave the book, on a neighbour), one level chosen all along.
  let moves = 0, last = JSON.stringify((await levels(page)).map(r => [r.price, r.cls]));
  let left = false;
  await until('the book moving under the choice', async () => {
    const now = await levels(page);
    const marks = now.filter(r => r.current);
    assert.equal(marks.length, 1, `one level chosen: ${JSON.stringify(marks)}`);
    left ||= !now.some(r => r.price === pick.price) || await leftLadder(page, pick.price);
    if (!left) assert.equal(marks[0].price, pick.price, 'the choice stays on its price');
    const seen = JSON.stringify(now.map(r => [r.price, r.cls]));
    if (seen !== last) { ++moves; last = seen; }
    return moves >= 3;
  }, 15000);
  await page.screenshot({ path: join(artifacts, `ladder-ticking-chosen-${size}.png`) });

  // Enter: the form at the chosen level's price. Should the book take that
  // price away before the program hears the key, the choice has gone to a
  // neighbour: the form is at the price chosen when the key arrived, one of
  // those the page showed chosen from the key until the form.
  const seen = [(await chosen(page)).price];
  // Every level the page marks chosen from here on, even between two looks.
  await ladder(page).locator('#ladder').evaluate(t => {
    window.__chosenPrices = [];
    new MutationObserver(records => {
      const note = row => window.__chosenPrices.push(row.querySelector('td.price')?.textContent.trim());
      for (const r of records) {
        if (r.type === 'attributes' && r.target.hasAttribute('cv-current')) note(r.target);
        for (const n of r.addedNodes)
          if (n.nodeType === Node.ELEMENT_NODE)
            for (const row of n.matches('tr') ? [n] : n.querySelectorAll('tr')) if (row.hasAttribute('cv-current')) note(row);
      }
    }).observe(t, { attributes: true, attributeFilter: ['cv-current'], childList: true, subtree: true });
  });
  await page.keyboard.press('Enter');
  await until('the form after Enter', async () => {
    const c = await chosen(page);
    if (c && !seen.includes(c.price)) seen.push(c.price);
    return (await dialog(page).count()) > 0;
  }, 10000);
  const price = await formPrice(page, 'Enter');
  const c = await chosen(page);
  if (c && !seen.includes(c.price)) seen.push(c.price);
  for (const p of await page.evaluate(() => window.__chosenPrices)) if (p && !seen.includes(p)) seen.push(p);
  assert.ok(seen.some(p => samePrice(p, price)), `Enter: the form at ${price} for the chosen ${seen.join(', then ')}`);
  assert.equal(await dialog(page).locator('#shares').inputValue(), '1');
  await closeForm(page);
  // The level stays chosen after the form; a second Escape leaves it.
  assert.ok(await chosen(page), 'the level still chosen after the form closed');
  await page.keyboard.press('Escape');
  await until('Escape left the level', async () => (await chosen(page)) === null, 5000);
  // Enter with no level chosen opens nothing and says to choose one.
  await page.keyboard.press('Enter');
  await until('the ladder asks for a level', async () =>
    /Choose a level/.test(await ladder(page).locator('#state').textContent()), 5000);
  assert.equal(await dialog(page).count(), 0, 'no form without a level');
}

let browser;
before(async () => { browser = await launchBrowser(); });
after(async () => { await browser?.close(); });

test('the ladder on a fast book beside four option desks: presses and keys open the form at the aimed price', async () => {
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

    // The ladder of the futures.
    await futuresRow.click();
    await instrumentDesk(page).locator('#depth').click();
    await ladder(page).waitFor({ timeout: limit(15000) });
    assert.equal((await ladder(page).locator('#ticker').textContent()).trim(), tickers[futures]);
    await until('10 bids and 10 offers', async () => {
      const l = await levels(page);
      return l.filter(r => /bid/.test(r.cls)).length === 10 && l.filter(r => /ask/.test(r.cls)).length === 10;
    }, 20000);
    await watchPresses(page);

    for (const [width, height] of [[1920, 1080], [1280, 720]]) {
      const size = `${width}x${height}`;
      await page.setViewportSize({ width, height });
      await until(`fitted to ${width}`, async () => (await mainWindow(page).boundingBox())?.width === width);
      await settled(page);
      await page.screenshot({ path: join(artifacts, `ladder-ticking-${size}.png`) });
      const { presses, beaten } = await clickSeries(page, size);
      console.log(`# ${size}: ${CLICKS} forms at the aimed price in ${presses} presses, ${beaten} beaten by the book`);
      await keyboardPath(page, size);
    }

    assert.deepEqual(errors.filter(e => !/favicon|WebSocket|ERR_CONNECTION_REFUSED/.test(e)), []);
    await page.close();
  } finally {
    await program?.kill();
    await server.stop();
    rmSync(data, { recursive: true, force: true });
  }
});
