// The price chart as a trader uses it, in the real program against the real
// SimServer with a fixed seed (a bar minute lasting 100 ms, so bars complete
// while the test watches): "Price chart" opens an empty chart, a futures
// found with the instrument selector and dragged onto it is charted; 5-minute bars over 2
// days; 15 chosen: redrawn with fewer, longer bars; in the settings a days
// back of 70000 and a period of 0 are refused with their messages, then "Moving average" with
// period 20 is drawn; new bars append; after a restart the pane is back
// with its bars, time frame and indicator, naming its instrument. At both
// screen sizes the drawing is refitted to its pane.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { mkdtempSync, readFileSync, rmSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { artifacts, launchBrowser, limit, openDesktop, settled } from '../../../Platform/Display/browser/host.mjs';
import { askToClose, closePanes, frame, freePort, login, mainWindow, startProgram, startServer, until } from '../../Support/browser/program.mjs';

const SEED = 32;
const FAST_BARS = ['--bar-minute-ms', '100'];
const desk = page => page.locator('.cv-dock-group', { has: page.locator('#items') });
const pane = page => page.locator('.cv-dock-group', { has: page.locator('#chart') });
// "SIM-X: 336 5-minute bars" over the chart: the number (0 when none).
const header = page => pane(page).locator('#chart svg text.chart-header');
const bars = async page => {
  const text = (await header(page).count()) ? await header(page).textContent() : '';
  return Number((text.match(/: (\d+) /) || [])[1] || 0);
};
// Candles drawn (one per pixel column at most) and the legend's texts.
const candles = page => pane(page).locator('#chart svg g.series[data-series="0"] rect').count();
const legend = page => pane(page).locator('#chart svg g.legend-item').evaluateAll(gs => gs.map(g => g.textContent.trim()));
// The drawing's own size against the room its pane gives it: refitted to
// the pane, not scaled from another size.
const drawingFits = page => pane(page).locator('#chart').evaluate(c => {
  const svg = c.querySelector('svg');
  if (!svg) return false;
  const [w, h] = [Number(svg.getAttribute('width')), Number(svg.getAttribute('height'))];
  const r = c.getBoundingClientRect();
  return Math.abs(w - r.width) <= 4 && Math.abs(h - r.height) <= 12;
});

// The drawing on the desk's dark ground: its back dark, its axis labels,
// legend texts and bars readable against it (contrast ratios as WCAG reckons
// them: 4.5 for text, 3 for the drawing).
async function checkDarkDrawing(page) {
  // Read from the pane's chart box in one go: the drawing is replaced as
  // bars come, so a handle to one drawing can be detached by the time it is
  // read (a detached element has no computed colours).
  const c = await pane(page).locator('#chart').evaluate(box => {
    const svg = box.querySelector('svg');
    const rgb = el => (getComputedStyle(el).fill.match(/\d+(\.\d+)?/g) || []).slice(0, 3).map(Number);
    const lum = ([r, g, b]) => [r, g, b].map(v => { v /= 255; return v <= 0.03928 ? v / 12.92 : ((v + 0.055) / 1.055) ** 2.4; })
      .reduce((s, v, i) => s + v * [0.2126, 0.7152, 0.0722][i], 0);
    const ratio = (a, b) => { const [x, y] = [lum(a), lum(b)].sort((p, q) => q - p); return (x + 0.05) / (y + 0.05); };
    const back = rgb(svg.querySelector('.chart-back'));
    const stroke = el => (getComputedStyle(el).stroke.match(/\d+/g) || []).slice(0, 3).map(Number);
    const texts = [...svg.querySelectorAll('.axis text, .legend-item text, .chart-header')];
    const bars = [...svg.querySelectorAll('g.series[data-series="0"] line, g.series[data-series="0"] rect')].slice(0, 5);
    return { back: lum(back), texts: texts.map(t => ratio(rgb(t), back)),
      bars: bars.map(b => ratio(b.tagName === 'line' ? stroke(b) : rgb(b), back)) };
  });
  assert.ok(c.back < 0.05, `a dark back: ${JSON.stringify(c)}`);
  assert.ok(c.texts.length > 0 && c.texts.every(r => r >= 4.5), `readable texts: ${JSON.stringify(c)}`);
  assert.ok(c.bars.length > 0 && c.bars.every(r => r >= 3), `readable bars: ${JSON.stringify(c)}`);
}

let browser;
before(async () => { browser = await launchBrowser(); });
after(async () => { await browser?.close(); });

test('the price chart: opened, an instrument dropped, time frames, an indicator, new bars, a restart', async () => {
  const data = mkdtempSync(join(tmpdir(), 'colvane-ohlc-'));
  const [port, listPort] = [await freePort(), await freePort()];
  const server = await startServer(data, port, listPort, SEED, FAST_BARS);
  let program;
  let ticker;
  try {
    try {
      program = await startProgram(data, listPort);
      const { page, errors } = await openDesktop(browser, program.url, { width: 1920, height: 1080 });
      await login(page, data, 'trader');
      // The first start's desk (no saved layout yet), filled from the server's
      // list; Messages and Orders & trades closed to give the chart room.
      await desk(page).locator('#items tr.item').first().waitFor({ timeout: limit(20000) });
      await closePanes(page, 'Messages', 'Orders & trades');

      // "Price chart" on the toolbar: an empty chart that asks for an instrument.
      await mainWindow(page).getByRole('button', { name: 'Price chart', exact: true }).click();
      await pane(page).waitFor({ timeout: limit(10000) });
      await until('the chart asks for an instrument', async () =>
        /Drop an instrument/.test(await pane(page).locator('#state').textContent()));

      // A futures found with "Find instruments…" dragged onto the chart: its
      // bars (1 minute, 1 day).
      await desk(page).locator('#find').focus();
      await page.keyboard.press('Enter');
      const selector = page.locator('.cv-dock-group[aria-label="Instrument selector"]');
      await selector.waitFor({ timeout: limit(15000) });
      const futures = selector.locator('#found tr', { has: page.locator('td', { hasText: /^Futures$/ }) }).first();
      await futures.waitFor({ timeout: limit(15000) });
      await settled(page);
      ticker = (await futures.locator('td').first().textContent()).trim();
      const from = await futures.boundingBox();
      const to = await pane(page).locator('#chart').boundingBox();
      await page.mouse.move(from.x + 20, from.y + from.height / 2);
      await page.mouse.down();
      await page.mouse.move(from.x + 32, from.y + from.height / 2 + 6, { steps: 3 });
      await page.mouse.move(to.x + to.width / 2, to.y + to.height / 2, { steps: 12 });
      await page.locator('.cv-drag-ghost').waitFor({ timeout: limit(5000) });
      assert.match(await page.locator('.cv-drag-ghost').textContent(), new RegExp(ticker));
      await page.mouse.up();
      await page.locator('.cv-drag-ghost').waitFor({ state: 'detached' });
      await until('the ticker charted', async () => (await pane(page).locator('#ticker').textContent()).trim() === ticker);
      // The selector is closed again.
      await selector.locator('.cv-dock-close').first().click();
      await selector.waitFor({ state: 'detached', timeout: limit(10000) });
      await until('a day of minute bars', async () => (await bars(page)) >= 840, 15000);

      // 5-minute bars over 2 days: 336 bars, drawn as candles. A days
      // back the server cannot take is said first, and the next value
      // taken clears what was said.
      await pane(page).locator('#frame').selectOption('5');
      await pane(page).locator('#days').click();
      await page.keyboard.press('Control+A');
      await page.keyboard.type('70000');
      await page.keyboard.press('Enter');
      await pane(page).locator('#state.error', { hasText: 'Days back must be a whole number from 1 to 65535' })
        .waitFor({ timeout: limit(5000) });
      await pane(page).locator('#days').click();
      await page.keyboard.press('Control+A');
      await page.keyboard.type('2');
      await page.keyboard.press('Enter');
      await until('the refusal cleared', async () => (await pane(page).locator('#state').textContent()).trim() === '' &&
        !(await pane(page).locator('#state').getAttribute('class') || '').includes('error'), 5000);
      await until('336 five-minute bars', async () => { const n = await bars(page); return n >= 336 && n < 360; }, 15000);
      await until('candles drawn', async () => (await candles(page)) > 100);
      await checkDarkDrawing(page);
      await until('the drawing fitted to its pane at 1920x1080', () => drawingFits(page));
      await settled(page);
      await page.screenshot({ path: join(artifacts, 'chart-5min-1920x1080.png') });

      // 15 chosen: asked again and redrawn with a third of the bars.
      const before15 = await pane(page).locator('#chart svg').innerHTML();
      await pane(page).locator('#frame').focus();
      await pane(page).locator('#frame').selectOption('15');
      await until('112 fifteen-minute bars', async () => { const n = await bars(page); return n >= 112 && n < 130; }, 15000);
      assert.notEqual(await pane(page).locator('#chart svg').innerHTML(), before15, 'redrawn');
      assert.equal(await pane(page).locator('#frame').inputValue(), '15');

      // The settings, from the keyboard: a days back the server cannot take
      // is refused with its message and the dialog stays.
      await pane(page).locator('#settings').focus();
      await page.keyboard.press('Enter');
      const settings = frame(page, 'Chart settings');
      await settings.waitFor({ timeout: limit(10000) });
      assert.equal(await settings.locator('#days').inputValue(), '2');
      // The keys go where the trader sees the caret: wait for it in Days.
      await until('the caret in Days back', () => settings.locator('#days').evaluate(e => e.matches(':focus')), 10000);
      await page.keyboard.press('Control+A');
      await page.keyboard.type('70000');
      await page.keyboard.press('Enter');
      await settings.locator('#status', { hasText: 'Days back must be a whole number from 1 to 65535' })
        .waitFor({ timeout: limit(5000) });
      assert.equal(await settings.locator('#days').inputValue(), '2', 'the old value back');
      // "Moving average" on, period 20, Enter: drawn in the chart.
      await settings.locator('#on-MovAvg').click();
      // A period of no bars is refused the same way.
      await settings.locator('#period-MovAvg').click();
      await page.keyboard.press('Control+A');
      await page.keyboard.type('0');
      await page.keyboard.press('Enter');
      await settings.locator('#status', { hasText: 'Period must be a number of bars from 1 to 1000000' })
        .waitFor({ timeout: limit(5000) });
      assert.equal(await settings.locator('#period-MovAvg').inputValue(), '10', 'the old period back');
      await settings.locator('#period-MovAvg').click();
      await page.keyboard.press('Control+A');
      await page.keyboard.type('20');
      // Taken with Tab: the refusal is no longer shown.
      await page.keyboard.press('Tab');
      await settings.locator('#status').waitFor({ state: 'hidden', timeout: limit(5000) });
      await settings.locator('#period-MovAvg').focus();
      await page.screenshot({ path: join(artifacts, 'settings-1920x1080.png') });
      await page.keyboard.press('Enter');
      await settings.waitFor({ state: 'detached', timeout: limit(10000) });
      await until('the moving average in the legend', async () => (await legend(page)).includes('MovAvg 20'));
      const line = pane(page).locator('#chart svg g.series[data-series="1"]');
      await until('its line drawn', async () => (await line.locator('polyline, path').count()) > 0);

      // New bars append as the server completes them.
      const now = await bars(page);
      await until('two more bars', async () => (await bars(page)) >= now + 2, 15000);
      await settled(page);
      await page.screenshot({ path: join(artifacts, 'chart-15min-movavg-1920x1080.png') });

      await page.setViewportSize({ width: 1280, height: 720 });
      await until('fitted to 1280', async () => (await mainWindow(page).boundingBox())?.width === 1280);
      await settled(page);
      const box = await pane(page).locator('#chart').boundingBox();
      assert.ok(box.width > 1000 && box.height > 80, `the chart is shown: ${JSON.stringify(box)}`);
      // The drawing refitted to the smaller pane, its header and legend inside it.
      await until('the drawing refitted at 1280x720', () => drawingFits(page));
      const inside = await pane(page).locator('#chart').evaluate(c => {
        const r = c.getBoundingClientRect();
        return [...c.querySelectorAll('svg text.chart-header, svg g.legend-item')].every(t => {
          const b = t.getBoundingClientRect();
          return b.left >= r.left - 1 && b.right <= r.right + 1 && b.top >= r.top - 1 && b.bottom <= r.bottom + 1;
        });
      });
      assert.ok(inside, 'the header and the legend inside the pane');
      await page.screenshot({ path: join(artifacts, 'chart-1280x720.png') });
      await page.setViewportSize({ width: 1920, height: 1080 });
      await until('refitted again at 1920x1080', () => drawingFits(page));

      // Closed from its title bar: the layout is saved.
      const closing = await askToClose(page);
      await page.keyboard.press('Enter');
      assert.equal(await program.exited, 0);
      assert.deepEqual(errors.filter(e => !/favicon|WebSocket|ERR_CONNECTION_REFUSED/.test(e)), []);
      await page.close();
    } finally {
      await program?.kill();
    }

    // Started again: the chart is back with its settings, and its bars come after login.
    program = await startProgram(data, listPort);
    const { page } = await openDesktop(browser, program.url, { width: 1920, height: 1080 });
    const form = frame(page, 'Connection');
    await form.waitFor({ timeout: limit(20000) });
    await page.keyboard.press('Escape');
    await form.waitFor({ state: 'detached', timeout: limit(10000) });
    await pane(page).waitFor({ timeout: limit(10000) });
    assert.equal(await pane(page).locator('#frame').inputValue(), '15');
    assert.equal(await bars(page), 0, 'no bars before login');
    await mainWindow(page).getByRole('button', { name: 'Connect', exact: true }).click();
    await login(page, data, 'trader');
    await until('the bars after login', async () => (await bars(page)) >= 112, 15000);
    assert.ok((await header(page).textContent()).startsWith(`${ticker}: `), 'the same instrument');
    // The restored chart names its instrument above and in the legend.
    await until('the ticker shown after the restart', async () =>
      (await pane(page).locator('#ticker').textContent()).trim() === ticker);
    await until('the legend names the instrument', async () => (await legend(page)).includes(ticker));
    await until('its last price shown', async () => /\d/.test(await pane(page).locator('#last').textContent()));
    await until('the moving average again', async () => (await legend(page)).includes('MovAvg 20'));
    await until('the drawing fitted after the restart', () => drawingFits(page));
    await settled(page);
    await page.screenshot({ path: join(artifacts, 'chart-after-restart.png') });
    const log = readFileSync(join(data, 'Log', 'colvane.log'), 'utf8');
    const bad = log.split('\n').filter(l => /\berror\b/i.test(l) && /OHLC|[Cc]hart/.test(l) && !/Days back must/.test(l));
    assert.deepEqual(bad, []);
    await page.close();
  } finally {
    await program?.kill();
    await server.stop();
    rmSync(data, { recursive: true, force: true });
  }
});
