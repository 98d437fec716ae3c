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
import { freePort, login, openInstrumentDesk, startProgram, startServer, until, visitEveryTool } from '../../Support/browser/program.mjs';

const SEED = 39;
const TYPED = '012';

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
    await visitEveryTool(page, futures, async (win, name) => {
      const r = await walk(page, win, name);
      failed.push(...r.failed);
      walked += r.walked;
    }, async button => {
      if (button === '#depth') {
        const depth = page.locator('.cv-dock-body > .cv-window', { has: page.locator('#ladder') });
        await depth.locator('#showLine').click();
        await depth.locator('#orderLine').waitFor({ timeout: limit(5000) });
      }
    });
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
