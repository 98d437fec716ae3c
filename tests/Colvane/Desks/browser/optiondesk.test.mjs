// The option desk as a trader uses it, in the real program against the real
// SimServer with a fixed seed: the futures row of the instrument desk opens
// its board (calls and puts, three series) that moves with the market; the
// board switches to implied volatilities and back; Strikes 5 gives 16 rows a
// side; another expiry for column 2 changes that column only; an option
// dragged from column 2 joins the instrument desk; "Chart" on a column-3
// cell opens that option's price chart; "Show market depth" on a column-3
// cell opens that option's ladder, from the pointer and from the keyboard,
// and on a cell without an option (shown empty) says so; after a restart the
// board is back, empty before login, and fills after it.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { mkdtempSync, readFileSync, rmSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { artifacts, launchBrowser, limit, openDesktop, settled } from '../../../Platform/Display/browser/host.mjs';
import {
  askToClose, deskTickers, frame, freePort, instrumentDesk, login, mainWindow, openInstrumentDesk, rowNamed, startProgram,
  startServer, until,
} from '../../Support/browser/program.mjs';

const SEED = 34;
const optionDesk = page => page.locator('.cv-dock-group', { has: page.locator('#calls') });
const ladder = page => page.locator('.cv-dock-group', { has: page.locator('#ladder') });
const dialogWith = (page, text) => page.locator('.cv-window', { hasText: text });

// A board's rows as the trader reads them: one array of cell texts per row.
const board = (page, id) => optionDesk(page).locator(`#${id} tr`).evaluateAll(trs =>
  trs.filter(tr => tr.querySelector('td')).map(tr => [...tr.querySelectorAll('td')].map(td => td.textContent.trim())));
const heads = (page, id) => optionDesk(page).locator(`#${id} th[attrPath]`).evaluateAll(hs =>
  hs.map(h => h.getAttribute('attrPath')));
const column = async (page, id, path) => {
  const i = (await heads(page, id)).indexOf(path);
  return (await board(page, id)).map(r => r[i]);
};
const cells = async page => [...(await board(page, 'calls')).flat(), ...(await board(page, 'puts')).flat()];
const series = async (page, k) => (await optionDesk(page).locator(`#callHead${k}`).textContent()).trim();

// The option a cell shows, as the ladder names it: of its series' expiry
// (yymmdd in the ticker), its side and its row's strike.
async function optionOf(page, id, rowIndex, k) {
  const [dd, mm, yyyy] = (await series(page, k)).split('.');
  const strike = (await column(page, id, 'Strike'))[rowIndex];
  return { expiry: `${yyyy.slice(2)}${mm}${dd}${id === 'calls' ? 'C' : 'P'}`, strike };
}
async function chosenSeries(page, id) {
  return optionDesk(page).locator(`#${id === 'calls' ? 'callHead' : 'putHead'}1, #${id === 'calls' ? 'callHead' : 'putHead'}2, ` +
    `#${id === 'calls' ? 'callHead' : 'putHead'}3`).evaluateAll(hs => hs.filter(h => h.classList.contains('chosen'))
    .map(h => h.id.slice(-1)));
}
async function closeLadder(page) {
  await ladder(page).locator('.cv-dock-close').click();
  await ladder(page).waitFor({ state: 'detached', timeout: limit(10000) });
}

// Every header of both boards inside the pane, none cut.
async function checkLayout(page) {
  const bad = await optionDesk(page).evaluate(g => {
    const pane = g.getBoundingClientRect();
    return [...g.querySelectorAll('th')].filter(h => getComputedStyle(h).display !== 'none').map(h => {
      const r = h.getBoundingClientRect();
      return { text: h.textContent.trim(), in: r.left >= pane.left - 1 && r.right <= pane.right + 1,
        cut: h.scrollWidth > h.clientWidth + 1 };
    }).filter(h => !h.in || h.cut);
  });
  assert.deepEqual(bad, [], 'every header in view and whole');
}

// A board scrolled to its end keeps both rows of heads in view: the series
// heads above the column heads, neither covering the other.
async function checkHeadsStay(page, id) {
  const r = await optionDesk(page).locator(`#${id}`).evaluate(t => {
    const lines = t.closest('.lines');
    lines.scrollTop = lines.scrollHeight;
    const view = lines.getBoundingClientRect();
    const shown = h => getComputedStyle(h).display !== 'none';
    const series = [...t.querySelectorAll('th.group')].filter(shown).map(h => h.getBoundingClientRect());
    const columns = [...t.querySelectorAll('th[attrPath]')].filter(shown).map(h => h.getBoundingClientRect());
    return { scrolled: lines.scrollTop, top: view.top, series: series.map(b => [b.top, b.bottom]),
      columns: columns.map(b => [b.top, b.bottom]) };
  });
  assert.ok(r.scrolled > 0, `the ${id} board scrolls: ${JSON.stringify(r)}`);
  for (const [top, bottom] of r.series)
    assert.ok(top >= r.top - 1 && bottom <= Math.min(...r.columns.map(c => c[0])) + 1, `${id}: series heads in view ${JSON.stringify(r)}`);
  for (const [top] of r.columns) assert.ok(top >= r.top + 10, `${id}: column heads below them ${JSON.stringify(r)}`);
}

let browser;
before(async () => { browser = await launchBrowser(); });
after(async () => { await browser?.close(); });

test('the option desk: opened from the futures row, live, volatilities, strikes, an expiry, a drag, a restart', async () => {
  const data = mkdtempSync(join(tmpdir(), 'colvane-optiondesk-'));
  const [port, listPort] = [await freePort(), await freePort()];
  const server = await startServer(data, port, listPort, SEED);
  let program;
  let underlying;
  try {
    try {
      program = await startProgram(data, listPort);
      const { page, errors } = await openDesktop(browser, program.url, { width: 1920, height: 1080 });
      await login(page, data, 'trader');
      const { tickers: before, futures } = await openInstrumentDesk(page);
      assert.equal(await mainWindow(page).getByRole('button', { name: 'Option desk', exact: true }).isEnabled(), true);
      underlying = before[futures];

      // The futures row chosen, "Option desk" from the keyboard.
      await rowNamed(instrumentDesk(page).locator('#items'), underlying).click();
      await instrumentDesk(page).locator('#optionDesk').focus();
      await page.keyboard.press('Enter');
      await optionDesk(page).waitFor({ timeout: limit(15000) });
      await until('the boards', async () => (await board(page, 'calls')).length === 10 &&
        (await board(page, 'puts')).length === 10, 15000);
      for (const k of [1, 2, 3]) assert.match(await series(page, k), /^\d\d\.\d\d\.\d{4}$/, `series ${k}`);
      assert.equal((await optionDesk(page).locator('#base').textContent()).trim(), before[futures]);
      assert.equal(await optionDesk(page).locator('#calls tr.near').count(), 1, 'the strike near the price marked');

      // The cells move with the underlying within 2 s.
      const still = await cells(page);
      await until('cells changing', async () => (await cells(page)).some((v, i) => v !== still[i]), 2500);
      await settled(page);
      await checkLayout(page);
      await page.screenshot({ path: join(artifacts, 'optiondesk-1920x1080.png') });

      // Implied volatilities, then prices again.
      const theor = async () => Number((await column(page, 'calls', 'Symbol1.TPrice'))[0]);
      const price = await theor();
      assert.ok(price > 100, `a model price in points: ${price}`);
      await optionDesk(page).locator('#valueType').focus();
      await optionDesk(page).locator('#valueType').selectOption('Volatility');
      await until('volatilities', async () => { const v = await theor(); return v > 0 && v < 100; });
      await page.screenshot({ path: join(artifacts, 'optiondesk-volatility.png') });
      await optionDesk(page).locator('#valueType').selectOption('Point');
      await until('prices again', async () => (await theor()) > 100);

      // Strikes 5: 16 rows a side.
      await optionDesk(page).locator('#strikes').click();
      await page.keyboard.press('Control+A');
      await page.keyboard.type('5');
      await page.keyboard.press('Tab');
      await until('16 rows a side', async () => (await board(page, 'calls')).length === 16 &&
        (await board(page, 'puts')).length === 16);
      // A value beyond 50 is refused and said.
      await optionDesk(page).locator('#strikes').click();
      await page.keyboard.press('Control+A');
      await page.keyboard.type('99');
      await page.keyboard.press('Tab');
      await until('the refusal said', async () => /0 to 50/.test(await optionDesk(page).locator('#status').textContent()));
      await until('the kept count shown', async () =>
        (await optionDesk(page).locator('#strikes').inputValue()) === '5', 3000).catch(async e => {
        throw new Error(`${e.message}: the field shows ${await optionDesk(page).locator('#strikes').inputValue()}`);
      });
      assert.equal((await board(page, 'calls')).length, 16);
      // An emptied field is no count: refused, the board kept (not read as 0).
      await optionDesk(page).locator('#strikes').click();
      await page.keyboard.press('Control+A');
      await page.keyboard.press('Backspace');
      await page.keyboard.press('Enter');
      await until('the empty field refilled', async () =>
        (await optionDesk(page).locator('#strikes').inputValue()) === '5', 3000).catch(async e => {
        throw new Error(`${e.message}: the field shows ${await optionDesk(page).locator('#strikes').inputValue()}`);
      });
      assert.match(await optionDesk(page).locator('#status').textContent(), /whole number from 0 to 50/);
      assert.equal((await board(page, 'calls')).length, 16);

      // Another expiry for column 2: only its head and its cells change.
      const [one, two, three] = [await series(page, 1), await series(page, 2), await series(page, 3)];
      const choices = await optionDesk(page).locator('#series2 option').allTextContents();
      const other = choices.find(c => ![one, two, three].includes(c));
      assert.ok(other, `a fourth expiry: ${choices}`);
      await optionDesk(page).locator('#series2').selectOption({ label: other });
      await until('column 2 shows it', async () => (await series(page, 2)) === other);
      // The refusal said before is gone once the board is built again.
      await until('the refusal cleared', async () =>
        /^\d+ call and \d+ put strikes$/.test((await optionDesk(page).locator('#status').textContent()).trim()), 3000)
        .catch(async e => { throw new Error(`${e.message}: ${await optionDesk(page).locator('#status').textContent()}`); });
      assert.equal(await series(page, 1), one);
      assert.equal(await series(page, 3), three);
      await settled(page);
      await page.screenshot({ path: join(artifacts, 'optiondesk-series2.png') });

      // A column-2 call dragged onto the instrument desk joins it.
      const calls = optionDesk(page).locator('#calls');
      const bidColumn = (await heads(page, 'calls')).indexOf('Symbol2.Bid');
      const cell = calls.locator('tr').nth(2).locator('td').nth(bidColumn);  // the first call row
      assert.equal(await cell.getAttribute('draggable'), 'true', 'the cell can be dragged');
      assert.notEqual((await cell.textContent()).trim(), '', 'the cell shows an option');
      const from = await cell.boundingBox();
      const to = await instrumentDesk(page).locator('#items').boundingBox();
      await page.mouse.move(from.x + from.width / 2, from.y + from.height / 2);
      await page.mouse.down();
      await page.mouse.move(from.x + from.width / 2 + 10, from.y + from.height / 2 + 6, { steps: 3 });
      await page.mouse.move(to.x + to.width / 2, to.y + to.height / 2, { steps: 12 });
      await page.screenshot({ path: join(artifacts, 'optiondesk-drag.png') });
      await page.locator('.cv-drag-ghost').waitFor({ timeout: limit(5000) });
      const dragged = (await page.locator('.cv-drag-ghost').textContent()).trim();
      await page.mouse.up();
      await until('the option on the desk', async () => (await deskTickers(page)).length === before.length + 1);
      const added = (await deskTickers(page)).at(-1);
      assert.match(added, /C\d+$/, `a call: ${added}`);
      // Of the series chosen for column 2 (its ticker carries the expiry as yymmdd).
      const [dd, mm, yyyy] = other.split('.');
      assert.ok(added.includes(`${yyyy.slice(2)}${mm}${dd}C`), `${added} of ${other}`);
      assert.notEqual(dragged, '', 'the drag showed what it carries');

      // A second board of the same futures docks as a tab in front of this
      // one. Once the market has moved the dragged option's quote, this
      // board is brought back by its tab: in the very frame that shows it,
      // that option's cells read as the desk's row of it read a moment
      // before (the board takes the options' quotes at most once a second,
      // with six digits), not as they were when it went behind. The second
      // board is closed again.
      const desk = instrumentDesk(page).locator('#items');
      const deskHeads = (await desk.locator('th').allTextContents()).map(h => h.trim());
      const deskColumns = ['Bid', 'Ask', 'Last'].map(h => deskHeads.indexOf(h));
      const callHeads = await heads(page, 'calls');
      const boardColumns = ['Symbol2.Bid', 'Symbol2.Ask', 'Symbol2.Last'].map(h => callHeads.indexOf(h));
      await rowNamed(desk, added).scrollIntoViewIfNeeded();
      const deskQuote = async () => {
        const t = (await rowNamed(desk, added).locator('td').allTextContents()).map(v => v.trim());
        return deskColumns.map(i => t[i]).join(' ');
      };
      await rowNamed(instrumentDesk(page).locator('#items'), underlying).click();
      await instrumentDesk(page).locator('#optionDesk').focus();
      await page.keyboard.press('Enter');
      const tabs = optionDesk(page).locator('.cv-dock-tab');
      const panes = optionDesk(page).locator('.cv-dock-pane');
      await until('the second board in front', async () => (await tabs.count()) === 2 &&
        (await panes.nth(1).isVisible()) && !(await panes.nth(0).isVisible()), 15000);
      const behindSince = Date.now();
      await until('its rows', async () => (await panes.nth(1).locator('#calls tr:has(td)').count()) > 0, 15000);
      // The desk's quotes of the option, frame by frame, from now on.
      const deskTable = await desk.elementHandle();
      await page.evaluate(([table, ticker, columns]) => {
        const six = v => v === '' ? '' : String(Number(Number(v).toPrecision(6)));
        const quotes = window.__deskQuotes = [];
        const look = () => {
          const row = [...table.querySelectorAll('tr')].find(tr => tr.children[0]?.textContent.trim() === ticker);
          const q = row ? columns.map(i => six(row.children[i].textContent.trim())).join(' ') : '';
          if (!quotes.length || quotes.at(-1).q !== q) quotes.push({ at: performance.now(), q });
          if (!window.__deskQuotesDone) requestAnimationFrame(look);
        };
        look();
      }, [deskTable, added, deskColumns]);
      const behindAt = await deskQuote();
      await until('the option quoted anew', async () => (await deskQuote()) !== behindAt, 20000);
      // A trader reads the other board a while.
      await until('a few seconds behind', async () => Date.now() - behindSince > 5000, 10000);
      await settled(page);
      await page.screenshot({ path: join(artifacts, 'optiondesk-tabs-1920x1080.png') });
      const front = panes.nth(0).evaluate((frame, columns) => new Promise(resolve => {
        const six = v => v === '' ? '' : String(Number(Number(v).toPrecision(6)));
        const look = () => {
          if (!frame.getClientRects().length) { requestAnimationFrame(look); return; }
          const at = performance.now();
          const calls = [...frame.querySelectorAll('.cv-client')].map(c => c.shadowRoot && c.shadowRoot.querySelector('#calls'))
            .find(Boolean);
          const row = calls ? [...calls.querySelectorAll('tr')].filter(tr => tr.querySelector('td'))[0] : null;
          window.__deskQuotesDone = true;
          // The desk's quotes of the last four seconds: a second of the
          // board's pace, and the underlying's quotes that bring it.
          resolve({ board: row ? columns.map(i => six(row.children[i].textContent.trim())).join(' ') : null,
            desk: window.__deskQuotes.filter((x, i, all) => i + 1 === all.length || all[i + 1].at >= at - 4000).map(x => x.q) });
        };
        requestAnimationFrame(look);
      }), boardColumns);
      await tabs.nth(0).click();
      const seen = await front;
      assert.ok(seen.board, 'the board brought to front has its rows in the frame that shows it');
      assert.ok(seen.desk.includes(seen.board),
        `the board brought to front shows the option's quote of now: ${seen.board}, the desk's lately ${seen.desk.join(' | ')}`);
      await tabs.nth(1).click();
      await until('the second board in front again', () => panes.nth(1).isVisible());
      await optionDesk(page).locator('.cv-dock-close').click();
      await until('one board left', async () => (await panes.count()) === 1 && (await tabs.count()) === 0, 15000);
      await until('its rows back', async () => (await board(page, 'calls')).length === 16);

      // "Show market depth" on a column-3 cell: that option's ladder.
      const s3 = (await heads(page, 'calls')).indexOf('Symbol3.Bid');
      const callRows = await board(page, 'calls');
      const full = callRows.findIndex(r => r[s3] !== '');
      assert.ok(full >= 0, 'a column-3 call with an option');
      await calls.locator('tr:has(td)').nth(full).locator('td').nth(s3).click();
      await until('series 3 shown chosen', async () => (await chosenSeries(page, 'calls')).join() === '3');
      // "Chart" is offered for the chosen option and opens its price chart.
      await until('the chart offered', () => optionDesk(page).locator('#chart').isVisible(), 5000);
      await optionDesk(page).locator('#chart').click();
      const priceChart = page.locator('.cv-dock-group', { has: page.locator('#days') });
      await priceChart.waitFor({ timeout: limit(15000) });
      const charted = await optionOf(page, 'calls', full, 3);
      await until('the price chart names the option', async () => {
        const t = (await priceChart.locator('#ticker').textContent()).trim();
        return t.includes(charted.expiry) && t.endsWith(charted.strike);
      });
      await settled(page);
      await page.screenshot({ path: join(artifacts, 'optiondesk-chart-1920x1080.png') });
      await priceChart.locator('.cv-dock-close').first().click();
      await priceChart.waitFor({ state: 'detached', timeout: limit(10000) });
      await optionDesk(page).locator('#depth').click();
      await ladder(page).waitFor({ timeout: limit(15000) });
      const want = await optionOf(page, 'calls', full, 3);
      await until('the ladder names the option', async () => {
        const t = (await ladder(page).locator('#ticker').textContent()).trim();
        return t.includes(want.expiry) && t.endsWith(want.strike);
      }).catch(async e => {
        throw new Error(`${e.message}: ${(await ladder(page).locator('#ticker').textContent()).trim()} for ${JSON.stringify(want)}`);
      });
      await until('its levels', async () => (await ladder(page).locator('#ladder tr.bid, #ladder tr.ask').count()) > 0, 15000);
      await settled(page);
      await page.screenshot({ path: join(artifacts, 'optiondesk-depth-1920x1080.png') });
      await closeLadder(page);

      // On a cell without an option: said, and nothing opened. SimServer's
      // week-out series of the first futures lacks the call one strike above
      // the middle and the put one below: column 3 is given that series.
      const kept3 = await series(page, 3);
      let empty = null;
      for (const choice of await optionDesk(page).locator('#series3 option').allTextContents()) {
        await optionDesk(page).locator('#series3').selectOption({ label: choice });
        await until('column 3 shows it', async () => (await series(page, 3)) === choice);
        // Its quotes in: the options it has are asked for.
        await until('column 3 quoted', async () => {
          for (const id of ['calls', 'puts']) {
            const ask = (await heads(page, id)).indexOf('Symbol3.Ask');
            if ((await board(page, id)).some(cells => Number(cells[ask]) > 0)) return true;
          }
          return false;
        }, 15000);
        // A cell without an option shows nothing at all, not zeros; a
        // quoted option of a week has an ask and a model price.
        for (const id of ['calls', 'puts']) {
          const h = await heads(page, id);
          const r = (await board(page, id)).findIndex(cells =>
            ['Bid', 'Ask', 'Last', 'TPrice', 'OI'].every(a => cells[h.indexOf(`Symbol3.${a}`)] === ''));
          if (r >= 0 && !empty) empty = { id, r, i: h.indexOf('Symbol3.Bid') };
        }
        if (empty) break;
      }
      assert.ok(empty, 'a series with a missing option');
      const emptyCell = optionDesk(page).locator(`#${empty.id} tr:has(td)`).nth(empty.r).locator('td').nth(empty.i);
      await emptyCell.scrollIntoViewIfNeeded();
      await emptyCell.click();
      await until('series 3 shown chosen', async () => (await chosenSeries(page, empty.id)).join() === '3');
      await page.keyboard.press('Enter');
      const refused = dialogWith(page, 'OptionDesk row instrument not found');
      await refused.waitFor({ timeout: limit(10000) });
      await page.screenshot({ path: join(artifacts, 'optiondesk-depth-refused.png') });
      await page.keyboard.press('Enter');
      await refused.waitFor({ state: 'detached', timeout: limit(10000) });
      assert.equal(await ladder(page).count(), 0, 'no ladder opened');
      await optionDesk(page).locator('#series3').selectOption({ label: kept3 });
      await until('column 3 back', async () => (await series(page, 3)) === kept3);

      await page.setViewportSize({ width: 1280, height: 720 });
      await until('fitted to 1280', async () => (await mainWindow(page).boundingBox())?.width === 1280);
      await settled(page);
      await checkLayout(page);
      // Each series' head stands over its own columns.
      const spans = await optionDesk(page).locator('#calls').evaluate(t => {
        const heads = [...t.querySelectorAll('th.group')].filter(h => getComputedStyle(h).display !== 'none');
        return heads.map(h => h.colSpan);
      });
      assert.deepEqual(spans, [3, 3, 3], 'the narrow heads span the columns shown');
      await page.screenshot({ path: join(artifacts, 'optiondesk-1280x720.png') });

      // The same from the keyboard: in the puts (a click on the first row's
      // strike: series 1), the next row with Down, series 3 with Right, Enter.
      await optionDesk(page).locator('#puts tr:has(td)').first().locator('td').first().click();
      await until('series 1 shown chosen', async () => (await chosenSeries(page, 'puts')).join() === '1');
      await page.keyboard.press('ArrowDown');
      await page.keyboard.press('ArrowRight');
      await page.keyboard.press('ArrowRight');
      await page.keyboard.press('ArrowRight');
      await until('series 3 shown chosen', async () => (await chosenSeries(page, 'puts')).join() === '3');
      const putRow = await optionDesk(page).locator('#puts tr:has(td)').evaluateAll(trs =>
        trs.findIndex(tr => tr.hasAttribute('cv-current')));
      assert.ok(putRow >= 0, 'a put row chosen');
      await checkHeadsStay(page, 'puts');
      await checkHeadsStay(page, 'calls');
      await page.keyboard.press('Enter');
      await ladder(page).waitFor({ timeout: limit(15000) });
      const wantPut = await optionOf(page, 'puts', putRow, 3);
      await until('the ladder names the put', async () => {
        const t = (await ladder(page).locator('#ticker').textContent()).trim();
        return t.includes(wantPut.expiry) && t.endsWith(wantPut.strike);
      });
      await until('its levels', async () => (await ladder(page).locator('#ladder tr.bid, #ladder tr.ask').count()) > 0, 15000);
      await settled(page);
      await page.screenshot({ path: join(artifacts, 'optiondesk-depth-1280x720.png') });
      await closeLadder(page);
      await page.setViewportSize({ width: 1920, height: 1080 });

      // Closed from its title bar: the layout is saved.
      const closing = await askToClose(page);
      await page.keyboard.press('Enter');
      assert.equal(await program.exited, 0);
      assert.deepEqual(errors.filter(e => !/favicon|WebSocket|ERR_CONNECTION_REFUSED/.test(e)), []);
      await page.close();
    } finally {
      await program?.kill();
    }

    // Started again: the board is back, empty before login, full after it.
    program = await startProgram(data, listPort);
    const { page } = await openDesktop(browser, program.url, { width: 1920, height: 1080 });
    const form = frame(page, 'Connection');
    await form.waitFor({ timeout: limit(20000) });
    await page.keyboard.press('Escape');
    await form.waitFor({ state: 'detached', timeout: limit(10000) });
    await optionDesk(page).waitFor({ timeout: limit(10000) });
    assert.equal((await board(page, 'calls')).length, 0, 'no rows before login');
    await settled(page);
    await page.screenshot({ path: join(artifacts, 'optiondesk-before-login.png') });
    await mainWindow(page).getByRole('button', { name: 'Connect', exact: true }).click();
    await login(page, data, 'trader');
    await until('the board after login', async () => (await board(page, 'calls')).length > 0, 15000);
    assert.equal((await optionDesk(page).locator('#base').textContent()).trim(), underlying);
    await page.screenshot({ path: join(artifacts, 'optiondesk-after-login.png') });
    const log = readFileSync(join(data, 'Log', 'colvane.log'), 'utf8');
    // Only the refused strike count, which the test asked for.
    const bad = log.split('\n').filter(l => /\berror\b/i.test(l) && /[Dd]esk|ption/.test(l) && !/Strikes must/.test(l));
    assert.deepEqual(bad, []);
    await page.close();
  } finally {
    await program?.kill();
    await server.stop();
    rmSync(data, { recursive: true, force: true });
  }
});
