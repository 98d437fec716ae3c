// Orders the client can judge are refused on the form where the trader
// places them, in the real program against the real SimServer with a fixed
// seed, at 1280x720: in the ladder's order form a price off the price step
// and then 0 shares are refused with the reason on the form, and nothing is
// sent; the order line refuses an off-step price beside its fields; an
// order the server refuses (above the day's upper limit) shows the server's
// reason in the ladder's status line, not only among the finished orders.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { mkdtempSync, rmSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { artifacts, launchBrowser, limit, openDesktop, settled } from '../../../Platform/Display/browser/host.mjs';
import { freePort, login, mainWindow, marketMoves, openInstrumentDesk, instrumentDesk, startProgram, startServer, until } from '../../Support/browser/program.mjs';

const SEED = 32;
const CALM = ['--tick-ms', '1000'];
const ladder = page => page.locator('.cv-dock-body > .cv-window', { has: page.locator('#ladder') });
const orders = page => page.locator('.cv-dock-body > .cv-window', { has: page.locator('#active') });
const dialog = page => page.locator('.cv-window[aria-label="Order"]');
// The prices the ladder shows: its rows are laid out before the market
// fills them, and a row with no price yet is none.
const prices = page => ladder(page).locator('#ladder td.price').allTextContents()
  .then(t => t.map(p => p.trim()).filter(p => p !== '').map(Number));
const rowsOf = (page, id) => orders(page).locator(`#${id}`).evaluate(t => {
  const heads = [...t.querySelectorAll('th')].map(h => h.textContent.trim());
  return [...t.querySelectorAll('tr')].filter(tr => tr.querySelector('td')).map(tr => {
    const row = {};
    [...tr.querySelectorAll('td')].forEach((td, i) => { row[heads[i]] = td.textContent.trim(); });
    return row;
  });
});
// Every order of the ticker the program lists, working and finished.
const ordersOf = async (page, ticker) =>
  [...await rowsOf(page, 'active'), ...await rowsOf(page, 'old')].filter(o => o.Ticker === ticker).length;

async function typeInto(page, field, text) {
  await field.click();
  await page.keyboard.press('Control+A');
  await page.keyboard.type(text);
  await page.keyboard.press('Tab');
}

// The form opened by a click on a bid's price (a level the market replaced
// under the pointer is clicked again; the form's price is typed anyway).
async function front(page) {
  if (!(await ladder(page).locator('#ladder').isVisible()))
    await page.locator('.cv-dock-tab', { hasText: 'Market depth' }).first().click();
  await ladder(page).locator('#ladder').waitFor({ timeout: limit(5000) });
}
async function openOrderForm(page) {
  await front(page);
  for (let attempt = 0; attempt < 8; ++attempt) {
    await ladder(page).locator('#ladder tr.bid td.price').nth(3).click({ timeout: limit(3000) }).catch(() => null);
    if (await dialog(page).waitFor({ timeout: limit(2000) }).then(() => true, () => false)) return;
  }
  throw new Error('the order form did not open');
}

let browser;
before(async () => { browser = await launchBrowser(); });
after(async () => { await browser?.close(); });

test('order entry: what the client can judge is refused on the form, the server\'s refusal shown there too', async () => {
  const data = mkdtempSync(join(tmpdir(), 'colvane-orderentry-'));
  const [port, listPort] = [await freePort(), await freePort()];
  const server = await startServer(data, port, listPort, SEED, CALM);
  let program;
  let page;
  try {
    program = await startProgram(data, listPort);
    let errors;
    ({ page, errors } = await openDesktop(browser, program.url, { width: 1280, height: 720 }));
    await login(page, data, 'trader');
    const { tickers, futures } = await openInstrumentDesk(page);
    const ticker = tickers[futures];
    await instrumentDesk(page).locator('#items tr.item').nth(futures).click();
    await instrumentDesk(page).locator('#depth').click();
    await ladder(page).waitFor({ timeout: limit(10000) });
    await until('the ladder filled', async () => (await prices(page)).length >= 10, 15000);
    // The price step: the smallest gap between two levels.
    const levels = await prices(page);
    const step = Math.min(...levels.slice(1).map((p, i) => Math.abs(levels[i] - p)).filter(d => d > 0));
    const low = Math.min(...levels);
    const offStep = String(low + step / 2);
    await mainWindow(page).getByRole('button', { name: 'Orders & trades', exact: true }).click();
    await orders(page).waitFor({ timeout: limit(10000) });
    await until('the orders listed', async () => (await ordersOf(page, ticker)) > 0, 10000);
    const before = await ordersOf(page, ticker);

    // The ladder's order form: off the step, then 0 shares; each time the
    // form comes back with the reason and nothing is sent.
    await openOrderForm(page);
    await typeInto(page, dialog(page).locator('#price'), offStep);
    await page.keyboard.press('Enter');
    const reason = `Price ${offStep} is not a multiple of the price step ${step}`;
    await until('the off-step price refused on the form', async () =>
      (await dialog(page).locator('#status').textContent().catch(() => '')).trim() === reason, 10000);
    assert.equal(await dialog(page).locator('#price').inputValue(), offStep, 'the price kept to be mended');
    // The form grew by its reason: the whole of it, its buttons too, stays
    // in its frame and on the screen.
    await until('the grown form whole on the screen', async () => {
      const frame = await dialog(page).boundingBox();
      const cancel = await dialog(page).locator('button[name="Cancel"]').boundingBox();
      return frame && cancel && frame.y + frame.height <= 720 && cancel.y + cancel.height <= frame.y + frame.height;
    }, 10000);
    await settled(page);
    await page.screenshot({ path: join(artifacts, 'order-form-off-step-1280x720.png') });
    await typeInto(page, dialog(page).locator('#price'), String(low));
    await typeInto(page, dialog(page).locator('#shares'), '0');
    await page.keyboard.press('Enter');
    await until('0 shares refused on the form', async () =>
      (await dialog(page).locator('#status').textContent().catch(() => '')).trim() ===
        'Quantity must be from 1 to 1,000,000', 10000);
    await settled(page);
    await page.screenshot({ path: join(artifacts, 'order-form-zero-shares-1280x720.png') });
    await page.keyboard.press('Escape');
    await dialog(page).waitFor({ state: 'detached', timeout: limit(10000) });

    // The order line: an off-step price refused beside its fields.
    await front(page);
    await ladder(page).locator('#showLine').click();
    await ladder(page).locator('#orderLine').waitFor({ timeout: limit(5000) });
    await typeInto(page, ladder(page).locator('#price'), offStep);
    await typeInto(page, ladder(page).locator('#shares'), '1');
    await ladder(page).locator('#setOrder').click();
    await until('the order line says why', async () =>
      (await ladder(page).locator('#lineStatus').textContent()).trim() === reason, 10000);
    await marketMoves(page, 2);
    assert.equal(await ordersOf(page, ticker), before, 'nothing sent');

    // Above the day's upper limit, on the step: the server refuses it, and
    // the ladder says so where the order was placed.
    const rejected = async () => (await rowsOf(page, 'old')).filter(o => o.Ticker === ticker && o.Status === 'rejected').length;
    const rejectedBefore = await rejected();
    const high = String(Math.round(Math.max(...levels) * 2 / step) * step);
    await typeInto(page, ladder(page).locator('#price'), high);
    await ladder(page).locator('#setOrder').click();
    await until('the server\'s refusal in the ladder', async () =>
      /^Order refused: Price .* above the upper limit/.test((await ladder(page).locator('#state').textContent()).trim()),
      15000);
    assert.equal((await ladder(page).locator('#lineStatus').textContent()).trim(), '');
    await until('the refused order among the finished ones', async () => (await rejected()) === rejectedBefore + 1, 10000);
    await settled(page);
    await page.screenshot({ path: join(artifacts, 'order-line-server-refusal-1280x720.png') });
    assert.deepEqual(errors.filter(e => !/favicon|WebSocket|ERR_CONNECTION_REFUSED/.test(e)), []);
  } catch (e) {
    await page?.screenshot({ path: join(artifacts, 'order-entry-failed.png') }).catch(() => {});
    throw e;
  } finally {
    await page?.close();
    await program?.kill();
    await server.stop();
    rmSync(data, { recursive: true, force: true });
  }
});
