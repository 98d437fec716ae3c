// Panes opened from panes as a hurried trader opens them, in the real program
// against SimServer's seeded market: from a maximised desk the new pane shows
// beside the desk, not hidden under it; a screen filled with the tools opened
// from the desk keeps every pane inside the page with room to be read, at
// 1280x720 and zoomed to 150 %; the selector's double click on a column head
// sorts and adds nothing, a row already on the desk is said to be there, rows
// chosen with Shift join once each, an Enter over an emptied search adds
// nothing, and once its desk is closed a new desk gets nothing from it; a desk
// closed while its ladder opens leaves the ladder; keys typed once a question
// has closed go back to the desk, a key typed at once after a click in
// another pane goes to that pane; a quick disconnect and login again bring no
// second first layout; a stored layout that cannot be read starts the trader
// at the market.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { execFileSync } from 'node:child_process';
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
      await body(page, data);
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
    await until('the desk over the whole area', async () => (await desk.boundingBox())?.width >= 1200);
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

test('the desk\'s tools opened from it until the screen is full all stay inside the page, also zoomed', async () => {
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
    for (const size of [{ width: 1920, height: 1080 }, { width: 2560, height: 1440 }]) {
      await page.setViewportSize(size);
      await until(`laid out for ${size.width}x${size.height}`, async () =>
        Math.abs((await mainWindow(page).boundingBox())?.width - size.width) <= 2, 15000);
      await settled(page);
      await everyPaneInside(page, `in ${size.width}x${size.height}`);
      await page.screenshot({ path: join(artifacts, `crowded-${size.width}x${size.height}.png`) });
    }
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

test('the selector\'s Enter and double click add only found rows the desk lacks, and only to the desk it came from', async () => {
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
    // A row already on the desk, Enter: said so, the desk as it was.
    const onDesk = await deskTickers(page);
    const rowOf = ticker => found.filter({ has: page.locator('td', { hasText: new RegExp(`^${ticker}$`) }) }).first();
    const foundNow = await found.evaluateAll(trs => trs.map(tr => tr.querySelector('td').textContent.trim()));
    const twice = foundNow.find(t => onDesk.includes(t));
    assert.ok(twice, `a found row already on the desk: ${foundNow}`);
    await rowOf(twice).locator('td').nth(2).click();
    await page.keyboard.press('Enter');
    await until('the selector says it is there already', async () =>
      /^Already on the desk$/.test(await selector(page).locator('#status').textContent()));
    assert.deepEqual(await deskTickers(page), onDesk);
    // Three rows chosen with Shift, Enter: those the desk lacks join it, once each.
    const first = foundNow.indexOf(fresh);
    const three = foundNow.slice(first, first + 3);
    await rowOf(three[0]).locator('td').nth(2).click();
    await rowOf(three[2]).locator('td').nth(2).click({ modifiers: ['Shift'] });
    await page.keyboard.press('Enter');
    const lacking = three.filter(t => !onDesk.includes(t));
    await until('the chosen rows on the desk', async () => {
      const now = await deskTickers(page);
      return lacking.every(t => now.includes(t));
    });
    const after = await deskTickers(page);
    assert.equal(after.length, onDesk.length + lacking.length, `each once: ${after}`);
    // A search that finds nothing, then Enter in the list: nothing added.
    await selector(page).locator('#text').click();
    await page.keyboard.press('Control+A');
    await page.keyboard.type('NOSUCHTICKERZZ');
    await until('nothing found', async () => (await found.count()) === 0, 15000);
    await selector(page).locator('#found').focus();
    await page.keyboard.press('Enter');
    await marketMoves(page, 2);
    assert.equal((await deskTickers(page)).length, after.length, 'an Enter over no rows adds nothing');
    assert.doesNotMatch(await selector(page).locator('#status').textContent(), /added|Already/);
    // Its desk closed and another desk opened: Enter gives nothing to the new desk.
    await desk.locator('.cv-dock-close').first().click();
    await until('the desk closed', async () => (await page.locator('#items').count()) === 0);
    await mainWindow(page).getByRole('button', { name: 'Instruments', exact: true }).click();
    await instrumentDesk(page).waitFor({ timeout: limit(15000) });
    // The new desk opens with the server's futures: its rows once they are in.
    await until('the new desk\'s rows', async () => (await deskTickers(page)).length > 0, 15000);
    await marketMoves(page, 2);
    const newDesk = await deskTickers(page);
    await selector(page).locator('#text').click();
    await page.keyboard.press('Control+A');
    await page.keyboard.type('SXI');
    // The rows of the whole text, not of its first letters: a row chosen in
    // the list of "S" goes with that list when the one of "SXI" replaces it.
    await until('rows found again', async () => {
      const tickers = await found.evaluateAll(trs => trs.map(tr => tr.querySelector('td').textContent.trim()));
      return tickers.length > 0 && tickers.every(t => t.startsWith('SXI'));
    }, 15000);
    await found.first().locator('td').nth(2).click();
    await page.keyboard.press('Enter');
    await until('the selector says it has no desk', async () =>
      /no open desk/.test(await selector(page).locator('#status').textContent()));
    assert.deepEqual(await deskTickers(page), newDesk, 'the new desk got nothing');
  });
});

test('a desk closed while the ladder it asked for opens leaves the ladder and nothing broken', async () => {
  await withProgram('source-closed', async page => {
    const desk = instrumentDesk(page);
    const [futures] = await futuresOf(page);
    await chooseRow(page, futures);
    await desk.locator('#depth').click();
    await desk.locator('.cv-dock-close').first().click();
    await until('the desk closed', async () => (await page.locator('#items').count()) === 0);
    const ladder = ladders(page).first();
    await ladder.waitFor({ timeout: limit(15000) });
    await settled(page);
    await everyPaneInside(page, 'with the desk closed');
    assert.ok(await onTop(ladder), 'the ladder in view');
    // The program still answers: a new desk opens from the main window.
    await mainWindow(page).getByRole('button', { name: 'Instruments', exact: true }).click();
    await instrumentDesk(page).waitFor({ timeout: limit(15000) });
    await page.screenshot({ path: join(artifacts, 'desk-closed-under-its-ladder-1280x720.png') });
  });
});

// The desk's chosen row: its index among the rows, -1 for none.
const chosenRow = page => instrumentDesk(page).locator('#items tr.item').evaluateAll(trs =>
  trs.findIndex(tr => tr.hasAttribute('cv-current')));

test('keys typed right after a question closes or after a click in another pane go where the trader looks', async () => {
  await withProgram('keys', async page => {
    const desk = instrumentDesk(page);
    const rows = desk.locator('#items tr.item');
    await rows.nth(0).locator('td').first().click();
    await until('the first row chosen', async () => (await chosenRow(page)) === 0);
    // Enter: the row's properties, left with Escape; the next key is the desk's list's again.
    await page.keyboard.press('Enter');
    const question = page.locator('.cv-window[aria-label="Instrument properties"]');
    await question.waitFor({ timeout: limit(10000) });
    await page.keyboard.press('Escape');
    await question.waitFor({ state: 'detached', timeout: limit(10000) });
    await page.keyboard.press('ArrowDown');
    await until('Down after the properties chose the second row', async () => (await chosenRow(page)) === 1);
    // A click on the Messages pane where nothing takes the focus (its count),
    // Down at once: the Messages' key, the desk's row stays.
    await page.locator('.cv-dock-group[aria-label="Messages"] #count').click();
    await page.keyboard.press('ArrowDown');
    await marketMoves(page, 2);
    assert.equal(await chosenRow(page), 1, 'the desk kept its row');
    assert.equal(await focusedPane(page), 'Messages');
    // The same on a program slow to answer: the press on Messages and the key
    // reach the page in one moment, before any answer to the press.
    await rows.nth(0).locator('td').first().click();
    await until('the desk taking the keys with its first row', async () =>
      (await chosenRow(page)) === 0 && (await focusedPane(page)) === 'Instrument desk');
    await page.evaluate(() => {
      const frame = document.querySelector('.cv-dock-group[aria-label="Messages"] .cv-window');
      frame.dispatchEvent(new PointerEvent('pointerdown', { bubbles: true, composed: true, isPrimary: true }));
      for (const type of ['keydown', 'keyup'])
        document.dispatchEvent(new KeyboardEvent(type, { key: 'ArrowDown', code: 'ArrowDown', keyCode: 40, bubbles: true }));
    });
    await until('Messages taking the keys', async () => (await focusedPane(page)) === 'Messages');
    await marketMoves(page, 2);
    assert.equal(await chosenRow(page), 0, 'the desk kept its row when the key came with the press');
  });
});

test('a quick disconnect and login again bring no second first layout', async () => {
  await withProgram('reconnect', async (page, data) => {
    const main = mainWindow(page);
    for (let i = 0; i < 2; i++) {
      await main.getByRole('button', { name: 'Disconnect', exact: true }).click();
      const connect = main.getByRole('button', { name: 'Connect', exact: true });
      await until('Connect enabled', () => connect.isEnabled());
      await connect.click();
      await login(page, data, 'trader');
    }
    await marketMoves(page);
    await settled(page);
    assert.equal(await page.locator('#items').count(), 1, 'one desk');
    assert.equal(await page.locator('.cv-dock-group[aria-label="Messages"]').count(), 1, 'one Messages');
    assert.equal(await page.locator('.cv-dock-group[aria-label="Orders & trades"]').count(), 1, 'one Orders & trades');
    await page.screenshot({ path: join(artifacts, 'after-reconnect-1280x720.png') });
  });
});

// The stored layout's text damaged between two runs (a disk that failed in a
// write): the database under the data folder, changed with python's sqlite3.
function damageStoredLayout(data) {
  const script = [
    'import sqlite3, sys, pathlib',
    'dbs = list(pathlib.Path(sys.argv[1]).rglob("qv.sqlite"))',
    'assert len(dbs) == 1, dbs',
    'c = sqlite3.connect(dbs[0])',
    'n = c.execute("UPDATE Settings SET LayoutXML = substr(LayoutXML, 1, length(LayoutXML) / 2) WHERE LayoutXML <> \'\'").rowcount',
    'c.commit()',
    'print(n)',
  ].join('\n');
  return execFileSync('python3', ['-c', script, data], { encoding: 'utf8' }).trim();
}

test('a saved layout that cannot be read starts the trader at the market, as a first start does', async () => {
  const data = mkdtempSync(join(tmpdir(), 'colvane-damaged-'));
  const [port, listPort] = [await freePort(), await freePort()];
  const server = await startServer(data, port, listPort, SEED);
  try {
    let program = await startProgram(data, listPort);
    try {
      const { page } = await openDesktop(browser, program.url, { width: 1280, height: 720 });
      await login(page, data, 'trader');
      await instrumentDesk(page).waitFor({ timeout: limit(20000) });
      const main = mainWindow(page);
      await main.getByRole('button', { name: 'Save layout', exact: true }).click();
      await until('the layout saved', async () => /Layout saved/.test(await main.locator('#note').textContent()));
      await page.close();
    } finally {
      await program.kill();
    }
    assert.equal(damageStoredLayout(data), '1', 'one stored layout damaged');
    program = await startProgram(data, listPort);
    try {
      const { page, errors } = await openDesktop(browser, program.url, { width: 1280, height: 720 });
      await login(page, data, 'trader');
      await instrumentDesk(page).waitFor({ timeout: limit(20000) });
      await until('the futures on the desk', async () => (await futuresOf(page)).length >= 1, 20000);
      await page.locator('.cv-dock-group[aria-label="Messages"]').waitFor({ timeout: limit(10000) });
      await page.locator('.cv-dock-group[aria-label="Orders & trades"]').waitFor({ timeout: limit(10000) });
      await marketMoves(page);
      await settled(page);
      assert.equal(await page.locator('#items').count(), 1, 'one desk');
      await page.screenshot({ path: join(artifacts, 'damaged-layout-1280x720.png') });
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

test('a saved layout of a hundred panes comes back whole, the title at once', async () => {
  const data = mkdtempSync(join(tmpdir(), 'colvane-hundred-'));
  const [port, listPort] = [await freePort(), await freePort()];
  const server = await startServer(data, port, listPort, SEED);
  const panesShown = page => page.locator('.cv-dock-pane').count();
  const HUNDRED = 100;
  try {
    let program = await startProgram(data, listPort);
    try {
      const { page } = await openDesktop(browser, program.url, { width: 1920, height: 1080 });
      await login(page, data, 'trader');
      await instrumentDesk(page).first().waitFor({ timeout: limit(20000) });
      const instruments = mainWindow(page).getByRole('button', { name: 'Instruments', exact: true });
      while ((await panesShown(page)) < HUNDRED) {
        const before = await panesShown(page);
        await instruments.click();
        await until(`pane ${before + 1}`, async () => (await panesShown(page)) > before, 20000);
      }
      const main = mainWindow(page);
      await main.getByRole('button', { name: 'Save layout', exact: true }).click();
      await until('the layout saved', async () => /Layout saved/.test(await main.locator('#note').textContent()), 20000);
      await page.close();
    } finally {
      await program.kill();
    }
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
      console.log(`the title ${Math.round(seen.title - seen.gone)} ms after the login form closed`);
      // Half a second times the machine's load, as the other waits.
      assert.ok(seen.title - seen.gone <= limit(500), `the title ${Math.round(seen.title - seen.gone)} ms after the login form closed`);
      await until(`the ${HUNDRED} panes back`, async () => (await panesShown(page)) === HUNDRED, 60000);
      await settled(page);
      await everyPaneInside(page, `with ${HUNDRED} panes`);
      await page.screenshot({ path: join(artifacts, 'hundred-panes-1920x1080.png') });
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
