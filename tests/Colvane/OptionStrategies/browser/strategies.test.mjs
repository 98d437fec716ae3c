// The strategy monitor as a trader uses it, in the real program against the
// real SimServer with a fixed seed: "Strategy monitor" on the instrument
// desk opens one on the chosen futures; "Option strategies" opens the monitor; a
// futures dragged from the instrument desk onto its list lists the templates
// built on its nearest series not expiring today, valued with greeks, profit, loss and margin; the filters
// narrow the list; units, a typed price and "Reset"; the auto-update; the
// series chosen; a template added with four legs, a copy refused under a
// taken name and accepted under a new one, a deletion asked first; the
// templates exported and imported back; an instance dragged onto the custom
// calculator and shown on an option chart. The three forms are pictured at
// 1920x1080 and 1280x720.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { mkdtempSync, readFileSync, rmSync, existsSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { artifacts, launchBrowser, limit, openDesktop, settled } from '../../../Platform/Display/browser/host.mjs';
import { askToClose, closePanes, drag, frame, freePort, instrumentDesk, login, mainWindow, marketMoves, openInstrumentDesk, startProgram, startServer, until } from '../../Support/browser/program.mjs';

const SEED = 38;
const monitorPane = page => page.locator('.cv-dock-body > .cv-window', { has: page.locator('#instances') });
const custom = page => page.locator('.cv-dock-body > .cv-window', { has: page.locator('#calcGM') });
const chartPane = page => page.locator('.cv-dock-body > .cv-window', { has: page.locator('#greek') });
const text = async loc => ((await loc.textContent()) || '').trim();
const num = t => Number(String(t).replace(/\s/g, ''));
const heads = (pane, id) => pane.locator(`#${id} th[attrPath]`).evaluateAll(hs => hs.map(h => h.getAttribute('attrPath')));
const rows = (pane, id) => pane.locator(`#${id} tr`).evaluateAll(trs =>
  trs.filter(tr => tr.querySelector('td')).map(tr => [...tr.querySelectorAll('td')].map(td => td.textContent.trim())));
// The instances by template name: { name: { path: text } }.
async function instances(pane) {
  const paths = await heads(pane, 'instances');
  const out = {};
  for (const r of await rows(pane, 'instances'))
    out[r[0]] = Object.fromEntries(paths.map((p, i) => [p, r[i]]));
  return out;
}
const names = async pane => Object.keys(await instances(pane));
const templates = async pane => (await rows(pane, 'models')).map(r => r[0]);
// The template form (adding, copying or editing) and the leg form.
const templateForm = page => page.locator('.cv-window[aria-modal="true"]', { has: page.locator('#addItem') });
const legForm = page => page.locator('.cv-window[aria-modal="true"]', { has: page.locator('#strikeShift') });
const row = (pane, id, name) => pane.locator(`#${id} tr`, { has: pane.page().locator('td', { hasText: new RegExp(`^${name.replace(/[()]/g, '\\$&')}$`) }) });

async function typeInto(page, loc, value, key = 'Enter') {
  await loc.click();
  await page.keyboard.press('Control+A');
  await page.keyboard.type(value);
  await page.keyboard.press(key);
}
// Every header, button and label of a frame inside it and not cut.
async function checkLayout(loc, what) {
  const bad = await loc.evaluate(g => {
    const box = g.getBoundingClientRect();
    return [...g.querySelectorAll('th, button, label, select, input')].filter(h => getComputedStyle(h).display !== 'none' &&
      h.getBoundingClientRect().width > 0).map(h => {
      const r = h.getBoundingClientRect();
      return { text: h.textContent.trim() || h.id, in: r.left >= box.left - 1 && r.right <= box.right + 1 &&
        r.bottom <= box.bottom + 1, cut: h.tagName !== 'SELECT' && h.tagName !== 'INPUT' && h.scrollWidth > h.clientWidth + 1 };
    }).filter(h => !h.in || h.cut);
  });
  assert.deepEqual(bad, [], `${what}: every header and control in view and whole`);
}
// A modal window (a dialog, a question, a message) saying the text.
const modal = (page, text) => page.locator('.cv-window[aria-modal="true"]', { hasText: text }).last();
// A message box answered with Enter once it says what is expected.
async function answer(page, pattern) {
  const box = modal(page, pattern);
  await box.waitFor({ timeout: limit(10000) });
  await page.keyboard.press('Enter');
  await box.waitFor({ state: 'detached', timeout: limit(10000) });
}

let browser;
before(async () => { browser = await launchBrowser(); });
after(async () => { await browser?.close(); });

test('the strategy monitor: a futures dropped, filters, units, a typed price, templates, export, calculator, chart', async () => {
  const data = mkdtempSync(join(tmpdir(), 'colvane-strategies-'));
  const [port, listPort] = [await freePort(), await freePort()];
  const server = await startServer(data, port, listPort, SEED);
  let program;
  try {
    program = await startProgram(data, listPort);
    const { page, errors } = await openDesktop(browser, program.url, { width: 1920, height: 1080 });
    try {
      await login(page, data, 'trader');
      const { tickers, futures: futuresRow } = await openInstrumentDesk(page);
      const futures = tickers[futuresRow];
      // The strategy monitors need the room: the first start's Messages and
      // Orders & trades closed.
      await closePanes(page, 'Messages', 'Orders & trades');

      // From the desk: the futures chosen, "Strategy monitor" opens a monitor
      // on it with its strategies; closed again.
      await instrumentDesk(page).locator('#items tr.item').nth(futuresRow).click();
      await instrumentDesk(page).locator('#strategyMonitor').click();
      const fromDesk = page.locator('.cv-dock-group', { has: page.locator('#instances') });
      await fromDesk.waitFor({ timeout: limit(10000) });
      await until('the futures of the desk as its base', async () => (await text(fromDesk.locator('#base'))) === futures);
      await until('its strategies listed', async () => (await names(fromDesk)).length >= 10, 15000);
      await page.screenshot({ path: join(artifacts, 'strategies-from-desk-1920x1080.png') });
      await fromDesk.locator('.cv-dock-close').first().click();
      await fromDesk.waitFor({ state: 'detached', timeout: limit(10000) });

      // "Option strategies": the monitor asks for an underlying.
      await mainWindow(page).getByRole('button', { name: 'Option strategies', exact: true }).click();
      const pane = monitorPane(page);
      await pane.waitFor({ timeout: limit(10000) });
      await until('the monitor asks for a base', async () => /Drop a futures/.test(await text(pane.locator('#status'))));
      assert.equal(await text(pane.locator('#base')), '—');

      // The futures dropped from the desk on the empty list area (the middle
      // of the room below the list's heads): its nearest series that does
      // not expire today, the instances.
      const dropped = async () => {
        for (let attempt = 1; ; ++attempt) {
          await drag(page, instrumentDesk(page).locator('#items tr.item').nth(futuresRow).locator('td').first(), pane.locator('#list'));
          try {
            return await until('the base', async () => (await text(pane.locator('#base'))) === futures, 10000);
          } catch (e) {
            await page.screenshot({ path: join(artifacts, `strategies-drop-missed-${attempt}.png`) });
            console.log('the log after a missed drop:\n' + readFileSync(join(data, 'Log', 'colvane.log'), 'utf8').split('\n').slice(-15).join('\n'));
            if (attempt === 3) throw e;
          }
        }
      };
      await dropped();
      const seriesTexts = () => pane.locator('#series option').allTextContents();
      await until('the series listed', async () => (await seriesTexts()).length >= 2);
      const today = new Date();
      const todayText = `${String(today.getUTCDate()).padStart(2, '0')}.${String(today.getUTCMonth() + 1).padStart(2, '0')}.${today.getUTCFullYear()}`;
      const chosenSeries = async () => pane.locator('#series').evaluate(s => s.options[s.selectedIndex]?.text);
      assert.equal((await seriesTexts())[0], todayText, 'the series that expires today is offered');
      assert.equal(await chosenSeries(), (await seriesTexts())[1], 'the nearest series that does not expire today');
      await until('instances listed', async () => (await names(pane)).length >= 10, 15000);
      // Built again once the series' quotes and volatilities have come.
      await until('the list valued at the market', async () => {
        const straddle = (await instances(pane))['Long Straddle'];
        return straddle && num(straddle.Market) > 0 && num(straddle.Vega) > 0;
      }, 20000);
      assert.equal((await templates(pane)).length, 23, 'the templates still listed');
      const paths = await heads(pane, 'instances');
      for (const p of ['TPrice', 'Market', 'Delta', 'Theta', 'Vega', 'Profit', 'Loss', 'PL', 'GM'])
        assert.ok(paths.includes(p), `the column ${p}`);
      await until('margins from the server', async () =>
        Object.values(await instances(pane)).some(i => num(i.GM) > 0), 15000);
      const all = await instances(pane);
      assert.ok(num(all['Long Straddle'].TPrice) > 0, 'a straddle has a price');
      assert.equal(num(all['Long Straddle'].Profit), 0, 'a long straddle gains without limit');
      assert.ok(num(all['Long Straddle'].Loss) < 0, 'and loses at most its premium');
      assert.ok(num(all['Bull Call Spread'].Profit) > 0 && num(all['Bull Call Spread'].PL) !== 0);
      assert.match(await text(pane.locator('#status')), /^\d+ strategies$/);
      assert.equal((await seriesTexts())[0], todayText, 'the series that expires today');
      await settled(page);
      await checkLayout(pane, 'the monitor');
      await page.screenshot({ path: join(artifacts, 'strategies-monitor-1920x1080.png') });

      // The class filter lists the templates' classes.
      assert.deepEqual(await pane.locator('#classFilter option').allTextContents(),
        ['[All]', 'Back spread', 'Butterfly', 'Calendar Spread', 'Condor', 'Ratio Spread', 'Spread', 'Straddle', 'Strangle']);
      await pane.locator('#classFilter').selectOption('Straddle');
      await until('the straddles', async () => (await names(pane)).every(n => /Straddle/.test(n)) && (await names(pane)).length === 2);
      await pane.locator('#classFilter').selectOption('[All]');
      await until('every class again', async () => (await names(pane)).length === Object.keys(all).length);

      // Each view narrows the list as it says.
      const narrowed = async (id, choice, check) => {
        const before = await names(pane);
        await pane.locator(`#${id}`).selectOption(choice);
        await until(`${id} ${choice}`, async () => (await names(pane)).length < before.length);
        const kept = await names(pane);
        check(kept);
        await pane.locator(`#${id}`).selectOption('None');
        await until(`${id} none`, async () => (await names(pane)).length >= before.length);
      };
      await narrowed('MarketFilter', 'Bull', kept => {
        assert.ok(kept.includes('Bull Call Spread') && kept.includes('Bull Put Spread'), `${kept}`);
        assert.ok(!kept.some(n => /^Bear /.test(n)), `${kept}`);
      });
      await narrowed('LossFilter', 'Limit', kept => {
        assert.ok(!kept.includes('Short Straddle') && !kept.includes('Short Strangle'), `${kept}`);
        assert.ok(kept.includes('Long Straddle'), `${kept}`);
      });
      await narrowed('TimeFilter', 'Negative', kept => {
        assert.ok(kept.includes('Long Straddle') && !kept.includes('Short Straddle'), `${kept}`);
      });
      await narrowed('VolFilter', 'Up', kept => {
        assert.ok(kept.includes('Long Strangle') && !kept.includes('Short Strangle'), `${kept}`);
      });

      // Three units: every leg three times.
      const legShares = async name => num((await instances(pane))[name].TShares);
      assert.equal(await legShares('Long Straddle'), 2);
      await typeInto(page, pane.locator('#shares'), '3');
      await until('three units', async () => (await legShares('Long Straddle')) === 6);
      assert.equal(await legShares('Ratio Spread Call'), 9);  // 1 and 2 shares a unit
      // Units of 0 are refused with a reason, from the keyboard (Escape puts back).
      await typeInto(page, pane.locator('#shares'), '0');
      await until('0 refused', async () => /Shares/.test(await text(pane.locator('#status'))));
      assert.equal(await pane.locator('#shares').inputValue(), '3');

      // A typed price: no auto-update, the list valued there; "Reset" puts the
      // market back.
      // The program answers the click: the box follows the monitor's setting.
      await pane.locator('#autoUpdate').click();
      await until('auto-update on', async () => !(await pane.locator('#period').isDisabled()));
      const market = num(await pane.locator('#price').inputValue());
      const typed = String(Math.round(market * 1.03));
      const straddleBefore = (await instances(pane))['Long Straddle'].TPrice;
      await typeInto(page, pane.locator('#price'), typed);
      await until('auto-update off', async () => !(await pane.locator('#autoUpdate').isChecked()));
      assert.equal(await pane.locator('#period').isDisabled(), true);
      await until('valued at the typed price', async () => (await instances(pane))['Long Straddle']?.TPrice !== straddleBefore);
      await marketMoves(page);
      assert.equal(await pane.locator('#price').inputValue(), typed, 'the market does not move a typed price');
      await pane.locator('#reset').click();
      await until('the market price back', async () => (await pane.locator('#price').inputValue()) !== typed);
      assert.equal(await pane.locator('#shares').inputValue(), '1');

      // Auto-update every 5 s follows the market.
      await pane.locator('#autoUpdate').focus();
      await page.keyboard.press('Space');
      await until('auto-update on', async () => !(await pane.locator('#period').isDisabled()));
      await typeInto(page, pane.locator('#period'), '5');
      assert.equal(await pane.locator('#period').inputValue(), '5');
      const first = await pane.locator('#price').inputValue();
      await until('the price follows the market', async () => (await pane.locator('#price').inputValue()) !== first, 20000);
      await pane.locator('#autoUpdate').click();
      await until('auto-update off', async () => pane.locator('#period').isDisabled());

      // Another series: the list is built on it.
      const listed = await seriesTexts();
      await pane.locator('#series').selectOption({ label: listed[1] });
      await until('the second series', async () => (await chosenSeries()) === listed[1]);
      await until('instances on it', async () => (await names(pane)).length >= 10, 15000);
      await pane.locator('#series').selectOption({ label: listed[0] });
      await until('the first series again', async () => (await chosenSeries()) === listed[0]);

      // At 1280x720.
      await page.setViewportSize({ width: 1280, height: 720 });
      await until('fitted to 1280', async () => (await mainWindow(page).boundingBox())?.width === 1280);
      await settled(page);
      await checkLayout(pane, 'the monitor at 1280');
      await page.screenshot({ path: join(artifacts, 'strategies-monitor-1280x720.png') });
      await page.setViewportSize({ width: 1920, height: 1080 });
      await until('fitted to 1920', async () => (await mainWindow(page).boundingBox())?.width === 1920);
      await settled(page);

      // "Add strategy": a template of four legs.
      const before = await templates(pane);
      assert.equal(before.length, 23);
      await pane.getByRole('button', { name: 'Add strategy', exact: true }).click();
      const form = templateForm(page);
      await form.waitFor({ timeout: limit(10000) });
      await typeInto(page, form.locator('#name'), 'Iron Butterfly', 'Tab');
      await page.keyboard.type('Butterfly');
      const legs = [['Option put', '-1', '1'], ['Option put', '0', '-1'], ['Option call', '0', '-1'], ['Option call', '1', '1']];
      for (const [kind, shift, shares] of legs) {
        await form.locator('#addItem').click();
        const leg = legForm(page);
        await leg.waitFor({ timeout: limit(10000) });
        await leg.locator('#kind').selectOption(kind);
        await typeInto(page, leg.locator('#strikeShift'), shift, 'Tab');
        await typeInto(page, leg.locator('#seriesShift'), '0', 'Tab');
        await typeInto(page, leg.locator('#shares'), shares, 'Tab');
        if (kind === 'Option call' && shift === '1') {
          await checkLayout(leg, 'the leg form');
          await page.screenshot({ path: join(artifacts, 'strategies-leg-1920x1080.png') });
        }
        await page.keyboard.press('Enter');
        await leg.waitFor({ state: 'detached', timeout: limit(10000) });
      }
      await until('four legs', async () => (await rows(form, 'items')).length === 4);
      await checkLayout(form, 'the template form');
      await page.screenshot({ path: join(artifacts, 'strategies-template-1920x1080.png') });
      await form.locator('#ok').click();
      await form.waitFor({ state: 'detached', timeout: limit(10000) });
      await until('the new template', async () => (await templates(pane)).includes('Iron Butterfly'));
      const added = (await rows(pane, 'models')).find(r => r[0] === 'Iron Butterfly');
      assert.equal(added[2], '4');
      await until('its instance', async () => (await names(pane)).includes('Iron Butterfly'), 15000);

      // "Copy" of "Bull Call Spread" under its own name is refused, under a
      // new one kept.
      await row(pane, 'models', 'Bull Call Spread').click();
      await pane.getByRole('button', { name: 'Copy', exact: true }).click();
      const copy = templateForm(page);
      await copy.waitFor({ timeout: limit(10000) });
      assert.equal(await copy.locator('#name').inputValue(), 'Bull Call Spread');
      await copy.locator('#ok').click();
      await modal(page, "A strategy named 'Bull Call Spread' exists").waitFor({ timeout: limit(10000) });
      await page.screenshot({ path: join(artifacts, 'strategies-copy-refused-1920x1080.png') });
      // A message of its own is answered; the form stays with the name.
      const refusal = page.locator('.cv-window[aria-modal="true"]', { hasText: "A strategy named 'Bull Call Spread' exists" })
        .filter({ hasNot: page.locator('#addItem') });
      if (await refusal.count()) {
        await page.keyboard.press('Enter');
        await refusal.waitFor({ state: 'detached', timeout: limit(10000) });
      }
      await copy.waitFor({ timeout: limit(5000) });
      await typeInto(page, copy.locator('#name'), 'Bull Call Spread wide', 'Tab');
      await copy.locator('#ok').click();
      await copy.waitFor({ state: 'detached', timeout: limit(10000) });
      await until('the copy', async () => (await templates(pane)).includes('Bull Call Spread wide'));

      // "Delete strategy" asks first: Escape keeps it, Enter deletes it.
      await row(pane, 'models', 'Bull Call Spread wide').click();
      await pane.getByRole('button', { name: 'Delete strategy', exact: true }).click();
      const ask = page.locator('.cv-window[aria-modal="true"]', { hasText: "Bull Call Spread wide" });
      await ask.waitFor({ timeout: limit(10000) });
      await page.keyboard.press('Escape');
      await ask.waitFor({ state: 'detached', timeout: limit(10000) });
      assert.ok((await templates(pane)).includes('Bull Call Spread wide'));
      await row(pane, 'models', 'Bull Call Spread wide').click();
      await pane.getByRole('button', { name: 'Delete strategy', exact: true }).click();
      await answer(page, "Bull Call Spread wide");
      await until('the copy deleted', async () => !(await templates(pane)).includes('Bull Call Spread wide'));

      // Export and import: the template deleted comes back with its legs.
      const file = join(data, 'iron.xml');
      await row(pane, 'models', 'Iron Butterfly').click();
      await pane.getByRole('button', { name: 'Export', exact: true }).click();
      const exportForm = frame(page, 'Export to file');
      await exportForm.waitFor({ timeout: limit(10000) });
      await typeInto(page, exportForm.locator('#file'), file);
      await answer(page, 'successfully exported');
      await exportForm.waitFor({ state: 'detached', timeout: limit(10000) });
      await until('the file', async () => existsSync(file));
      assert.match(readFileSync(file, 'utf8'), /Iron Butterfly/);
      // Importing it while the template exists is refused whole.
      await pane.getByRole('button', { name: 'Import', exact: true }).click();
      let importForm = frame(page, 'Import from file');
      await importForm.waitFor({ timeout: limit(10000) });
      await typeInto(page, importForm.locator('#file'), file);
      await modal(page, "A strategy named 'Iron Butterfly' exists").waitFor({ timeout: limit(10000) });
      await page.screenshot({ path: join(artifacts, 'strategies-import-refused-1920x1080.png') });
      for (let i = 0; i < 3 && await page.locator('.cv-window[aria-modal="true"]').count(); ++i) {
        await page.keyboard.press('Escape');
        await settled(page);
      }
      await importForm.waitFor({ state: 'detached', timeout: limit(10000) });
      assert.equal((await templates(pane)).filter(n => n === 'Iron Butterfly').length, 1);
      await row(pane, 'models', 'Iron Butterfly').click();
      await page.keyboard.press('Delete');
      await answer(page, 'Iron Butterfly');
      await until('deleted', async () => !(await templates(pane)).includes('Iron Butterfly'));
      await pane.getByRole('button', { name: 'Import', exact: true }).click();
      importForm = frame(page, 'Import from file');
      await importForm.waitFor({ timeout: limit(10000) });
      await typeInto(page, importForm.locator('#file'), file);
      await answer(page, 'successfully imported');
      await importForm.waitFor({ state: 'detached', timeout: limit(10000) });
      await until('imported back', async () => (await templates(pane)).includes('Iron Butterfly'));
      assert.equal((await rows(pane, 'models')).find(r => r[0] === 'Iron Butterfly')[2], '4');

      // The forms at 1280x720: the template with its legs and a leg.
      await page.setViewportSize({ width: 1280, height: 720 });
      await until('fitted to 1280', async () => (await mainWindow(page).boundingBox())?.width === 1280);
      await row(pane, 'models', 'Iron Butterfly').click();
      await pane.getByRole('button', { name: 'Edit', exact: true }).click();
      const edit = templateForm(page);
      await edit.waitFor({ timeout: limit(10000) });
      await until('its legs', async () => (await rows(edit, 'items')).length === 4);
      await checkLayout(edit, 'the template form at 1280');
      await page.screenshot({ path: join(artifacts, 'strategies-template-1280x720.png') });
      await edit.locator('#items tr:has(td)').first().click();
      await page.keyboard.press('Enter');
      const leg = legForm(page);
      await leg.waitFor({ timeout: limit(10000) });
      await checkLayout(leg, 'the leg form at 1280');
      await page.screenshot({ path: join(artifacts, 'strategies-leg-1280x720.png') });
      await page.keyboard.press('Escape');
      await leg.waitFor({ state: 'detached', timeout: limit(10000) });
      await page.keyboard.press('Escape');
      await edit.waitFor({ state: 'detached', timeout: limit(10000) });
      await page.setViewportSize({ width: 1920, height: 1080 });
      await until('fitted to 1920', async () => (await mainWindow(page).boundingBox())?.width === 1920);

      // A long straddle dragged onto the custom calculator: its call and put.
      await mainWindow(page).getByRole('button', { name: 'Calculator', exact: true }).click();
      await custom(page).waitFor({ timeout: limit(10000) });
      await until('the straddle listed', async () => (await names(pane)).includes('Long Straddle'), 15000);
      for (let attempt = 1; ; ++attempt) {
        await row(pane, 'instances', 'Long Straddle').scrollIntoViewIfNeeded();
        await drag(page, row(pane, 'instances', 'Long Straddle').locator('td').first(), custom(page).locator('#rows'));
        try {
          await until('two rows', async () => (await rows(custom(page), 'rows')).length === 2, 10000);
          break;
        } catch (e) {
          await page.screenshot({ path: join(artifacts, `strategies-calculator-missed-${attempt}.png`) });
          if (attempt === 3) throw e;
        }
      }
      const symbolAt = (await heads(custom(page), 'rows')).indexOf('Symbol');
      const symbols = (await rows(custom(page), 'rows')).map(r => r[symbolAt]);
      assert.match(symbols.join(' '), /C\d+ .*P\d+|P\d+ .*C\d+/, `${symbols}`);

      // "Show on option chart": a chart of the bull call spread's two legs.
      await row(pane, 'instances', 'Bull Call Spread').click();
      await pane.getByRole('button', { name: 'Show on option chart', exact: true }).click();
      await chartPane(page).waitFor({ timeout: limit(10000) });
      await until('two positions', async () => (await rows(chartPane(page), 'positions')).length === 2, 15000);
      await page.screenshot({ path: join(artifacts, 'strategies-chart-1920x1080.png') });

    } catch (e) {
      // What the trader saw when it failed.
      await page.screenshot({ path: join(artifacts, 'strategies-failed.png') });
      throw e;
    }
    const closing = await askToClose(page);
    await page.keyboard.press('Enter');
    assert.equal(await program.exited, 0);
    assert.deepEqual(errors.filter(e => !/favicon|WebSocket|ERR_CONNECTION_REFUSED/.test(e)), []);
    const log = readFileSync(join(data, 'Log', 'colvane.log'), 'utf8');
    const bad = log.split('\n').filter(l => /\berror\b/i.test(l) && /[Ss]trateg/.test(l));
    assert.deepEqual(bad, []);
    await page.close();
  } finally {
    await program?.kill();
    await server.stop();
    rmSync(data, { recursive: true, force: true });
  }
});
