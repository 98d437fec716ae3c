// "Orders & trades" as a trader uses it, in the real program against the
// real SimServer with a fixed seed: logged in, the toolbar's "Orders &
// trades" opens the view docked with the working orders, the finished
// orders and today's trades of the accounts; a working order chosen and
// Delete pressed (or "Cancel order" clicked; or the row chosen with Up)
// cancels it: it moves to the finished orders, canceled; "Market depth" of
// a finished order docks the ladder of its instrument.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { mkdtempSync, rmSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { artifacts, focused, launchBrowser, limit, openDesktop, settled } from '../../../Platform/Display/browser/host.mjs';
import { freePort, login, mainWindow, rowWith, startProgram, startServer, until } from '../../Support/browser/program.mjs';

const SEED = 31;
const pane = page => page.locator('.cv-dock-group', { has: page.locator('#active') });

// A grid's rows as the trader reads them, by column title.
const table = (page, id) => pane(page).locator(`#${id}`).evaluate(t => {
  const heads = [...t.querySelectorAll('th')].map(h => h.textContent.trim());
  return [...t.querySelectorAll('tr')].filter(tr => tr.querySelector('td')).map(tr => {
    const row = {};
    [...tr.querySelectorAll('td')].forEach((td, i) => { row[heads[i]] = td.textContent.trim(); });
    return row;
  });
});

// Every header shown lies inside its part of the view, none cut.
async function checkLayout(page) {
  for (const id of ['active', 'old', 'trades']) {
    const heads = await pane(page).locator(`#${id}`).evaluate(t => {
      const view = t.closest('.lines').getBoundingClientRect();
      return [...t.querySelectorAll('th')].map(h => {
        const r = h.getBoundingClientRect();
        return { text: h.textContent.trim(), inside: r.left >= view.left - 1 && r.right <= view.right + 1,
          cut: h.scrollWidth > h.clientWidth + 1 };
      });
    });
    for (const h of heads) assert.equal(h.inside && !h.cut, true, `${id}: the header ${h.text} is in view`);
  }
}

let browser;
before(async () => { browser = await launchBrowser(); });
after(async () => { await browser?.close(); });

test('orders and trades: the lists of the accounts, and a working order canceled', async () => {
  const data = mkdtempSync(join(tmpdir(), 'colvane-orders-'));
  const [port, listPort] = [await freePort(), await freePort()];
  const server = await startServer(data, port, listPort, SEED);
  let program;
  try {
    program = await startProgram(data, listPort);
    const { page, errors } = await openDesktop(browser, program.url, { width: 1920, height: 1080 });
    await login(page, data, 'trader');

    // "Orders & trades" opens the view docked.
    const orders = mainWindow(page).getByRole('button', { name: 'Orders & trades', exact: true });
    await until('Orders & trades enabled', () => orders.isEnabled());
    await orders.click();
    await pane(page).waitFor({ timeout: limit(10000) });
    assert.equal(await pane(page).evaluate(g => !!g.closest('.cv-dock-frame')), false, 'the view is docked');

    // The working orders rest away from the market; the finished ones and
    // the trades are today's.
    await until('working orders', async () => (await table(page, 'active')).length > 0);
    await until('finished orders', async () => (await table(page, 'old')).length > 0);
    await until('trades', async () => (await table(page, 'trades')).length > 0);
    const active = await table(page, 'active');
    for (const o of active) {
      assert.match(o.Status, /^(pending|part filled)$/, JSON.stringify(o));
      assert.match(o.Account, /^SIM-0\d$/);
      assert.match(o.Ticker, /\S/);
      assert.match(o.Price, /^\d/);
      assert.match(o['Order no.'], /^[1-9]\d*$/);
    }
    const old = await table(page, 'old');
    for (const o of old)
      assert.match(o.Status, /^(filled|canceled|rejected|cancel failed)$/, JSON.stringify(o));
    // A refused order shows the server's reason, as text.
    const refused = old.filter(o => o.Status === 'rejected');
    assert.ok(refused.length > 0, 'a refused order');
    for (const o of refused) assert.match(o.Comment, /limit|step|price/i, JSON.stringify(o));
    for (const t of await table(page, 'trades')) {
      assert.match(t.Ticker, /\S/);
      assert.match(t.Shares, /^-?[1-9]/);
      assert.match(t.Price, /^\d/);
    }
    assert.match(await pane(page).locator('#activeCount').textContent(), new RegExp(` ${active.length} orders?`));

    await settled(page);
    await checkLayout(page);
    await page.screenshot({ path: join(artifacts, 'orders-1920x1080.png') });
    await page.setViewportSize({ width: 1280, height: 720 });
    await until('fitted to 1280', async () => (await mainWindow(page).boundingBox())?.width === 1280);
    await settled(page);
    await checkLayout(page);
    await page.screenshot({ path: join(artifacts, 'orders-1280x720.png') });
    await page.setViewportSize({ width: 1920, height: 1080 });
    await until('fitted to 1920', async () => (await mainWindow(page).boundingBox())?.width === 1920);
    await settled(page);

    // Nothing chosen: nothing to cancel. A pending order chosen, Delete:
    // the cancel goes out, the order goes canceling, then canceled among
    // the finished orders.
    assert.equal(await pane(page).locator('#cancel').isEnabled(), false, 'Cancel order waits for a choice');
    const row = active.findIndex(o => o.Status === 'pending');
    assert.ok(row >= 0, 'a pending order');
    const number = active[row]['Order no.'];
    // The order chosen by its number, as the trader sees it (the list can
    // be listed anew between a read and a click).
    const chosen = pane(page).locator('#active tr.order', { has: page.getByRole('cell', { name: number, exact: true }) });
    await until('Cancel order enabled', async () => {
      await chosen.click();
      return pane(page).locator('#cancel').isEnabled();
    });
    await page.keyboard.press('Delete');
    await until('the cancel sent', async () =>
      (await pane(page).locator('#state').textContent()) === `Cancel sent for order ${number}`);
    await until('the order canceled and finished', async () =>
      (await table(page, 'old')).some(o => o['Order no.'] === number && o.Status === 'canceled'), 15000);
    assert.equal((await table(page, 'active')).some(o => o['Order no.'] === number), false);
    await page.screenshot({ path: join(artifacts, 'canceled.png') });

    // The part-filled order, through the button this time.
    // Chosen by its number: orders that fill meanwhile leave the list.
    const partial = (await table(page, 'active')).find(o => o.Status === 'part filled');
    assert.ok(partial, 'a part-filled order');
    const other = partial['Order no.'];
    await (await rowWith(pane(page).locator('#active'), 'Order no.', other)).click();
    await until('Cancel order enabled', () => pane(page).locator('#cancel').isEnabled());
    await pane(page).locator('#cancel').click();
    await until('the part-filled order canceled', async () =>
      (await table(page, 'old')).some(o => o['Order no.'] === other && o.Status === 'canceled'), 15000);

    // By keyboard alone: after the button the keys are back on the list, Up
    // chooses a row, Delete cancels it.
    const left = await table(page, 'active');
    assert.ok(left.length > 0, 'an order still working');
    await until('the keys on the working orders', async () => (await focused(page)) === 'table#active');
    await page.keyboard.press('ArrowUp');
    let current = -1;
    await until('a row chosen by Up', async () => {
      current = await pane(page).locator('#active tr.order').evaluateAll(trs =>
        trs.findIndex(tr => tr.hasAttribute('cv-current')));
      return current >= 0;
    });
    await until('Cancel order enabled', () => pane(page).locator('#cancel').isEnabled());
    const third = left[current]['Order no.'];
    await page.keyboard.press('Delete');
    await until('the order chosen by keyboard canceled', async () =>
      (await table(page, 'old')).some(o => o['Order no.'] === third && o.Status === 'canceled'), 15000);

    // A finished order chosen by its number (orders that fill meanwhile
    // join the list at its top), "Market depth": the ladder of its
    // instrument docks.
    const finished = (await table(page, 'old')).filter(o => o['Order no.'] === number);
    assert.equal(finished.length, 1, 'the order canceled first among the finished orders');
    await (await rowWith(pane(page).locator('#old'), 'Order no.', number)).click();
    await pane(page).locator('#depth').click();
    const ladder = page.locator('.cv-dock-group', { has: page.locator('#ladder') });
    await ladder.waitFor({ timeout: limit(10000) });
    await until('the ladder of the order', async () =>
      (await ladder.locator('#ticker').textContent()).trim() === finished[0].Ticker);
    await page.screenshot({ path: join(artifacts, 'orders-depth-1920x1080.png') });

    assert.deepEqual(errors.filter(e => !/favicon|WebSocket|ERR_CONNECTION_REFUSED/.test(e)), []);
    await page.close();
  } finally {
    await program?.kill();
    await server.stop();
    rmSync(data, { recursive: true, force: true });
  }
});
