// What the browser tests and the display benchmark share: a test host started
// with its forms, read line by line and fed commands on its input; headless
// Chromium; the desktop page opened and checked for errors.
import { spawn } from 'node:child_process';
import { mkdirSync } from 'node:fs';
import { availableParallelism, loadavg } from 'node:os';
import { before, after } from 'node:test';
import assert from 'node:assert/strict';
import { chromium } from 'playwright-core';

export const artifacts = process.env.COLVANE_ARTIFACTS || 'artifacts';
mkdirSync(artifacts, { recursive: true });

// How much longer than on a quiet machine the programs may take: the load per
// core this process may run on (its affinity, as under taskset), between 1
// and 6 (a busy two-core machine runs the program, SimServer and Chromium
// beside other tests; two cores shared with a load of 40 gave a selector's
// answer of 5,000 rows more than a minute). Read again at each wait: a run
// of journeys in parallel loads the machine only after it started. Every
// limit of a wait goes through `limit`; a wait ends as soon as what it waits
// for shows.
const patienceNow = () => Math.min(6, Math.max(1, loadavg()[0] / Math.max(1, availableParallelism())));
export const patience = patienceNow();
export const limit = ms => Math.round(ms * patienceNow());

// Retries fn (every 50 ms) until it gives something true, and returns that;
// fails naming `what` once the scaled limit has passed.
export async function until(what, fn, ms = 10000) {
  const deadline = Date.now() + limit(ms);
  for (;;) {
    const v = await fn();
    if (v) return v;
    if (Date.now() > deadline) throw new Error(`timed out waiting for ${what}`);
    await new Promise(r => setTimeout(r, 50));
  }
}

// Waits until the desktop holds still: the frames of its windows and panes
// the same in two looks a tenth of a second apart, after a resize or a pane
// opening (a stream of quotes moves no frame). Gives up quietly at the limit:
// the checks that follow say what is wrong.
export async function settled(page, ms = 5000) {
  const frames = () => page.evaluate(() => [...document.querySelectorAll('.cv-window, .cv-dock-group')]
    .map(e => { const r = e.getBoundingClientRect(); return `${r.x},${r.y},${r.width},${r.height}`; }).join(' '));
  const deadline = Date.now() + limit(ms);
  let last = await frames();
  while (Date.now() < deadline) {
    await new Promise(r => setTimeout(r, 100));
    const now = await frames();
    if (now === last) break;
    last = now;
  }
  await page.evaluate(() => new Promise(r => requestAnimationFrame(() => requestAnimationFrame(r))));
}

// Starts the test host that COLVANE_DISPLAY_HOST names with
// "--forms $COLVANE_FORMS" and the arguments, and waits for its "URL" line.
// The host's lines are kept in `lines`; `waitLine` waits for one matching a
// pattern (from an index of `lines` on), `send` writes a command line to it.
export async function startHost(args = []) {
  const exe = process.env.COLVANE_DISPLAY_HOST;
  if (!exe) throw new Error('COLVANE_DISPLAY_HOST names the test host');
  const forms = process.env.COLVANE_FORMS ? ['--forms', process.env.COLVANE_FORMS] : [];
  const child = spawn(exe, [...forms, ...args], { stdio: ['pipe', 'pipe', 'inherit'] });
  let ended = false;
  const exited = new Promise(resolve => child.on('exit', code => { ended = true; resolve(code); }));
  const lines = [];
  const waiters = [];
  let partial = '';
  const wake = () => { for (const w of waiters.splice(0)) w(); };
  child.stdout.on('data', d => {
    partial += d;
    const parts = partial.split('\n');
    partial = parts.pop();
    lines.push(...parts);
    wake();
  });
  exited.then(wake);
  const waitLine = async (re, from = 0, ms = 20000) => {
    const deadline = Date.now() + limit(ms);
    for (;;) {
      const hit = lines.slice(from).find(l => re.test(l));
      if (hit !== undefined) return hit;
      if (ended) throw new Error(`the test host ended before a line like ${re}: ${JSON.stringify(lines)}`);
      if (Date.now() > deadline) throw new Error(`no line like ${re} in ${JSON.stringify(lines)}`);
      await new Promise(r => { waiters.push(r); setTimeout(r, 100).unref(); });
    }
  };
  const url = (await waitLine(/^URL \S+/, 0, 60000)).slice(4).trim();
  return {
    url,
    lines,
    waitLine,
    send(line) { child.stdin.write(line + '\n'); },
    async stop() {
      child.stdin.end();
      const timer = setTimeout(() => child.kill('SIGKILL'), limit(10000));
      await exited;
      clearTimeout(timer);
    },
  };
}

export function launchBrowser() {
  return chromium.launch({
    executablePath: process.env.CHROMIUM || '/usr/bin/chromium',
    headless: true,
    args: ['--no-sandbox', '--disable-gpu', '--disable-quic', '--no-first-run', '--disable-background-networking',
      '--disable-component-update', '--disable-sync'],
  });
}

// Opens the desktop page (at 1920x1080 unless told) and waits until the first documents are
// painted; `errors` collects what went wrong in the page.
export async function openDesktop(browser, url, viewport = { width: 1920, height: 1080 }) {
  const page = await browser.newPage({ viewport });
  // Playwright's own waits (clicks, waitFor without a limit) follow the load too.
  page.setDefaultTimeout(limit(30000));
  page.setDefaultNavigationTimeout(limit(30000));
  const errors = [];
  page.on('pageerror', e => errors.push(String(e)));
  page.on('console', m => { if (m.type() === 'error') errors.push(m.text()); });
  await page.goto(url);
  await page.waitForFunction(() => window.__colvane && window.__colvane.ready);
  return { page, errors };
}

// For a test file: one browser for all its tests, and `withDesktop([args,] fn)`
// that starts the host, opens its desktop, runs fn(page, host), checks that
// nothing broke in the page and ends both. `ready` (page) runs before fn.
export function useDesktop({ ready } = {}) {
  let browser;
  before(async () => { browser = await launchBrowser(); });
  after(async () => { await browser?.close(); });
  return async function withDesktop(args, fn) {
    if (typeof args === 'function') [args, fn] = [[], args];
    const host = await startHost(args);
    try {
      const { page, errors } = await openDesktop(browser, host.url);
      try {
        if (ready) await ready(page);
        await fn(page, host);
        assert.deepEqual(errors.filter(e => !/favicon/.test(e)), []);
      } finally {
        await page.close();
      }
    } finally {
      await host.stop();
    }
  };
}

// Waits until the element (a selector in the page, or a locator) shows the
// text, then checks it is exactly that text.
export async function expectText(page, sel, want, ms = 5000) {
  const el = typeof sel === 'string' ? page.locator(sel) : sel;
  await el.filter({ hasText: want }).waitFor({ timeout: limit(ms) });
  assert.equal((await el.textContent()).trim(), want);
}

// Retries fn until what it gives equals want, at most ms.
export async function eventually(fn, want, ms = 5000) {
  const end = Date.now() + limit(ms);
  for (;;) {
    const got = await fn();
    try {
      assert.deepEqual(got, want);
      return;
    } catch (e) {
      if (Date.now() > end) throw e;
    }
    await new Promise(r => setTimeout(r, 50));
  }
}

// The element of the forms that has the keyboard focus once the program has
// followed the page's move (the same in two looks a tenth of a second apart):
// "tag#id" or "tag:text".
export async function focused(page) {
  const now = () => page.evaluate(() => {
    let a = document.activeElement;
    while (a && a.shadowRoot && a.shadowRoot.activeElement) a = a.shadowRoot.activeElement;
    return !a ? '' : a.id ? `${a.localName}#${a.id}` : `${a.localName}:${a.textContent.trim()}`;
  });
  const deadline = Date.now() + limit(2000);
  let last = await now();
  while (Date.now() < deadline) {
    await new Promise(r => setTimeout(r, 100));
    const seen = await now();
    if (seen === last) return seen;
    last = seen;
  }
  return last;
}
