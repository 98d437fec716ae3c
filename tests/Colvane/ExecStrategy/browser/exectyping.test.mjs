// Typing into the strategies as a trader types, key by key, in the real
// program against the real SimServer with a fixed seed, at 1280x720: every
// editable parameter of every stopped strategy of the demo (one of each kind,
// the calendar spread's legs among them) and of a new one is typed over and
// left by Tab or Enter; SimServer records exactly one change per value left,
// the value typed, and none while typing. A field cleared, or holding "-",
// keeps its text on Enter and sends nothing, as does "12."; Escape shows the
// value kept and sends nothing; a value the server sets while the trader
// types shows once Escape leaves the field, never among the keys. In the selector a sale
// typed as "-5" makes a strategy that sells 5. A value the program's own
// checks refuse is said in the status line and sends nothing: whether it is
// refused is not this journey's concern, only that it is one or the other.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { mkdtempSync, rmSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { artifacts, focused, launchBrowser, limit, openDesktop } from '../../../Platform/Display/browser/host.mjs';
import { chooseStrategy, closePanes, drag, freePort, instrumentDesk, login, mainWindow, openInstrumentDesk, question,
  recorded, rowNamed, selectorWindow, shots, startProgram, startServer, strategiesPane as pane,
  strategyRows as rows, tableRows, until } from '../../Support/browser/program.mjs';

const SEED = 57;
const DEMO = 12;
const KEYS = { delay: 60 };
const pause = ms => new Promise(r => setTimeout(r, ms));

let browser;
before(async () => { browser = await launchBrowser(); });
after(async () => { await browser?.close(); });

test('strategy parameters typed key by key: one change per value left, none for Escape or a text not yet a number', async () => {
  const data = mkdtempSync(join(tmpdir(), 'colvane-exectyping-'));
  const [port, listPort] = [await freePort(), await freePort()];
  const server = await startServer(data, port, listPort, SEED, ['--script-stdin']);
  let program;
  let shownPage;
  try {
    program = await startProgram(data, listPort);
    const { page, errors } = await openDesktop(browser, program.url, { width: 1280, height: 720 });
    shownPage = page;
    await login(page, data, 'trader');
    await closePanes(page, 'Messages', 'Orders & trades');
    const openList = mainWindow(page).getByRole('button', { name: 'Exec strategies', exact: true });
    await until('Exec strategies enabled', () => openList.isEnabled());
    await openList.click();
    await pane(page).waitFor({ timeout: limit(10000) });
    await until('the demo strategies', async () => (await rows(page)).length === DEMO, 20000);

    const status = () => pane(page).locator('#status').textContent();
    const statusIsError = () => pane(page).locator('#status').evaluate(e => e.classList.contains('error'));
    // A strategy's row by its name: the list orders its rows anew as strategies are placed.
    const choose = name => chooseStrategy(page, name);
    const allChanges = () => recorded(server, 'changes');
    // Typed over (Ctrl+A, then the text key by key) without leaving.
    const typeOver = async (input, text) => {
      await input.click();
      await page.keyboard.press('Control+A');
      if (text === '') await page.keyboard.press('Backspace');
      else await page.keyboard.type(text, KEYS);
    };
    // The changes recorded since `from` (an index into all of them).
    const since = async from => (await allChanges()).slice(from);
    // A value typed and left by `key`: exactly one change, the typed value,
    // or a refusal in words and no change. Gives the change or null.
    const commit = async (input, text, key) => {
      const from = (await allChanges()).length;
      await typeOver(input, text);
      await pause(300);
      assert.deepEqual(await since(from), [], `nothing sent while typing ${text}`);
      await page.keyboard.press(key);
      const outcome = await until(`${text} sent or refused`, async () => {
        const sent = await since(from);
        if (sent.length) return { sent };
        if (await statusIsError()) return { refused: (await status()).trim() };
        return null;
      });
      if (outcome.refused) {
        assert.doesNotMatch(outcome.refused, /undefined|\.cpp|\.htm|:\d+\)/, 'a refusal in words');
        await pause(300);
        assert.deepEqual(await since(from), [], `nothing sent for the refused ${text}`);
        return null;
      }
      await pause(300);
      // The field's own change, once; a parameter that follows it (a
      // basket that follows the shares) may change with it, once too.
      const name = (await input.getAttribute('id')).slice(2);
      const sent = await since(from);
      const own = sent.filter(c => c.name === name || c.name.endsWith(`|${name}`));
      assert.equal(own.length, 1, `one change for ${name} ${text}: ${JSON.stringify(sent)}`);
      assert.equal(new Set(sent.map(c => c.name)).size, sent.length, `each parameter sent once: ${JSON.stringify(sent)}`);
      if (/^-?[\d.]+$/.test(text)) assert.equal(Number(own[0].value), Number(text), JSON.stringify(own[0]));
      else assert.equal(own[0].value, text);
      return own[0];
    };
    // A new value for a field: a number one more than it holds (a count
    // stays whole), a text of its own.
    const another = (value, i) => {
      if (value === '' || Number.isNaN(Number(value))) return `note ${i}`;
      const n = Number(value);
      return String(Number.isInteger(n) ? n + 1 : Math.round((n + 1) * 100) / 100);
    };
    // Every field of the panel that takes typing now.
    const editable = () => pane(page).locator('#panel input[type=number]:enabled, #panel input[type=text]:enabled');

    // A row clicked, then ArrowDown: the next row is chosen, its panel shown.
    const listed0 = (await rows(page)).map(r => r.Strategy);
    await choose(listed0[0]);
    await page.keyboard.press('ArrowDown');
    await until('ArrowDown chooses the next row', async () =>
      (await pane(page).locator('#panel h3').textContent()).trim() === listed0[1]);
    assert.ok((await pane(page).locator('#strategies tr.stg[cv-current]').textContent()).includes(listed0[1]));

    // The stopped strategies of the demo: one of each kind.
    const demo = (await rows(page)).filter(r => r.Status === 'Stopped').map(r => r.Strategy);
    assert.ok(demo.length >= DEMO - 2, `stopped demo strategies: ${demo}`);

    // The rules on one field of a stopped hedger: its level.
    const hedger = demo.find(n => /hedg/i.test(n) && !/range|re/i.test(n)) ?? demo[0];
    await choose(hedger);
    const open = await editable().evaluateAll(es => es.map(e => e.id.slice(2)));
    const levelName = open.includes('Level') ? 'Level' : open[0];
    const level = pane(page).locator(`#f_${levelName}`);
    // A value typed and left first: the change names the strategy.
    const first = await commit(level, another(await level.inputValue(), 0), 'Tab');
    const id = first?.id;
    let from = (await allChanges()).length;
    // Cleared, then Enter: the field stays empty and keeps the keys; "-" and
    // Enter likewise; the digit after it makes "-3", left by Tab.
    await typeOver(level, '');
    await page.keyboard.press('Enter');
    await until('asked for a number', async () => /number/.test(await status()));
    assert.doesNotMatch(await status(), /undefined/);
    assert.equal(await level.inputValue(), '');
    await page.keyboard.type('-', KEYS);
    await page.keyboard.press('Enter');
    await pause(300);
    assert.equal(await level.evaluate(e => e.getRootNode().activeElement === e), true, 'the field keeps the keys');
    await page.keyboard.type('3', KEYS);
    assert.equal(await level.inputValue(), '-3', 'the keys after "-" make -3, nothing put among them');
    // The message went with the next key.
    await until('the message cleared by the next key', async () => (await status()).trim() === '');
    await page.keyboard.press('Tab');
    await until('-3 sent or refused', async () => (await since(from)).length === 1 || await statusIsError());
    await pause(300);
    const negative = await since(from);
    assert.ok(negative.length <= 1, JSON.stringify(negative));
    if (negative.length) assert.deepEqual([negative[0].name, Number(negative[0].value)], [levelName, -3]);
    // Escape: the value kept shown again, nothing sent.
    const before = await level.inputValue();
    from = (await allChanges()).length;
    // "12." is no number yet: Enter keeps it as typed, Escape leaves it.
    await typeOver(level, '12.');
    await page.keyboard.press('Enter');
    await pause(300);
    assert.equal(await level.inputValue(), '12.');
    await page.keyboard.press('Escape');
    await until('the kept value back after "12."', async () => (await level.inputValue()) === before);
    await typeOver(level, '77');
    await page.keyboard.press('Escape');
    await until('the kept value back', async () => (await level.inputValue()) === before);
    // The server sets the value while the trader types: the keys stay as
    // typed; Escape shows the server's value.
    if (id) {
      await typeOver(level, '14');
      assert.equal(await server.command(`set-param ${id} ${levelName} 9`), 'ok');
      await pause(1000);
      assert.equal(await level.inputValue(), '14', "the server's value waits while the trader types");
      await page.keyboard.press('Escape');
      await until("the server's value shown once left", async () => Number(await level.inputValue()) === 9);
    }
    await pause(300);
    assert.deepEqual(await since(from), [], 'nothing sent for Escape');

    // The calendar spread's legs: a leg chosen, each of its numbers typed;
    // a sold leg's "-2" sent as -2.
    const spread = demo.find(n => /spread|arbitrage|calendar/i.test(n));
    if (spread) {
      await choose(spread);
      const legs = pane(page).locator('#legs');
      await legs.waitFor({ timeout: limit(10000) });
      await legs.locator('tr').nth(1).locator('td').first().click();
      const legShares = pane(page).locator('#legEdit #f_Shares');
      await legShares.waitFor({ timeout: limit(10000) });
      const sent = await commit(legShares, '-2', 'Tab');
      if (sent) assert.match(sent.name, /\|Shares$/);
      for (const [i, name] of ['Coeff', 'MaxOrderDepth'].entries()) {
        const input = pane(page).locator(`#legEdit #f_${name}`);
        if (await input.count() && await input.isEnabled()) await commit(input, another(await input.inputValue(), i), 'Enter');
      }
    }

    // Every stopped strategy of the demo: each editable parameter typed over,
    // left by Tab and by Enter in turn (a comment typed may rename the
    // strategy: each is chosen once, before its own fields are typed).
    let typedFields = 0;
    for (const name of demo) {
      await choose(name);
      const ids = await editable().evaluateAll(es => es.map(e => e.id));
      for (const [i, id] of ids.entries()) {
        const input = pane(page).locator(`#${id}`);
        if (!(await input.isEnabled())) continue;
        const text = another(await input.inputValue(), i);
        const sent = await commit(input, text, i % 2 ? 'Enter' : 'Tab');
        if (sent) assert.equal(sent.name, id.slice(2));
        ++typedFields;
      }
    }
    assert.ok(typedFields >= 30, `fields typed: ${typedFields}`);

    // A new limit strategy from the selector: a sale typed "-5" in Shares
    // (over what the row held, key by key), the price typed and Escape in
    // between, "Limit" pressed: it is placed selling 5, listed, chosen and
    // in view.
    const { futures } = await openInstrumentDesk(page);
    const deskCell = instrumentDesk(page).locator('#items tr.item').nth(futures).locator('td').first();
    await deskCell.click();
    const placedBefore = (await recorded(server, 'placements')).length;
    const listed = new Set((await rows(page)).map(r => r.Strategy));
    await drag(page, deskCell, pane(page).locator('#strategies'));
    const dialog = selectorWindow(page);
    await dialog.waitFor({ timeout: limit(10000) });
    const shares = dialog.locator('input.f_Shares').first();
    const price = dialog.locator('input.f_Price').first();
    const rowPrice = await price.inputValue();
    await shares.click();
    await page.keyboard.press('Control+A');
    await page.keyboard.type('-', KEYS);
    await page.keyboard.press('Enter');
    await pause(300);
    await page.keyboard.type('5', KEYS);
    assert.equal(await shares.inputValue(), '-5');
    await page.keyboard.press('Tab');
    await price.click();
    await page.keyboard.press('Control+A');
    await page.keyboard.type('123', KEYS);
    await page.keyboard.press('Escape');
    await until('the row price back', async () => (await price.inputValue()) === rowPrice);
    await dialog.getByRole('button', { name: 'Limit', exact: true }).click();
    await dialog.waitFor({ state: 'detached', timeout: limit(10000) });
    const placed = await until('the limit placed', async () => (await recorded(server, 'placements'))[placedBefore], 15000);
    assert.equal(placed.params.Shares, '-5', JSON.stringify(placed.params));
    assert.equal(Number(placed.params.Price), Number(rowPrice), JSON.stringify(placed.params));
    const name = await until('the new limit listed with its name', async () =>
      (await rows(page)).map(r => r.Strategy).find(n => !listed.has(n) && n !== 'Limit'), 15000);
    // Chosen and in view, in the panel.
    await until('the new strategy chosen in the list', async () => pane(page).locator('#strategies tr.stg[cv-current]', { hasText: name }).count());
    await pane(page).locator('#strategies tr.stg[cv-current]').evaluate(tr => {
      const box = tr.closest('#listBox').getBoundingClientRect(), r = tr.getBoundingClientRect();
      if (r.top < box.top || r.bottom > box.bottom + 1) throw new Error('the chosen row is out of view');
    });
    await until('its panel', async () => (await pane(page).locator('#panel h3').textContent()).trim() === name);
    // Its price as the row had it, in the decimals of the futures' step.
    assert.equal(await pane(page).locator('#f_Price').inputValue(), rowPrice);
    // The new strategy's own fields, typed as the demo's.
    for (const [i, fid] of (await editable().evaluateAll(es => es.map(e => e.id))).entries()) {
      const input = pane(page).locator(`#${fid}`);
      if (fid === 'f_Shares' || fid === 'f_BasketSize' || !(await input.isEnabled())) continue;
      // The price stays on its step, above the market: the sale rests.
      const text = fid === 'f_Price' ? String(Number(rowPrice) + 1000) : another(await input.inputValue(), i);
      await commit(input, text, i % 2 ? 'Enter' : 'Tab');
    }
    // Space ticks it, S asks to start it; Enter answers Yes, and the keys are
    // back on the list, on its row.
    await pane(page).locator('#strategies tr.stg[cv-current] td').nth(1).click();
    await page.keyboard.press('Space');
    await until('ticked', async () => (await rows(page)).find(r => r.Strategy === name)?.['✓'] === '✓');
    await page.keyboard.press('s');
    await question(page).waitFor({ timeout: limit(10000) });
    await page.keyboard.press('Enter');
    await question(page).waitFor({ state: 'detached', timeout: limit(10000) });
    let keysAt = '';
    await until('the keys on the list', async () => (keysAt = await focused(page)) === 'table#strategies')
      .catch(async e => {
        const active = await page.evaluate(() => document.querySelector('.cv-active')?.getAttribute('aria-label'));
        throw new Error(`${e.message}: the keys are at ${keysAt}, in ${active}`);
      });
    await page.keyboard.press('ArrowUp');
    await until('ArrowUp moves the chosen row', async () =>
      (await pane(page).locator('#strategies tr.stg[cv-current]').textContent()).indexOf(name) < 0);
    await until('the limit running', async () => (await rows(page)).find(r => r.Strategy === name)?.Status === 'Running', 20000);
    // It sells 5, in the server's own words.
    assert.match((await rows(page)).find(r => r.Strategy === name).Description, /^Sell 5 /);
    await shots(page, 'exec-typing');

    assert.deepEqual(errors.filter(e => !/favicon|WebSocket|ERR_CONNECTION_REFUSED/.test(e)), []);
    await page.close();
    shownPage = null;
  } catch (e) {
    await shownPage?.screenshot({ path: join(artifacts, 'exec-typing-failed.png') }).catch(() => null);
    throw e;
  } finally {
    await program?.kill();
    await server.stop();
    rmSync(data, { recursive: true, force: true });
  }
});
