// Input is never lost, in every form alike: in the real program against the
// real SimServer with a fixed seed, each tool the desk and the main window
// open is walked field by field; every enabled number field gets "012"
// typed and is left with Tab, and must then show the program's own "12"
// (12, 12.00, ...); then "013" left by a click into another field must
// show 13: what a field shows once left is what the program kept. A field
// still showing what was typed was not applied. The ladder's order line is
// shown for its fields to be walked too.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { mkdtempSync, rmSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { artifacts, launchBrowser, limit, openDesktop, settled } from '../../../Platform/Display/browser/host.mjs';
import { freePort, login, mainWindow, openInstrumentDesk, startProgram, startServer, until } from '../../Support/browser/program.mjs';

const SEED = 39;
const TYPED = '012';
const windowIds = page => page.locator('.cv-window').evaluateAll(ws => ws.map(w => w.dataset.window));

// The fields of the window a trader can type a number into now.
const numberFields = win => win.locator('input').evaluateAll(inputs => inputs.filter(i =>
  ['text', 'number', ''].includes(i.type) && i.id && !i.disabled && !i.readOnly && i.getClientRects().length &&
  i.value.trim() !== '' && isFinite(Number(i.value.replace(',', '.')))).map(i => i.id));

// Types into each number field of the window and leaves it with Tab, then
// types again and leaves it by a click into another field; the fields
// that did not come to show the program's number, as "form #id: shown".
async function walk(page, win, name) {
  const failed = [];
  const ids = await numberFields(win);
  const applied = async (field, how, typed, want) => {
    const kept = await until(`${name} #${await field.getAttribute('id')} ${how}`, async () => {
      const v = await field.inputValue();
      return v.trim() !== typed && Number(v.replace(',', '.')) === want;
    }, 5000).then(() => true, () => false);
    if (!kept) failed.push(`${name} #${await field.getAttribute('id')} left by ${how}: ${await field.inputValue()}`);
  };
  // A click lands on the field's text, near its left edge, as a trader aims:
  // the middle of a narrow number field lies close to its spin buttons, and a
  // toolbar that reflows as its status text changes can move them under the
  // pointer, where the click would step the number instead.
  const clickText = async field => {
    const box = await field.boundingBox();
    await field.click({ position: { x: Math.min(6, box.width / 4), y: box.height / 2 } });
  };
  const typeInto = async (field, text) => {
    await clickText(field);
    await page.keyboard.press('Control+A');
    await page.keyboard.type(text);
  };
  for (let i = 0; i < ids.length; ++i) {
    const field = win.locator(`#${ids[i]}`);
    if (!(await field.isEnabled())) continue;
    await typeInto(field, TYPED);
    await page.keyboard.press('Tab');
    await applied(field, 'Tab', TYPED, 12);
    if (ids.length < 2) continue;
    await typeInto(field, '013');
    await clickText(win.locator(`#${ids[(i + 1) % ids.length]}`));
    await applied(field, 'a click elsewhere', '013', 13);
  }
  return { failed, walked: ids.length };
}

// Opens a tool with a click and walks the windows it opened, then closes
// its panes.
async function openAndWalk(page, name, click) {
  const before = new Set(await windowIds(page));
  await click();
  const opened = await until(`${name} opened`, async () => {
    const now = (await windowIds(page)).filter(id => !before.has(id));
    return now.length ? now : false;
  }, 15000);
  await settled(page);
  const result = { failed: [], walked: 0 };
  for (const id of opened) {
    const win = page.locator(`.cv-window[data-window="${id}"]`);
    const r = await walk(page, win, name);
    result.failed.push(...r.failed);
    result.walked += r.walked;
  }
  // Closed again: the next tool docks where this one was.
  for (const id of opened) {
    const group = page.locator('.cv-dock-group', { has: page.locator(`.cv-window[data-window="${id}"]`) });
    if (await group.count()) await group.locator('.cv-dock-close').first().click().catch(() => null);
  }
  await settled(page);
  return result;
}

let browser;
before(async () => { browser = await launchBrowser(); });
after(async () => { await browser?.close(); });

test('every form: a number typed and left with Tab is the program\'s', async () => {
  const data = mkdtempSync(join(tmpdir(), 'colvane-fieldwalk-'));
  const [port, listPort] = [await freePort(), await freePort()];
  const server = await startServer(data, port, listPort, SEED);
  let program;
  let page;
  try {
    program = await startProgram(data, listPort);
    let errors;
    ({ page, errors } = await openDesktop(browser, program.url, { width: 1920, height: 1080 }));
    await login(page, data, 'trader');
    const { futures } = await openInstrumentDesk(page);
    const failed = [];
    let walked = 0;
    const fromDesk = [['Option desk', '#optionDesk'], ['Option calculator', '#optionCalc'], ['Vertical calculator', '#verticalCalc'],
      ['Spread calculator', '#spreadCalc'], ['Strategy monitor', '#strategyMonitor'],
      ['Volatility editor', '#volEditor'], ['Coefficients editor', '#volEditorEx'],
      ['Volatility chart', '#volChart'], ['Market depth', '#depth']];
    for (const [name, button] of fromDesk) {
      const r = await openAndWalk(page, name, async () => {
        const desk = page.locator('.cv-window', { has: page.locator('#volEditorEx') });
        if (!(await desk.isVisible()))
          await page.locator('.cv-dock-tab', { hasText: 'Instrument desk' }).first().click();
        await desk.locator('#items tr.item').nth(futures).click();
        await desk.locator(button).click();
        if (button === '#depth') {
          const depth = page.locator('.cv-dock-body > .cv-window', { has: page.locator('#ladder') });
          await depth.locator('#showLine').click();
          await depth.locator('#orderLine').waitFor({ timeout: limit(5000) });
        }
      });
      failed.push(...r.failed);
      walked += r.walked;
    }
    for (const name of ['Calculator', 'Option chart', 'Series chart', 'Price chart']) {
      const r = await openAndWalk(page, name, () =>
        mainWindow(page).getByRole('button', { name, exact: true }).click());
      failed.push(...r.failed);
      walked += r.walked;
    }
    await page.setViewportSize({ width: 1280, height: 720 });
    await settled(page);
    await page.screenshot({ path: join(artifacts, 'fieldwalk-1280x720.png') });
    assert.ok(walked >= 20, `number fields walked: ${walked}`);
    assert.deepEqual(failed, [], 'every field left with Tab shows what the program kept');
    assert.deepEqual(errors.filter(e => !/favicon|WebSocket|ERR_CONNECTION_REFUSED/.test(e)), []);
  } catch (e) {
    await page?.screenshot({ path: join(artifacts, 'fieldwalk-failed.png') }).catch(() => {});
    throw e;
  } finally {
    await page?.close();
    await program?.kill();
    await server.stop();
    rmSync(data, { recursive: true, force: true });
  }
});
