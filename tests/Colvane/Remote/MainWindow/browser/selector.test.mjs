// The instrument selector as a trader uses it, against SimServer's seeded
// market: logged in, the selector opened by its class's process; a pattern
// typed is searched key by key; options ticked, looked up by their base
// instrument and an expiry: that series' calls and puts with strike, side and
// expiry; every board comes back ticked as it was after the program is
// started again; the board SIMX unticked: its instruments leave the results,
// the empty search says the board is off, and the board stays unticked after
// the next start; a switch the database cannot take holds for the run and
// says it will not be kept.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { spawn } from 'node:child_process';
import { mkdtempSync, rmSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { artifacts, launchBrowser, limit, openDesktop, settled, until } from '../../../../Platform/Display/browser/host.mjs';
import { startMainWindowHost } from './mainwindow-host.mjs';

const PASS = 'correct horse 7';
const SEED = '7';

const startHost = data => startMainWindowHost({ pass: PASS, data, args: ['--market', SEED] });


async function login(page, host) {
  const form = page.locator('.cv-window[aria-label="Connection"]');
  await form.waitFor({ timeout: limit(20000) });
  // A second run remembers the user and the certificate: typed over.
  await form.locator('#user').click();
  await page.keyboard.press('Control+A');
  await page.keyboard.type('trader');
  await page.keyboard.press('Tab');
  const server = form.locator('#server');
  const listed = server.locator('option', { hasText: 'SimServer' });
  await listed.waitFor({ state: 'attached', timeout: limit(10000) });
  await server.selectOption({ label: await listed.textContent() });
  await form.locator('#cert').click();
  await page.keyboard.press('Control+A');
  await page.keyboard.type(host.cert);
  await page.keyboard.press('Tab');
  await page.keyboard.type(PASS);
  await page.keyboard.press('Enter');
  await form.waitFor({ state: 'detached', timeout: limit(20000) });
  await page.waitForFunction(() => /trader/.test(document.title), null, { timeout: limit(20000) });
}

// The selector's pane, opened the way the program opens a class's view.
async function openSelector(page, host) {
  // Once the panes the login brings (the first layout or the saved one) are
  // in place: they are arranged after the login, and would put the selector
  // behind another tab.
  await page.locator('.cv-dock-group[aria-label="Messages"], .cv-dock-tab:has-text("Messages")').first()
    .waitFor({ timeout: limit(20000) });
  await settled(page);
  host.run('InstrumentSelector|Show instrument selector');
  const pane = page.locator('.cv-dock-group[aria-label="Instrument selector"]');
  await pane.waitFor({ timeout: limit(15000) });
  return pane;
}

// The result rows as the trader reads them.
function rows(pane) {
  return pane.locator('#found tr').evaluateAll(trs => trs.slice(1).map(tr => {
    const c = [...tr.querySelectorAll('td')].map(td => td.textContent.trim());
    return { ticker: c[0], name: c[1], type: c[2], board: c[3], expiry: c[4], strike: c[5], side: c[6] };
  }));
}
const statusText = pane => pane.locator('#status').textContent();
// Holds the write lock of the program's database (the file with the boards'
// table under data) until released, as another process might.
async function lockDatabase(data) {
  const script = [
    'import os, sqlite3, sys',
    'for root, _, files in os.walk(sys.argv[1]):',
    '  for f in files:',
    '    p = os.path.join(root, f)',
    '    try:',
    '      c = sqlite3.connect(p, isolation_level=None)',
    '      c.execute("select 1 from ExchangeName limit 1")',
    '    except Exception:',
    '      continue',
    '    c.execute("begin immediate")',
    '    print("locked", flush=True)',
    '    sys.stdin.read()',
    '    sys.exit(0)',
    'sys.exit("no database")'].join('\n');
  const child = spawn('python3', ['-c', script, data], { stdio: ['pipe', 'pipe', 'inherit'] });
  await new Promise((resolve, reject) => {
    child.stdout.on('data', d => { if (/locked/.test(String(d))) resolve(); });
    child.on('exit', code => reject(new Error(`no lock taken (${code})`)));
  });
  return { release: () => child.stdin.end() };
}

// Each board's tick, by name.
const boardTicks = pane => pane.locator('#boards input').evaluateAll(ticks =>
  Object.fromEntries(ticks.map(t => [t.getAttribute('name'), t.checked])));

let browser;
before(async () => { browser = await launchBrowser(); });
after(async () => { await browser?.close(); });

test('a trader finds instruments, an option series, finds the boards as left and switches one off for good', async () => {
  const data = mkdtempSync(join(tmpdir(), 'colvane-selector-'));
  try {
    let host = await startHost(data);
    let simx;
    try {
      const { page, errors } = await openDesktop(browser, host.url, { width: 1920, height: 1080 });
      await login(page, host);
      const pane = await openSelector(page, host);
      // With no text: the futures of every board.
      await until('futures listed', async () => (await rows(pane)).some(r => r.type === 'Futures'));
      assert.ok((await rows(pane)).every(r => r.type === 'Futures'));

      // Typed key by key: each key narrows the list.
      const text = pane.locator('#text');
      await text.click();
      await page.keyboard.type('sx');
      await until('SX tickers', async () => {
        const r = await rows(pane);
        return r.length > 0 && r.every(x => x.ticker.startsWith('SX'));
      });
      await page.keyboard.type('i');
      await until('SXI futures only', async () => {
        const r = await rows(pane);
        return r.length === 2 && r.every(x => x.ticker.startsWith('SXI') && x.type === 'Futures');
      });
      const base = (await rows(pane)).map(r => r.ticker).sort()[0];

      // Options ticked from the keyboard; looked up by their base instrument.
      await pane.locator('#options').focus();
      await page.keyboard.press('Space');
      await until('options ticked', () => pane.locator('#options').isChecked());
      await pane.locator('#lookup').selectOption('by base instrument');
      await text.fill('');
      await text.click();
      await page.keyboard.type(base);
      await until(`options of ${base}`, async () => {
        const r = await rows(pane);
        return r.length > 50 && r.every(x => x.type === 'Option');
      });
      // An expiry of its series: its calls and puts, with strike, side and expiry.
      const expiries = [...new Set((await rows(pane)).map(r => r.expiry))].sort();
      const expiry = expiries[1];
      await pane.locator('#expiry').selectOption({ label: expiry });
      await until('the lookup with a date', async () =>
        (await pane.locator('#lookup').inputValue()) === 'by base instrument and exp.date');
      await until('one series', async () => {
        const r = await rows(pane);
        return r.length > 0 && r.every(x => x.expiry === expiry);
      });
      const series = await rows(pane);
      assert.ok(series.every(r => r.type === 'Option' && r.strike !== '' && r.board === 'FORTS'), JSON.stringify(series[0]));
      assert.ok(series.some(r => r.side === 'Call') && series.some(r => r.side === 'Put'));
      assert.ok(series.every(r => r.side === 'Call' || r.side === 'Put'));
      assert.ok(series.length >= 60, `${series.length} options in the series`);
      assert.match(await statusText(pane), new RegExp(`^${series.length} instruments$`));
      await page.screenshot({ path: join(artifacts, 'selector-series-1920x1080.png') });

      // Every board shown is ticked; nothing of them is touched in this run.
      await pane.locator('#boards input[name="SIMX"]').waitFor({ timeout: limit(10000) });
      assert.deepEqual(await boardTicks(pane), { CBOE: true, FORTS: true, SIMX: true });
      await page.close();
    } finally {
      await host.stop();
    }

    // Started again on the same data: the boards are ticked as they were and
    // SIMX's instruments are found; then its tick taken off.
    host = await startHost(data);
    try {
      const { page, errors } = await openDesktop(browser, host.url, { width: 1920, height: 1080 });
      await login(page, host);
      const pane = await openSelector(page, host);
      const text = pane.locator('#text');
      simx = pane.locator('#boards input[name="SIMX"]');
      await simx.waitFor({ timeout: limit(10000) });
      assert.deepEqual(await boardTicks(pane), { CBOE: true, FORTS: true, SIMX: true });
      await pane.locator('#lookup').selectOption('by ticker');
      await text.fill('');
      await text.click();
      await page.keyboard.type('sxbr');
      await until('SIMX futures found', async () => {
        const r = await rows(pane);
        return r.length > 0 && r.every(x => x.board === 'SIMX');
      });
      await simx.click();
      await until('SIMX gone from the results', async () => (await rows(pane)).length === 0);
      assert.equal(await simx.isChecked(), false);
      await until('the empty search names the board off', async () =>
        (await statusText(pane)) === '0 instruments: the board SIMX is off');
      const boards = await pane.locator('#board option').allTextContents();
      assert.ok(!boards.includes('SIMX') && boards.includes('FORTS'), boards.join());
      await text.fill('');
      await text.click();
      await page.keyboard.type('s');
      await until('others still there', async () => (await rows(pane)).length > 0);
      assert.ok((await rows(pane)).every(r => r.board !== 'SIMX'));
      await page.screenshot({ path: join(artifacts, 'selector-1920x1080.png') });
      await page.setViewportSize({ width: 2560, height: 1440 });
      await settled(page);
      await page.screenshot({ path: join(artifacts, 'selector-2560x1440.png') });
      await page.setViewportSize({ width: 1280, height: 720 });
      await settled(page);
      const box = await pane.boundingBox();
      assert.ok(box.x >= 0 && box.y >= 0 && box.x + box.width <= 1280 && box.y + box.height <= 720, JSON.stringify(box));
      await page.screenshot({ path: join(artifacts, 'selector-1280x720.png') });
      assert.deepEqual(errors.filter(e => !/favicon|WebSocket/.test(e)), []);
      await page.close();
    } finally {
      await host.stop();
    }

    // Started again on the same data: SIMX is still unticked, its
    // instruments are found nowhere.
    host = await startHost(data);
    try {
      const { page } = await openDesktop(browser, host.url, { width: 1280, height: 720 });
      await login(page, host);
      const pane = await openSelector(page, host);
      const tick = pane.locator('#boards input[name="SIMX"]');
      await tick.waitFor({ timeout: limit(10000) });
      assert.equal(await tick.isChecked(), false);
      assert.equal(await pane.locator('#boards input[name="FORTS"]').isChecked(), true);
      await pane.locator('#text').click();
      await page.keyboard.type('sxbr');
      // The searches of "s", "sx" and "sxb" may still be showing on a busy
      // machine: the last one finds nothing (a board left on would keep its
      // rows there for good).
      await until('nothing found with SIMX off', async () =>
        (await statusText(pane)) === '0 instruments: the board SIMX is off' && (await rows(pane)).length === 0);
      assert.deepEqual(await boardTicks(pane), { CBOE: true, FORTS: true, SIMX: false });
      await page.screenshot({ path: join(artifacts, 'selector-restarted-1280x720.png') });

      // Another process holds the database's write lock: CBOE switched off
      // still leaves this run's searches, and the trader is told that the
      // choice will not come back, rather than shown a count.
      const locker = await lockDatabase(data);
      try {
        await pane.locator('#boards input[name="CBOE"]').click();
        await until('the unkept switch told', async () =>
          (await statusText(pane)) === 'The board CBOE is off for this session only: the choice could not be stored');
        await page.screenshot({ path: join(artifacts, 'selector-unkept-1280x720.png') });
      } finally {
        locker.release();
      }
      await page.close();
    } finally {
      await host.stop();
    }
  } finally {
    rmSync(data, { recursive: true, force: true });
  }
});
