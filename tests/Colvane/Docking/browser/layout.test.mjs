// Where the program puts its panes, in the real program against SimServer's
// seeded market: a first start without a saved layout opens the desk of the
// server's futures with Messages beside it and Orders & trades below; panes
// opened from the desk dock beside it (the selector, the ladder, the option
// desk with its subject in its tab) and take the keys; the selector gives its
// chosen rows to its desk with Enter and a double click, and says so once
// that desk is closed; a saved layout of 17 panes wins at the next start, and
// the title follows the login at once while its panes fill in.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { mkdtempSync, rmSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { artifacts, launchBrowser, limit, openDesktop, settled } from '../../../Platform/Display/browser/host.mjs';
import { deskTickers, drag, freePort, instrumentDesk, login, mainWindow, marketMoves, startProgram, startServer,
  until } from '../../Support/browser/program.mjs';

const SEED = '52';

const group = (page, name) => page.locator(`.cv-dock-group[aria-label="${name}"]`);
const selector = page => page.locator('.cv-dock-group', { has: page.locator('#found') });
const box = async locator => {
  const b = await locator.boundingBox();
  assert.ok(b, 'the pane is shown');
  return b;
};
// The dock group of the window that takes the keys (the active one: keys
// that no field has go to it): its label.
const focusedPane = page => page.evaluate(() => {
  const active = document.querySelector('.cv-window.cv-active');
  const group = active && active.closest('.cv-dock-group');
  return group ? group.getAttribute('aria-label') : '';
});
const deskCount = page => page.locator('#items').count();
// Waits until the pane named takes the keys; says which one has them if none does.
async function takesKeys(page, name) {
  let last = '';
  try {
    await until(`${name} taking the keys`, async () => (last = await focusedPane(page)).startsWith(name));
  } catch (e) {
    await page.screenshot({ path: join(artifacts, `keys-not-with-${name.replace(/\W+/g, '-')}.png`) });
    const active = await page.evaluate(() => [...document.querySelectorAll('.cv-active')].map(e => e.getAttribute('aria-label') || e.className));
    throw new Error(`${e.message}; the keys are with "${last}", active: ${JSON.stringify(active)}`);
  }
}

// Two boxes side by side: b to the right of a, sharing its top.
function beside(a, b, what) {
  assert.ok(b.x >= a.x + a.width - 2 && Math.abs(b.y - a.y) <= 2, `${what}: ${JSON.stringify([a, b])}`);
}
function below(a, b, what) {
  assert.ok(b.y >= a.y + a.height - 2, `${what}: ${JSON.stringify([a, b])}`);
}

// The first layout at the page's size: the desk top left, Messages a
// narrower column beside it, Orders & trades across the width below both,
// all inside the page.
async function checkFirstLayout(page, size) {
  await settled(page);
  const desk = await box(instrumentDesk(page));
  const messages = await box(group(page, 'Messages'));
  const orders = await box(group(page, 'Orders & trades'));
  beside(desk, messages, `Messages beside the desk at ${size}`);
  assert.ok(messages.width < desk.width / 2, `Messages narrower than the desk at ${size}`);
  below(desk, orders, `Orders & trades below the desk at ${size}`);
  below(messages, orders, `Orders & trades below Messages at ${size}`);
  assert.ok(orders.width >= desk.width + messages.width - 4, `Orders & trades across the width at ${size}`);
  const { width, height } = page.viewportSize();
  for (const b of [desk, messages, orders])
    assert.ok(b.x >= 0 && b.y >= 0 && b.x + b.width <= width + 1 && b.y + b.height <= height + 1, `inside at ${size}`);
  await page.screenshot({ path: join(artifacts, `first-layout-${size}.png`) });
}

let browser;
before(async () => { browser = await launchBrowser(); });
after(async () => { await browser?.close(); });

test('a first start opens the market, panes open beside their desk, and a saved layout wins', async () => {
  const data = mkdtempSync(join(tmpdir(), 'colvane-layout-'));
  const [port, listPort] = [await freePort(), await freePort()];
  const server = await startServer(data, port, listPort, SEED);
  try {
    let program = await startProgram(data, listPort);
    try {
      const { page, errors } = await openDesktop(browser, program.url, { width: 1280, height: 720 });
      await login(page, data, 'trader');

      // No saved layout: the desk with the server's futures, ticking, with
      // Messages beside it and Orders & trades below; one desk only.
      await instrumentDesk(page).waitFor({ timeout: limit(20000) });
      await until('the futures on the desk', async () =>
        (await deskTickers(page)).filter(t => /^SXI.+\d$/.test(t) && !/[CP]\d+$/.test(t)).length >= 1, 20000);
      await group(page, 'Messages').waitFor({ timeout: limit(10000) });
      await group(page, 'Orders & trades').waitFor({ timeout: limit(10000) });
      await marketMoves(page);
      assert.equal(await deskCount(page), 1);
      await checkFirstLayout(page, '1280x720');
      await page.setViewportSize({ width: 1920, height: 1080 });
      await checkFirstLayout(page, '1920x1080');
      await page.setViewportSize({ width: 2560, height: 1440 });
      await checkFirstLayout(page, '2560x1440');
      await page.setViewportSize({ width: 1280, height: 720 });
      await settled(page);

      // From the desk: the selector docks beside it, the desk stays in view.
      const desk = instrumentDesk(page);
      await desk.locator('#find').click();
      await selector(page).waitFor({ timeout: limit(15000) });
      await settled(page);
      beside(await box(desk), await box(selector(page)), 'the selector beside the desk at 1280x720');
      assert.ok((await box(desk)).width >= 400, 'the desk keeps its width');
      await takesKeys(page, 'Instrument selector');
      await page.screenshot({ path: join(artifacts, 'selector-beside-desk-1280x720.png') });

      // Options of the index looked up: rows that are not on the desk.
      const found = selector(page).locator('#found tr:not(:first-child)');
      const foundTickers = () => found.evaluateAll(trs => trs.map(tr => tr.querySelector('td').textContent.trim()));
      await selector(page).locator('#options').click();
      await until('options ticked', () => selector(page).locator('#options').isChecked());
      await selector(page).locator('#text').click();
      await page.keyboard.type('SXI');
      let fresh = [];
      await until('rows found that the desk lacks', async () => {
        const onDesk = await deskTickers(page);
        fresh = (await foundTickers()).filter(t => t.startsWith('SXI') && !onDesk.includes(t));
        return fresh.length >= 3;
      }, 15000);
      const rowOf = ticker => found.filter({ has: page.locator('td', { hasText: new RegExp(`^${ticker}$`) }) }).first();
      // One chosen, Enter: it joins the desk.
      await rowOf(fresh[0]).locator('td').nth(2).click();
      await page.keyboard.press('Enter');
      await until(`${fresh[0]} on the desk`, async () => (await deskTickers(page)).includes(fresh[0]));
      assert.match(await selector(page).locator('#status').textContent(), /^1 instrument added to the desk$/);
      // A double click on another: that one too.
      await rowOf(fresh[1]).locator('td').nth(2).dblclick();
      await until(`${fresh[1]} on the desk`, async () => (await deskTickers(page)).includes(fresh[1]));
      // The drag still works.
      await drag(page, rowOf(fresh[2]).locator('td').first(), desk.locator('#items'));
      await until(`${fresh[2]} dragged onto the desk`, async () => (await deskTickers(page)).includes(fresh[2]));
      await page.screenshot({ path: join(artifacts, 'selector-added-1280x720.png') });

      // The ladder of the desk's futures: beside the desk, its ticker in its tab.
      const futures = (await deskTickers(page)).find(t => /^SXI.+\d$/.test(t) && !/[CP]\d+$/.test(t));
      await desk.locator('#items tr.item', { hasText: futures }).first().locator('td').first().click();
      await desk.locator('#depth').click();
      const ladder = group(page, `Market depth ${futures}`);
      await ladder.waitFor({ timeout: limit(15000) });
      await settled(page);
      const ladderBox = await box(ladder);
      const deskBox = await box(desk);
      assert.ok(ladderBox.x >= deskBox.x + deskBox.width - 2 || ladderBox.y >= deskBox.y + deskBox.height - 2,
        `the ladder beside or below the desk: ${JSON.stringify([deskBox, ladderBox])}`);
      await takesKeys(page, 'Market depth');

      // The option desk of the futures: its tab names its underlying.
      await desk.locator('#items tr.item', { hasText: futures }).first().locator('td').first().click();
      await desk.locator('#optionDesk').click();
      await group(page, `Option desk ${futures}`).waitFor({ timeout: limit(15000) });
      await settled(page);
      assert.ok(await desk.isVisible(), 'the desk stays in view');
      await page.screenshot({ path: join(artifacts, 'opened-from-desk-1280x720.png') });
      await page.setViewportSize({ width: 1920, height: 1080 });
      await settled(page);
      await page.screenshot({ path: join(artifacts, 'opened-from-desk-1920x1080.png') });

      // The desk closed: its selector adds nothing and says why.
      await page.setViewportSize({ width: 1280, height: 720 });
      await settled(page);
      await desk.locator('.cv-dock-close').first().click();
      await until('the desk closed', async () => (await deskCount(page)) === 0);
      await found.first().locator('td').nth(2).click();
      await page.keyboard.press('Enter');
      await until('the selector says it has no desk', async () =>
        /this selector has no open desk to give them to/.test(await selector(page).locator('#status').textContent()));
      await page.screenshot({ path: join(artifacts, 'selector-without-desk-1280x720.png') });
      assert.deepEqual(errors.filter(e => !/favicon|WebSocket/.test(e)), []);
      await page.close();
    } finally {
      await program.kill();
    }
  } finally {
    await server.stop();
    rmSync(data, { recursive: true, force: true });
  }
});

// The panes the page shows docked (every tab counts).
const paneCount = page => page.locator('.cv-dock-pane').count();

test('a saved layout of 17 panes wins at the next start and the title follows the login at once', async () => {
  const data = mkdtempSync(join(tmpdir(), 'colvane-layout17-'));
  const [port, listPort] = [await freePort(), await freePort()];
  const server = await startServer(data, port, listPort, SEED);
  try {
    let program = await startProgram(data, listPort);
    try {
      const { page } = await openDesktop(browser, program.url, { width: 1920, height: 1080 });
      await login(page, data, 'trader');
      await group(page, 'Orders & trades').waitFor({ timeout: limit(20000) });
      const main = mainWindow(page);
      for (const name of ['Accounts', 'History', 'Instruments', 'Calculator', 'Option chart', 'Series chart', 'Price chart',
        'Option strategies', 'Exec strategies', 'Schedule', 'Log', 'Option desk', 'Instruments', 'Instruments']) {
        const before = await paneCount(page);
        await main.getByRole('button', { name, exact: true }).click();
        await until(`a pane from ${name}`, async () => (await paneCount(page)) > before, 20000);
      }
      assert.equal(await paneCount(page), 17);
      await main.getByRole('button', { name: 'Save layout', exact: true }).click();
      await until('the layout saved', async () => /Layout saved/.test(await main.locator('#note').textContent()));
      await page.close();
    } finally {
      await program.kill();
    }

    // Started again: the login form, then the title at once, the 17 panes
    // filling in after it; no first layout on top of them.
    program = await startProgram(data, listPort);
    try {
      const { page, errors } = await openDesktop(browser, program.url, { width: 1920, height: 1080 });
      await page.evaluate(() => {
        const seen = window.__seen = {};
        const look = () => {
          const now = performance.now();
          const form = document.querySelector('.cv-window[aria-label="Connection"]');
          if (form) seen.form = true;
          else if (seen.form && seen.gone === undefined) seen.gone = now;
          if (seen.title === undefined && /trader/.test(document.title)) seen.title = now;
          if (seen.title === undefined || seen.gone === undefined) requestAnimationFrame(look);
        };
        look();
      });
      await login(page, data, 'trader');
      const seen = await page.evaluate(() => window.__seen);
      const late = seen.title - seen.gone;
      // Half a second on a quiet machine, more on a busy one (the page's
      // frames come later, not the program's title).
      assert.ok(late <= limit(500), `the title ${Math.round(late)} ms after the login form closed`);
      await until('the 17 panes back', async () => (await paneCount(page)) === 17, 30000);
      await settled(page);
      assert.equal(await paneCount(page), 17);
      await page.screenshot({ path: join(artifacts, 'saved-17-panes-1920x1080.png') });
      await page.setViewportSize({ width: 1280, height: 720 });
      await settled(page);
      await page.screenshot({ path: join(artifacts, 'saved-17-panes-1280x720.png') });
      assert.deepEqual(errors.filter(e => !/favicon|WebSocket/.test(e)), []);
      await page.close();
    } finally {
      await program.kill();
    }
  } finally {
    await server.stop();
    rmSync(data, { recursive: true, force: true });
  }
});
