// Forms bound to business objects, seen and used in Chromium as a trader
// would: an order ticket shows its order, a typed change reaches the order, a
// change in the program reaches the page; a grid of live orders follows the
// book and sorts on a header click.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { join } from 'node:path';
import { artifacts, eventually, useDesktop } from '../../../Platform/Display/browser/host.mjs';

const shots = artifacts;
const withDesktop = useDesktop();

// The order as the program holds it: the host prints
// "ORDER Ticker=... Price=... Qty=... Side=..." on "print".
async function order(host) {
  const from = host.lines.length;
  host.send('print');
  const line = await host.waitLine(/^ORDER /, from);
  return Object.fromEntries(line.slice(6).split(' ').map(kv => kv.split('=')));
}

const ticket = page => page.locator('.cv-window[aria-label="Order ticket"]');
const grid = page => page.locator('.cv-window[aria-label="Orders"]');
const column = async (page, n) =>
  grid(page).locator('#orders tr.order').evaluateAll((rows, n) => rows.map(r => r.children[n].textContent), n);

test('a form bound to an order shows it, takes typed changes and follows the program', async () => {
  await withDesktop(async (page, host) => {
    const t = ticket(page);
    await eventually(() => t.locator('#caption').textContent(), 'Order ESZ6');
    assert.equal(await t.locator('#ticker').inputValue(), 'ESZ6');
    assert.equal(await t.locator('#price').inputValue(), '4512.25');
    assert.equal(await t.locator('#qty').inputValue(), '3');
    assert.equal(await t.locator('#side').inputValue(), 'Buy');
    assert.equal(await t.locator('#active').textContent(), 'Working');

    // Typed, then Enter: the order takes it.
    await t.locator('#qty').click();
    await page.keyboard.press('Control+A');
    await page.keyboard.type('25');
    await page.keyboard.press('Enter');
    await eventually(async () => (await order(host)).Qty, '25');
    await eventually(() => t.locator('#status').textContent(), 'Qty set to 25');

    // Escape puts the order's value back.
    await t.locator('#price').click();
    await page.keyboard.press('Control+A');
    await page.keyboard.type('4400');
    await page.keyboard.press('Escape');
    await eventually(() => t.locator('#price').inputValue(), '4512.25');
    assert.equal((await order(host)).Price, '4512.25');

    // A side chosen in the list reaches the order.
    await t.locator('#side').selectOption('Sell');
    await eventually(async () => (await order(host)).Side, 'Sell');

    // The program changes the order: the page follows.
    host.send('set Price 4520.5');
    host.send('set Ticker NQH7');
    host.send('set Active false');
    await eventually(() => t.locator('#price').inputValue(), '4520.50');
    await eventually(() => t.locator('#caption').textContent(), 'Order NQH7');
    await eventually(() => t.locator('#active').textContent(), 'Inactive');
    await page.screenshot({ path: join(shots, 'ticket.png'), clip: { x: 0, y: 0, width: 1000, height: 420 } });
  });
});

test('a grid of live orders follows the book and sorts on a header click', async () => {
  await withDesktop(async (page, host) => {
    const g = grid(page);
    await eventually(() => column(page, 0), ['clf7', 'ESZ6', 'GCG7', 'NQH7', 'ZNH7']);
    assert.equal(await g.locator('#count').textContent(), '5 orders');
    // Prices sort as numbers (a text sort would put 110.50 first).
    await g.locator('#orders th').nth(2).click();
    await eventually(() => column(page, 2), ['71.32', '110.50', '2051.80', '4512.25', '21040.50']);
    await g.locator('#orders th').nth(2).click();
    await eventually(() => column(page, 2), ['21040.50', '4512.25', '2051.80', '110.50', '71.32']);
    assert.equal(await g.locator('#orders th').nth(2).getAttribute('cv-checked') !== null, true);

    // Live: an order added, one removed, a value changed.
    host.send('add AAPL 3000 7');
    await eventually(() => column(page, 0), ['NQH7', 'ESZ6', 'AAPL', 'GCG7', 'ZNH7', 'clf7']);
    await eventually(() => g.locator('#count').textContent(), '6 orders');
    host.send('remove GCG7');
    await eventually(() => column(page, 0), ['NQH7', 'ESZ6', 'AAPL', 'ZNH7', 'clf7']);

    // Another column keeps the direction; a second click reverses it.
    await g.locator('#orders th').nth(3).click();
    await eventually(() => column(page, 3), ['25', '10', '7', '5', '2']);
    await g.locator('#orders th').nth(3).click();
    await eventually(() => column(page, 3), ['2', '5', '7', '10', '25']);
    // A row clicked becomes the current row.
    await g.locator('#orders tr.order').nth(1).locator('td').first().click();
    await eventually(async () => (await g.locator('#orders tr.order').nth(1).getAttribute('cv-current')) !== null, true);
    await page.screenshot({ path: join(shots, 'grid.png'), clip: { x: 0, y: 0, width: 1600, height: 520 } });
  });
});
