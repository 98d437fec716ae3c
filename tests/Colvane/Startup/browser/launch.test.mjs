// The program started in a desktop session opens the browser itself. The
// browser gets a page only the user can read, holding a ticket that opens the
// program's page once; the ticket then opens nothing, and neither the
// browser's command line nor the terminal holds anything that does.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { spawn } from 'node:child_process';
import { existsSync, mkdirSync, mkdtempSync, readFileSync, rmSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { launchBrowser, limit, openDesktop, until } from '../../../Platform/Display/browser/host.mjs';

let browser;
before(async () => { browser = await launchBrowser(); });
after(async () => { await browser?.close(); });


test('the browser the program starts gets a ticket that opens the page once', async () => {
  const data = mkdtempSync(join(tmpdir(), 'colvane-launch-'));
  // A stand-in "chromium" found first on the PATH: it keeps its arguments
  // and a copy of the launch page it was given, and ends.
  const bin = join(data, 'bin');
  mkdirSync(bin);
  const args = join(data, 'browser-args.txt');
  const copy = join(data, 'launch-copy.html');
  writeFileSync(join(bin, 'chromium'), [
    '#!/bin/sh',
    `printf '%s\\n' "$@" > '${args}.part'`,
    'for a in "$@"; do',
    `  case "$a" in --app=file://*) cat "\${a#--app=file://}" > '${copy}.part' && mv '${copy}.part' '${copy}';; esac`,
    'done',
    `mv '${args}.part' '${args}'`,
    ''].join('\n'), { mode: 0o700 });
  const env = { ...process.env, XDG_DATA_HOME: data, DISPLAY: ':97', PATH: `${bin}:${process.env.PATH}` };
  delete env.WAYLAND_DISPLAY;
  const child = spawn(process.env.COLVANE_EXE, ['--datapath', data], { stdio: ['ignore', 'ignore', 'pipe'], env });
  const exited = new Promise(resolve => child.on('exit', (code, signal) => resolve(signal ?? code)));
  let err = '';
  child.stderr.on('data', d => { err += d; });
  try {
    await until('the browser to be started', () => existsSync(copy) && existsSync(args), 60000);
    const launch = readFileSync(copy, 'utf8').match(/url=(http:\/\/127\.0\.0\.1:\d+\/[0-9a-f]{32}\/)"/)?.[1];
    assert.ok(launch, 'the launch page sends the browser to the program');
    const ticket = launch.split('/')[3];
    assert.doesNotMatch(readFileSync(args, 'utf8'), new RegExp(ticket));

    // The ticket opens the page, which goes on at an address of its own.
    const { page, errors } = await openDesktop(browser, launch);
    const token = new URL(page.url()).pathname.split('/')[1];
    assert.match(token, /^[0-9a-f]{32}$/);
    assert.notEqual(token, ticket);
    await page.locator('.cv-window[aria-label^="Colvane"]').first().waitFor({ timeout: limit(30000) });
    // A page reloaded keeps its address.
    await page.reload();
    await page.waitForFunction(() => window.__colvane && window.__colvane.ready);
    await page.locator('.cv-window[aria-label^="Colvane"]').first().waitFor({ timeout: limit(30000) });

    // Used once, the ticket opens nothing more.
    const again = await fetch(launch, { redirect: 'manual' });
    assert.equal(again.status, 403);
    assert.equal(again.headers.get('location'), null);
    // The terminal shows no address that would open the page.
    assert.doesNotMatch(err, new RegExp(token));
    assert.doesNotMatch(err, /Colvane is shown at/);
    assert.deepEqual(errors.filter(e => !/favicon/.test(e)), []);
    await page.close();
  } finally {
    child.kill('SIGTERM');
    const timer = setTimeout(() => child.kill('SIGKILL'), limit(15000));
    await exited;
    clearTimeout(timer);
    rmSync(data, { recursive: true, force: true });
  }
});
