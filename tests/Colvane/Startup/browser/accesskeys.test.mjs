// Access keys, in the real program against the real SimServer: every tool the
// desk and the main window open is walked. In each window no two elements
// share a key; Alt+Shift with each of its field keys puts the focus in that
// field; Alt+Shift with every other letter does nothing at all (no window
// opens or closes, the session stays connected), so a key meant for a field
// never reaches a command of the main window. The main window's commands go
// by Alt+letter from inside a pane whose own key is that letter, and Alt+D
// (Disconnect's initial) disconnects nothing.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { mkdtempSync, rmSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { artifacts, launchBrowser, limit, openDesktop, settled } from '../../../Platform/Display/browser/host.mjs';
import { freePort, login, openInstrumentDesk, startProgram, startServer, until, visitEveryTool } from '../../Support/browser/program.mjs';

const SEED = 41;
const LETTERS = 'abcdefghijklmnopqrstuvwxyz'.split('');
const windowIds = page => page.locator('.cv-window').evaluateAll(ws => ws.map(w => w.dataset.window).sort());

// The window's access keys as the trader can use them now: key, whether it
// is a field (focused) or a command (pressed), and the element's id.
const keysOf = win => win.locator('[accesskey]').evaluateAll(els => els
  .filter(el => !el.disabled && el.getClientRects().length)
  .map(el => ({ key: el.getAttribute('accesskey').toLowerCase(), id: el.id,
    field: el.localName === 'select' || el.localName === 'textarea' ||
      (el.localName === 'input' && !['checkbox', 'radio', 'button'].includes(el.type)) })));
const focusedKey = win => win.locator('.cv-client').evaluate(c => {
  const el = c.shadowRoot.activeElement;
  return el ? (el.getAttribute('accesskey') || '').toLowerCase() : '';
});
const connected = page => page.evaluate(() => /trader/.test(document.title));

// The window's keys: none twice; each field key focuses its field; every
// letter the window lacks changes nothing. Problems as "form: what".
async function walkKeys(page, win, name) {
  const problems = [];
  const keys = await keysOf(win);
  const seen = new Map();
  for (const k of keys) {
    if (seen.has(k.key)) problems.push(`${name}: ${k.key} is both #${seen.get(k.key)} and #${k.id}`);
    seen.set(k.key, k.id);
  }
  // Made the active window as a press on it makes it.
  await win.dispatchEvent('pointerdown');
  await until(`${name} active`, async () => /cv-active/.test(await win.getAttribute('class')), 5000);
  for (const k of keys.filter(x => x.field)) {
    await page.keyboard.press(`Alt+Shift+${/\d/.test(k.key) ? 'Digit' : 'Key'}${k.key.toUpperCase()}`);
    const ok = await until(`${name} Alt+Shift+${k.key}`, async () => (await focusedKey(win)) === k.key, 3000)
      .then(() => true, () => false);
    if (!ok) problems.push(`${name}: Alt+Shift+${k.key} did not reach #${k.id}`);
  }
  const before = await windowIds(page);
  const absent = LETTERS.filter(l => !seen.has(l));
  for (const l of absent) await page.keyboard.press(`Alt+Shift+Key${l.toUpperCase()}`);
  await settled(page);
  const after = await windowIds(page);
  if (JSON.stringify(after) !== JSON.stringify(before))
    problems.push(`${name}: Alt+Shift+${absent.join('')} opened or closed windows`);
  if (!(await connected(page))) problems.push(`${name}: Alt+Shift+${absent.join('')} disconnected`);
  return problems;
}

let browser;
before(async () => { browser = await launchBrowser(); });
after(async () => { await browser?.close(); });

test('every form\'s access keys stay in their window and never reach the main window\'s commands', async () => {
  const data = mkdtempSync(join(tmpdir(), 'colvane-keys-'));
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
    const desk = page.locator('.cv-window', { has: page.locator('#volEditorEx') });
    const problems = await walkKeys(page, desk, 'Instrument desk');
    assert.deepEqual(problems, [], 'the desk\'s keys');

    // From the desk, a main-window command by its own chord: Alt+O is the
    // server console, not the desk's "Option desk" (Alt+Shift+O).
    await desk.locator('#items tr.item').nth(futures).click();
    const before = new Set(await windowIds(page));
    await page.keyboard.press('Alt+KeyO');
    await page.locator('.cv-dock-group[aria-label="Server console"]').waitFor({ timeout: limit(10000) });
    await settled(page);
    assert.equal((await windowIds(page)).filter(id => !before.has(id)).length, 1, 'only the console opened');
    await page.locator('.cv-dock-group[aria-label="Server console"] .cv-dock-close').first().click();
    // Disconnect has no key at all.
    await desk.locator('#items tr.item').nth(futures).click();
    await page.keyboard.press('Alt+KeyD');
    await settled(page);
    assert.ok(await connected(page), 'Alt+D leaves the session connected');

    await visitEveryTool(page, futures, async (win, name) => problems.push(...await walkKeys(page, win, name)));
    await page.screenshot({ path: join(artifacts, 'accesskeys-1920x1080.png') });
    for (const [width, height] of [[1280, 720], [2560, 1440]]) {
      await page.setViewportSize({ width, height });
      await settled(page);
      await page.screenshot({ path: join(artifacts, `accesskeys-${width}x${height}.png`) });
    }
    assert.deepEqual(problems, []);
    assert.deepEqual(errors.filter(e => !/favicon|WebSocket|ERR_CONNECTION_REFUSED/.test(e)), []);
  } catch (e) {
    await page?.screenshot({ path: join(artifacts, 'accesskeys-failed.png') }).catch(() => {});
    throw e;
  } finally {
    await page?.close();
    await program?.kill();
    await server.stop();
    rmSync(data, { recursive: true, force: true });
  }
});
