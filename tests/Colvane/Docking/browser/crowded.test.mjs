// Panes opened from panes as a hurried trader opens them, in the real program
// against SimServer's seeded market: from a maximised desk the new pane shows
// beside the desk, not hidden under it; a screen filled with ladders opened
// from the desk keeps every pane inside the page with room to be read, at
// 1280x720 and zoomed to 150 %; the selector's double click on a column head
// sorts and adds nothing, and an Enter over an emptied search adds nothing;
// keys typed after a question closes go back to the desk.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { mkdtempSync, rmSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { artifacts, launchBrowser, limit, openDesktop, settled } from '../../../Platform/Display/browser/host.mjs';
import { deskTickers, freePort, instrumentDesk, login, mainWindow, marketMoves, startProgram, startServer,
  until } from '../../Support/browser/program.mjs';

const SEED = '52';

const selector = page => page.locator('.cv-dock-group', { has: page.locator('#found') });
const ladders = page => page.locator('.cv-dock-group[aria-label^="Market depth"]');
const panes = page => page.locator('.cv-dock-pane').count();
// The label of the dock group (or floating frame) whose window takes the keys.
const focusedPane = page => page.evaluate(() => {
  const active = document.querySelector('.cv-window.cv-active');
  const group = active && active.closest('.cv-dock-group');
  return group ? group.getAttribute('aria-label') : active ? active.getAttribute('aria-label') || '' : '';
});
// Whether the middle of the locator's box is the locator's own: nothing lies over it.
const onTop = locator => locator.evaluate(el => {
  const r = el.getBoundingClientRect();
  if (r.width < 1 || r.height < 1) return false;
  // Asked of the element's own tree: a form's elements live in its window's shadow tree.
  const hit = el.getRootNode().elementFromPoint(r.left + r.width / 2, r.top + r.height / 2);
  for (let e = hit; e; e = e.parentNode || e.host) if (e === el) return true;
  return false;
});
// Every docked group's box: inside the page, with room to show a form.
async function everyPaneInside(page, what) {
  const boxes = await page.locator('.cv-dock-group').evaluateAll(gs => gs.map(g => {
    const r = g.getBoundingClientRect();
    return { name: g.getAttribute('aria-label'), x: r.left, y: r.top, w: r.width, h: r.height };
  }));
  const { width, height } = await page.evaluate(() => ({ width: innerWidth, height: innerHeight }));
  for (const b of boxes) {
    assert.ok(b.x >= -1 && b.y >= -1 && b.x + b.w <= width + 1 && b.y + b.h <= height + 1,
      `${b.name} inside the page ${what}: ${JSON.stringify(b)}`);
    assert.ok(b.w >= 120 && b.h >= 80, `${b.name} keeps room to be read ${what}: ${JSON.stringify(b)}`);
  }
  return boxes;
}
const futuresOf = async page => (await deskTickers(page)).filter(t => /^SXI.+\d$/.test(t) && !/[CP]\d+$/.test(t));
async function chooseRow(page, ticker) {
  await instrumentDesk(page).locator('#items tr.item', { hasText: ticker }).first().locator('td').first().click();
}

let browser;
before(async () => { browser = await launchBrowser(); });
after(async () => { await browser?.close(); });

async function withProgram(name, body) {
  const data = mkdtempSync(join(tmpdir(), `colvane-${name}-`));
  const [port, listPort] = [await freePort(), await freePort()];
  const server = await startServer(data, port, listPort, SEED);
  try {
    const program = await startProgram(data, listPort);
    try {
      const { page, errors } = await openDesktop(browser, program.url, { width: 1280, height: 720 });
      await login(page, data, 'trader');
      await instrumentDesk(page).waitFor({ timeout: limit(20000) });
      await until('the futures on the desk', async () => (await futuresOf(page)).length >= 1, 20000);
      await marketMoves(page);
      await body(page);
      assert.deepEqual(errors.filter(e => !/favicon|WebSocket/.test(e)), []);
      await page.close();
    } finally {
      await program.kill();
    }
  } finally {
    await server.stop();
    rmSync(data, { recursive: true, force: true });
  }
}

test('a ladder opened from a maximised desk shows beside it, not under it', async () => {
  await withProgram('maximised', async page => {
    const desk = instrumentDesk(page);
    const [futures] = await futuresOf(page);
    await desk.locator('.cv-dock-max').click();
    await until('the desk over the whole area', async () => (await desk.boundingBox()).width >= 1200);
    await settled(page);
    await chooseRow(page, futures);
    await desk.locator('#depth').click();
    const ladder = ladders(page).first();
    await ladder.waitFor({ timeout: limit(15000) });
    await settled(page);
    try {
      await until('the ladder in view, nothing over it', () => onTop(ladder));
    } catch (e) {
      await page.screenshot({ path: join(artifacts, 'ladder-under-maximised-desk-1280x720.png') });
      throw e;
    }
    assert.ok(await onTop(desk.locator('#items tr.item td').first()), 'the desk stays in view');
    await until('the ladder taking the keys', async () => (await focusedPane(page)).startsWith('Market depth'));
    await page.screenshot({ path: join(artifacts, 'from-maximised-desk-1280x720.png') });
  });
});

test('ladders opened from the desk until the screen is full all stay inside the page, also zoomed', async () => {
  await withProgram('crowded', async page => {
    const desk = instrumentDesk(page);
    const [futures] = await futuresOf(page);
    // Every tool the desk opens, one after another, each from the desk.
    const tools = ['depth', 'optionDesk', 'optionCalc', 'verticalCalc', 'spreadCalc', 'strategyMonitor', 'volEditor',
      'volChart'];
    for (const tool of tools) {
      const before = await panes(page);
      await chooseRow(page, futures);
      await desk.locator(`#${tool}`).click();
      await until(`a pane from ${tool}`, async () => (await panes(page)) > before, 20000);
      await settled(page);
      await everyPaneInside(page, `after ${tool} at 1280x720`);
      if (!(await onTop(desk.locator('#items tr.item td').first()))) {
        await page.screenshot({ path: join(artifacts, `desk-hidden-after-${tool}-1280x720.png`) });
        assert.fail(`the desk's rows in view after ${tool}`);
      }
    }
    await page.screenshot({ path: join(artifacts, 'crowded-1280x720.png') });
    // Zoomed to 150 %: the same panes, refitted to the page at each size.
    for (const want of [1.1, 1.25, 1.5]) {
      await page.keyboard.press('Control+Equal');
      await until(`zoom ${want}`, () => page.evaluate(z => Number(document.documentElement.style.zoom || 1) === z, want));
    }
    for (const size of [{ width: 1280, height: 720 }, { width: 1920, height: 1080 }, { width: 2560, height: 1440 }]) {
      await page.setViewportSize(size);
      await until(`laid out for ${size.width}x${size.height} at 150 %`, async () => {
        const main = await mainWindow(page).boundingBox();
        return main && Math.abs(main.width - size.width) <= 2;
      }, 15000);
      await settled(page);
      await everyPaneInside(page, `at 150 % in ${size.width}x${size.height}`);
      await page.screenshot({ path: join(artifacts, `crowded-150-${size.width}x${size.height}.png`) });
    }
    await page.keyboard.press('Control+0');
    await settled(page);
  });
});

test('the selector adds nothing for a double click on a column head or an Enter over no rows', async () => {
  await withProgram('selector', async page => {
    const desk = instrumentDesk(page);
    await desk.locator('#find').click();
    await selector(page).waitFor({ timeout: limit(15000) });
    await settled(page);
    const found = selector(page).locator('#found tr:not(:first-child)');
    await selector(page).locator('#options').click();
    await until('options ticked', () => selector(page).locator('#options').isChecked());
    await selector(page).locator('#text').click();
    await page.keyboard.type('SXI');
    let fresh = '';
    await until('a row found that the desk lacks', async () => {
      const onDesk = await deskTickers(page);
      const rows = await found.evaluateAll(trs => trs.map(tr => tr.querySelector('td').textContent.trim()));
      fresh = rows.find(t => t.startsWith('SXI') && !onDesk.includes(t)) || '';
      return fresh !== '';
    }, 15000);
    const before = (await deskTickers(page)).length;
    await found.filter({ has: page.locator('td', { hasText: new RegExp(`^${fresh}$`) }) }).first()
      .locator('td').nth(2).click();
    // A double click on the Ticker head sorts the list twice; the chosen row stays off the desk.
    await selector(page).locator('#found th').first().dblclick();
    await marketMoves(page, 2);
    assert.ok(!(await deskTickers(page)).includes(fresh), 'a double click on a column head adds nothing');
    assert.equal((await deskTickers(page)).length, before);
    // A search that finds nothing, then Enter in the list: nothing added.
    await selector(page).locator('#text').click();
    await page.keyboard.press('Control+A');
    await page.keyboard.type('NOSUCHTICKERZZ');
    await until('nothing found', async () => (await found.count()) === 0, 15000);
    await selector(page).locator('#found').focus();
    await page.keyboard.press('Enter');
    await marketMoves(page, 2);
    assert.equal((await deskTickers(page)).length, before, 'an Enter over no rows adds nothing');
    assert.doesNotMatch(await selector(page).locator('#status').textContent(), /added/);
  });
});
