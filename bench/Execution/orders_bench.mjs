// Place-to-fill shown in the grid: the program logged in to SimServer's demo
// as `trader`, "Orders & trades" open; ORDERS (200) orders of one share at
// the market (buy through the ask, sell through the bid, in turn, on SIM-01), each from
// the moment the host is told to place it until its trade row, painted, shows
// in the grid of today's trades. Loopback; SimServer fills at once.
// Run: cmake --build <build> --target bench_orders_browser
import { spawn } from 'node:child_process';
import { mkdtempSync, rmSync, writeFileSync } from 'node:fs';
import { createServer } from 'node:net';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { artifacts, launchBrowser, openDesktop } from '../../tests/Platform/Display/browser/host.mjs';

const ORDERS = Number(process.env.ORDERS || 200);
const ACCOUNT = 'SIM-01';
const TICKER = process.env.TICKER || 'SXIH7';
const quantile = (xs, q) => {
  const s = [...xs].sort((a, b) => a - b);
  return s.length ? s[Math.min(s.length - 1, Math.floor(q * s.length))] : NaN;
};
const round = x => Math.round(x * 100) / 100;
const freePort = () => new Promise(resolve => {
  const s = createServer();
  s.listen(0, '127.0.0.1', () => { const { port } = s.address(); s.close(() => resolve(port)); });
});
function lines(child, onLine) {
  let buf = '';
  child.stdout.on('data', d => {
    buf += d;
    let i;
    while ((i = buf.indexOf('\n')) >= 0) { onLine(buf.slice(0, i)); buf = buf.slice(i + 1); }
  });
}

const data = mkdtempSync(join(tmpdir(), 'colvane-orders-bench-'));
const listPort = await freePort();
const server = spawn(process.env.SIMSERVER_EXE, ['--demo', data, '--list-port', String(listPort), '--seed', '31'],
  { stdio: ['ignore', 'pipe', 'inherit'] });
await new Promise(resolve => lines(server, l => { if (/listening on/.test(l)) resolve(); }));
const host = spawn(process.env.COLVANE_ORDERS_HOST, ['--forms', process.env.COLVANE_FORMS, '--data', data,
  '--list-url', `http://127.0.0.1:${listPort}/requestsrv`], { stdio: ['pipe', 'pipe', 'inherit'] });
const waiting = [];
lines(host, l => { const w = waiting.findIndex(x => x.re.test(l)); if (w >= 0) waiting.splice(w, 1)[0].resolve(l); });
const next = re => new Promise(resolve => waiting.push({ re, resolve }));
const url = (await next(/^URL /)).slice(4);
const browser = await launchBrowser();
try {
  const { page, errors } = await openDesktop(browser, url);
  process.on('exit', () => { if (errors.length) console.error('page errors:', errors.slice(0, 5)); });
  const form = page.locator('.cv-window[aria-label="Connection"]');
  await form.waitFor({ timeout: 20000 });
  await form.locator('#user').click();
  await page.keyboard.type('trader');
  await page.keyboard.press('Tab');
  const listed = form.locator('#server option', { hasText: 'SimServer demo' });
  await listed.waitFor({ state: 'attached', timeout: 10000 });
  await form.locator('#server').selectOption({ label: await listed.textContent() });
  await form.locator('#cert').click();
  await page.keyboard.type(join(data, 'demo', 'trader.pem'));
  await page.keyboard.press('Enter');
  await form.waitFor({ state: 'detached', timeout: 20000 });
  await page.waitForFunction(() => /trader/.test(document.title), null, { timeout: 20000 });
  const orders = page.locator('.cv-window', { has: page.locator('#connect') })
    .getByRole('button', { name: 'Orders & trades', exact: true });
  for (let i = 0; i < 100 && !(await orders.isEnabled()); ++i) await page.waitForTimeout(100);
  await orders.click();
  const trades = page.locator('.cv-dock-group #trades');
  await trades.waitFor({ timeout: 10000 });
  await page.waitForTimeout(2000);

  const samples = [];
  let refused = 0;
  for (let i = 1; i <= ORDERS; ++i) {
    const tag = `bench ${i}`;
    await page.evaluate(tag => {
      // The view's whole document is watched: the grid may rebuild its table.
      const root = [...document.querySelectorAll('.cv-client')].map(c => c.shadowRoot)
        .find(r => r.querySelector('#trades'));
      const m = window.__fill = {};
      m.done = new Promise(resolve => {
        const shown = () => [...root.querySelectorAll('#trades tr')].some(tr =>
          tr.lastElementChild && tr.lastElementChild.textContent.trim() === tag);
        const seen = new MutationObserver(() => {
          if (!shown()) return;
          seen.disconnect();
          requestAnimationFrame(() => {
            const ch = new MessageChannel();
            ch.port1.onmessage = () => { m.painted = Date.now(); resolve(); };
            ch.port2.postMessage(0);
          });
        });
        seen.observe(root, { childList: true, subtree: true, characterData: true });
      });
    }, tag);
    const placed = next(new RegExp(`^(placed|refused) ${i}$`));
    const t0 = Date.now();
    host.stdin.write(`${i % 2 ? 'buy' : 'sell'} ${i} ${ACCOUNT} ${TICKER}\n`);
    if ((await placed).startsWith('refused')) { ++refused; continue; }
    const painted = await page.evaluate(async () => {
      const m = window.__fill;
      await Promise.race([m.done, new Promise(r => setTimeout(r, 5000))]);
      return m.painted;
    });
    if (painted !== undefined) samples.push(painted - t0);
  }
  const result = {
    ticker: TICKER,
    orders: ORDERS,
    filledAndShown: samples.length,
    refused,
    placeToFillShownMs: { median: round(quantile(samples, 0.5)), p99: round(quantile(samples, 0.99)),
      max: round(Math.max(...samples)) },
  };
  console.log(JSON.stringify(result, null, 2));
  writeFileSync(join(artifacts, 'orders-bench.json'), JSON.stringify(result, null, 2));
  await page.screenshot({ path: join(artifacts, 'orders-bench.png') });
  await page.close();
} finally {
  await browser.close();
  host.stdin.end();
  server.kill('SIGTERM');
  await new Promise(r => setTimeout(r, 500));
  host.kill('SIGKILL');
  rmSync(data, { recursive: true, force: true });
}
