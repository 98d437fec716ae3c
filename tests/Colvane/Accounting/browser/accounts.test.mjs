// The accounts as a trader uses them, in the real program against the real
// SimServer with a fixed seed: "Accounts" opens the accounts, their
// positions and the aggregated positions per underlying with their greeks;
// "Refresh GM" fills the margin; M on a position docks the ladder of its
// instrument; ShowSettlPrice shows the settlement prices
// and gives the open prices back unchanged; "Close position" asks about the
// account, ticker and shares, the question keeps the keys over a reconnect,
// and Yes closes the position: the order fills, its trades show in "Orders
// & trades", the position leaves the grid and the account's Money, Fee and
// TransactionCount move; an account manager sees one account's
// positions at a time and switches an account's transactions; after the
// server comes back the lists hold each account once, with ShowPositions as
// it was.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { mkdtempSync, rmSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { artifacts, launchBrowser, limit, openDesktop, settled } from '../../../Platform/Display/browser/host.mjs';
import { frame, freePort, mainWindow, startProgram, startServer, until } from '../../Support/browser/program.mjs';

const SEED = '31';


const pane = page => page.locator('.cv-dock-group', { has: page.locator('#accounts') });

// A grid's rows as the trader reads them, by column name.
const readRows = t => {
  const heads = [...t.querySelectorAll('th')].map(h => h.textContent.trim());
  return [...t.querySelectorAll('tr')].filter(tr => tr.querySelector('td')).map(tr => {
    const row = {};
    [...tr.querySelectorAll('td')].forEach((td, i) => { row[heads[i]] = td.textContent.trim(); });
    return row;
  });
};
const table = (page, id) => pane(page).locator(`#${id}`).evaluate(readRows);
// A yes/no column shows a check mark for yes and nothing for no.
const truthy = text => text === '\u2713';

async function login(page, data, user) {
  const form = frame(page, 'Connection');
  await form.waitFor({ timeout: limit(20000) });
  await form.locator('#user').click();
  await page.keyboard.press('Control+A');
  await page.keyboard.type(user);
  await page.keyboard.press('Tab');
  const server = form.locator('#server');
  const listed = server.locator('option', { hasText: 'SimServer demo' });
  await listed.waitFor({ state: 'attached', timeout: limit(10000) });
  await server.selectOption({ label: await listed.textContent() });
  await form.locator('#cert').click();
  await page.keyboard.press('Control+A');
  await page.keyboard.type(join(data, 'demo', `${user}.pem`));
  await page.keyboard.press('Tab');
  await page.keyboard.press('Enter');
  await form.waitFor({ state: 'detached', timeout: limit(20000) });
  await page.waitForFunction(u => new RegExp(u).test(document.title), user, { timeout: limit(20000) });
}

async function openAccounts(page) {
  const accounts = mainWindow(page).getByRole('button', { name: 'Accounts', exact: true });
  await until('Accounts enabled', () => accounts.isEnabled());
  await accounts.click();
  await pane(page).waitFor({ timeout: limit(10000) });
}

// Every header of the three grids lies inside its pane and is not cut.
async function checkLayout(page) {
  const bad = await pane(page).evaluate(p => {
    const out = [];
    for (const t of p.querySelectorAll('table')) {
      const view = t.closest('.lines').getBoundingClientRect();
      for (const h of t.querySelectorAll('th')) {
        const r = h.getBoundingClientRect();
        if (r.left < view.left - 1 || h.scrollWidth > h.clientWidth + 1) out.push(`${t.id}:${h.textContent.trim()}`);
      }
    }
    return out;
  });
  assert.deepEqual(bad, [], 'headers in view and not cut');
}

// Each of the three lists shows its head and at least one whole row in view.
async function checkRowsShown(page) {
  for (const id of ['accounts', 'positions', 'agg']) {
    const shown = await pane(page).locator(`#${id}`).evaluate(t => {
      const view = t.closest('.lines').getBoundingClientRect();
      return [...t.querySelectorAll('tr')].filter(tr => tr.querySelector('td')).filter(tr => {
        const r = tr.getBoundingClientRect();
        return r.height > 0 && r.top >= view.top - 1 && r.bottom <= view.bottom + 1;
      }).length;
    });
    assert.ok(shown >= 1, `${id} shows a row in view (${shown})`);
  }
}

let browser;
before(async () => { browser = await launchBrowser(); });
after(async () => { await browser?.close(); });

test('the accounts of a trader and of an account manager', async () => {
  const data = mkdtempSync(join(tmpdir(), 'colvane-accounts-'));
  const [port, listPort] = [await freePort(), await freePort()];
  let server = await startServer(data, port, listPort, SEED);
  let program;
  try {
    program = await startProgram(data, listPort);
    const { page, errors } = await openDesktop(browser, program.url, { width: 1920, height: 1080 });
    await login(page, data, 'trader');
    await openAccounts(page);

    // The accounts, their positions, the aggregated positions with greeks.
    const accounts = await until('two accounts', async () => {
      const a = await table(page, 'accounts');
      return a.length >= 2 ? a : null;
    });
    assert.deepEqual(accounts.map(a => a.Account).sort(), ['SIM-01', 'SIM-02']);
    // The heads in words, not the attributes' names.
    assert.deepEqual(Object.keys(accounts[0]), ['Account', 'Client', 'Money', 'GM', 'Free', 'Free %', 'VM', 'VM %',
      'Change %', 'Fee', 'Transactions', 'Trading', 'Shown']);
    assert.equal(truthy(accounts.find(a => a.Account === 'SIM-01').Trading), true);
    // The mark says what it means to a screen reader.
    const allowed = pane(page).locator('#accounts tr.account', { hasText: 'SIM-01' })
      .getByRole('cell', { name: 'Yes', exact: true });
    assert.ok(await allowed.count() >= 1, 'Trading read as Yes');
    const positions = await until('positions', async () => {
      const p = await table(page, 'positions');
      return p.length >= 2 ? p : null;
    });
    assert.equal(new Set(positions.map(p => p.Account + p.Ticker)).size, positions.length, 'each position once');
    const agg = await until('aggregated positions', async () => {
      const a = await table(page, 'agg');
      return a.length >= 1 ? a : null;
    });
    assert.ok(agg.some(a => Number(a.Delta) !== 0 && Number(a.Gamma) !== 0), 'greeks are not all zero');

    // The variation margin moves with the market; its share of Money
    // follows it at once, a loss giving a negative share.
    const share = a => Number(a.Money) === 0 ? 0 : (Number(a.VM) / Number(a.Money)) * 100;
    const first = accounts.find(a => a.Account === 'SIM-01');
    const moved = await until('VM moved', async () => {
      const a = await table(page, 'accounts');
      return Math.abs(share(a.find(r => r.Account === 'SIM-01')) - Number(first['VM %'])) > 0.02 ? a : null;
    }, 30000);
    for (const a of moved) {
      // Rounding of the shown figures only.
      assert.ok(Math.abs(Number(a['VM %']) - share(a)) <= 0.01, JSON.stringify(a));
      assert.ok(Number(a.VM) >= 0 || Number(a['VM %']) <= 0, JSON.stringify(a));
    }

    // "Refresh GM": the margin of the books arrives.
    await pane(page).locator('#refreshGM').click();
    await until('GM filled', async () => (await table(page, 'agg')).some(a => Number(a.GM) > 0), 10000);

    await settled(page);
    await checkLayout(page);
    await page.screenshot({ path: join(artifacts, 'accounts-1920x1080.png') });
    await page.setViewportSize({ width: 1280, height: 720 });
    await until('fitted to 1280', async () => (await mainWindow(page).boundingBox())?.width === 1280);
    await settled(page);
    await checkRowsShown(page);
    await page.screenshot({ path: join(artifacts, 'accounts-1280x720.png') });
    await page.setViewportSize({ width: 1920, height: 1080 });

    // ShowSettlPrice: the open prices show the settlement prices; unticked
    // they come back unchanged.
    const open = async () => (await table(page, 'positions')).map(p => p.Account + p.Ticker + '=' + p['Open price']);
    const before = await open();
    await pane(page).locator('#settl').click();
    await until('settlement prices shown', async () => (await open()).join() !== before.join());
    await pane(page).locator('#settl').click();
    await until('open prices back', async () => (await open()).join() === before.join());

    // A position chosen, M: the ladder of its instrument docks; closed again.
    const rows = pane(page).locator('#positions tr.position');
    const texts = await table(page, 'positions');
    await rows.first().click();
    await page.keyboard.press('m');
    const ladder = page.locator('.cv-dock-group', { has: page.locator('#ladder') });
    await ladder.waitFor({ timeout: limit(10000) });
    await until('the ladder of the position', async () =>
      (await ladder.locator('#ticker').textContent()).trim() === texts[0].Ticker);
    await page.screenshot({ path: join(artifacts, 'position-depth-1920x1080.png') });
    await ladder.locator('.cv-dock-close').first().click();
    await ladder.waitFor({ state: 'detached', timeout: limit(10000) });

    // "Close position" on a SIM-01 futures: the question names the account,
    // ticker and shares; Escape sends nothing.
    const index = texts.findIndex(p => p.Account === 'SIM-01' && !/\d[CP]\d+$/.test(p.Ticker));
    assert.ok(index >= 0, 'a SIM-01 futures position');
    // A SIM-01 position chosen by what its row shows (the grid can list the
    // positions anew between a read and a click, and panes closed just before
    // can still move it), as a trader sees it chosen in the active window
    // before pressing a key.
    const cellIs = text => page.getByRole('cell', { name: text, exact: true });
    const choosePosition = async ticker => {
      const row = rows.filter({ has: cellIs('SIM-01') }).filter({ has: cellIs(ticker) }).first();
      await until(`the SIM-01 ${ticker} position chosen`, async () => {
        await row.click();
        await settled(page);
        return (await row.getAttribute('cv-current')) !== null &&
          (await pane(page).locator('.cv-window.cv-active').count()) > 0;
      }, 10000);
    };
    await choosePosition(texts[index].Ticker);
    await page.keyboard.press('Delete');
    const question = page.locator('.cv-window', { hasText: "Close this position's by market?" });
    await question.waitFor({ timeout: limit(10000) });
    await question.getByText(new RegExp(`SIM-01 : ${texts[index].Ticker} , -?\\d+(\\.\\d+)? shares`)).waitFor({ timeout: limit(5000) });
    await page.screenshot({ path: join(artifacts, 'close-question.png') });
    await page.keyboard.press('Escape');
    await question.waitFor({ state: 'detached', timeout: limit(10000) });

    // The server goes away and comes back while the question is open: the
    // connection's box comes and goes over it, and the keys go to the
    // question again (Enter answers it; the position was listed anew, so
    // nothing is sent).
    await choosePosition(texts[index].Ticker);
    await page.keyboard.press('Delete');
    await question.waitFor({ timeout: limit(10000) });
    await server.stop();
    await frame(page, 'Connection').waitFor({ timeout: limit(10000) });
    server = await startServer(data, port, listPort, SEED);
    await frame(page, 'Connection').waitFor({ state: 'detached', timeout: limit(30000) });
    await page.waitForFunction(() => /trader/.test(document.title), null, { timeout: limit(30000) });
    await until('the question takes the keys again', () =>
      question.evaluate(w => w.classList.contains('cv-active') && w.contains(document.activeElement)), 10000);
    await page.keyboard.press('Enter');
    await question.waitFor({ state: 'detached', timeout: limit(10000) });
    await until('accounts again', async () => (await table(page, 'accounts')).length === 2, 15000);
    const again = await table(page, 'positions');
    assert.equal(new Set(again.map(p => p.Account + p.Ticker)).size, again.length, 'no position twice');

    // The close answered Yes with Enter: the order fills, its trade shows
    // in "Orders & trades", the position goes flat and leaves the grid, and
    // the account's Money, Fee and TransactionCount move.
    const ordersButton = mainWindow(page).getByRole('button', { name: 'Orders & trades', exact: true });
    await until('Orders & trades enabled', () => ordersButton.isEnabled());
    await ordersButton.click();
    const orders = page.locator('.cv-dock-group', { has: page.locator('#active') });
    await orders.waitFor({ timeout: limit(10000) });
    const ordersTable = id => orders.locator(`#${id}`).evaluate(readRows);
    await until('finished orders', async () => (await ordersTable('old')).length > 0);
    const oldBefore = new Set((await ordersTable('old')).map(o => o['Order no.']));
    const tradesBefore = (await ordersTable('trades')).length;
    const ticker = texts[index].Ticker;
    const sim01 = async () => (await table(page, 'accounts')).find(a => a.Account === 'SIM-01');
    const moneyBefore = await sim01();
    // The shares closed are the ones the question names.
    await choosePosition(ticker);
    await page.keyboard.press('Delete');
    const named = question.getByText(new RegExp(`SIM-01 : ${ticker} , -?\\d+ shares`));
    await named.waitFor({ timeout: limit(10000) });
    const shares = Number((await named.textContent()).match(/ , (-?\d+) shares/)[1]);
    assert.ok(shares !== 0, 'a position with shares');
    await page.keyboard.press('Enter');
    await question.waitFor({ state: 'detached', timeout: limit(10000) });
    await until('the position flat and gone', async () =>
      !(await table(page, 'positions')).some(p => p.Account === 'SIM-01' && p.Ticker === ticker), 15000)
      .catch(async e => {
        // What was sent and what is left, for whoever reads the failure.
        const sent = (await ordersTable('active')).concat(await ordersTable('old')).filter(o => !oldBefore.has(o['Order no.']));
        const left = (await table(page, 'positions')).filter(p => p.Account === 'SIM-01' && p.Ticker === ticker);
        throw new Error(`${e.message}: closing ${shares}; orders ${JSON.stringify(sent)}; position ${JSON.stringify(left)}`);
      });
    const filled = await until('the close order filled', async () =>
      (await ordersTable('old')).find(o => !oldBefore.has(o['Order no.']) && o.Ticker === ticker), 15000);
    assert.equal(filled.Status, 'filled', JSON.stringify(filled));
    assert.equal(filled.Account, 'SIM-01');
    assert.equal(Number(filled.Shares), -shares, JSON.stringify(filled));
    const trades = await until('the close traded', async () => {
      const t = await ordersTable('trades');
      return t.length > tradesBefore ? t : null;
    });
    const closeTrades = trades.filter(t => t.Ticker === ticker && t['Order no.'] === filled['Order no.']);
    assert.equal(closeTrades.reduce((sum, t) => sum + Number(t.Shares), 0), -shares, JSON.stringify(trades));
    const moneyAfter = await until('the money moved', async () => {
      const a = await sim01();
      return a.Fee !== moneyBefore.Fee && a.Transactions !== moneyBefore.Transactions ? a : null;
    });
    assert.ok(Number(moneyAfter.Fee) > Number(moneyBefore.Fee), `${moneyBefore.Fee} -> ${moneyAfter.Fee}`);
    assert.ok(Number(moneyAfter.Transactions) > Number(moneyBefore.Transactions));
    assert.notEqual(moneyAfter.Money, moneyBefore.Money);
    await settled(page);
    await page.screenshot({ path: join(artifacts, 'closed-1920x1080.png') });
    await page.setViewportSize({ width: 1280, height: 720 });
    await until('fitted to 1280', async () => (await mainWindow(page).boundingBox())?.width === 1280);
    await settled(page);
    // With "Orders & trades" docked as well.
    await page.screenshot({ path: join(artifacts, 'closed-1280x720.png') });
    await checkRowsShown(page);
    await page.setViewportSize({ width: 1920, height: 1080 });
    assert.deepEqual(errors.filter(e => !/favicon|WebSocket|ERR_CONNECTION_REFUSED/.test(e)), []);
    await page.close();
  } catch (e) {
    // The second part does not run: the server and the folder go here.
    await program?.kill();
    await server.stop();
    rmSync(data, { recursive: true, force: true });
    throw e;
  } finally {
    await program?.kill();
  }

  try {
    // The account manager: positions hidden until an account is shown;
    // "Enable transactions" on SIM-02 and the server's answer.
    program = await startProgram(data, listPort);
    const { page } = await openDesktop(browser, program.url, { width: 1920, height: 1080 });
    await login(page, data, 'manager');
    await openAccounts(page);
    await until('two accounts', async () => (await table(page, 'accounts')).length === 2);
    await settled(page);
    assert.deepEqual(await table(page, 'positions'), [], 'positions hidden at first');
    const accounts = await table(page, 'accounts');
    const sim02 = accounts.findIndex(a => a.Account === 'SIM-02');
    await pane(page).locator('#accounts tr.account').nth(sim02).click();
    await page.keyboard.press(' ');
    await until('SIM-02 positions shown', async () => {
      const p = await table(page, 'positions');
      return p.length > 0 && p.every(x => x.Account === 'SIM-02');
    });
    // Enter: SIM-02's positions in a view of their own.
    await page.keyboard.press('Enter');
    const own = page.locator('.cv-dock-group', { has: page.locator('#close') }).filter({ hasNot: page.locator('#accounts') });
    await own.waitFor({ timeout: limit(10000) });
    await until('SIM-02 positions in their view', async () =>
      (await own.locator('#positions tr.position').count()) > 0);
    await page.screenshot({ path: join(artifacts, 'account-positions.png') });
    await pane(page).locator('#accounts tr.account').nth(sim02).click();
    await pane(page).locator('#enable').click();
    await until('SIM-02 allowed', async () =>
      truthy((await table(page, 'accounts')).find(a => a.Account === 'SIM-02').Trading), 10000);
    await page.screenshot({ path: join(artifacts, 'manager.png') });

    // Reconnected: SIM-02 still the one shown.
    await server.stop();
    server = await startServer(data, port, listPort, SEED);
    await page.waitForFunction(() => /manager/.test(document.title), null, { timeout: limit(30000) });
    await until('positions again', async () => {
      const p = await table(page, 'positions');
      return p.length > 0 && p.every(x => x.Account === 'SIM-02');
    }, 15000);
    await page.close();
  } finally {
    await program?.kill();
    await server.stop();
    rmSync(data, { recursive: true, force: true });
  }
});
