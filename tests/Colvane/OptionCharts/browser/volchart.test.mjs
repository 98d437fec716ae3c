// The volatility chart as a trader uses it, in the real program against the
// real SimServer with a fixed seed: "Volatility chart" on the instrument
// desk's futures row (from the keyboard) opens the chart with each of its
// series; the chosen series' volatilities by strike move with the market;
// one series is deleted with the Delete key, another through the series
// menu; typing the option that named it brings that one back, and an option
// of the first dragged from the option desk brings the first back;
// the option desk's own "Volatility chart" opens a chart of the chosen
// option's series; the screenshots at 1920x1080 and 1280x720.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { mkdtempSync, readFileSync, rmSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { artifacts, launchBrowser, limit, openDesktop, settled } from '../../../Platform/Display/browser/host.mjs';
import { askToClose, closePanes, drag, freePort, instrumentDesk, login, mainWindow, openInstrumentDesk, startProgram, startServer, until } from '../../Support/browser/program.mjs';

const SEED = 41;
const optionDesk = page => page.locator('.cv-dock-group', { has: page.locator('#calls') });
const charts = page => page.locator('.cv-dock-body > .cv-window', { has: page.locator('#menuButton') });
const text = async loc => ((await loc.textContent()) || '').trim();
const series = pane => pane.locator('#items tr:has(td)').evaluateAll(trs =>
  trs.map(tr => tr.querySelector('td').textContent.trim()));
const optionsOf = pane => pane.locator('#items tr:has(td)').evaluateAll(trs =>
  trs.map(tr => tr.querySelectorAll('td')[1].textContent.trim()));
const values = pane => pane.locator('#rows tr').evaluateAll(trs =>
  trs.map(tr => [...tr.querySelectorAll('td')].map(td => td.textContent.trim())));
const legend = pane => pane.locator('#chart svg g.legend-item').evaluateAll(gs => gs.map(g => g.textContent.trim()));
const question = page => page.locator('.cv-window', { hasText: 'Delete', hasNot: page.locator('#menuButton') }).last();

// Every line of the drawing within its plot frame, the drawing within its
// box, the legend within the drawing.
async function checkDrawing(pane) {
  const r = await pane.locator('#chart').evaluate(el => {
    const svg = el.querySelector('svg');
    const frame = svg.querySelector('rect.plot-frame').getBBox();
    const lines = [...svg.querySelectorAll('g.series polyline')].map(l => l.getBBox());
    const legend = svg.querySelector('g.legend');
    const box = el.getBoundingClientRect(), drawn = svg.getBoundingClientRect();
    return {
      lines: lines.length,
      outside: lines.filter(b => b.x < frame.x - 1 || b.y < frame.y - 1 || b.x + b.width > frame.x + frame.width + 1 ||
        b.y + b.height > frame.y + frame.height + 1).length,
      legendInside: !legend || legend.getBBox().y + legend.getBBox().height <= Number(svg.getAttribute('height')),
      drawingInside: drawn.bottom <= box.bottom + 1 && drawn.right <= box.right + 1,
      labels: [...svg.querySelectorAll('text')].map(t => t.textContent.trim()),
    };
  });
  assert.ok(r.lines > 0, 'lines drawn');
  assert.equal(r.outside, 0, 'every line inside the plot frame');
  assert.ok(r.legendInside, 'the legend inside the drawing');
  assert.ok(r.drawingInside, 'the drawing inside its box');
  assert.ok(r.labels.includes('Strike') && r.labels.includes('Implied volatility, %'), `axis titles: ${r.labels}`);
}

async function confirmDelete(page) {
  await question(page).waitFor({ timeout: limit(10000) });
  await page.keyboard.press('Enter');
  await question(page).waitFor({ state: 'detached', timeout: limit(10000) });
}

let browser;
before(async () => { browser = await launchBrowser(); });
after(async () => { await browser?.close(); });

test('the volatility chart: from the desks, a smile that ticks, deletes by key and menu, a typed and a dragged series', async () => {
  const data = mkdtempSync(join(tmpdir(), 'colvane-volchart-'));
  const [port, listPort] = [await freePort(), await freePort()];
  const server = await startServer(data, port, listPort, SEED);
  let program;
  try {
    program = await startProgram(data, listPort);
    const { page, errors } = await openDesktop(browser, program.url, { width: 1920, height: 1080 });
    await login(page, data, 'trader');
    const { tickers, futures } = await openInstrumentDesk(page);
    // The charts need the room: the first start's Messages and Orders & trades closed.
    await closePanes(page, 'Messages', 'Orders & trades');
    const ticker = tickers[futures];

    // The futures row chosen, "Volatility chart" pressed from the keyboard.
    await instrumentDesk(page).locator('#items tr.item').nth(futures).click();
    await instrumentDesk(page).locator('#volChart').focus();
    await page.keyboard.press('Enter');
    const pane = charts(page).first();
    await pane.waitFor({ timeout: limit(15000) });
    // Each of its four series, in its colour, named in the legend.
    await until('its series listed', async () => (await series(pane)).length === 4, 15000);
    const listed = await series(pane);
    const named = await optionsOf(pane);
    assert.ok(listed.every(s => s.startsWith(ticker + ' ')), `the futures' series: ${listed}`);
    await until('the series in the legend', async () =>
      JSON.stringify(await legend(pane)) === JSON.stringify(listed), 10000);

    // The second series chosen with the keyboard: its volatilities by strike.
    await pane.locator('#items tr:has(td)').first().click();
    await page.keyboard.press('ArrowDown');
    await until('the second series shown', async () => (await text(pane.locator('#chosen'))).startsWith(listed[1]));
    const filled = async () => {
      const rows = await values(pane);
      return rows.length === 11 && [1, 2, 3].every(c => rows.filter(r => /^\d+\.\d\d$/.test(r[c])).length >= 5) && rows;
    };
    const first = await until('eleven strikes with bid, ask and last volatilities', filled, 20000);
    for (const r of first)
      for (const c of [1, 2, 3])
        if (r[c]) assert.ok(Number(r[c]) > 1 && Number(r[c]) < 300, `a volatility in percent: ${r}`);
    const strikes = first.map(r => Number(r[0]));
    assert.deepEqual(strikes, [...strikes].sort((a, b) => a - b), 'strikes ascending');
    // The market ticks: the values move.
    await until('the smile follows the market', async () =>
      JSON.stringify(await values(pane)) !== JSON.stringify(first), 20000);
    await checkDrawing(pane);
    await page.screenshot({ path: join(artifacts, 'volchart-1920x1080.png') });

    // Strikes each side typed: 3 gives seven strikes.
    await pane.locator('#strikes').click();
    await page.keyboard.press('Control+A');
    await page.keyboard.type('3');
    await page.keyboard.press('Enter');
    await until('seven strikes', async () => (await values(pane)).length === 7);

    // The first series (expiring today) deleted with the Delete key.
    await pane.locator('#items tr:has(td)').first().click();
    await page.keyboard.press('Delete');
    await confirmDelete(page);
    await until('three series left', async () => (await series(pane)).length === 3);
    assert.ok(!(await series(pane)).includes(listed[0]));

    // The last one through the series menu, from the keyboard.
    await pane.locator('#items tr:has(td)').last().click();
    await page.keyboard.press('Shift+F10');
    const entry = pane.locator('#menu button', { hasText: 'Delete series' });
    await entry.waitFor({ timeout: limit(5000) });
    await page.screenshot({ path: join(artifacts, 'volchart-menu-1920x1080.png') });
    await page.keyboard.press('Escape');
    await pane.locator('#menu').waitFor({ state: 'hidden', timeout: limit(5000) });
    // Opened again with its button, and chosen with Enter.
    await pane.locator('#menuButton').click();
    await entry.waitFor({ timeout: limit(5000) });
    await page.keyboard.press('Enter');
    await confirmDelete(page);
    await until('two series left', async () => (await series(pane)).length === 2);
    assert.ok(!(await series(pane)).includes(listed[3]));

    // The option that named the deleted series typed in: the series is back.
    await pane.locator('#ticker').click();
    await page.keyboard.type(named[3]);
    await page.keyboard.press('Enter');
    await until('the typed series back', async () => (await series(pane)).includes(listed[3]));
    assert.equal(await pane.locator('#ticker').inputValue(), '');
    assert.equal((await series(pane)).length, 3);

    // An option of the first series dragged from the option desk brings it back.
    await instrumentDesk(page).locator('#items tr.item').nth(futures).click();
    await instrumentDesk(page).locator('#optionDesk').focus();
    await page.keyboard.press('Enter');
    await optionDesk(page).waitFor({ timeout: limit(15000) });
    await optionDesk(page).locator('#calls tr.near').waitFor({ timeout: limit(15000) });
    // The desk starts on the nearest series not expiring today: its first
    // column given the first series (today's) of its choices.
    const todays = (await optionDesk(page).locator('#series1 option').first().textContent()).trim();
    await optionDesk(page).locator('#series1').selectOption({ index: 0 });
    await until('the desk on today\'s series', async () =>
      (await text(optionDesk(page).locator('#callHead1'))) === todays);
    // Dropped on the ticking drawing: it lands on the chart however often
    // the drawing is made anew.
    await drag(page, optionDesk(page).locator('#calls tr.near td').nth(3), pane.locator('#chart'));
    await until('the dragged series back', async () => (await series(pane)).length === 4, 10000);
    assert.equal(await text(pane.locator('#status')), 'Added a series');
    assert.ok((await series(pane)).includes(listed[0]), `${await series(pane)}`);

    // The option desk's own "Volatility chart": the chosen option's series.
    await optionDesk(page).locator('#calls tr.near td').nth(3).click();
    await optionDesk(page).locator('#volChart').focus();
    await page.keyboard.press('Enter');
    await until('a second chart', async () => (await charts(page).count()) === 2, 15000);
    const second = charts(page).nth(1);
    await until('its one series', async () => (await series(second)).length === 1, 15000);
    assert.equal((await series(second))[0], listed[0]);
    await until('its smile', async () => (await values(second)).length === 11, 15000);
    await page.screenshot({ path: join(artifacts, 'volchart-optiondesk-1920x1080.png') });
    // Closed again from its own pane's caption (it docks beside the first
    // chart's pane, a group of its own): the first chart remains.
    await second.locator('xpath=ancestor::div[contains(concat(" ", @class, " "), " cv-dock-group ")][1]')
      .locator('.cv-dock-close').first().click();
    await until('one chart', async () => (await charts(page).count()) === 1, 10000);

    // At 1280x720.
    await page.setViewportSize({ width: 1280, height: 720 });
    await until('fitted to 1280', async () => (await mainWindow(page).boundingBox())?.width === 1280);
    await settled(page);
    await checkDrawing(pane);
    await page.screenshot({ path: join(artifacts, 'volchart-1280x720.png') });
    // Maximised, the chart takes the pane's room (docked it already has the
    // window's height beside the desks, but not its width).
    const group = page.locator('.cv-dock-group', { has: pane });
    const drawn = async () => {
      const svg = pane.locator('#chart svg');
      return Number(await svg.getAttribute('width')) * Number(await svg.getAttribute('height'));
    };
    const small = await drawn();
    await group.locator('.cv-dock-max').click();
    await until('the chart drawn larger', async () => (await drawn()) > 2 * small, 10000);
    await checkDrawing(pane);
    await page.screenshot({ path: join(artifacts, 'volchart-maximised-1280x720.png') });
    await group.locator('.cv-dock-max').click();
    await until('the pane back in place', async () => (await drawn()) < 2 * small, 10000);
    await page.setViewportSize({ width: 1920, height: 1080 });
    await settled(page);
    await checkDrawing(pane);
    await page.screenshot({ path: join(artifacts, 'volchart-end-1920x1080.png') });

    await askToClose(page);
    await page.keyboard.press('Enter');
    assert.equal(await program.exited, 0);
    assert.deepEqual(errors.filter(e => !/favicon|WebSocket|ERR_CONNECTION_REFUSED/.test(e)), []);
    const log = readFileSync(join(data, 'Log', 'colvane.log'), 'utf8');
    const bad = log.split('\n').filter(l => /\b(error|critical)\b/i.test(l) && /[Vv]olatility chart|VolatilityChart/.test(l));
    assert.deepEqual(bad, []);
    await page.close();
  } finally {
    await program?.kill();
    await server.stop();
    rmSync(data, { recursive: true, force: true });
  }
});
