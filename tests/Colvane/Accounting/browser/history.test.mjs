// The history and the position requests as a trader uses them, in the real program against the real
// SimServer with a fixed seed: "History" pages through SIM-01's trades,
// money states and orders of the last ten days, "Clear" starts over; "Show
// account history" in the accounts opens it on an account and asks at once;
// "Show history" on an order lists its statuses with their times. In the
// accounts a position is moved to a group and out of it, and a long call is
// exercised. A buy filling three offers at once leaves three money states at
// one moment: paged one a page, each shows once.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { mkdtempSync, rmSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { artifacts, focused, launchBrowser, limit, openDesktop, settled } from '../../../Platform/Display/browser/host.mjs';
import { freePort, instrumentDesk, login, mainWindow, openInstrumentDesk, rowNamed, rowWith, startProgram,
  startServer, until } from '../../Support/browser/program.mjs';

const SEED = 33;
// A market that moves once a second. SIM-01 keeps a resting sell of its whole
// long call a few percent above the market: at the usual pace a slow run
// lasts long enough for the market to reach it, the call is sold and leaves
// the grid before the test exercises it.
const CALM = ['--tick-ms', '1000'];

const historyPane = page => page.locator('.cv-dock-group', { has: page.locator('#received') });
const accountsPane = page => page.locator('.cv-dock-group', { has: page.locator('#accounts') });
// The Orders & trades pane's own window: its group may hold other panes' tabs.
const ordersPane = page => page.locator('.cv-dock-pane', { has: page.locator('#old') });

// A grid's rows as the trader reads them, by column name, and the status
// line of its form (empty where there is none), in one look.
const look = (where, id) => where.locator(`#${id}`).evaluate(t => {
  const heads = [...t.querySelectorAll('th')].map(h => h.textContent.trim());
  const rows = [...t.querySelectorAll('tr')].filter(tr => tr.querySelector('td')).map(tr => {
    const row = {};
    [...tr.querySelectorAll('td')].forEach((td, i) => { row[heads[i]] = td.textContent.trim(); });
    return row;
  });
  const status = t.getRootNode().querySelector('#received')?.textContent.trim() ?? '';
  return { rows, status };
});
const table = async (where, id) => (await look(where, id)).rows;

async function press(page, name) {
  const button = mainWindow(page).getByRole('button', { name, exact: true });
  await until(`${name} enabled`, () => button.isEnabled());
  await button.click();
}

const answerIn = text => {
  const m = /^Received (\d+) (\w+) history from (\d+)$/.exec(text.trim());
  return m ? { count: Number(m[1]), kind: m[2], total: Number(m[3]) } : null;
};
const received = async pane => answerIn(await pane.locator('#received').textContent());

// The answer the history shows and the rows of its grid, read together: an
// answer changes both, and two reads apart can pair the status of one page
// with the rows of the next (the click on "Next" landing in between), so
// that the next page's count would be taken from the page before.
const shownPage = async (pane, grid) => {
  const { rows, status } = await look(pane, grid);
  return { answer: answerIn(status), rows };
};

// Pages through the list of the kind from its first page: each page at most
// `size` rows, the pages together the first total, each row once, Next
// disabled at the end. The rows seen, in order.
async function pageThrough(page, pane, grid, key, kind, size = 50) {
  let { answer, rows } = await until(`the first ${kind} page`, async () => {
    const now = await shownPage(pane, grid);
    const r = now.answer;
    return r && r.kind === kind && now.rows.length === r.count ? now : null;
  }, 15000);
  const first = answer;
  assert.equal(first.count, Math.min(size, first.total));
  const seen = new Set(), all = [];
  let shown = 0;
  for (;;) {
    for (const r of rows) { assert.ok(!seen.has(key(r)), `${key(r)} twice`); seen.add(key(r)); all.push(r); }
    shown += rows.length;
    const next = pane.locator('#next');
    if (answer.total <= answer.count) {
      await until('Next disabled at the end', () => next.isDisabled());
      break;
    }
    await until('Next enabled', () => next.isEnabled());
    const [before, had] = [answer.total, rows.length];
    await next.click();
    // The next page: its answer counts the rows after those shown, and more
    // when the account moved meanwhile (a rest of an order filling later);
    // its rows are new.
    ({ answer, rows } = await until('the next page', async () => {
      const now = await shownPage(pane, grid);
      const r = now.answer;
      if (!r || r.kind !== kind || r.total < before - had) return null;
      return now.rows.length === r.count && now.rows.every(row => !seen.has(key(row))) ? now : null;
    }, 15000));
  }
  // Every row of the first answer, and any the account added meanwhile.
  assert.ok(shown >= first.total, `${shown} rows shown of ${first.total}`);
  first.rows = all;
  return first;
}

// "Request", and the answer's status in place of the last one.
async function request(pane) {
  const before = await pane.locator('#received').textContent();
  await pane.locator('#request').click();
  await until('the answer', async () => (await pane.locator('#received').textContent()) !== before, 15000);
}

// Clicks into the field, waits until it has the caret (the program may
// still be redrawing the row), replaces its text by typing.
async function typeInto(page, field, text) {
  const id = await field.getAttribute('id');
  await until('the field focused', async () => {
    await field.click();
    return (await focused(page)) === `input#${id}`;
  });
  await page.keyboard.press('Control+A');
  await page.keyboard.type(text);
  await until(`the field reading ${text}`, async () => (await field.inputValue()) === text, 3000);
}

const daysBack = days => {
  const d = new Date(Date.now() - days * 86400000);
  const two = n => String(n).padStart(2, '0');
  return `${two(d.getDate())}.${two(d.getMonth() + 1)}.${d.getFullYear()}`;
};

let browser;
before(async () => { browser = await launchBrowser(); });
after(async () => { await browser?.close(); });

test('the history of an account and of an order', async () => {
  const data = mkdtempSync(join(tmpdir(), 'colvane-history-'));
  const [port, listPort] = [await freePort(), await freePort()];
  const server = await startServer(data, port, listPort, SEED);
  let program, shown;
  try {
    program = await startProgram(data, listPort);
    const { page, errors } = await openDesktop(browser, program.url, { width: 1920, height: 1080 });
    shown = page;
    await login(page, data, 'trader');

    // "History": SIM-01's trades of the last ten days, 50 a page.
    await press(page, 'History');
    const pane = historyPane(page);
    await pane.waitFor({ timeout: limit(10000) });
    await until('accounts listed', async () => (await pane.locator('#account option').count()) >= 3);
    await pane.locator('#kind').selectOption('trade');
    await pane.locator('#account').selectOption({ label: 'SIM-01' });
    await typeInto(page, pane.locator('#begin'), daysBack(10));
    await typeInto(page, pane.locator('#size'), '50');
    await page.keyboard.press('Enter');
    const trades = await until('50 trades', async () => {
      const r = await received(pane);
      return r && r.kind === 'trade' ? r : null;
    }, 15000);
    assert.ok(trades.total >= 120, `${trades.total} trades in ten days`);
    assert.equal((await table(pane, 'tradeRows')).length, 50);
    await settled(page);
    await page.screenshot({ path: join(artifacts, 'history-trades-1920x1080.png') });
    const tradeRows = await table(pane, 'tradeRows');
    assert.ok(tradeRows.every(r => r.Account === 'SIM-01' && r.Ticker && r['Trade no.']));
    await pageThrough(page, pane, 'tradeRows', r => r['Trade no.'], 'trade');

    // The account's money states, then its orders, the same way.
    await pane.locator('#kind').selectOption('account');
    await request(pane);
    const states = await pageThrough(page, pane, 'accountRows', r => r.Time + r.Money + r.Transactions, 'account');
    assert.ok(states.total >= 60, `${states.total} states`);
    // Each state says whose it is (the same grid lists every account's).
    assert.ok(states.rows.every(r => r.Account === 'SIM-01'), JSON.stringify(states.rows[0]));
    // Paging the money states moved the first day on: back ten days again.
    await pane.locator('#kind').selectOption('order');
    await typeInto(page, pane.locator('#begin'), daysBack(10));
    await request(pane);
    const orders = await pageThrough(page, pane, 'orderRows', r => r['Order no.'] + r.Time + r.Ticker, 'order');
    assert.ok(orders.total >= 150, `${orders.total} orders`);
    await page.setViewportSize({ width: 1280, height: 720 });
    await until('fitted to 1280', async () => (await mainWindow(page).boundingBox())?.width === 1280);
    await settled(page);
    await page.screenshot({ path: join(artifacts, 'history-orders-1280x720.png') });
    await page.setViewportSize({ width: 1920, height: 1080 });

    // "Clear": the request back to its start.
    await pane.locator('#clear').click();
    await until('cleared', async () => (await pane.locator('#size').inputValue()) === '50' &&
      (await pane.locator('#account').inputValue()) === 'all' &&
      (await pane.locator('#received').textContent()).trim() === '' &&
      (await table(pane, 'orderRows')).length === 0);

    // "Show account history" on SIM-01 in the accounts: the viewer asks at once.
    await press(page, 'Accounts');
    const accounts = accountsPane(page);
    await accounts.waitFor({ timeout: limit(10000) });
    const list = await until('two accounts', async () => {
      const a = await table(accounts, 'accounts');
      return a.length === 2 ? a : null;
    });
    assert.ok(list.some(a => a.Account === 'SIM-01'), JSON.stringify(list));
    await rowNamed(accounts.locator('#accounts'), 'SIM-01').click();
    await page.keyboard.press('h');
    await until('SIM-01 chosen in the history', async () =>
      (await pane.locator('#account option:checked').textContent()) === 'SIM-01');
    const asked = await until('its money states', async () => {
      const r = await received(pane);
      return r && r.kind === 'account' ? r : null;
    }, 15000);
    assert.equal((await table(pane, 'accountRows')).length, asked.count);
    assert.ok(asked.count > 0);
    await page.screenshot({ path: join(artifacts, 'history-account-1920x1080.png') });

    // "Show history" of a finished order: its statuses with their times.
    await press(page, 'Orders & trades');
    const orderPane = ordersPane(page);
    await orderPane.waitFor({ timeout: limit(10000) });
    const finished = await until('finished orders', async () => {
      const o = await table(orderPane, 'old');
      return o.length > 0 ? o : null;
    });
    // Chosen by its number: orders that finish meanwhile join the list.
    const filled = finished.find(o => o.Status === 'filled');
    assert.ok(filled, 'a filled order');
    await (await rowWith(orderPane.locator('#old'), 'Order no.', filled['Order no.'])).click();
    await orderPane.locator('#history').click();
    const dialog = page.locator('.cv-window', { has: page.locator('#statuses') });
    await dialog.waitFor({ timeout: limit(10000) });
    const statuses = await until('the statuses', async () => {
      const s = await table(dialog, 'statuses');
      return s.length >= 3 ? s : null;
    });
    assert.deepEqual([statuses[0].Status, statuses.at(-1).Status], ['received', 'filled']);
    assert.ok(statuses.every(s => /^\d\d\.\d\d\.\d{4} \d\d:\d\d:\d\d$/.test(s.Time)), 'each with its time');
    assert.equal(statuses.at(-1).Rest, '0');
    assert.ok(statuses.some(s => Number(s.Executed) !== 0 && Number(s.Price) > 0), 'an execution with its price');
    // The list fills the dialog's width, so that Message has room.
    const [statusList, box] = [await dialog.locator('#statuses').boundingBox(), await dialog.boundingBox()];
    assert.ok(statusList.width > 0.9 * box.width, `the list ${statusList.width} px wide in a dialog of ${box.width} px`);
    await settled(page);
    await page.screenshot({ path: join(artifacts, 'order-history-1920x1080.png') });
    await page.keyboard.press('Escape');
    await dialog.waitFor({ state: 'detached', timeout: limit(10000) });

    assert.deepEqual(errors.filter(e => !/favicon|WebSocket|ERR_CONNECTION_REFUSED/.test(e)), []);
    await page.close();
  } catch (err) {
    // What the trader saw when it went wrong.
    await shown?.screenshot({ path: join(artifacts, 'history-failure.png') }).catch(() => {});
    throw err;
  } finally {
    await program?.kill();
    await server.stop();
    rmSync(data, { recursive: true, force: true });
  }
});

// The dialog the program opens, by a text it shows.
const dialogWith = (page, text) => page.locator('.cv-window', { hasText: text });

test('a position moved to a group and out of it, and a long call exercised', async () => {
  const data = mkdtempSync(join(tmpdir(), 'colvane-positions-'));
  const [port, listPort] = [await freePort(), await freePort()];
  const server = await startServer(data, port, listPort, SEED, CALM);
  let program, shown;
  try {
    program = await startProgram(data, listPort);
    const { page, errors } = await openDesktop(browser, program.url, { width: 1920, height: 1080 });
    shown = page;
    await login(page, data, 'trader');
    await press(page, 'Accounts');
    const pane = accountsPane(page);
    await pane.waitFor({ timeout: limit(10000) });
    const positions = () => table(pane, 'positions');
    const rows = await until('positions', async () => {
      const p = await positions();
      return p.length >= 4 ? p : null;
    });
    // A position's row by its account and ticker: positions opened meanwhile
    // join the list.
    const row = ticker => rowNamed(pane.locator('#positions'), ticker).filter({ has: page.getByText('SIM-01', { exact: true }) });
    const call = rows.find(p => p.Account === 'SIM-01' && /C\d+$/.test(p.Ticker) && Number(p.Shares) > 0);
    assert.ok(call, 'a long call on SIM-01');
    const futures = rows.find(p => p.Account === 'SIM-01' && call.Ticker.startsWith(p.Ticker + '-'));
    assert.ok(futures, 'its futures on SIM-01');
    const now = async ticker => (await positions()).find(p => p.Account === 'SIM-01' && p.Ticker === ticker);

    // "  hedge ": the server's packet brings "hedge".
    await row(futures.Ticker).click();
    await pane.locator('#group').click();
    let dialog = dialogWith(page, 'Change position group');
    await dialog.waitFor({ timeout: limit(10000) });
    await typeInto(page, dialog.locator('#group'), '  hedge ');
    await page.keyboard.press('Enter');
    await dialog.waitFor({ state: 'detached', timeout: limit(10000) });
    await until('group hedge', async () => (await now(futures.Ticker)).Group === 'hedge');

    // The same name again is refused, and the dialog stays.
    await row(futures.Ticker).click();
    await page.keyboard.press('g');
    dialog = dialogWith(page, 'Change position group');
    await dialog.waitFor({ timeout: limit(10000) });
    await typeInto(page, dialog.locator('#group'), 'hedge');
    await page.keyboard.press('Enter');
    const refused = dialogWith(page, 'Wrong position group name');
    await refused.waitFor({ timeout: limit(10000) });
    await page.screenshot({ path: join(artifacts, 'group-refused-1920x1080.png') });
    await page.keyboard.press('Enter');
    await refused.waitFor({ state: 'detached', timeout: limit(10000) });
    assert.equal(await dialog.count(), 1, 'the dialog stays open');
    // The caret does not come back to the dialog by itself: click into it.
    await typeInto(page, dialog.locator('#group'), 'hedge');
    await page.keyboard.press('Escape');
    await dialog.waitFor({ state: 'detached', timeout: limit(10000) });

    // "Ungroup": the question names the ticker; Yes empties the group.
    await row(futures.Ticker).click();
    await pane.locator('#ungroup').click();
    const question = dialogWith(page, 'Remove position(s) from group?');
    await question.waitFor({ timeout: limit(10000) });
    await question.getByText(futures.Ticker).first().waitFor({ timeout: limit(5000) });
    await page.keyboard.press('Enter');
    await question.waitFor({ state: 'detached', timeout: limit(10000) });
    await until('no group', async () => (await now(futures.Ticker)).Group === '');

    // "Expiration…" on the long call: 0 and 1.5 refused, 1 sent; the call
    // falls by one, the futures rises by one.
    await row(call.Ticker).click();
    await page.keyboard.press('e');
    dialog = dialogWith(page, 'Expiration request');
    await dialog.waitFor({ timeout: limit(10000) });
    assert.equal(await dialog.locator('#shares').inputValue(), call.Shares);
    for (const wrong of ['0', '1.5']) {
      await typeInto(page, dialog.locator('#shares'), wrong);
      await page.keyboard.press('Enter');
      const box = dialogWith(page, 'Wrong shares count');
      await box.waitFor({ timeout: limit(10000) });
      if (wrong === '1.5') await page.screenshot({ path: join(artifacts, 'expiration-refused-1920x1080.png') });
      await page.keyboard.press('Enter');
      await box.waitFor({ state: 'detached', timeout: limit(10000) });
    }
    await typeInto(page, dialog.locator('#shares'), '1');
    await page.keyboard.press('Enter');
    await dialog.waitFor({ state: 'detached', timeout: limit(10000) });
    await until('the call exercised', async () => {
      const c = await now(call.Ticker), f = await now(futures.Ticker);
      return c && f && Number(c.Shares) === Number(call.Shares) - 1 && Number(f.Shares) === Number(futures.Shares) + 1;
    });
    await page.screenshot({ path: join(artifacts, 'exercised-1920x1080.png') });
    assert.deepEqual(errors.filter(e => !/favicon|WebSocket|ERR_CONNECTION_REFUSED/.test(e)), []);
    await page.close();
  } catch (err) {
    await shown?.screenshot({ path: join(artifacts, 'positions-failure.png') }).catch(() => {});
    throw err;
  } finally {
    await program?.kill();
    await server.stop();
    rmSync(data, { recursive: true, force: true });
  }
});

// The ladder's ask levels as the trader reads them, best (lowest) first.
const ladderPane = page => page.locator('.cv-dock-group', { has: page.locator('#ladder') });
const asks = page => ladderPane(page).locator('#ladder tr.ask').evaluateAll(trs => trs.map(tr => {
  const td = [...tr.querySelectorAll('td')].map(c => c.textContent.trim());
  return { price: td[2], size: Number(td[3]) };
}).reverse());

test('an order filling several levels at once, its money states paged one at a time', async () => {
  const data = mkdtempSync(join(tmpdir(), 'colvane-sweep-'));
  const [port, listPort] = [await freePort(), await freePort()];
  const server = await startServer(data, port, listPort, SEED, CALM);
  let program, shown;
  try {
    program = await startProgram(data, listPort);
    const { page, errors } = await openDesktop(browser, program.url, { width: 1920, height: 1080 });
    shown = page;
    await login(page, data, 'trader');

    // A futures' ladder; a buy of the three best offers' sizes at the third
    // offer's price: one pass of the market fills it at each of the levels.
    const { futures } = await openInstrumentDesk(page);
    await instrumentDesk(page).locator('#items tr.item').nth(futures).click();
    await instrumentDesk(page).locator('#depth').click();
    await until('10 offers', async () => (await asks(page)).filter(a => a.size > 0).length === 10, 15000);
    const dialog = page.locator('.cv-window[aria-label="Order"]');
    let sweep;
    for (let attempt = 0; attempt < 10 && !sweep; ++attempt) {
      const best = (await asks(page)).slice(0, 3);
      const third = ladderPane(page).locator('#ladder tr.ask').filter({
        has: page.locator('td.price', { hasText: new RegExp(`^${best[2].price.replace('.', '\\.')}$`) }) });
      await third.locator('td').nth(3).click({ timeout: limit(2000) }).catch(() => null);
      if (!await dialog.waitFor({ timeout: limit(2000) }).then(() => true, () => false)) continue;
      if (Number(await dialog.locator('#price').inputValue()) === Number(best[2].price))
        sweep = best;
      else
        await page.keyboard.press('Escape');
      if (!sweep) await dialog.waitFor({ state: 'detached', timeout: limit(5000) });
    }
    assert.ok(sweep, 'the order form at the third offer');
    await dialog.locator('#shares').click();
    await page.keyboard.press('Control+A');
    await page.keyboard.type(String(sweep.reduce((n, a) => n + a.size, 0)));
    await page.screenshot({ path: join(artifacts, 'history-sweep-order-1920x1080.png') });
    await page.keyboard.press('Enter');
    await dialog.waitFor({ state: 'detached', timeout: limit(10000) });

    // Today's money states of SIM-01, one a page: each once, in time order,
    // the fills of that one pass among them at one moment.
    await press(page, 'History');
    const pane = historyPane(page);
    await pane.waitFor({ timeout: limit(10000) });
    await until('accounts listed', async () => (await pane.locator('#account option').count()) >= 3);
    await pane.locator('#kind').selectOption('account');
    await pane.locator('#account').selectOption({ label: 'SIM-01' });
    await typeInto(page, pane.locator('#begin'), daysBack(0));
    await typeInto(page, pane.locator('#size'), '1');
    await page.keyboard.press('Enter');
    const states = await pageThrough(page, pane, 'accountRows', r => JSON.stringify(r), 'account', 1);
    const times = states.rows.map(r => r.Time);
    assert.deepEqual([...times].sort(), times, 'in time order');
    const atOneMoment = Math.max(...times.map(t => times.filter(u => u === t).length));
    assert.ok(atOneMoment >= 2, `several states at one moment: ${times}`);
    await page.screenshot({ path: join(artifacts, 'history-sweep-paged-1920x1080.png') });

    assert.deepEqual(errors.filter(e => !/favicon|WebSocket|ERR_CONNECTION_REFUSED/.test(e)), []);
    await page.close();
  } catch (err) {
    await shown?.screenshot({ path: join(artifacts, 'history-sweep-failure.png') }).catch(() => {});
    throw err;
  } finally {
    await program?.kill();
    await server.stop();
    rmSync(data, { recursive: true, force: true });
  }
});
