// Colvane's windows seen and used in Chromium, as a trader would: the test
// host shows a trading form, an order dialog and a splash through the display.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { join } from 'node:path';
import { artifacts, eventually, expectText, focused, limit, settled, until, useDesktop } from './host.mjs';

// Each test also checks that nothing broke in the page and that the strict
// policy blocked nothing it needs.
const withDesktop = useDesktop();
const text = (page, sel) => page.locator(sel).textContent();

test('the main form is shown in its frame with its text', async () => {
  await withDesktop([], async page => {
    const frame = page.locator('.cv-window[aria-label="Colvane"]');
    assert.equal(await frame.locator('.cv-title').textContent(), 'Colvane');
    assert.equal(await frame.evaluate(f => f.classList.contains('cv-active')), true);
    await expectText(page, '#result', 'Ready');
    assert.equal(await page.locator('#quotes tr').count(), 9);
    assert.equal((await page.locator('#quotes tr').nth(1).locator('td').first().textContent()), 'ESZ6');
    // The shared style sheet reached the form: the quote table is dense and dark.
    const cell = await page.locator('#bid0').evaluate(td => getComputedStyle(td).textAlign);
    assert.equal(cell, 'right');
    // The forms' scripts stay in the program.
    assert.equal(await page.locator('script').count(), 2);  // the page's own (desktop, docking)
  });
});

test('a click runs the form script in the program and its change appears', async () => {
  await withDesktop([], async page => {
    await page.click('#buy');
    await expectText(page, '#result', 'Bought 1 (1)');
    await expectText(page, '#bid0', '4600.00');
    await page.click('#buy');
    await expectText(page, '#result', 'Bought 1 (2)');
  });
});

test("the batch that holds a click's effect is shown at once, not asked for again", async () => {
  await withDesktop([], async page => {
    // The form changes only on input, and the click alone is sent (no press
    // or focus move before it): every batch that arrives after it holds its effect.
    const held = () => page.evaluate(() => window.__colvane.stats.held);
    const click = () => page.evaluate(() => {
      for (const w of window.__colvane.wins.values()) w.shadow.querySelector('#buy')?.click();
    });
    const before = await held();
    await click();
    await expectText(page, '#result', 'Bought 1 (1)');
    await click();
    await expectText(page, '#result', 'Bought 1 (2)');
    assert.equal(await held(), before);
  });
});

test('typing and choosing change the engine values', async () => {
  await withDesktop([], async page => {
    await page.click('#qty');
    await page.keyboard.press('Control+A');
    await page.keyboard.type('250');
    await expectText(page, '#echo', 'qty=250');
    assert.equal(await page.locator('#qty').inputValue(), '250');
    await page.selectOption('#side', 'S');
    await expectText(page, '#echo', 'side=S');
    await page.click('#buy');
    await expectText(page, '#result', 'Bought 250 (1)');
    // A reload starts over from the program's documents.
    await page.reload();
    await page.waitForFunction(() => window.__colvane.ready);
    await expectText(page, '#result', 'Bought 250 (1)');
    assert.equal(await page.locator('#qty').inputValue(), '250');
  });
});

test('a batch collected before the program heard a focus move does not take the focus back', async () => {
  await withDesktop([], async page => {
    // Messages to the page pass through the test, which can hold them back.
    let held = null;
    let toPage = null;
    await page.routeWebSocket(/\/ws$/, ws => {
      toPage = ws;
      const server = ws.connectToServer();
      server.onMessage(m => { if (held) held.push(m); else ws.send(m); });
      ws.onMessage(m => server.send(m));
    });
    await page.reload();
    await page.waitForFunction(() => window.__colvane.ready);
    await page.click('#qty');
    assert.equal(await focused(page), 'input#qty');

    held = [];
    await page.keyboard.press('Tab');
    const next = await focused(page);
    assert.notEqual(next, 'input#qty');
    // A late batch that still has the quantity focused, as one sent again
    // after earlier input would be.
    const [w, n] = await page.evaluate(() => {
      for (const [id, win] of window.__colvane.wins) {
        const el = win.shadow.querySelector('#qty');
        if (el) return [id, el.__cv];
      }
      return [0, 0];
    });
    toPage.send(JSON.stringify({ t: 'batch', again: true, ack: 0, p: [[w, [['s', n, 8]]]] }));
    await settled(page);
    const late = held;
    held = null;
    for (const m of late) toPage.send(m);
    assert.equal(await focused(page), next);
  });
});

test('a batch that gives the focus away and back leaves it where the batch ends', async () => {
  await withDesktop([], async page => {
    let toPage = null;
    const sent = [];
    await page.routeWebSocket(/\/ws$/, ws => {
      toPage = ws;
      const server = ws.connectToServer();
      server.onMessage(m => ws.send(m));
      ws.onMessage(m => { sent.push(String(m)); server.send(m); });
    });
    await page.reload();
    await page.waitForFunction(() => window.__colvane.ready);
    await page.click('#qty');
    await settled(page);
    assert.equal(await focused(page), 'input#qty');
    const click = sent.map(m => JSON.parse(m)).filter(m => m.t === 'focus').pop();
    const [w, qty, side] = await page.evaluate(() => {
      for (const [id, win] of window.__colvane.wins) {
        const el = win.shadow.querySelector('#qty');
        if (el) return [id, el.__cv, win.shadow.querySelector('#side').__cv];
      }
      return [0, 0, 0];
    });
    // Sent again once the program heard the click: the program's focus on
    // the field left before (side), then on the one clicked.
    sent.length = 0;
    toPage.send(JSON.stringify({ t: 'batch', again: true, ack: click.q,
      p: [[w, [['s', side, 8], ['s', side, 0], ['s', qty, 8]]]] }));
    await settled(page);
    assert.equal(await focused(page), 'input#qty');
    assert.deepEqual(sent.map(m => JSON.parse(m)).filter(m => m.t === 'focus'), [], 'the page moved its focus');
  });
});

test("a field selected whole stays selected when the program's value arrives before it heard of the selection", async () => {
  await withDesktop([], async page => {
    let toPage = null;
    await page.routeWebSocket(/\/ws$/, ws => {
      toPage = ws;
      const server = ws.connectToServer();
      server.onMessage(m => ws.send(m));
      ws.onMessage(m => server.send(m));
    });
    await page.reload();
    await page.waitForFunction(() => window.__colvane.ready);
    const [w, n] = await page.evaluate(() => {
      for (const [id, win] of window.__colvane.wins) {
        const el = win.shadow.querySelector('#qty');
        if (el) return [id, el.__cv];
      }
      return [0, 0];
    });
    // A late batch: the program's value for a field the user has just
    // selected whole (a price a market tick rewrites), sent again after input.
    const late = value => toPage.send(JSON.stringify({ t: 'batch', again: true, ack: 0, p: [[w, [['v', n, value]]]] }));
    const selection = () => page.locator('#qty').evaluate(e => `${e.selectionStart}-${e.selectionEnd}`);
    // Only a whole selection is kept: with the caret at the end, the
    // program's value takes the field and the caret stays at its end.
    await page.click('#qty');
    await page.keyboard.press('End');
    late('12');
    await eventually(() => page.locator('#qty').inputValue(), '12');
    assert.equal(await selection(), '2-2');
    await page.keyboard.press('Control+A');
    late('4601.25');
    await eventually(() => page.locator('#qty').inputValue(), '4601.25');
    assert.equal(await selection(), '0-7');
    await page.keyboard.type('250');
    assert.equal(await page.locator('#qty').inputValue(), '250');
  });
});

test('a page busy drawing a stream rests between batches, and input ends the rest at once', async () => {
  await withDesktop(['--grid'], async page => {
    const stats = () => page.evaluate(() => window.__colvane.stats);
    // Every frame is long enough to rest after, and the rest is far longer
    // than this test waits.
    const from = await page.evaluate(() => {
      Object.assign(window.__colvane.rest, { aboveMs: 0, factor: 1000, maxMs: 600000 });
      return window.__colvane.stats.rests;
    });
    await page.waitForFunction(n => window.__colvane.stats.rests > n, from);
    const resting = (await stats()).batches;
    // A while in which a batch applied would show.
    await page.waitForTimeout(limit(300));
    assert.equal((await stats()).batches, resting);

    // The click's change arrives although the page was resting.
    await page.click('#c3_4');
    await expectText(page, '#c3_4', 'hit 1');
    assert.equal((await stats()).maxBatchesPerFrame, 1);
  });
});

test('input given while a long frame is drawn ends the rest that would follow it', async () => {
  await withDesktop(['--grid'], async page => {
    // The click comes in a frame that shows a batch, before the page decides
    // to rest after it: that rest would be far longer than this test waits.
    await page.evaluate(() => {
      const frame = window.requestAnimationFrame.bind(window);
      let armed = true;
      window.requestAnimationFrame = cb => frame(t => {
        cb(t);
        if (!armed) return;
        armed = false;
        Object.assign(window.__colvane.rest, { aboveMs: 0, factor: 1000, maxMs: 600000 });
        for (const w of window.__colvane.wins.values()) w.shadow.querySelector('#c3_4')?.click();
      });
    });
    await expectText(page, '#c3_4', 'hit 1', 3000);
  });
});

test('a list kept at its end is left where the user scrolls it while batches keep coming', async () => {
  await withDesktop(['--grid'], async page => {
    // A long list in the streaming form; the page draws every batch without
    // resting, so that batches arrive between any two frames.
    await page.evaluate(() => {
      Object.assign(window.__colvane.rest, { aboveMs: 1e9 });
      const w = [...window.__colvane.wins.values()].find(v => v.shadow.querySelector('#c3_4'));
      const list = document.createElement('div');
      list.id = 'endlist';
      list.tabIndex = 0;
      list.style.cssText = 'position:fixed;left:0;top:0;width:300px;height:400px;overflow:auto;background:#222';
      const inner = document.createElement('div');
      inner.style.height = '400000px';
      list.appendChild(inner);
      w.shadow.appendChild(list);
    });
    const list = page.locator('#endlist');
    const at = () => list.evaluate(e => e.scrollTop);
    const end = await list.evaluate(e => e.scrollHeight - e.clientHeight);
    await list.focus();
    for (let round = 0; round < 6; round++) {
      await page.keyboard.press('End');
      await eventually(at, end);
      // Scrolled away as a smooth scroll does: the browser moves the list in
      // one frame and tells of it (its scroll event) in the next; a batch
      // that arrives in between does not take it back to its end.
      const away = end - 5000 * (round + 1);
      const seen = await page.evaluate(away => new Promise(resolve => {
        const e = [...window.__colvane.wins.values()].map(v => v.shadow.querySelector('#endlist')).find(Boolean);
        let frames = 0;
        const next = () => requestAnimationFrame(() => {
          if (++frames === 3) e.scrollTop = away;
          if (frames < 12) next(); else resolve(e.scrollTop);
        });
        next();
      }), away);
      assert.equal(seen, away);
    }
  });
});

test('a modal dialog blocks its owner and ends with Enter, Escape or its close button', async () => {
  await withDesktop([], async page => {
    const main = page.locator('.cv-window[aria-label="Colvane"]');
    const dialog = page.locator('.cv-window[aria-label="Order ticket"]');
    await page.click('#open');
    await dialog.waitFor();
    await page.waitForFunction(() => document.querySelector('.cv-window[aria-label="Colvane"]').inert);
    assert.equal(await dialog.evaluate(f => f.classList.contains('cv-active')), true);
    await page.screenshot({ path: join(artifacts, 'desktop-dialog.png') });

    // The owner takes no input while the dialog is up.
    const buy = await page.locator('#buy').boundingBox();
    await page.mouse.click(buy.x + buy.width / 2, buy.y + buy.height / 2);
    // A while in which a click that went through would show.
    await page.waitForTimeout(limit(300));
    assert.equal((await text(page, '#result')).trim(), 'Ready');

    await page.keyboard.press('Enter');
    await dialog.waitFor({ state: 'detached' });
    await expectText(page, '#result', 'Dialog: OK');
    assert.equal(await main.evaluate(f => f.inert), false);

    await page.click('#open');
    await page.click('#price');
    await page.keyboard.press('Escape');
    await dialog.waitFor({ state: 'detached' });
    await expectText(page, '#result', 'Dialog: Cancel');

    await page.click('#open');
    await dialog.locator('.cv-close').click();
    await dialog.waitFor({ state: 'detached' });
    await expectText(page, '#result', 'Dialog: Closed');

    // A dialog moved by its title bar keeps its place across a reload.
    await page.click('#open');
    const before = await dialog.boundingBox();
    const bar = await dialog.locator('.cv-titlebar').boundingBox();
    await page.mouse.move(bar.x + 60, bar.y + 10);
    await page.mouse.down();
    await page.mouse.move(bar.x + 160, bar.y + 60, { steps: 5 });
    await page.mouse.up();
    await settled(page);
    await page.reload();
    await page.waitForFunction(() => window.__colvane.ready);
    const moved = await dialog.boundingBox();
    assert.equal(Math.round(moved.x), Math.round(before.x) + 100);
    assert.equal(Math.round(moved.y), Math.round(before.y) + 50);
    await page.click('#ok');
    await dialog.waitFor({ state: 'detached' });
    await expectText(page, '#result', 'Dialog: OK');
  });
});

test('Tab and Shift+Tab stay inside a dialog that has just opened', async () => {
  await withDesktop([], async page => {
    const dialog = page.locator('.cv-window[aria-label="Order ticket"]');
    for (const [key, want] of [['Shift+Tab', 'button#cancel'], ['Tab', 'input#price']]) {
      await page.click('#open');
      await dialog.waitFor();
      // Nothing in the dialog has the focus yet: its frame has.
      await page.waitForFunction(() => document.activeElement?.getAttribute('aria-label') === 'Order ticket');
      await page.keyboard.press(key);
      assert.equal(await focused(page), want);
      await page.keyboard.press('Escape');
      await dialog.waitFor({ state: 'detached' });
      await expectText(page, '#result', 'Dialog: Cancel');
    }
  });
});

test('the splash shows its progress without a title bar', async () => {
  await withDesktop(['--splash'], async page => {
    const splash = page.locator('.cv-window').filter({ has: page.locator('#progress') });
    await splash.waitFor();
    assert.equal(await splash.locator('.cv-titlebar').isVisible(), false);
    // In front of the main window, which was active first.
    const z = sel => page.locator(sel).evaluate(f => Number(f.style.zIndex));
    assert.ok((await splash.evaluate(f => Number(f.style.zIndex))) > (await z('.cv-window[data-window="1"]')));
    const progress = () => page.locator('#progress').evaluate(p => p.value);
    const first = await progress();
    await until('the progress moving', async () => (await progress()) !== first);
    await page.screenshot({ path: join(artifacts, 'desktop-splash.png') });
  });
});

test('after Enter or Escape ends a dialog the keys go back to the element that had the focus', async () => {
  await withDesktop([], async page => {
    const dialog = page.locator('.cv-window[aria-label="Order ticket"]');
    for (const key of ['Enter', 'Escape']) {
      await page.click('#open');
      await dialog.waitFor();
      await page.keyboard.press(key);
      await dialog.waitFor({ state: 'detached' });
      await eventually(() => focused(page), 'button#open');
      // Typing reaches the form: Tab goes on to the quantity, the digits land there.
      await page.keyboard.press('Tab');
      assert.equal(await focused(page), 'input#qty');
      await page.keyboard.press('Control+A');
      await page.keyboard.type(key === 'Enter' ? '7' : '9');
      await page.keyboard.press('Tab');
      await expectText(page, '#echo', key === 'Enter' ? 'qty=7' : 'qty=9');
    }
  });
});

// The status texts of a list's rows (or another property of their status
// cells): all the page holds, or only those its pane shows (a row counts once
// half of it is inside the pane).
const statuses = (page, table, shownOnly, read = 'textContent') => page.evaluate(([table, shownOnly, read]) => {
  for (const w of window.__colvane.wins.values()) {
    const t = w.shadow.querySelector(`#${table}`);
    if (!t) continue;
    const pane = t.parentElement.getBoundingClientRect();
    return [...t.querySelectorAll('td.status')].filter(td => {
      if (!shownOnly) return true;
      const r = td.getBoundingClientRect();
      const middle = r.top + r.height / 2;
      return r.height > 0 && middle > pane.top && middle < pane.bottom;
    }).map(td => td[read]);
  }
  return [];
}, [table, shownOnly, read]);
// Waits until the rows (all, or those shown) read `want` each, and are at least `count`.
const allRead = (page, table, want, { shownOnly = false, count = 1 } = {}) =>
  until(`${shownOnly ? 'the rows shown' : 'every row'} of #${table} reading "${want}"`, async () => {
    const now = await statuses(page, table, shownOnly);
    return now.length >= count && now.every(t => t === want);
  });

test("a short list in a pane shows every row's new text, its pane hidden, shown or grown", async () => {
  await withDesktop(['--list'], async page => {
    await until('the short list', async () => (await statuses(page, 'short', false)).length === 8);
    // Three rows fit its pane: the others are below, and still the list's own.
    await page.click('#rename');
    await allRead(page, 'short', 'Running 1', { count: 8 });
    // Started while its pane was hidden: shown again, every row says so.
    await page.click('#hide');
    await page.locator('#shortpane').waitFor({ state: 'hidden' });
    await page.click('#rename');
    await page.click('#show');
    await page.locator('#shortpane').waitFor({ state: 'visible' });
    await allRead(page, 'short', 'Running 2', { count: 8 });
    // Grown to show all its rows: the last ones read as the first.
    await page.click('#grow');
    await until('the grown pane', () => page.locator('#shortpane').evaluate(p => p.clientHeight > 300));
    await page.click('#rename');
    await allRead(page, 'short', 'Running 3', { shownOnly: true, count: 8 });
    await page.screenshot({ path: join(artifacts, 'desktop-lists.png') });
  });
});

test('a long list shows the new texts of the rows that come into its pane, resized, shown or scrolled', async () => {
  await withDesktop(['--list'], async page => {
    await until('the long list', async () => (await statuses(page, 'long', true)).length >= 3);
    await page.click('#rename');
    await allRead(page, 'long', 'Running 1', { shownOnly: true, count: 3 });
    // The pane made taller by the page alone (as the docking layer sizes its
    // panes), once the program has nothing more to send: no batch follows,
    // and the rows it brings into sight read the new text.
    await until('the page getting no more batches', async () => {
      const before = await page.evaluate(() => window.__colvane.stats.batches);
      await page.waitForTimeout(limit(300));
      return before === await page.evaluate(() => window.__colvane.stats.batches);
    });
    await page.evaluate(() => {
      for (const w of window.__colvane.wins.values()) {
        const pane = w.shadow.querySelector('#longpane');
        if (pane) pane.style.height = '400px';
      }
    });
    await allRead(page, 'long', 'Running 1', { shownOnly: true, count: 12 });
    // Hidden, started, shown again (in its first size).
    await page.click('#hide');
    await page.locator('#longpane').waitFor({ state: 'hidden' });
    await page.click('#rename');
    await page.click('#show');
    await page.locator('#longpane').waitFor({ state: 'visible' });
    await allRead(page, 'long', 'Running 2', { shownOnly: true, count: 3 });
    // Grown by the program, then scrolled far down.
    await page.click('#grow');
    await allRead(page, 'long', 'Running 2', { shownOnly: true, count: 12 });
    await page.locator('#longpane').evaluate(p => { p.scrollTop = 150 * 18; });
    await allRead(page, 'long', 'Running 2', { shownOnly: true, count: 12 });
  });
});

test('a list the page holds whole, far longer than its pane, shows the new texts and marks of the rows that come into sight', async () => {
  await withDesktop(['--list', '--long', '60'], async page => {
    await until('the long list', async () => (await statuses(page, 'long', true)).length >= 3);
    await page.click('#rename');
    await allRead(page, 'long', 'Running 1', { shownOnly: true, count: 3 });
    assert.ok((await statuses(page, 'long', true, 'className')).every(c => c === 'status run1'));
    // Every row is on the page, but those far below the pane have not been
    // written: nobody sees them.
    const held = await statuses(page, 'long', false);
    assert.equal(held.length, 60);
    assert.equal(held[59], 'Stopped');
    assert.equal((await statuses(page, 'long', false, 'className'))[59], 'status');
    // Scrolled to its end: the rows that come into the pane read the new
    // text and carry its mark, and so do they after the next change.
    await page.locator('#longpane').evaluate(p => { p.scrollTop = p.scrollHeight; });
    await allRead(page, 'long', 'Running 1', { shownOnly: true, count: 3 });
    assert.ok((await statuses(page, 'long', true, 'className')).every(c => c === 'status run1'));
    assert.equal((await statuses(page, 'long', false))[59], 'Running 1');
    await page.click('#rename');
    await allRead(page, 'long', 'Running 2', { shownOnly: true, count: 3 });
    assert.ok((await statuses(page, 'long', true, 'className')).every(c => c === 'status run2'));
  });
});

test('a long list whose rows differ in height shows the new texts of the rows in its pane', async () => {
  await withDesktop(['--list', '--wrapped'], async page => {
    await until('the long list', async () => (await statuses(page, 'long', true)).length >= 1);
    // Its first row takes several lines; the pane is scrolled to rows further
    // down, while that row is still among those the page holds.
    await page.locator('#longpane').evaluate(p => { p.scrollTop = 40 * 18; });
    await until('the rows shown', async () => (await statuses(page, 'long', true)).length >= 3);
    await page.click('#rename');
    await allRead(page, 'long', 'Running 1', { shownOnly: true, count: 3 });
    // Scrolled past the rows the page holds: those in the pane come.
    await page.locator('#longpane').evaluate(p => { p.scrollTop = 3500; });
    await allRead(page, 'long', 'Running 1', { shownOnly: true, count: 3 });
  });
});

test('a list that asks for a small margin holds little more than its pane, and its rows read their texts as it scrolls', async () => {
  // The rows the page holds of the long list, with a cell.
  const held = page => page.evaluate(() => {
    for (const w of window.__colvane.wins.values()) {
      const t = w.shadow.querySelector('#long');
      if (t) return t.querySelectorAll('td.status').length;
    }
    return 0;
  });
  await withDesktop(['--list', '--long', '60', '--margin', '3'], async page => {
    await until('the long list', async () => (await statuses(page, 'long', true)).length >= 3);
    // Its pane shows four or five rows: the page lets go of the rest of the
    // program's first window and keeps a few beyond each edge.
    await until('the long list held narrowly', async () => (await held(page)) <= 16);
    await page.click('#rename');
    await allRead(page, 'long', 'Running 1', { shownOnly: true, count: 3 });
    // Scrolled to its middle and to its end a screen at a time, as Page Down
    // does: the rows that come into the pane read the new text.
    for (const part of [0.4, 1]) {
      await page.locator('#longpane').evaluate((p, part) => { p.scrollTop = part * p.scrollHeight; }, part);
      await allRead(page, 'long', 'Running 1', { shownOnly: true, count: 3 });
    }
    assert.ok((await statuses(page, 'long', true)).length >= 3);
    assert.ok(await held(page) <= 16, 'the page still holds a narrow window');
    const last = await page.evaluate(() => {
      for (const w of window.__colvane.wins.values()) {
        const t = w.shadow.querySelector('#long');
        if (t) return [...t.querySelectorAll('td.status')].pop().id;
      }
      return null;
    });
    assert.equal(last, 'l59');
  });
});

test('a list with a narrow or an outsized margin settles on one window wherever it is scrolled to', async () => {
  const cases = [
    // Its first row is several lines tall: the window takes it in near the
    // top of the list and lets it go further down.
    { args: ['--list', '--long', '300', '--margin', '4', '--wrapped'], rows: [14, 16, 17, 18, 19, 20, 22] },
    // Its margin asks for more rows than the program sends in one window.
    { args: ['--list', '--long', '5000', '--margin', '3000'], rows: [1500, 3000] },
  ];
  for (const { args, rows } of cases) {
    await withDesktop(args, async page => {
      await until('the long list', async () => (await statuses(page, 'long', true)).length >= 1);
      // The windows the page asks for, as they go to the program.
      await page.evaluate(() => {
        window.__asked = 0;
        const send = WebSocket.prototype.send;
        WebSocket.prototype.send = function (m) {
          if (JSON.parse(m).t === 'rows') window.__asked++;
          return send.call(this, m);
        };
      });
      // The height of a row of one line (the second: the first may wrap).
      const h = await page.evaluate(() => {
        for (const w of window.__colvane.wins.values()) {
          const t = w.shadow.querySelector('#long');
          if (t) return t.querySelectorAll('tr')[2].getBoundingClientRect().height;
        }
        return 0;
      });
      assert.ok(h > 0);
      for (const row of rows) {
        await page.locator('#longpane').evaluate(p => { p.scrollTop = 0; });
        await until('the top of the list', async () => (await statuses(page, 'long', true)).length >= 1);
        const before = await page.evaluate(() => window.__asked);
        // Straight down to the row, as a drag of the scroll bar does.
        await page.locator('#longpane').evaluate((p, y) => { p.scrollTop = y; }, row * h);
        await until(`the rows about row ${row}`, async () => (await statuses(page, 'long', true)).length >= 3);
        // A page that asks back and forth asks every frame: a few tenths of
        // a second show it.
        await new Promise(resolve => setTimeout(resolve, 400));
        const asked = await page.evaluate(() => window.__asked) - before;
        assert.ok(asked <= 3, `${args.join(' ')}: ${asked} windows asked for at row ${row}`);
        assert.ok((await statuses(page, 'long', true)).length >= 3);
      }
    });
  }
});
