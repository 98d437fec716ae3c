// The real program's main window in Chromium, used as a trader does: the
// toolbar opens a pane docked, the pane is floated, docked and floated again, a
// second pane is opened from the keyboard; the program is closed from its
// title bar and started again, and the panes are where they were left.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { spawn } from 'node:child_process';
import { mkdtempSync, rmSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { artifacts, launchBrowser, limit, openDesktop, settled, until } from '../../../Platform/Display/browser/host.mjs';

// Starts `colvane` on a data folder of its own: no browser is opened by it,
// it prints the page's address on stderr.
async function startProgram(data) {
  const exe = process.env.COLVANE_EXE;
  if (!exe) throw new Error('COLVANE_EXE names the program');
  const env = { ...process.env, XDG_DATA_HOME: data };
  delete env.DISPLAY;
  delete env.WAYLAND_DISPLAY;
  const child = spawn(exe, ['--datapath', data, '--no-browser'], { stdio: ['ignore', 'ignore', 'pipe'], env });
  const exited = new Promise(resolve => child.on('exit', (code, signal) => resolve(signal ?? code)));
  let err = '';
  const url = await new Promise((resolve, reject) => {
    child.stderr.on('data', d => {
      err += d;
      const m = err.match(/Colvane is shown at (\S+)/);
      if (m) resolve(m[1]);
    });
    exited.then(code => reject(new Error(`colvane ended (${code}) before it showed its page: ${err}`)));
    setTimeout(() => reject(new Error(`colvane showed no page: ${err}`)), limit(60000)).unref();
  });
  return {
    url,
    exited,
    // Ends a run that the test did not close itself.
    async kill() {
      child.kill('SIGTERM');
      const timer = setTimeout(() => child.kill('SIGKILL'), limit(15000));
      await exited;
      clearTimeout(timer);
    },
  };
}

let browser;
before(async () => { browser = await launchBrowser(); });
after(async () => { await browser?.close(); });

const mainWindow = page => page.locator('.cv-window[aria-label^="Colvane"]').first();
// The login form opens with the main window; the trader puts it aside.
async function dismissLogin(page) {
  const login = page.locator('.cv-window[aria-label="Connection"]');
  await login.waitFor({ timeout: limit(20000) });
  await page.keyboard.press('Escape');
  await login.waitFor({ state: 'detached', timeout: limit(10000) });
}
const group = (page, name) => page.locator(`.cv-dock-group[aria-label="${name}"]`);
const floating = (page, name) => group(page, name).evaluate(g => !!g.closest('.cv-dock-frame'));
const box = async (page, name) => {
  const b = await group(page, name).boundingBox();
  return b && { x: Math.round(b.x), y: Math.round(b.y), w: Math.round(b.width), h: Math.round(b.height) };
};
async function dragCaption(page, name, x, y) {
  const b = await group(page, name).locator('.cv-dock-title').boundingBox();
  await page.mouse.move(b.x + 12, b.y + b.height / 2);
  await page.mouse.down();
  await page.mouse.move(x, y, { steps: 12 });
  await page.mouse.up();
}

test('a pane opened from the toolbar is docked, floated and found again after a restart', async () => {
  const data = mkdtempSync(join(tmpdir(), 'colvane-main-'));
  let saved;
  try {
    // First run: the main window with its toolbar.
    let program = await startProgram(data);
    try {
      const { page, errors } = await openDesktop(browser, program.url);
      const main = mainWindow(page);
      await main.waitFor();
      await dismissLogin(page);
      assert.match(await main.locator('.cv-title').textContent(), /^Colvane/);
      // The main window is the only frame: its docking host is part of it.
      assert.equal(await page.locator('.cv-window:not(.cv-dock-pane)').count(), 1);
      const strip = await main.boundingBox();
      assert.ok(strip.x >= 0 && strip.x + strip.width <= 1920, 'the toolbar fits on the screen');
      // Every command is on the strip, none cut off at its right end.
      const last = await main.getByRole('button', { name: 'Save layout' }).boundingBox();
      assert.ok(last.x + last.width <= strip.x + strip.width, 'the last command is in view');
      const log = main.getByRole('button', { name: 'Log', exact: true });
      await log.waitFor();
      assert.equal(await log.isEnabled(), true);
      assert.equal(await main.getByRole('button', { name: 'Save layout' }).isEnabled(), true);

      // The log viewer opens docked: alone, it fills the page below the main window.
      await log.click();
      await group(page, 'Log').waitFor();
      await until('Log docked below the main window', async () => {
        const b = await box(page, 'Log');
        return b && !(await floating(page, 'Log')) && b.x === 0 && b.w === 1920 && b.y >= Math.round(strip.y + strip.height);
      });
      await group(page, 'Log').locator('#msgs td.text').first().waitFor();

      // Dragged into the open: floating in a frame of its own.
      await dragCaption(page, 'Log', 700, 400);
      await until('Log floating', () => floating(page, 'Log'));

      // Dragged to the left edge: docked on the left side.
      await dragCaption(page, 'Log', 6, 540);
      await until('Log docked left', async () => !(await floating(page, 'Log')) && (await box(page, 'Log'))?.x === 0);

      // Dragged into the open again: floating in a frame of its own.
      await dragCaption(page, 'Log', 700, 400);
      await until('Log floating again', () => floating(page, 'Log'));

      // A second pane from the keyboard, docked to the right.
      await main.getByRole('button', { name: 'Messages', exact: true }).focus();
      await page.keyboard.press('Enter');
      await group(page, 'Messages').waitFor();
      await dragCaption(page, 'Messages', 1914, 540);
      await until('Messages docked right', async () => {
        const b = await box(page, 'Messages');
        return b && b.x + b.w === 1920 && !(await floating(page, 'Messages'));
      });
      await settled(page);
      saved = { log: await box(page, 'Log'), messages: await box(page, 'Messages') };
      await page.screenshot({ path: join(artifacts, 'main-window-two-panes.png') });

      // Closed from its title bar: the program saves the layout and ends.
      await main.locator('.cv-close').click();
      assert.equal(await program.exited, 0);
      // (The page asks whether the ended program still serves it: refused.)
      assert.deepEqual(errors.filter(e => !/favicon|WebSocket|ERR_CONNECTION_REFUSED/.test(e)), []);
      await page.close();
    } finally {
      await program.kill();
    }

    // Second run on the same data folder: the panes are back where they were.
    program = await startProgram(data);
    try {
      const { page } = await openDesktop(browser, program.url);
      await dismissLogin(page);
      await group(page, 'Log').waitFor();
      await group(page, 'Messages').waitFor();
      assert.equal(await floating(page, 'Log'), true);
      assert.equal(await floating(page, 'Messages'), false);
      await until('panes in place', async () =>
        JSON.stringify(await box(page, 'Log')) === JSON.stringify(saved.log) &&
        JSON.stringify(await box(page, 'Messages')) === JSON.stringify(saved.messages));
      // The log viewer works again: it shows this run's lines.
      await group(page, 'Log').locator('#msgs td.text', { hasText: 'System started' }).first().waitFor();
      await page.screenshot({ path: join(artifacts, 'main-window-restored.png') });
      // A main-window command by its access key: Alt+O opens the server console.
      await page.keyboard.press('Alt+KeyO');
      await group(page, 'Server console').waitFor({ timeout: limit(10000) });
      await page.close();
    } finally {
      await program.kill();
    }
    assert.equal(await program.exited, 0);
  } finally {
    rmSync(data, { recursive: true, force: true });
  }
});
