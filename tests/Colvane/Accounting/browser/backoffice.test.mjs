// The P&L graph and the market-making obligations as a trader uses them, in
// the real program against the real SimServer with a fixed seed: choosing an
// aggregated position in "Accounts" draws its live curve and four dated
// curves, and the live curve is drawn again as the underlying moves; "M.m.
// guaranty" lists SIM-01's obligations, refreshing, and one leaves when the
// server clears it.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { mkdtempSync, rmSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { artifacts, launchBrowser, limit, openDesktop, settled } from '../../../Platform/Display/browser/host.mjs';
import { closePanes, freePort, login, mainWindow, startProgram, startServer, until } from '../../Support/browser/program.mjs';

const SEED = 33;

const accountsPane = page => page.locator('.cv-dock-group', { has: page.locator('#accounts') });
const guarantyPane = page => page.locator('.cv-dock-group', { has: page.locator('#items') });

const table = (where, id) => where.locator(`#${id}`).evaluate(t => {
  const heads = [...t.querySelectorAll('th')].map(h => h.textContent.trim());
  return [...t.querySelectorAll('tr')].filter(tr => tr.querySelector('td')).map(tr => {
    const row = {};
    [...tr.querySelectorAll('td')].forEach((td, i) => { row[heads[i]] = td.textContent.trim(); });
    return row;
  });
});

// Every column of the obligations lies inside the pane and no header or
// cell is cut: the table fits without scrolling sideways.
async function checkFits(pane, size) {
  const bad = await pane.locator('#items').evaluate(t => {
    const out = [];
    const view = t.closest('.lines');
    if (view.scrollWidth > view.clientWidth + 1) out.push(`scrolls ${view.scrollWidth} > ${view.clientWidth}`);
    const right = view.getBoundingClientRect().right;
    for (const c of t.querySelectorAll('th, td')) {
      const r = c.getBoundingClientRect();
      if (r.right > right + 1 || c.scrollWidth > c.clientWidth + 1) out.push(c.textContent.trim());
    }
    return out;
  });
  assert.deepEqual(bad, [], `the obligations fit at ${size}`);
}

async function press(page, name) {
  const button = mainWindow(page).getByRole('button', { name, exact: true });
  await until(`${name} enabled`, () => button.isEnabled());
  await button.click();
}

// The curves the chart draws: their legend names and their points.
const curves = pane => pane.locator('#plGraph').evaluate(el => {
  const names = [...el.querySelectorAll('.legend-item text')].map(t => t.textContent);
  const lines = [...el.querySelectorAll('.series polyline')].map(p => p.getAttribute('points'));
  return { names, lines };
});

// The drawing, legend and all, inside the pane, and the aggregated
// positions still show a row above it.
async function checkGraphFits(pane) {
  const group = await pane.boundingBox();
  for (const what of ['#plGraph svg', '#plGraph .legend']) {
    // Measured again if the market redrew the chart, and so replaced it, while it was measured.
    const r = await until(`${what} measured`, () => pane.locator(what).boundingBox(), 5000);
    assert.ok(r.x >= group.x - 1 && r.y >= group.y - 1 && r.x + r.width <= group.x + group.width + 1 &&
      r.y + r.height <= group.y + group.height + 1, `${what} inside the pane: ${JSON.stringify([r, group])}`);
  }
  const rows = await pane.locator('#agg').evaluate(t => {
    const view = t.closest('.lines').getBoundingClientRect();
    return [...t.querySelectorAll('tr')].filter(tr => tr.querySelector('td')).filter(tr => {
      const r = tr.getBoundingClientRect();
      return r.height > 0 && r.top >= view.top - 1 && r.bottom <= view.bottom + 1;
    }).length;
  });
  assert.ok(rows >= 1, `an aggregated position in view (${rows})`);
}

let browser;
before(async () => { browser = await launchBrowser(); });
after(async () => { await browser?.close(); });

async function withProgram(name, body, serverArgs = []) {
  const data = mkdtempSync(join(tmpdir(), `colvane-${name}-`));
  const [port, listPort] = [await freePort(), await freePort()];
  const server = await startServer(data, port, listPort, SEED, serverArgs);
  let program, shown;
  try {
    program = await startProgram(data, listPort);
    const { page, errors } = await openDesktop(browser, program.url, { width: 1920, height: 1080 });
    shown = page;
    await login(page, data, 'trader');
    // A back-office session: the first start's trading panes closed.
    await closePanes(page, 'Instrument desk', 'Messages', 'Orders & trades');
    await body(page);
    assert.deepEqual(errors.filter(e => !/favicon|WebSocket|ERR_CONNECTION_REFUSED/.test(e)), []);
    await page.close();
  } catch (err) {
    await shown?.screenshot({ path: join(artifacts, `${name}-failure.png`) }).catch(() => {});
    throw err;
  } finally {
    await program?.kill();
    await server.stop();
    if (!process.env.KEEP_DATA) rmSync(data, { recursive: true, force: true });
  }
}

// The server clears one 30 s after the login: time for a loaded machine to
// show all four, and their refresh, first.
test('M.m. guaranty: the obligations refresh and one leaves when the server clears it', async () => {
  await withProgram('guaranty', async page => {
    await press(page, 'M.m. guaranty');
    const pane = guarantyPane(page);
    await pane.waitFor({ timeout: limit(10000) });
    const first = await until('four obligations', async () => {
      const rows = await table(pane, 'items');
      return rows.length === 4 ? rows : null;
    }, 15000);
    assert.ok(first.every(r => r.Account === 'SIM-01' && r.Ticker && r.Agreement), JSON.stringify(first[0]));
    assert.ok(first.every(r => Number(r['Sell edge']) > Number(r['Buy edge'])));
    await settled(page);
    await page.screenshot({ path: join(artifacts, 'guaranty-1920x1080.png') });
    await checkFits(pane, '1920x1080');
    // Refreshing: the quoted amounts move with the server's packets.
    const key = rows => rows.map(r => r.Buys + '/' + r.Sells).join(' ');
    await until('the figures refreshed', async () => {
      const rows = await table(pane, 'items');
      return rows.length === 4 && key(rows) !== key(first);
    }, 10000);
    // Up and Down move through the rows.
    await pane.locator('#items tr.item').first().click();
    await page.keyboard.press('ArrowDown');
    // The server clears the last one: its row leaves, the others stay.
    const left = await until('one obligation cleared', async () => {
      const rows = await table(pane, 'items');
      return rows.length === 3 ? rows : null;
    }, 45000);
    assert.deepEqual(left.map(r => r.Ticker), first.slice(0, 3).map(r => r.Ticker));
    assert.equal((await pane.locator('#count').textContent()).trim(), '3 obligations');
    await page.setViewportSize({ width: 1280, height: 720 });
    await until('fitted to 1280', async () => (await mainWindow(page).boundingBox())?.width === 1280);
    await settled(page);
    await page.screenshot({ path: join(artifacts, 'guaranty-1280x720.png') });
    await checkFits(pane, '1280x720');
    // Held or not reads as a mark, named for a screen reader.
    const held = left.map(r => r['Spread held'] + r['Qty held']).join('');
    assert.match(held, /^[\u2713]*$/, 'marks, not words');
    assert.ok(await pane.getByRole('cell', { name: /^(Yes|No)$/ }).count() >= 6, 'held columns named Yes or No');
  }, ['--guaranty-clear-ms', '30000']);
});

test('the P&L graph of an aggregated position, redrawn as the underlying moves', async () => {
  await withProgram('plgraph', async page => {
    await press(page, 'Accounts');
    const pane = accountsPane(page);
    await pane.waitFor({ timeout: limit(10000) });
    const books = await until('aggregated positions', async () => {
      const b = await table(pane, 'agg');
      return b.length >= 2 ? b : null;
    });
    assert.match((await pane.locator('#graphCaption').textContent()).trim(), /Choose an aggregated position/);
    // The book with options: its positions are more than one.
    const chosen = books.findIndex(b => Number(b.Positions) >= 3);
    assert.ok(chosen >= 0, JSON.stringify(books));
    await pane.locator('#agg tr.agg').nth(chosen).click();
    const drawn = await until('five curves', async () => {
      const c = await curves(pane);
      return c.names.length === 5 && c.lines.length === 5 ? c : null;
    });
    assert.equal(drawn.names[0], 'LiVE');
    assert.ok(drawn.names.slice(1).every(n => /^\d\d\.\d\d\.\d{4}-\d\d:\d\d$/.test(n)), drawn.names.join());
    const caption = (await pane.locator('#graphCaption').textContent()).trim();
    assert.ok(caption.startsWith(books[chosen].Underlying + ', live curve at '), caption);
    await settled(page);
    await checkGraphFits(pane);
    await page.screenshot({ path: join(artifacts, 'plgraph-1920x1080.png') });
    // The underlying moves more than five steps: the live curve is drawn again.
    await until('the live curve redrawn', async () => {
      const c = await curves(pane);
      return c.lines.length === 5 && c.lines[0] !== drawn.lines[0] &&
        (await pane.locator('#graphCaption').textContent()).trim() !== caption;
    }, 60000);
    // The keyboard chooses another book, and its graph follows.
    await pane.locator('#agg').focus();
    await page.keyboard.press(chosen > 0 ? 'ArrowUp' : 'ArrowDown');
    await until('the other book drawn', async () =>
      !(await pane.locator('#graphCaption').textContent()).trim().startsWith(books[chosen].Underlying + ','));
    await page.setViewportSize({ width: 1280, height: 720 });
    await until('fitted to 1280', async () => (await mainWindow(page).boundingBox())?.width === 1280);
    // The pane's new size refits the drawing at once, before it is drawn again.
    await until('the graph refitted', async () => (await pane.locator('#plGraph svg').boundingBox())?.width <= 1270, 3000);
    await checkGraphFits(pane);
    // The first book chosen again is drawn at that size.
    await pane.locator('#agg').focus();
    await page.keyboard.press(chosen > 0 ? 'ArrowDown' : 'ArrowUp');
    await until('the first book drawn again', async () =>
      (await pane.locator('#graphCaption').textContent()).trim().startsWith(books[chosen].Underlying + ','));
    await settled(page);
    await checkGraphFits(pane);
    await page.screenshot({ path: join(artifacts, 'plgraph-1280x720.png') });
  });
});

// The pane's new size alone refits the drawing. The market stands still
// here (it moves once a minute), so nothing draws the graph again while the
// page is resized: a live redraw, which fits the drawing too, cannot stand
// in for the refit.
test('the P&L graph refits to a new pane size while the market stands still', async () => {
  await withProgram('plgraph-still', async page => {
    await press(page, 'Accounts');
    const pane = accountsPane(page);
    await pane.waitFor({ timeout: limit(10000) });
    const books = await until('aggregated positions', async () => {
      const b = await table(pane, 'agg');
      return b.length >= 2 ? b : null;
    });
    const chosen = books.findIndex(b => Number(b.Positions) >= 3);
    assert.ok(chosen >= 0, JSON.stringify(books));
    await pane.locator('#agg tr.agg').nth(chosen).click();
    await until('five curves', async () => {
      const c = await curves(pane);
      return c.names.length === 5 && c.lines.length === 5;
    });
    const caption = (await pane.locator('#graphCaption').textContent()).trim();
    assert.ok((await pane.locator('#plGraph svg').boundingBox()).width > 1400, 'drawn at 1920 wide');
    await page.setViewportSize({ width: 1280, height: 720 });
    await until('fitted to 1280', async () => (await mainWindow(page).boundingBox())?.width === 1280);
    await until('the graph refitted', async () => (await pane.locator('#plGraph svg').boundingBox())?.width <= 1270, 3000);
    await settled(page);
    await checkGraphFits(pane);
    // Not drawn again meanwhile: the live curve is still the one of before.
    assert.equal((await pane.locator('#graphCaption').textContent()).trim(), caption, 'no redraw');
    await page.screenshot({ path: join(artifacts, 'plgraph-still-1280x720.png') });
  }, ['--tick-ms', '60000']);
});

// A careless trader: the Accounts pane closed while its graph is being drawn
// and opened again, many times; the page resized back and forth while the
// curves are drawn. Every opening draws the book again, the drawing fits
// the pane at the size it ends at, and the program stops cleanly with no
// sanitizer report (a leak of the closed panes' graphs shows at its exit).
test('the Accounts pane closed during its redraw and opened again, and resized while drawing', async () => {
  const data = mkdtempSync(join(tmpdir(), 'colvane-plgraph-churn-'));
  const [port, listPort] = [await freePort(), await freePort()];
  const server = await startServer(data, port, listPort, SEED);
  let program, shown;
  try {
    program = await startProgram(data, listPort);
    const { page, errors } = await openDesktop(browser, program.url, { width: 1920, height: 1080 });
    shown = page;
    await login(page, data, 'trader');
    await closePanes(page, 'Instrument desk', 'Messages', 'Orders & trades');
    const openBook = async () => {
      await press(page, 'Accounts');
      const pane = accountsPane(page);
      await pane.waitFor({ timeout: limit(10000) });
      const books = await until('aggregated positions', async () => {
        const b = await table(pane, 'agg');
        return b.length >= 2 ? b : null;
      });
      const chosen = books.findIndex(b => Number(b.Positions) >= 3);
      await pane.locator('#agg tr.agg').nth(chosen).click();
      return pane;
    };
    for (let round = 0; round < 12; ++round) {
      const pane = await openBook();
      // Closed at once (the curves still on their way), or once drawn.
      if (round % 2)
        await until('five curves', async () => (await curves(pane)).lines.length === 5, 20000);
      await pane.locator('.cv-dock-close').first().click();
      await pane.waitFor({ state: 'detached', timeout: limit(10000) });
    }
    const pane = await openBook();
    for (const [width, height] of [[1280, 720], [1920, 1080], [1280, 720], [1600, 900], [1280, 720]]) {
      await page.setViewportSize({ width, height });
      // The pace of the churn, not a wait: the next size comes before the
      // program is done with this one.
      await page.waitForTimeout(150);
    }
    await until('fitted to 1280', async () => (await mainWindow(page).boundingBox())?.width === 1280);
    await until('five curves', async () => (await curves(pane)).lines.length === 5, 20000);
    await until('the graph refitted', async () => (await pane.locator('#plGraph svg').boundingBox())?.width <= 1270, 5000);
    await settled(page);
    await checkGraphFits(pane);
    await page.screenshot({ path: join(artifacts, 'plgraph-churn-1280x720.png') });
    assert.deepEqual(errors.filter(e => !/favicon|WebSocket|ERR_CONNECTION_REFUSED/.test(e)), []);
    await page.close();
    shown = undefined;
    const stopped = program;
    program = undefined;
    const code = await stopped.kill();
    const reports = stopped.stderr().split('\n').filter(l => /Sanitizer|runtime error/.test(l));
    assert.deepEqual(reports, [], 'no sanitizer report');
    assert.equal(code, 0, 'a clean stop');
  } catch (err) {
    await shown?.screenshot({ path: join(artifacts, 'plgraph-churn-failure.png') }).catch(() => {});
    throw err;
  } finally {
    await program?.kill();
    await server.stop();
    if (!process.env.KEEP_DATA) rmSync(data, { recursive: true, force: true });
  }
});
