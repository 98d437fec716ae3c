// The option calculators as a trader uses them, in the real program against
// the real SimServer with a fixed seed. The custom calculator: a call and a
// put dragged from the option desk are priced on line and move with the
// market; a typed market price takes it off line and gives that row its
// implied volatility; "Update IV"; back on line; "Calc GM" shows the
// server's margin, and the same option at 5 and -5 gives 0 without asking;
// "Add" opens the symbol form; "Delete" asks with the ticker. The
// single-option calculator from the instrument desk's futures row: 10 puts
// and 10 calls with the near strikes marked; a typed futures price takes it
// off line; another strike count rebuilds it. After a restart both come
// back with their settings and the custom calculator's rows.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { mkdtempSync, readFileSync, rmSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { artifacts, focused, launchBrowser, limit, openDesktop, settled } from '../../../Platform/Display/browser/host.mjs';
import { askToClose, frame, freePort, instrumentDesk, login, mainWindow, marketMoves, openInstrumentDesk, startProgram, startServer, until } from '../../Support/browser/program.mjs';

const SEED = 35;
const optionDesk = page => page.locator('.cv-dock-group', { has: page.locator('#valueType') });
// The calculators' own pane windows (a dock group may hold several as tabs).
const custom = page => page.locator('.cv-dock-body > .cv-window', { has: page.locator('#calcGM') });
const single = page => page.locator('.cv-dock-body > .cv-window', { has: page.locator('#putsTitle') })
  .filter({ has: page.locator('#futures') });
const rows = (pane, id) => pane.locator(`#${id} tr`).evaluateAll(trs =>
  trs.filter(tr => tr.querySelector('td')).map(tr => [...tr.querySelectorAll('td')].map(td => td.textContent.trim())));
const heads = (pane, id) => pane.locator(`#${id} th[attrPath]`).evaluateAll(hs => hs.map(h => h.getAttribute('attrPath')));
async function column(pane, id, path) {
  const i = (await heads(pane, id)).indexOf(path);
  return (await rows(pane, id)).map(r => r[i]);
}
const num = text => Number(String(text).replace(/\s/g, ''));

// Every header of the pane in view and whole.
async function checkLayout(pane) {
  const bad = await pane.evaluate(g => {
    const box = g.getBoundingClientRect();
    return [...g.querySelectorAll('th, button, label')].filter(h => getComputedStyle(h).display !== 'none').map(h => {
      const r = h.getBoundingClientRect();
      return { text: h.textContent.trim(), in: r.left >= box.left - 1 && r.right <= box.right + 1,
        cut: h.scrollWidth > h.clientWidth + 1 };
    }).filter(h => !h.in || h.cut);
  });
  assert.deepEqual(bad, [], 'every header and control in view and whole');
}

async function drag(page, from, to) {
  const a = await from.boundingBox();
  const b = await to.boundingBox();
  await page.mouse.move(a.x + a.width / 2, a.y + a.height / 2);
  await page.mouse.down();
  await page.mouse.move(a.x + a.width / 2 + 10, a.y + a.height / 2 + 6, { steps: 3 });
  await page.mouse.move(b.x + b.width / 2, b.y + b.height / 2, { steps: 12 });
  await page.locator('.cv-drag-ghost').waitFor({ timeout: limit(5000) });
  await page.mouse.up();
}

async function typeInto(page, field, text, key = 'Enter') {
  await field.click();
  await page.keyboard.press('End');
  const length = (await field.inputValue()).length;
  for (let i = 0; i < length; i++) await page.keyboard.press('Backspace');
  await page.keyboard.type(text);
  await page.keyboard.press(key);
}

let browser;
before(async () => { browser = await launchBrowser(); });
after(async () => { await browser?.close(); });

test('the calculators: dropped options, off line and back, margin, the strike table, a restart', async () => {
  const data = mkdtempSync(join(tmpdir(), 'colvane-calculators-'));
  const [port, listPort] = [await freePort(), await freePort()];
  const server = await startServer(data, port, listPort, SEED, ['--margin-delay-ms', '300']);
  let program;
  let underlying;
  let customTickers;
  let page;
  let errors;
  try {
    try {
      program = await startProgram(data, listPort);
      ({ page, errors } = await openDesktop(browser, program.url, { width: 1920, height: 1080 }));
      await login(page, data, 'trader');
      const { tickers, futures } = await openInstrumentDesk(page);
      underlying = tickers[futures];

      // The option desk of the futures, then the calculator from the strip.
      await instrumentDesk(page).locator('#items tr.item').nth(futures).click();
      await instrumentDesk(page).locator('#optionDesk').click();
      await optionDesk(page).waitFor({ timeout: limit(15000) });
      await until('the boards', async () => (await rows(optionDesk(page), 'calls')).length === 10, 15000);
      const calculator = mainWindow(page).getByRole('button', { name: 'Calculator', exact: true });
      assert.equal(await calculator.isEnabled(), true);
      await calculator.click();
      await custom(page).waitFor({ timeout: limit(10000) });
      const pane = custom(page);
      assert.match(await pane.locator('#mode').textContent(), /On line/);

      // The call and the put near the money of the desk's second column (a
      // series that does not expire today) dragged onto it.
      const callBid = (await heads(optionDesk(page), 'calls')).indexOf('Symbol2.Bid');
      const putBid = (await heads(optionDesk(page), 'puts')).indexOf('Symbol2.Bid');
      await drag(page, optionDesk(page).locator('#calls tr.near').locator('td').nth(callBid), pane.locator('#rows'));
      await until('one row', async () => (await rows(pane, 'rows')).length === 1);
      await drag(page, optionDesk(page).locator('#puts tr.near').locator('td').nth(putBid), pane.locator('#rows'));
      await until('two rows', async () => (await rows(pane, 'rows')).length === 2);
      customTickers = await column(pane, 'rows', 'Symbol');
      assert.match(customTickers[0], /C\d+$/);
      assert.match(customTickers[1], /P\d+$/);
      await until('priced', async () => (await column(pane, 'rows', 'TheorPrice')).every(v => num(v) > 0) &&
        (await column(pane, 'rows', 'RightPrice')).every(v => num(v) > 0) &&
        (await column(pane, 'rows', 'Delta')).every(v => v !== '' && num(v) !== 0)).catch(async e => {
        await page.screenshot({ path: join(artifacts, 'custom-not-priced.png') });
        throw new Error(`${e.message}: ${JSON.stringify(await heads(pane, 'rows'))} ${JSON.stringify(await rows(pane, 'rows'))}`);
      });
      // Priced as the market moves.
      const still = JSON.stringify(await rows(pane, 'rows'));
      await until('moving', async () => JSON.stringify(await rows(pane, 'rows')) !== still, 5000);
      await settled(page);
      await checkLayout(pane);
      await page.screenshot({ path: join(artifacts, 'custom-online-1920x1080.png') });

      // A market price typed into the call's Last: off line, its implied
      // volatility; the put keeps its own inputs.
      await pane.locator('#rows tr').nth(1).click();
      await until('the row chosen', async () => (await pane.locator('#chosen').textContent()).trim() === customTickers[0]);
      const lastNow = num(await pane.locator('#last').inputValue());
      const typed = String(Math.round(lastNow * 1.3 + 5));
      await typeInto(page, pane.locator('#last'), typed);
      await until('off line', async () => /Off line/.test(await pane.locator('#mode').textContent()));
      assert.equal(await pane.locator('#onLine').isChecked(), false);
      await until('its implied volatility', async () => num((await column(pane, 'rows', 'ImpVolatility'))[0]) > 0);
      assert.equal(num((await column(pane, 'rows', 'Last'))[0]), num(typed));
      const offLine = JSON.stringify(await rows(pane, 'rows'));
      await marketMoves(page);
      assert.equal(JSON.stringify(await rows(pane, 'rows')), offLine, 'off line the market does not reach the rows');
      await page.screenshot({ path: join(artifacts, 'custom-offline-1920x1080.png') });
      await pane.locator('#updateIV').click();
      await until('the implied volatility updated', async () => num((await column(pane, 'rows', 'ImpVolatility'))[0]) > 0);

      // Back on line from the keyboard: the rows follow the market again.
      await pane.locator('#onLine').focus();
      await page.keyboard.press('Space');
      await until('on line', async () => /On line/.test(await pane.locator('#mode').textContent()));
      await until('the market price again', async () => num((await column(pane, 'rows', 'Last'))[0]) !== num(typed));
      assert.equal(num((await column(pane, 'rows', 'ImpVolatility'))[0]), 0);

      // The margin from the server.
      await pane.locator('#calcGM').click();
      await until('the margin', async () => num(await pane.locator('#gm').textContent()) > 0, 5000);

      // "Add": the symbol form; the call again at -5, the first call at 5,
      // the put out of the margin: GM 0 without a server call.
      await pane.locator('#rows').focus();
      await page.keyboard.press('Insert');
      const add = frame(page, 'Add option');
      await add.waitFor({ timeout: limit(10000) });
      // Typed once the ticker field has the caret (a key sent sooner is lost).
      await until('the ticker field focused', async () => (await focused(page)) === 'input#ticker');
      // An unknown ticker (markup included) is refused by name, as text; the
      // dialog stays open with the caret in its field.
      await page.keyboard.type('NOPE<b>1</b>');
      await page.keyboard.press('Enter');
      await until('the refusal names the ticker', async () =>
        (await add.locator('#status').textContent()).trim() === "Instrument 'NOPE<b>1</b>' not found", 5000)
        .catch(async e => { throw new Error(`${e.message}: ${await add.locator('#status').textContent()}`); });
      assert.equal(await add.locator('#status b').count(), 0, 'the ticker shown as text');
      await page.screenshot({ path: join(artifacts, 'custom-add-unknown.png') });
      assert.equal(await add.isVisible(), true);
      await until('the ticker field focused again', async () => (await focused(page)) === 'input#ticker', 5000)
        .catch(async e => { throw new Error(`${e.message}: ${await focused(page)}`); });
      await page.keyboard.press('Control+A');
      await page.keyboard.type(customTickers[0]);
      await page.keyboard.press('Tab');
      await page.keyboard.press('Control+A');
      await page.keyboard.type('-5');
      await page.keyboard.press('Enter');
      await add.waitFor({ state: 'detached', timeout: limit(10000) });
      await until('three rows', async () => (await rows(pane, 'rows')).length === 3);
      assert.equal((await column(pane, 'rows', 'Shares'))[2], '-5');
      await pane.locator('#rows tr').nth(1).click();
      await until('the first call chosen', async () => (await pane.locator('#shares').isEnabled()) &&
        (await pane.locator('#shares').inputValue()) === '1' &&
        (await pane.locator('#chosen').textContent()).trim() === customTickers[0]);
      await typeInto(page, pane.locator('#shares'), '5');
      await until('its shares', async () => (await column(pane, 'rows', 'Shares'))[0] === '5').catch(async e => {
        throw new Error(`${e.message}: ${await pane.locator('#status').textContent()} / ${await pane.locator('#shares').inputValue()}`);
      });
      await pane.locator('#rows tr').nth(2).click();
      await until('the put chosen', async () => (await pane.locator('#chosen').textContent()).trim() === customTickers[1]);
      await pane.locator('#inGM').click();
      await until('the put out of GM', async () => !(await pane.locator('#inGM').isChecked()));
      await pane.locator('#calcGM').click();
      await until('GM 0', async () => num(await pane.locator('#gm').textContent()) === 0, 3000);

      // "Delete" asks with the ticker; Escape keeps the row.
      await pane.locator('#rows tr').nth(3).click();
      await page.keyboard.press('Delete');
      const question = page.locator('.cv-window', { hasText: customTickers[0] }).filter({ has: page.locator('button') }).last();
      await question.waitFor({ timeout: limit(10000) });
      await page.screenshot({ path: join(artifacts, 'custom-delete-question.png') });
      await page.keyboard.press('Escape');
      // The question gone (the pane itself also names the ticker and has buttons).
      await page.locator('.cv-window[aria-modal="true"]', { hasText: customTickers[0] }).waitFor({ state: 'detached' });
      assert.equal((await rows(pane, 'rows')).length, 3);

      // The single-option calculator of the futures.
      await instrumentDesk(page).locator('#items tr.item').nth(futures).click();
      await instrumentDesk(page).locator('#optionCalc').focus();
      await page.keyboard.press('Enter');
      await single(page).waitFor({ timeout: limit(15000) }).catch(async e => {
        await page.screenshot({ path: join(artifacts, 'single-not-open.png') });
        throw e;
      });
      const table = single(page);
      await until('10 calls and 10 puts', async () => (await rows(table, 'calls')).length === 10 &&
        (await rows(table, 'puts')).length === 10, 15000);
      assert.equal(await table.locator('#calls tr.near').count(), 2, 'the two near strikes marked');
      assert.equal(await table.locator('#puts tr.near').count(), 2);
      assert.equal((await table.locator('#base').textContent()).trim(), underlying);
      await until('priced', async () => (await column(table, 'calls', 'TheorPrice')).some(v => num(v) > 0));
      await settled(page);
      await checkLayout(table);
      await page.screenshot({ path: join(artifacts, 'single-1920x1080.png') });
      const theor = await column(table, 'calls', 'TheorPrice');
      const price = num(await table.locator('#futures').inputValue());
      await typeInto(page, table.locator('#futures'), String(Math.round(price * 1.05)));
      await until('off line', async () => /Off line/.test(await table.locator('#mode').textContent()));
      await until('priced at the typed price', async () =>
        JSON.stringify(await column(table, 'calls', 'TheorPrice')) !== JSON.stringify(theor));
      await typeInto(page, table.locator('#strikes'), '5', 'Tab');
      await until('16 a side', async () => (await rows(table, 'calls')).length === 16 &&
        (await rows(table, 'puts')).length === 16);
      for (const wrong of ['99', '', '2.5', '-1']) {
        await typeInto(page, table.locator('#strikes'), wrong, 'Tab');
        await until(`'${wrong}' refused`, async () =>
          (await table.locator('#status').textContent()).trim() === 'Strikes must be a whole number from 0 to 50');
        assert.equal(await table.locator('#strikes').inputValue(), '5');
        assert.equal((await rows(table, 'calls')).length, 16);
        // The next accepted input ends the refusal.
        await typeInto(page, table.locator('#futures'), String(Math.round(price * 1.05)));
        await until('the refusal over', async () => /call and \d+ put rows/.test(await table.locator('#status').textContent()));
      }

      await page.setViewportSize({ width: 1280, height: 720 });
      await until('fitted to 1280', async () => (await mainWindow(page).boundingBox())?.width === 1280);
      await settled(page);
      await page.screenshot({ path: join(artifacts, 'calculators-1280x720.png') });
      await checkLayout(custom(page));
      await checkLayout(single(page));
      await page.setViewportSize({ width: 1920, height: 1080 });

      const closing = await askToClose(page);
      await page.keyboard.press('Enter');
      assert.equal(await program.exited, 0);
      assert.deepEqual(errors.filter(e => !/favicon|WebSocket|ERR_CONNECTION_REFUSED/.test(e)), []);
      await page.close();
    } catch (e) {
      await page?.screenshot({ path: join(artifacts, 'calculators-failed.png') }).catch(() => {});
      throw e;
    } finally {
      await program?.kill();
    }

    // Started again: both calculators back, the custom one with its rows.
    program = await startProgram(data, listPort);
    ({ page } = await openDesktop(browser, program.url, { width: 1920, height: 1080 }));
    const form = frame(page, 'Connection');
    await form.waitFor({ timeout: limit(20000) });
    await page.keyboard.press('Escape');
    await form.waitFor({ state: 'detached', timeout: limit(10000) });
    await custom(page).waitFor({ timeout: limit(10000) });
    await single(page).waitFor({ timeout: limit(10000) });
    await mainWindow(page).getByRole('button', { name: 'Connect', exact: true }).click();
    await login(page, data, 'trader');
    await until('the rows after login', async () => (await rows(custom(page), 'rows')).length === 3, 15000);
    assert.deepEqual(await column(custom(page), 'rows', 'Symbol'), [customTickers[0], customTickers[1], customTickers[0]]);
    assert.deepEqual(await column(custom(page), 'rows', 'Shares'), ['5', '1', '-5']);
    await until('the strike table after login', async () => (await rows(single(page), 'calls')).length === 16, 15000);
    assert.equal((await single(page).locator('#base').textContent()).trim(), underlying);
    assert.equal(await single(page).locator('#strikes').inputValue(), '5');
    await settled(page);
    await page.screenshot({ path: join(artifacts, 'calculators-after-restart.png') });
    const log = readFileSync(join(data, 'Log', 'colvane.log'), 'utf8');
    const bad = log.split('\n').filter(l => /\berror\b/i.test(l) && /alculator/.test(l) && !/Strikes must/.test(l));
    assert.deepEqual(bad, []);
    await page.close();
  } finally {
    await program?.kill();
    await server.stop();
    rmSync(data, { recursive: true, force: true });
  }
});
