// The instrument desk as a trader uses it, in the real program against the
// real SimServer with a fixed seed: logged in, "Instruments" opens the desk
// docked and filled from the server's default list, its quotes move; a row's
// properties open with Enter and close with Escape; Delete removes a row;
// the server goes away and comes back: the rows stay, tick again and none is
// doubled; the program closed and started again shows the desk's rows before
// login, with empty quotes, and fills them after login.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { mkdtempSync, readFileSync, rmSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { artifacts, launchBrowser, limit, openDesktop, settled } from '../../../Platform/Display/browser/host.mjs';
import { frame, freePort, mainWindow, startProgram, startServer, until } from '../../Support/browser/program.mjs';

const SEED = '30';
const COLUMNS = ['Ticker', 'Ticker.FullName', 'Ticker.Bid', 'Ticker.BidVolume', 'Ticker.Ask', 'Ticker.AskVolume',
  'Ticker.Last', 'Ticker.PriceChangePrc', 'Ticker.DayVolume', 'Ticker.OpenInterest', 'Ticker.Volatility'];
const QUOTES = [2, 3, 4, 5, 6, 7, 8, 9, 10];  // the columns of changing values

const desk = page => page.locator('.cv-dock-group', { has: page.locator('#items') });
const floating = page => desk(page).evaluate(g => !!g.closest('.cv-dock-frame'));

// The desk's rows as the trader reads them: one array of cell texts per row.
const rows = page => desk(page).locator('#items tr.item').evaluateAll(trs =>
  trs.map(tr => [...tr.querySelectorAll('td')].map(td => td.textContent.trim())));
const tickers = async page => (await rows(page)).map(r => r[0]);
const quotes = async page => (await rows(page)).flatMap(r => QUOTES.map(c => r[c]));

// At least n quote cells differ from the snapshot within ms.
async function quotesMove(page, n, ms) {
  const before = await quotes(page);
  await until(`${n} quote cells changing`, async () => {
    const now = await quotes(page);
    return now.filter((v, i) => v !== before[i]).length >= n;
  }, ms);
}

async function login(page, data) {
  const form = frame(page, 'Connection');
  await form.waitFor({ timeout: limit(20000) });
  await form.locator('#user').click();
  await page.keyboard.press('Control+A');
  await page.keyboard.type('trader');
  await page.keyboard.press('Tab');
  const server = form.locator('#server');
  const listed = server.locator('option', { hasText: 'SimServer demo' });
  await listed.waitFor({ state: 'attached', timeout: limit(10000) });
  await server.selectOption({ label: await listed.textContent() });
  await form.locator('#cert').click();
  await page.keyboard.press('Control+A');
  await page.keyboard.type(join(data, 'demo', 'trader.pem'));
  await page.keyboard.press('Tab');
  await page.keyboard.press('Enter');
  await form.waitFor({ state: 'detached', timeout: limit(20000) });
  await page.waitForFunction(() => /trader/.test(document.title), null, { timeout: limit(20000) });
}

// Every header shown lies inside the desk (nothing cut at its edge, none
// off to the side), and numbers stand right-aligned under right-aligned headers.
async function checkLayout(page) {
  const cells = await desk(page).locator('#items').evaluate(t => {
    const view = t.closest('.lines').getBoundingClientRect();
    const heads = [...t.querySelectorAll('th')];
    const row = t.querySelector('tr.item');
    const tds = row ? [...row.querySelectorAll('td')] : [];
    return heads.map((h, i) => {
      const r = h.getBoundingClientRect();
      return { text: h.textContent.trim(), shown: getComputedStyle(h).display !== 'none',
        inside: r.left >= view.left - 1 && r.right <= view.right + 1, cut: h.scrollWidth > h.clientWidth + 1,
        box: [Math.round(r.left), Math.round(r.right), Math.round(view.left), Math.round(view.right)],
        head: getComputedStyle(h).textAlign, cell: tds[i] ? getComputedStyle(tds[i]).textAlign : '' };
    });
  });
  for (const [i, c] of cells.entries()) {
    if (i !== 1) assert.equal(c.shown, true, `${c.text} is shown`);
    if (!c.shown) continue;
    assert.equal(c.inside && !c.cut, true, `the header ${c.text} is in view and not cut: ${c.box}`);
    if (QUOTES.includes(i)) assert.deepEqual([c.head, c.cell], ['right', 'right'], `${c.text} is right-aligned`);
  }
}

let browser;
before(async () => { browser = await launchBrowser(); });
after(async () => { await browser?.close(); });

test('the instrument desk: docked, live, its properties, a reconnection, and back after a restart', async () => {
  const data = mkdtempSync(join(tmpdir(), 'colvane-desk-'));
  const [port, listPort] = [await freePort(), await freePort()];
  let server = await startServer(data, port, listPort, SEED, ['--hold-poll-ms', '20000']);
  let program;
  let saved;
  try {
  try {
    program = await startProgram(data, listPort);
    const { page, errors } = await openDesktop(browser, program.url, { width: 1920, height: 1080 });
    await login(page, data);

    // The first start (no saved layout) opens the desk docked, filled from
    // the server's default list.
    await desk(page).waitFor({ timeout: limit(20000) });
    assert.equal(await floating(page), false, 'the desk is docked');
    assert.deepEqual(await desk(page).locator('#items th').evaluateAll(hs => hs.map(h => h.getAttribute('attrPath'))),
      COLUMNS);
    await until('rows', async () => (await tickers(page)).length >= 3);
    const first = await tickers(page);
    assert.equal(new Set(first).size, first.length, 'each instrument once');
    // Within 3 s at least three quote cells change.
    await quotesMove(page, 3, 3000);
    await settled(page);
    await checkLayout(page);
    await page.screenshot({ path: join(artifacts, 'desk-1920x1080.png') });
    await page.setViewportSize({ width: 1280, height: 720 });
    await until('fitted to 1280', async () => (await mainWindow(page).boundingBox())?.width === 1280);
    await settled(page);
    await checkLayout(page);
    await page.screenshot({ path: join(artifacts, 'desk-1280x720.png') });
    await page.setViewportSize({ width: 1920, height: 1080 });

    // An option's row chosen, Enter: its properties with the strike; Escape
    // closes them.
    const option = first.findIndex(t => /\d[CP]\d+$/.test(t));
    assert.ok(option >= 0, `an option on the desk: ${first}`);
    const optionRow = desk(page).locator('#items tr.item').nth(option);
    await optionRow.locator('td').first().click();
    await until('the option row chosen', async () => (await optionRow.getAttribute('cv-current')) !== null);
    await page.keyboard.press('Enter');
    const props = frame(page, 'Instrument properties');
    await props.waitFor({ timeout: limit(10000) });
    assert.equal((await props.locator('#ticker').textContent()).trim(), first[option]);
    for (const id of ['lot', 'step', 'stepPrice', 'strike']) assert.match(await props.locator(`#${id}`).textContent(), /\d/);
    assert.match(await props.locator('#expiry').textContent(), /^\d\d\.\d\d\.\d{4}$/);
    await settled(page);
    await page.screenshot({ path: join(artifacts, 'properties.png') });
    await page.keyboard.press('Escape');
    await props.waitFor({ state: 'detached', timeout: limit(10000) });

    // The last row chosen, Delete, confirmed with Enter: it leaves the desk.
    await desk(page).locator('#items tr.item').last().click();
    await page.keyboard.press('Delete');
    const question = page.locator('.cv-window', { hasText: 'Delete this objects?' });
    await question.waitFor({ timeout: limit(10000) });
    await page.keyboard.press('Enter');
    await until('the row removed', async () => (await tickers(page)).length === first.length - 1);
    assert.deepEqual(await tickers(page), first.slice(0, -1));

    // Insert: the ticker typed, Enter: the instrument is back at the end.
    await desk(page).locator('#items tr.item').first().click();
    await page.keyboard.press('Insert');
    const adding = frame(page, 'Add instrument');
    await adding.waitFor({ timeout: limit(10000) });
    // Typed into the field clicked first: on a loaded machine the form can
    // show before its field takes the focus.
    await adding.locator('#ticker').click();
    await page.keyboard.type(first[first.length - 1]);
    await page.screenshot({ path: join(artifacts, 'add-instrument.png') });
    await page.keyboard.press('Enter');
    await adding.waitFor({ state: 'detached', timeout: limit(10000) });
    await until('the row added', async () => (await tickers(page)).length === first.length);
    const kept = first;
    assert.deepEqual(await tickers(page), kept);

    // Renamed: the pane's caption follows, and is kept with the layout.
    await desk(page).locator('#caption').click();
    const naming = frame(page, 'Desk caption');
    await naming.waitFor({ timeout: limit(10000) });
    await naming.locator('#caption').click();
    await page.keyboard.press('Control+A');
    await page.keyboard.type('Index quotes');
    await page.keyboard.press('Tab');
    await page.keyboard.press('Enter');
    await naming.waitFor({ state: 'detached', timeout: limit(10000) });
    await until('the caption shown', async () => (await desk(page).getAttribute('aria-label')) === 'Index quotes');

    // The server holds a poll: after 10 s without data the title says so and
    // the quotes of the desk and of a market depth dim; once the answer comes
    // they are bright again and tick, and the session was never lost.
    const futures = kept.findIndex(t => /^SXI.+\d$/.test(t) && !/[CP]\d+$/.test(t));
    assert.ok(futures >= 0, `a futures of the index on the desk: ${kept}`);
    await desk(page).locator('#items tr.item').nth(futures).locator('td').first().click();
    await desk(page).locator('#depth').click();
    const depth = page.locator('.cv-dock-group', { has: page.locator('#ladder') });
    await until('the ladder filled', () => depth.locator('#ladder tr.bid').count());
    const dimmed = async group => group.locator('.lines').first().evaluate(l =>
      l.classList.contains('stale') && Number(getComputedStyle(l.querySelector('td')).opacity) < 1);
    const bright = async group => group.locator('.lines').first().evaluate(l =>
      !l.classList.contains('stale') && getComputedStyle(l.querySelector('td')).opacity === '1');
    assert.ok(await bright(desk(page)) && await bright(depth), 'bright while data flows');
    const connectedTitle = await page.title();
    server.holdPoll();
    await page.waitForFunction(() => /No data from the server for 10 s/.test(document.title), null,
      { timeout: limit(20000) });
    await until('the desk dimmed', () => dimmed(desk(page)));
    await until('the ladder dimmed', () => dimmed(depth));
    await page.screenshot({ path: join(artifacts, 'stale-1920x1080.png') });
    await page.waitForFunction(t => document.title === t, connectedTitle, { timeout: limit(30000) });
    await until('the desk bright again', () => bright(desk(page)));
    await until('the ladder bright again', () => bright(depth));
    await quotesMove(page, 3, 15000);
    await page.screenshot({ path: join(artifacts, 'fresh-again-1920x1080.png') });
    await depth.locator('.cv-dock-close').first().click();
    await depth.waitFor({ state: 'detached' });

    // The server goes away and comes back: the same rows, none twice, ticking.
    await server.stop();
    server = await startServer(data, port, listPort, SEED);
    await page.waitForFunction(() => /trader/.test(document.title), null, { timeout: limit(30000) });
    await quotesMove(page, 3, 15000);
    assert.deepEqual(await tickers(page), kept);

    // Closed from its title bar (yes to the question), the layout is saved.
    await mainWindow(page).locator('.cv-close').click();
    const closing = page.locator('.cv-window', { hasText: 'Disconnect and close' });
    await closing.waitFor({ timeout: limit(10000) });
    await page.keyboard.press('Enter');
    assert.equal(await program.exited, 0);
    saved = kept;
    assert.deepEqual(errors.filter(e => !/favicon|WebSocket|ERR_CONNECTION_REFUSED/.test(e)), []);
    await page.close();
  } finally {
    await program?.kill();
  }

  try {
    // Started again: the desk is back before login, its rows with their
    // tickers and no quotes; after login the quotes fill.
    program = await startProgram(data, listPort);
    const { page } = await openDesktop(browser, program.url, { width: 1920, height: 1080 });
    const form = frame(page, 'Connection');
    await form.waitFor({ timeout: limit(20000) });
    await page.keyboard.press('Escape');
    await form.waitFor({ state: 'detached', timeout: limit(10000) });
    await desk(page).waitFor({ timeout: limit(10000) });
    assert.equal(await desk(page).getAttribute('aria-label'), 'Index quotes');
    await until('rows restored', async () => (await tickers(page)).length === saved.length);
    assert.deepEqual(await tickers(page), saved);
    assert.deepEqual((await quotes(page)).filter(q => q !== ''), [], 'no quotes before login');
    await settled(page);
    await page.screenshot({ path: join(artifacts, 'restored-before-login.png') });
    await mainWindow(page).getByRole('button', { name: 'Connect', exact: true }).click();
    await login(page, data);
    await until('quotes filled', async () => (await quotes(page)).filter(q => q !== '').length >= saved.length);
    assert.deepEqual(await tickers(page), saved);
    await quotesMove(page, 3, 5000);
    await page.screenshot({ path: join(artifacts, 'restored-after-login.png') });
    // The program's log names no error of the desk or the catalogue.
    const log = readFileSync(join(data, 'Log', 'colvane.log'), 'utf8');
    const bad = log.split('\n').filter(l => /\berror\b/i.test(l) && /nstrument|[Dd]esk|ticker/.test(l));
    assert.deepEqual(bad, []);
    await page.close();
  } finally {
    await program?.kill();
  }
  } finally {
    await server.stop();
    rmSync(data, { recursive: true, force: true });
  }
});

// The selector opened from the desk's "Find instruments…" button; an option
// of a series found there dragged with the mouse and let go over the desk: a
// row for it appears at the end and quotes.
test('an option found in the selector opened from the desk is dragged onto the desk', async () => {
  const data = mkdtempSync(join(tmpdir(), 'colvane-desk-drop-'));
  const [port, listPort] = [await freePort(), await freePort()];
  const server = await startServer(data, port, listPort, SEED);
  let program;
  try {
    program = await startProgram(data, listPort);
    const { page, errors } = await openDesktop(browser, program.url, { width: 1920, height: 1080 });
    await login(page, data);
    // The first start's desk.
    await desk(page).waitFor({ timeout: limit(20000) });
    await until('rows', async () => (await tickers(page)).length >= 3);
    const before = await tickers(page);

    // The desk's button, pressed from the keyboard, opens the selector.
    await desk(page).locator('#find').focus();
    await page.keyboard.press('Enter');
    const pane = page.locator('.cv-dock-group[aria-label="Instrument selector"]');
    await pane.waitFor({ timeout: limit(15000) });
    const found = () => pane.locator('#found tr').evaluateAll(trs => trs.slice(1).map(tr => {
      const c = [...tr.querySelectorAll('td')].map(td => td.textContent.trim());
      return { ticker: c[0], type: c[2], expiry: c[4] };
    }));
    await until('futures listed', async () => (await found()).some(r => r.type === 'Futures'));

    // Options of the first index futures, one expiry.
    await pane.locator('#options').focus();
    await page.keyboard.press('Space');
    await until('options ticked', () => pane.locator('#options').isChecked());
    // The index's own futures share its name as their base: leave them out.
    await pane.locator('#futures').focus();
    await page.keyboard.press('Space');
    await until('futures unticked', async () => !(await pane.locator('#futures').isChecked()));
    await pane.locator('#lookup').selectOption('by base instrument');
    const text = pane.locator('#text');
    await text.click();
    await page.keyboard.type('SXI');
    await until('options of the index', async () => {
      const r = await found();
      return r.length > 50 && r.every(x => x.type === 'Option');
    });
    const expiry = [...new Set((await found()).map(r => r.expiry))].sort()[1];
    await pane.locator('#expiry').selectOption({ label: expiry });
    await until('one series', async () => {
      const r = await found();
      return r.length > 0 && r.every(x => x.expiry === expiry);
    });
    // The list settled: the same rows twice in a row.
    let series = [];
    await until('the results settled', async () => {
      const was = JSON.stringify(series);
      series = await found();
      await settled(page);
      return JSON.stringify(series) === was;
    });
    // The first row in view of an option that is not on the desk yet.
    const paneBox = await pane.boundingBox();
    let ticker;
    for (const r of series) {
      if (r.type !== 'Option' || before.includes(r.ticker)) continue;
      const box = await pane.locator('#found tr', { hasText: r.ticker }).boundingBox();
      if (box && box.y >= paneBox.y && box.y + box.height <= paneBox.y + paneBox.height - 24) {
        ticker = r.ticker;
        break;
      }
    }
    assert.ok(ticker, 'an option in view that is not on the desk yet');

    // Pressed on its row, moved over the desk in steps, let go.
    const from = await pane.locator('#found tr', { hasText: ticker }).boundingBox();
    const to = await desk(page).locator('#items').boundingBox();
    await page.mouse.move(from.x + 20, from.y + from.height / 2);
    await page.mouse.down();
    await page.mouse.move(from.x + 32, from.y + from.height / 2 + 6, { steps: 3 });
    await page.mouse.move(to.x + to.width / 2, to.y + to.height / 2, { steps: 12 });
    await page.locator('.cv-drag-ghost').waitFor();
    assert.match(await page.locator('.cv-drag-ghost').textContent(), new RegExp(ticker));
    await page.screenshot({ path: join(artifacts, 'drag-onto-desk-1920x1080.png') });
    await page.mouse.up();
    await page.locator('.cv-drag-ghost').waitFor({ state: 'detached' });
    await until('the dropped row', async () => (await tickers(page)).length === before.length + 1);
    assert.deepEqual(await tickers(page), [...before, ticker]);
    await until('the dropped row quotes', async () => {
      const r = (await rows(page)).at(-1);
      return QUOTES.some(c => r[c] !== '');
    });
    await page.setViewportSize({ width: 1280, height: 720 });
    await until('fitted to 1280', async () => (await mainWindow(page).boundingBox())?.width === 1280);
    await desk(page).locator('#items tr.item').last().click();
    await settled(page);
    await page.screenshot({ path: join(artifacts, 'dropped-row-1280x720.png') });
    assert.deepEqual(errors.filter(e => !/favicon|WebSocket|ERR_CONNECTION_REFUSED/.test(e)), []);
    await page.close();
  } finally {
    await program?.kill();
    await server.stop();
    rmSync(data, { recursive: true, force: true });
  }
});
