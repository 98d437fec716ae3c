// The option chart as a trader uses it, in the real program against the real
// SimServer with a fixed seed: "Option chart" opens an empty chart; a call and
// a put of one strike dragged from the option desk make a long straddle (its
// payoff, two break-evens, the premium as the most it loses, an unlimited
// profit, the greeks, dated curves with the live one following the market);
// the curves switched to delta; a typed price (what-if), a later date, money;
// the margin from the server; the read-out at the pointer; the put edited
// and the call deleted, the puts' profit bounded at price 0; "Option
// chart…" on an aggregated position of the accounts;
// after a restart the chart is back with its positions.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { mkdtempSync, readFileSync, rmSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { artifacts, launchBrowser, limit, openDesktop, settled } from '../../../Platform/Display/browser/host.mjs';
import { askToClose, closePanes, drag, frame, freePort, instrumentDesk, login, mainWindow, openInstrumentDesk, startProgram, startServer, until } from '../../Support/browser/program.mjs';

const SEED = 36;
const optionDesk = page => page.locator('.cv-dock-group', { has: page.locator('#calls') });
// Each chart's own pane (a second one may open as a tab beside the first).
const charts = page => page.locator('.cv-dock-body > .cv-window', { has: page.locator('#greek') });
const chartPane = page => charts(page).first();
const text = async loc => ((await loc.textContent()) || '').trim();
const total = (page, id) => text(chartPane(page).locator(`#${id}`));
const rows = (pane) => pane.locator('#positions tr').evaluateAll(trs =>
  trs.filter(tr => tr.querySelector('td')).map(tr => [...tr.querySelectorAll('td')].map(td => td.textContent.trim())));
const legend = pane => pane.locator('#chart svg g.legend-item').evaluateAll(gs => gs.map(g => g.textContent.trim()));
const heads = (page, id) => optionDesk(page).locator(`#${id} th[attrPath]`).evaluateAll(hs =>
  hs.map(h => h.getAttribute('attrPath')));

async function typeInto(page, loc, value) {
  await loc.click();
  await page.keyboard.press('Control+A');
  await page.keyboard.type(value);
  await page.keyboard.press('Enter');
}

let browser;
before(async () => { browser = await launchBrowser(); });
after(async () => { await browser?.close(); });

test('the option chart: a straddle from the desk, curves, what-if, margin, read-out, edits, a book, a restart', async () => {
  const data = mkdtempSync(join(tmpdir(), 'colvane-optionchart-'));
  const [port, listPort] = [await freePort(), await freePort()];
  const server = await startServer(data, port, listPort, SEED);
  let program;
  try {
    try {
      program = await startProgram(data, listPort);
      const { page, errors } = await openDesktop(browser, program.url, { width: 1920, height: 1080 });
      await login(page, data, 'trader');
      const { futures } = await openInstrumentDesk(page);
      // The chart needs the room: the first start's Orders & trades closed.
      await closePanes(page, 'Orders & trades');
      await instrumentDesk(page).locator('#items tr.item').nth(futures).click();
      await instrumentDesk(page).locator('#optionDesk').focus();
      await page.keyboard.press('Enter');
      await optionDesk(page).waitFor({ timeout: limit(15000) });
      await optionDesk(page).locator('#calls tr.near').waitFor({ timeout: limit(15000) });

      // "Option chart" on the toolbar: an empty chart.
      const button = mainWindow(page).getByRole('button', { name: 'Option chart', exact: true });
      assert.equal(await button.isEnabled(), true);
      await button.click();
      await chartPane(page).waitFor({ timeout: limit(10000) });
      await until('the chart asks for positions', async () => /Drop options/.test(await text(chartPane(page).locator('#status'))));

      // A call and the put of the same strike, dragged from the desk's first series.
      const bid = (await heads(page, 'calls')).indexOf('Symbol1.Bid');
      const putBid = (await heads(page, 'puts')).indexOf('Symbol1.Bid');
      // A drop the market's redraw made miss (the chart is laid out anew as
      // its first position arrives) is tried again.
      const dropUntil = async (cell, count) => {
        for (let attempt = 1; ; ++attempt) {
          await drag(page, cell, chartPane(page).locator('#chart'));
          try {
            return await until(`${count} position(s)`, async () => (await rows(chartPane(page))).length === count, 15000);
          } catch (e) {
            await page.screenshot({ path: join(artifacts, `optionchart-drop-missed-${count}-${attempt}.png`) });
            console.log('the log after a missed drop:\n' + readFileSync(join(data, 'Log', 'colvane.log'), 'utf8').split('\n').slice(-15).join('\n'));
            if (attempt === 3) throw e;
          }
        }
      };
      await dropUntil(optionDesk(page).locator('#calls tr.near td').nth(bid), 1);
      await dropUntil(optionDesk(page).locator('#puts tr.near td').nth(putBid), 2);

      // A long straddle: two break-evens, the premium paid as the most it loses, no limit to the profit.
      await until('two break-evens', async () => (await total(page, 'tBreakEvens')).split(',').length === 2);
      assert.equal(await total(page, 'tMaxProfit'), '<Unlimited>');
      // With positions the empty chart's hint is gone, and the payoff's own
      // figures are in sight in the docked pane without scrolling.
      assert.doesNotMatch(await text(chartPane(page).locator('#status')), /Drop options/);
      const totalsBox = await chartPane(page).locator('.totals').boundingBox();
      for (const id of ['tMaxProfit', 'tMaxLoss', 'tBreakEvens']) {
        const cell = await chartPane(page).locator(`#${id}`).boundingBox();
        assert.ok(cell.y + cell.height <= totalsBox.y + totalsBox.height, `${id} in sight`);
      }
      const positions = await rows(chartPane(page));
      const heads2 = await chartPane(page).locator('#positions th[attrPath]').evaluateAll(hs => hs.map(h => h.getAttribute('attrPath')));
      const open = positions.map(r => Number(r[heads2.indexOf('OpenPrice')]) * Number(r[heads2.indexOf('Shares')]));
      // The premium paid, to its last price digit (not rounded to a whole number).
      const maxLoss = await total(page, 'tMaxLoss');
      assert.ok(Math.abs(Number(maxLoss) + open[0] + open[1]) < 1e-6, `the premium paid: ${maxLoss} for ${open}`);
      assert.match(await total(page, 'tDelta'), /^-?\d+\.\d{4}$/);
      const [lo, hi] = (await total(page, 'tBreakEvens')).split(',').map(Number);
      assert.ok(lo < hi, 'ordered break-evens');
      // The payoff, the break-evens and dated curves, the live one among them.
      // The live curve, the payoff, the break-evens, and dated curves as the hours to expiry allow.
      await until('curves drawn', async () => (await legend(chartPane(page))).length >= 3, 20000);
      const names = await legend(chartPane(page));
      assert.ok(names.includes('LiVE'), `the live curve: ${names}`);
      assert.ok(names.includes('At expiry'), `the payoff: ${names}`);
      // The lower break-even of the totals labelled on the chart, both read
      // together: the market may move it between the totals and the drawing.
      await until('the break-even labelled', async () => {
        const low = (await total(page, 'tBreakEvens')).split(',')[0].trim();
        const labels = await chartPane(page).locator('#chart svg text').allTextContents();
        return labels.some(l => l.trim() === low);
      });
      await page.screenshot({ path: join(artifacts, 'optionchart-straddle-1920x1080.png') });
      const liveSvg = async () => chartPane(page).locator('#chart svg').innerHTML();
      const first = await liveSvg();
      await until('the live curve follows the market', async () => (await liveSvg()) !== first, 20000);

      // The curves as delta.
      await chartPane(page).locator('#greek').selectOption('Delta');
      await until('delta curves on the right axis', async () => (await legend(chartPane(page))).includes('LiVE'));

      // What-if: a typed price leaves live mode; every figure is at that price.
      const theorBefore = await total(page, 'tTheorPL');
      const price = Number(await chartPane(page).locator('#price').inputValue());
      await typeInto(page, chartPane(page).locator('#price'), String(Math.round(price * 1.05)));
      await until('what-if mode', async () => (await text(chartPane(page).locator('#mode'))) === 'What-if');
      await until('the figures at that price', async () => (await total(page, 'tTheorPL')) !== theorBefore);
      // A later date.
      const date = await chartPane(page).locator('#calcDate').inputValue();
      const [d, m, y] = date.split(' ')[0].split('.').map(Number);
      const later = new Date(Date.UTC(y, m - 1, d + 2));
      const laterText = `${String(later.getUTCDate()).padStart(2, '0')}.${String(later.getUTCMonth() + 1).padStart(2, '0')}.${later.getUTCFullYear()} 12:00`;
      await typeInto(page, chartPane(page).locator('#calcDate'), laterText);
      await until('the later date', async () => (await chartPane(page).locator('#calcDate').inputValue()) === laterText);
      // A rate out of bounds is refused with its message.
      await typeInto(page, chartPane(page).locator('#rate'), '150');
      await until('the rate refused', async () => /rate must be from -50 to 100/.test(await text(chartPane(page).locator('#status'))));
      assert.equal(await chartPane(page).locator('#rate').inputValue(), '0');
      // A price with a letter in it is no price (not the digits before it).
      const priceShown = await chartPane(page).locator('#price').inputValue();
      await typeInto(page, chartPane(page).locator('#price'), '1OO');
      await until('the typo refused', async () => /'1OO' is not a number for the price/.test(await text(chartPane(page).locator('#status'))));
      assert.equal(await chartPane(page).locator('#price').inputValue(), priceShown);
      // Money instead of points.
      const lossPoints = await total(page, 'tMaxLoss');
      // The program answers the click: the box follows the chart's setting.
      await chartPane(page).locator('#money').click();
      await until('money ticked', () => chartPane(page).locator('#money').isChecked());
      await until('money figures', async () => (await total(page, 'tMaxLoss')) !== lossPoints);
      await page.screenshot({ path: join(artifacts, 'optionchart-whatif-1920x1080.png') });

      // The margin from the server.
      await chartPane(page).locator('#refreshGM').click();
      await until('a margin', async () => Number(await total(page, 'tGM')) > 0, 15000);

      // The read-out at the pointer.
      const box = await chartPane(page).locator('#chart').boundingBox();
      await page.mouse.move(box.x + box.width / 2, box.y + box.height / 2);
      await chartPane(page).locator('#readout').waitFor({ state: 'visible', timeout: limit(5000) });
      assert.match(await text(chartPane(page).locator('#readout')), /Price \d/);
      await page.screenshot({ path: join(artifacts, 'optionchart-readout-1920x1080.png') });
      await page.keyboard.press('Escape');
      // Maximised, the drawing takes the pane's room: docked beside the desks
      // it is as high as the window allows but narrow, maximised it has three
      // times the room or more.
      const group = page.locator('.cv-dock-group', { has: page.locator('#greek') });
      const drawn = async () => {
        const svg = chartPane(page).locator('#chart svg');
        return Number(await svg.getAttribute('width')) * Number(await svg.getAttribute('height'));
      };
      const small = await drawn();
      await group.locator('.cv-dock-max').click();
      await page.mouse.move(box.x + box.width / 3, box.y + 30);
      await page.mouse.move(box.x + box.width / 3, box.y + 40);
      await until('the chart drawn larger', async () => (await drawn()) > 3 * small);
      await page.screenshot({ path: join(artifacts, 'optionchart-maximised-1920x1080.png') });
      await group.locator('.cv-dock-max').click();
      await page.mouse.move(box.x + box.width / 2, box.y + box.height / 2);
      await until('the pane back in place', async () => (await drawn()) < 2 * small);

      // Edit the put: 2 contracts.
      const tickerAt = heads2.indexOf('Ticker'), sharesAt = heads2.indexOf('Shares');
      const isPut = r => /P[\d.]+$/.test(r[tickerAt]);
      const putRow = (await rows(chartPane(page))).findIndex(isPut);
      assert.ok(putRow >= 0, 'the put listed');
      await chartPane(page).locator('#positions tr:has(td)').nth(putRow).click();
      await chartPane(page).locator('#edit').click();
      const edit = frame(page, 'Edit position');
      await edit.waitFor({ timeout: limit(10000) });
      await edit.locator('#shares').click();
      await page.keyboard.press('Control+A');
      await page.keyboard.type('2');
      await page.keyboard.press('Enter');
      await edit.waitFor({ state: 'detached', timeout: limit(10000) });
      await until('2 contracts', async () => (await rows(chartPane(page))).find(isPut)?.[sharesAt] === '2');
      // Delete the call: asked, then gone.
      const callRow = (await rows(chartPane(page))).findIndex(r => !isPut(r));
      await chartPane(page).locator('#positions tr:has(td)').nth(callRow).click();
      await chartPane(page).locator('#remove').click();
      // The question's own window: the chart's has a "Delete" button too, and
      // on a busy machine Enter went to the chart before the question was up.
      const ask = page.locator('.cv-window', { hasText: 'Delete', hasNot: page.locator('#positions') }).last();
      await ask.waitFor({ timeout: limit(10000) });
      await page.keyboard.press('Enter');
      await ask.waitFor({ state: 'detached', timeout: limit(10000) });
      await until('one position left', async () => (await rows(chartPane(page))).length === 1, 10000);
      // Two long puts alone, in points: prices end at 0, so the most they
      // gain is their strike less what they cost, and the most they lose
      // what they cost.
      await chartPane(page).locator('#money').click();
      await until('points again', async () => !(await chartPane(page).locator('#money').isChecked()));
      const [put] = await rows(chartPane(page));
      assert.ok(isPut(put), `the put is left: ${put[tickerAt]}`);
      const strike = Number(/P([\d.]+)$/.exec(put[tickerAt])[1]);
      const paid = Number(put[heads2.indexOf('OpenPrice')]);
      await until('the bounded profit of the puts', async () =>
        Math.abs(Number(await total(page, 'tMaxProfit')) - 2 * (strike - paid)) <= 1);
      assert.ok(Math.abs(Number(await total(page, 'tMaxLoss')) + 2 * paid) <= 1, 'what the puts cost');
      await page.screenshot({ path: join(artifacts, 'optionchart-long-put-1920x1080.png') });

      // At 1280x720.
      await page.setViewportSize({ width: 1280, height: 720 });
      await until('fitted to 1280', async () => (await mainWindow(page).boundingBox())?.width === 1280);
      await settled(page);
      await page.screenshot({ path: join(artifacts, 'optionchart-1280x720.png') });
      await page.setViewportSize({ width: 1920, height: 1080 });
      await settled(page);

      // From the accounts: an aggregated position on a new chart.
      await mainWindow(page).getByRole('button', { name: 'Accounts', exact: true }).click();
      const accounts = page.locator('.cv-dock-group', { has: page.locator('#agg') });
      await accounts.waitFor({ timeout: limit(10000) });
      await accounts.locator('#agg tr:has(td)').first().waitFor({ timeout: limit(15000) });
      const book = accounts.locator('#agg tr:has(td)').first();
      const held = Number((await book.locator('td').nth(2).textContent()).trim());
      await book.click();
      await accounts.locator('#aggChart').click();
      await until('a second chart', async () => (await charts(page).count()) === 2, 15000);
      await until('its positions', async () => (await rows(charts(page).nth(1))).length === held, 15000);
      // Its legend, however many curves, stays within the low pane's drawing.
      await until('its curves', async () => (await legend(charts(page).nth(1))).length >= 3, 15000);
      const legendInside = () => charts(page).nth(1).locator('#chart svg').evaluate(svg => {
        const box = svg.querySelector('g.legend').getBBox();
        return box.y + box.height <= Number(svg.getAttribute('height'));
      });
      assert.ok(await legendInside(), 'the legend within the drawing');
      // The new tab's drawing fits its pane.
      const second = charts(page).nth(1);
      await until('the drawing fitted to its pane', async () =>
        Number(await second.locator('#chart svg').getAttribute('height')) <= (await second.locator('#chartBox').boundingBox()).height + 1, 10000);
      await page.screenshot({ path: join(artifacts, 'optionchart-book-1920x1080.png') });

      // Closed from its title bar: the layout is saved.
      const closing = await askToClose(page);
      await page.keyboard.press('Enter');
      assert.equal(await program.exited, 0);
      assert.deepEqual(errors.filter(e => !/favicon|WebSocket|ERR_CONNECTION_REFUSED/.test(e)), []);
      await page.close();
    } finally {
      await program?.kill();
    }

    // Started again: the chart is back with its positions after login.
    program = await startProgram(data, listPort);
    const { page } = await openDesktop(browser, program.url, { width: 1920, height: 1080 });
    const form = frame(page, 'Connection');
    await form.waitFor({ timeout: limit(20000) });
    await page.keyboard.press('Escape');
    await form.waitFor({ state: 'detached', timeout: limit(10000) });
    // Both charts are back (the first behind the second's tab).
    await until('both charts back', async () => (await charts(page).count()) === 2, 10000);
    await mainWindow(page).getByRole('button', { name: 'Connect', exact: true }).click();
    await login(page, data, 'trader');
    // The book's chart docks below the accounts, so the page's order of the
    // two need not be the order they were opened in: each is known by its
    // positions, the straddle's chart by the one put left on it.
    const counts = async () => [await rows(charts(page).nth(0)), await rows(charts(page).nth(1))].map(r => r.length);
    await until('the positions and the book back', async () => {
      const [a, b] = await counts();
      return (a === 1 && b >= 2) || (b === 1 && a >= 2);
    }, 15000);
    const mine = charts(page).nth((await counts())[0] === 1 ? 0 : 1);
    assert.match((await rows(mine))[0].join(' '), /P[\d.]+/);
    await until('its payoff again', async () => (await legend(mine)).includes('At expiry'), 15000);
    await page.screenshot({ path: join(artifacts, 'optionchart-after-restart.png') });
    const log = readFileSync(join(data, 'Log', 'colvane.log'), 'utf8');
    const bad = log.split('\n').filter(l => /\berror\b/i.test(l) && /[Oo]ption chart/.test(l) && !/rate must be/.test(l));
    assert.deepEqual(bad, []);
    await page.close();
  } finally {
    await program?.kill();
    await server.stop();
    rmSync(data, { recursive: true, force: true });
  }
});
