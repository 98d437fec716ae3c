// Starts the display test host and headless Chromium for the browser tests
// and the display benchmark.
import { spawn } from 'node:child_process';
import { mkdirSync } from 'node:fs';
import { chromium } from 'playwright-core';

export const artifacts = process.env.COLVANE_ARTIFACTS || 'artifacts';
mkdirSync(artifacts, { recursive: true });

export async function startHost(args = []) {
  const exe = process.env.COLVANE_DISPLAY_HOST;
  if (!exe) throw new Error('COLVANE_DISPLAY_HOST names the test host');
  const forms = process.env.COLVANE_FORMS ? ['--forms', process.env.COLVANE_FORMS] : [];
  const child = spawn(exe, [...forms, ...args], { stdio: ['pipe', 'pipe', 'inherit'] });
  const exited = new Promise(resolve => child.on('exit', resolve));
  const url = await new Promise((resolve, reject) => {
    let out = '';
    child.stdout.on('data', d => {
      out += d;
      const m = out.match(/URL (\S+)/);
      if (m) resolve(m[1]);
    });
    exited.then(code => reject(new Error(`the test host ended (${code}) before it listened`)));
    const timer = setTimeout(() => reject(new Error('the test host printed no URL')), 60000);
    timer.unref();
  });
  return {
    url,
    async stop() {
      child.stdin.end();
      const timer = setTimeout(() => child.kill('SIGKILL'), 10000);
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

// Opens the desktop page and waits until the first documents are painted.
export async function openDesktop(browser, url) {
  const page = await browser.newPage({ viewport: { width: 1920, height: 1080 } });
  const errors = [];
  page.on('pageerror', e => errors.push(String(e)));
  page.on('console', m => { if (m.type() === 'error') errors.push(m.text()); });
  await page.goto(url);
  await page.waitForFunction(() => window.__colvane && window.__colvane.ready);
  return { page, errors };
}
