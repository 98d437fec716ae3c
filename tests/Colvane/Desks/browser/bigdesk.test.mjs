// A desk of 5,000 instruments on a SimServer that steps every 100 ms: the
// page holds only the rows in view and a margin, its scroll bar is the whole
// desk's; scrolling, the keys (Up, Down, PageDown, Home, End) and a sort
// show the right rows, with their quotes moving, and the chosen row stays
// chosen out of view and back. Screenshots at 1920x1080 and 1280x720.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { spawn } from 'node:child_process';
import { mkdtempSync, rmSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { artifacts, launchBrowser, limit, openDesktop, settled, until } from '../../../Platform/Display/browser/host.mjs';
import { closePanes, frame, freePort } from '../../Support/browser/program.mjs';

const ROWS = 5000;
let data, server, host, browser, page, errors;
const waiting = [];
const next = re => new Promise(resolve => waiting.push({ re, resolve }));
function lines(child, onLine) {
  let buf = '';
  child.stdout.on('data', d => {
    buf += d;
    let i;
    while ((i = buf.indexOf('\n')) >= 0) { onLine(buf.slice(0, i)); buf = buf.slice(i + 1); }
  });
}

// The desk as the page holds it: the scroller, the rows held and those in view.
const look = () => page.evaluate(() => {
  const table = [...document.querySelectorAll('.cv-client')].map(c => c.shadowRoot && c.shadowRoot.querySelector('#items'))
    .find(Boolean);
  if (!table || !table.closest('.lines')) return null;
  const list = table.closest('.lines');
  const box = list.getBoundingClientRect();
  const held = [...table.querySelectorAll('tr.item')];
  const inView = held.filter(tr => {
    const r = tr.getBoundingClientRect();
    return r.height > 0 && r.top >= box.top - 1 && r.bottom <= box.bottom + 1;
  });
  const header = table.querySelector('th').getBoundingClientRect().height;
  // What the eye sees in the middle of the list: a row's cell, never a gap.
  const mid = list.getRootNode().elementFromPoint(box.left + 20, box.top + header + (box.height - header) / 2);
  const rowH = held.length ? held[0].getBoundingClientRect().height : 0;
  return {
    held: held.length,
    tickers: inView.map(tr => tr.children[0].textContent.trim()),
    names: inView.map(tr => tr.children[1].textContent.trim()),
    quotes: inView.map(tr => [...tr.children].slice(2).map(td => td.textContent.trim()).join('|')),
    current: held.filter(tr => tr.hasAttribute('cv-current')).map(tr => tr.children[0].textContent.trim()),
    currentInView: inView.filter(tr => tr.hasAttribute('cv-current')).length,
    // How much of the chosen row shows below the list's heads (they stay at its top).
    currentShown: held.filter(tr => tr.hasAttribute('cv-current')).map(tr => {
      const r = tr.getBoundingClientRect();
      return Math.max(0, Math.min(r.bottom, box.bottom) - Math.max(r.top, box.top + header)) / r.height;
    })[0] || 0,
    scrollTop: list.scrollTop, scrollHeight: list.scrollHeight, clientHeight: list.clientHeight, rowH,
    midIsRow: !!(mid && mid.closest && mid.closest('tr.item')),
  };
});
const scrollTo = y => page.evaluate(y => {
  const table = [...document.querySelectorAll('.cv-client')].map(c => c.shadowRoot && c.shadowRoot.querySelector('#items'))
    .find(Boolean);
  table.closest('.lines').scrollTop = y;
}, y);
// Where the list rests once a scroll under way (a key's) has ended.
async function restingAt() {
  let was = (await look()).scrollTop;
  for (;;) {
    await settled(page);
    const now = (await look()).scrollTop;
    if (now === was) return now;
    was = now;
  }
}
// The rows in view once the page holds them: a full list, in order, no gap.
// y: the list is scrolled there at each look (a smooth scroll of a key may
// still be under way).
async function shown(what, ok = () => true, y) {
  let last;
  try {
    await until(what, async () => {
      if (y !== undefined) await scrollTo(y);
      last = await look();
      return last && last.tickers.length > 5 && last.midIsRow && ok(last) ? last : null;
    }, 20000);
  } catch (e) {
    const { quotes, ...seen } = last || {};
    throw new Error(`${e.message}: ${JSON.stringify(seen)}`);
  }
  return last;
}

before(async () => {
  data = mkdtempSync(join(tmpdir(), 'colvane-bigdesk-'));
  const listPort = await freePort();
  server = spawn(process.env.SIMSERVER_EXE, ['--demo', data, '--list-port', String(listPort), '--seed', '30',
    '--tick-ms', '100', '--instruments', '6000'], { stdio: ['ignore', 'pipe', 'inherit'] });
  await new Promise(resolve => lines(server, l => { if (/listening on/.test(l)) resolve(); }));
  host = spawn(process.env.COLVANE_DESK_HOST, ['--forms', process.env.COLVANE_FORMS, '--data', data,
    '--list-url', `http://127.0.0.1:${listPort}/requestsrv`], { stdio: ['pipe', 'pipe', 'inherit'] });
  lines(host, l => { const w = waiting.findIndex(x => x.re.test(l)); if (w >= 0) waiting.splice(w, 1)[0].resolve(l); });
  const url = (await next(/^URL /)).slice(4);
  browser = await launchBrowser();
  ({ page, errors } = await openDesktop(browser, url));
  const form = frame(page, 'Connection');
  await form.waitFor({ timeout: limit(30000) });
  await form.locator('#user').click();
  await page.keyboard.type('trader');
  await page.keyboard.press('Tab');
  const listed = form.locator('#server option', { hasText: 'SimServer demo' });
  await listed.waitFor({ state: 'attached', timeout: limit(20000) });
  await form.locator('#server').selectOption({ label: await listed.textContent() });
  await form.locator('#cert').click();
  await page.keyboard.type(join(data, 'demo', 'trader.pem'));
  await page.keyboard.press('Enter');
  await form.waitFor({ state: 'detached', timeout: limit(30000) });
  await page.waitForFunction(() => /trader/.test(document.title), null, { timeout: limit(30000) });
  // The first start's panes closed from their captions: the big desk has the
  // window to itself.
  await closePanes(page, 'Instrument desk', 'Messages', 'Orders & trades');
  host.stdin.write(`desk ${ROWS}\n`);
  assert.equal(Number((await next(/^rows /)).slice(5)), ROWS);
});

after(async () => {
  await browser?.close();
  host?.stdin.end();
  server?.kill('SIGTERM');
  await new Promise(r => setTimeout(r, 300));
  host?.kill('SIGKILL');
  if (data) rmSync(data, { recursive: true, force: true });
});

test('a desk of 5,000 rows scrolls, keys and sorts through a window of rows', async () => {
  const top = await shown('the desk\'s first rows');
  await settled(page);
  assert.ok(top.held < 600, `the page holds ${top.held} rows, not the desk's ${ROWS}`);
  // The scroll bar is the whole desk's.
  assert.ok(top.scrollHeight >= ROWS * top.rowH * 0.98, `scroll height ${top.scrollHeight} for ${ROWS} rows`);
  await page.screenshot({ path: join(artifacts, 'bigdesk-top-1920.png') });

  // Values moving in the rows in view.
  await until('quotes moving in view', async () => {
    const now = await look();
    return now && now.quotes.filter((q, i) => q !== top.quotes[i]).length >= 3;
  }, 20000);

  // Sorted by name (names do not tick): other rows at the top.
  const grid = page.locator('.cv-dock-group[aria-label="Instrument desk"] #items');
  await grid.locator('th').nth(1).click();
  const byName = await shown('sorted by name', v => v.scrollTop === 0 && v.tickers[0] !== top.tickers[0]);
  const first = byName.tickers[0];

  // Scrolled to the middle: rows of the middle of the desk, in order, moving.
  const middleAt = Math.round(ROWS / 2 * top.rowH);
  const middle = await shown('the middle rows', v => v.scrollTop > 0 &&
    !v.tickers.some(t => byName.tickers.includes(t)), middleAt);
  await until('quotes moving in the middle', async () => {
    const now = await look();
    return now && now.tickers[0] === middle.tickers[0] && now.quotes.filter((q, i) => q !== middle.quotes[i]).length >= 3;
  }, 20000);
  await page.screenshot({ path: join(artifacts, 'bigdesk-middle-1920.png') });
  // Away and back: the same rows at the same place.
  await shown('the top again', v => v.tickers[0] === first, 0);
  await shown('the middle once more', v => v.tickers[0] === middle.tickers[0], middleAt);
  await shown('the top again', v => v.tickers[0] === first, 0);

  // End and Home, from the table; the row chosen stays chosen out of view.
  await grid.locator('tr.item').nth(2).click();
  const chosen = (await shown('a row chosen', v => v.current.length === 1)).current[0];
  await page.keyboard.press('End');
  const end = await shown('the last rows', v => v.scrollTop + v.clientHeight >= v.scrollHeight - 2 &&
    !v.tickers.some(t => middle.tickers.includes(t)));
  assert.equal(end.currentInView, 0);
  await page.keyboard.press('Home');
  const home = await shown('the first rows', v => v.scrollTop === 0 && v.tickers[0] === first);
  assert.deepEqual(home.current, [chosen]);

  // PageDown moves a page on.
  await page.keyboard.press('PageDown');
  await shown('a page down', v => v.scrollTop > 0 && !v.tickers.includes(first));

  // Down and Up move the choice.
  // At the top to stay: what is left of PageDown's smooth scroll may carry
  // the list off again after it was set there.
  do await shown('the top once more', v => v.scrollTop === 0, 0);
  while (await restingAt() !== 0);
  await grid.focus();
  const still = await restingAt();
  const at = home.tickers.indexOf(chosen);
  for (let i = 0; i < 3; i++) await page.keyboard.press('ArrowDown');
  await shown('the choice three rows down', v => v.current[0] === home.tickers[at + 3]);
  // The choice moved within the rows in view: the list stays where it is.
  assert.equal(await restingAt(), still);
  await page.keyboard.press('ArrowUp');
  await shown('the choice one up', v => v.current[0] === home.tickers[at + 2]);

  // Far away, then Down: the program brings the chosen row into view.
  await shown('the middle again', v => v.scrollTop > 0 && !v.currentInView, middleAt);
  await page.keyboard.press('ArrowDown');
  const back = await shown('the chosen row in view again', v => v.currentInView === 1 && v.currentShown > 0.5);
  assert.equal(back.current[0], home.tickers[at + 3]);

  // The name's header again sorts the other way, the chosen row kept in view.
  await grid.locator('th').nth(1).click();
  const desc = await shown('sorted the other way', v => v.currentInView === 1 && v.tickers.includes(back.current[0]) &&
    !v.tickers.includes(middle.tickers[0]));
  assert.equal(desc.current[0], back.current[0]);
  await shown('the top of the other way', v => v.scrollTop === 0, 0);

  // A smaller screen: the desk shows its rows there too.
  await page.setViewportSize({ width: 1280, height: 720 });
  await settled(page);
  await shown('rows at 1280x720');
  await page.screenshot({ path: join(artifacts, 'bigdesk-1280.png') });
  assert.deepEqual(errors, []);
});
