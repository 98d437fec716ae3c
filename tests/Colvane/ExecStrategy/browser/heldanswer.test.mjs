// A placement whose answer SimServer holds back, in the real program against
// the real, ticking SimServer with a fixed seed, at 1280x720: the call
// time-out made short in the settings, a futures dragged from the instrument
// desk onto the strategy list and "Limit" chosen with Enter, the selector
// says what it waits for while the desk's quotes keep moving; once the call's
// time-out has passed the program logs in again and lists the strategy once,
// placed once. SimServer killed: every row is marked "(disconnected)";
// SimServer started again on its data folder: the rows follow its report,
// the strategy it no longer has is gone and the message centre says so.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { mkdtempSync, rmSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { artifacts, focused, launchBrowser, limit, openDesktop } from '../../../Platform/Display/browser/host.mjs';
import { drag, frame, freePort, instrumentDesk, login, mainWindow, marketMoves, openInstrumentDesk, recorded,
  selectorWindow, serverNamed, startProgram, startServer, strategiesPane, strategyRows, until }
  from '../../Support/browser/program.mjs';

const SEED = 58;
const DEMO = 12;
// The client's call time-out, and how long the server holds the answer: well past it.
const CALL_TIMEOUT_MS = 3000;
const HOLD_MS = 12000;
const KEYS = { delay: 60 };

let browser;
before(async () => { browser = await launchBrowser(); });
after(async () => { await browser?.close(); });

test('a held placement: the market moves meanwhile, the strategy is listed once, the list follows a restarted server', async () => {
  const data = mkdtempSync(join(tmpdir(), 'colvane-heldanswer-'));
  const [port, listPort] = [await freePort(), await freePort()];
  let server = await startServer(data, port, listPort, SEED, ['--script-stdin']);
  let program;
  let shownPage;
  try {
    program = await startProgram(data, listPort);
    const { page, errors } = await openDesktop(browser, program.url, { width: 1280, height: 720 });
    shownPage = page;

    // The call time-out set in the settings before logging in: the login
    // form left with Escape, the settings opened from the main window.
    const connection = frame(page, 'Connection');
    await connection.waitFor({ timeout: limit(20000) });
    await page.keyboard.press('Escape');
    await connection.waitFor({ state: 'detached', timeout: limit(10000) });
    await mainWindow(page).getByRole('button', { name: 'Settings', exact: true }).click();
    const settings = frame(page, 'Settings');
    await settings.waitFor({ timeout: limit(10000) });
    await settings.locator('#RemoteCallTimeoutMs').click();
    await page.keyboard.press('Control+A');
    await page.keyboard.type(String(CALL_TIMEOUT_MS), KEYS);
    await page.keyboard.press('Tab');
    await settings.getByRole('button', { name: 'Save', exact: true }).click();
    await settings.waitFor({ state: 'detached', timeout: limit(10000) });
    await mainWindow(page).locator('#connect').click();
    await login(page, data, 'trader');

    const { tickers, futures } = await openInstrumentDesk(page);
    const open = mainWindow(page).getByRole('button', { name: 'Exec strategies', exact: true });
    await until('Exec strategies enabled', () => open.isEnabled());
    await open.click();
    await strategiesPane(page).waitFor({ timeout: limit(10000) });
    await until('the demo strategies', async () => (await strategyRows(page)).length === DEMO, 20000);
    const demo = new Set((await strategyRows(page)).map(r => r.Strategy));
    const placedBefore = (await recorded(server, 'placements')).length;

    // The next placement's answer held back; the futures dropped on the
    // list and Limit, the selector's first kind, chosen with Enter.
    assert.equal(await server.command(`hold-placement ${HOLD_MS}`), 'ok');
    const deskCell = instrumentDesk(page).locator('#items tr.item').nth(futures).locator('td').first();
    await deskCell.click();
    await drag(page, deskCell, strategiesPane(page).locator('#strategies'));
    const dialog = selectorWindow(page);
    await dialog.waitFor({ timeout: limit(10000) });
    await until('Limit focused', async () => (await focused(page)) === 'button:Limit');
    await page.keyboard.press('Enter');

    // The selector says what it waits for while the server holds the answer,
    // and the desk's quotes keep moving meanwhile.
    const waiting = `Placing Limit on ${tickers[futures]}\u2026`;
    await until('the selector saying what it waits for', async () =>
      (await dialog.locator('#status').textContent()).trim() === waiting);
    await until('the placement on the server', async () =>
      (await recorded(server, 'placements')).length === placedBefore + 1);
    await marketMoves(page, 3, CALL_TIMEOUT_MS);
    assert.equal((await dialog.locator('#status').textContent()).trim(), waiting, 'still waiting after the quotes moved');
    await page.screenshot({ path: join(artifacts, 'held-placement.png') });

    // Past the call's time-out: the program logs in again, the server's
    // report lists the strategy once, and the selector closes by itself.
    await dialog.waitFor({ state: 'detached', timeout: limit(HOLD_MS + 20000) });
    const fresh = () => strategyRows(page).then(rs => rs.filter(r => !demo.has(r.Strategy)));
    await until('the new strategy listed by its server name', async () => {
      const added = await fresh();
      return added.length === 1 && serverNamed(added[0].Strategy) && !/disconnected/.test(added[0].Status);
    }, 20000);
    await marketMoves(page, 3);
    const placed = await fresh();
    assert.equal(placed.length, 1, JSON.stringify(placed));
    assert.equal((await strategyRows(page)).length, DEMO + 1);
    const placements = await recorded(server, 'placements');
    assert.equal(placements.length, placedBefore + 1, 'placed once');
    assert.equal(placements.at(-1).params.Ticker, tickers[futures]);
    const name = placed[0].Strategy;

    // SimServer killed: the rows stay, marked; started again on its data
    // folder (the demo alone): the placed strategy is gone, and said to be.
    await server.stop();
    await until('every row marked disconnected', async () =>
      (await strategyRows(page)).every(r => /\(disconnected\)$/.test(r.Status)), 20000);
    assert.equal((await strategyRows(page)).length, DEMO + 1);
    await page.screenshot({ path: join(artifacts, 'held-disconnected.png') });
    server = await startServer(data, port, listPort, SEED, ['--script-stdin']);
    await page.waitForFunction(() => /trader/.test(document.title), null, { timeout: limit(30000) });
    await until('the rows settled by the new login', async () => {
      const rs = await strategyRows(page);
      return rs.length === DEMO && rs.every(r => !/disconnected/.test(r.Status));
    }, 30000);
    assert.deepEqual(new Set((await strategyRows(page)).map(r => r.Strategy)), demo);
    const messages = page.locator('.cv-dock-group', { has: page.locator('table#msgs') });
    await until('the message centre saying it is gone', async () =>
      (await messages.locator('#msgs').textContent()).includes(`${name} is not on the server any more`), 15000);
    await page.screenshot({ path: join(artifacts, 'held-settled.png') });

    assert.deepEqual(errors.filter(e => !/favicon|WebSocket|ERR_CONNECTION_REFUSED/.test(e)), []);
    await page.close();
  } catch (e) {
    await shownPage?.screenshot({ path: join(artifacts, 'held-debug.png') }).catch(() => null);
    throw e;
  } finally {
    await program?.kill();
    await server.stop();
    rmSync(data, { recursive: true, force: true });
  }
});
