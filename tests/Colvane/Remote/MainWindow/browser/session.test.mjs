// The main window as a trader meets it in Chromium: the login form opens,
// is filled in and sent with Enter; the session's status shows and the
// server's welcome message opens the message centre. Then the session's
// other forms, each photographed for a look.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { execFileSync } from 'node:child_process';
import { join } from 'node:path';
import { artifacts, launchBrowser, limit, openDesktop, until } from '../../../../Platform/Display/browser/host.mjs';
import { startMainWindowHost } from './mainwindow-host.mjs';

const PASS = 'correct horse 7';

// The host with a data folder of its own; run(line) asks it to run a process.
const startMainWindow = () => startMainWindowHost({ pass: PASS });

// The pane layout the program stored in its database ('' when none).
const storedLayout = data => execFileSync('sqlite3', [join(data, 'qv.sqlite'),
  'select coalesce(LayoutXML, \'\') from Settings'], { encoding: 'utf8' }).trim();

// The frame of the program's window that shows the form's title.
const frame = (page, title) => page.locator(`.cv-window[aria-label="${title}"]`);

// The client area of a window must hold its form: no empty band under the
// form's last line and nothing cut off.
async function bandUnder(page, title) {
  return frame(page, title).evaluate(f => {
    const client = f.querySelector('.cv-client');
    const body = client.shadowRoot.querySelector('body');
    const last = [...body.querySelectorAll('*')].filter(e => e.getClientRects().length)
      .reduce((m, e) => Math.max(m, e.getBoundingClientRect().bottom), 0);
    return Math.round(client.getBoundingClientRect().bottom - last);
  });
}

let browser;
let host;
let page;
let errors;
before(async () => {
  browser = await launchBrowser();
  host = await startMainWindow();
  ({ page, errors } = await openDesktop(browser, host.url));
});
after(async () => {
  await page?.close();
  await host?.stop();
  await browser?.close();
});

test('a trader logs in through the login form and sees the session and the server\'s message', async () => {
  const login = frame(page, 'Connection');
  await login.waitFor({ timeout: limit(20000) });
  // The server list is fetched as the form opens, before any name is typed,
  // and the data folder's certificate is offered.
  const server = login.locator('#server');
  const listed = server.locator('option', { hasText: 'SimServer' });
  await listed.waitFor({ state: 'attached', timeout: limit(10000) });
  await until('the list state cleared once the list came', async () => (await login.locator('#liststate').textContent()) === '');
  assert.equal(await login.locator('#certs option').first().getAttribute('value'), host.cert);
  assert.equal(await login.locator('#cert').getAttribute('list'), 'certs');
  await page.screenshot({ path: join(artifacts, 'login-empty.png') });
  await login.locator('#user').click();
  await page.keyboard.type('trader');
  // Connecting without a certificate says what is missing.
  await page.keyboard.press('Enter');
  await login.locator('#status', { hasText: 'No certificate file given' }).waitFor({ timeout: limit(10000) });
  await page.screenshot({ path: join(artifacts, 'login-no-certificate.png') });
  await server.selectOption({ label: await listed.textContent() });
  await login.locator('#cert').click();
  await page.keyboard.type(host.cert);
  await page.keyboard.press('Tab');
  await page.keyboard.type(PASS);
  await page.screenshot({ path: join(artifacts, 'login-typed.png') });
  await page.keyboard.press('Enter');

  // Logged in: the form closes, the session's status is on the main window.
  await login.waitFor({ state: 'detached', timeout: limit(20000) });
  await page.waitForFunction(() => /User: trader server: SimServer/.test(document.title), null, { timeout: limit(20000) });
  const main = page.locator('.cv-window', { has: page.locator('#connect') });
  assert.match(await main.getAttribute('aria-label'), /User: trader server: SimServer$/);

  // The first start's message centre shows the welcome message (the desk
  // of the first layout has a count of its own).
  await page.locator('#msgs td', { hasText: 'Welcome to SimServer' }).waitFor({ timeout: limit(20000) });
  const messages = page.locator('.cv-dock-group[aria-label="Messages"]');
  assert.equal(await messages.locator('#count').textContent(), '1 message');
  // Every header stands over its column.
  const lefts = sel => page.locator(sel).evaluateAll(cells => cells.map(c => Math.round(c.getBoundingClientRect().x)));
  assert.deepEqual(await lefts('#msgs th'), await lefts('#msgs tr.message td'));
  await page.screenshot({ path: join(artifacts, 'message-centre.png') });
  assert.deepEqual(errors, []);
});

test('the session\'s forms fit their content', async () => {
  host.run('SrvConsole|Show server console');
  const command = page.locator('#command');
  await command.waitFor({ timeout: limit(10000) });
  await command.click();
  await page.keyboard.type('help');
  await page.keyboard.press('Enter');
  await page.locator('#rows tr.answer td', { hasText: /./ }).first().waitFor({ timeout: limit(10000) });
  await page.screenshot({ path: join(artifacts, 'console.png') });

  host.run('SessionSchedule|Show session schedule');
  await page.locator('#times').waitFor({ timeout: limit(10000) });
  await page.screenshot({ path: join(artifacts, 'schedule.png') });

  host.run('Settings|Show settings');
  const settings = frame(page, 'Settings');
  await settings.waitFor({ timeout: limit(10000) });
  await page.screenshot({ path: join(artifacts, 'settings.png') });
  assert.ok(await bandUnder(page, 'Settings') <= 20, 'settings: no empty band under the buttons');
  await page.keyboard.press('Escape');
  await settings.waitFor({ state: 'detached', timeout: limit(10000) });

  // The login form again, from the program's own process.
  host.run('Client|Show client');
  const login = frame(page, 'Connection');
  await login.waitFor({ timeout: limit(10000) });
  await page.screenshot({ path: join(artifacts, 'login-connected.png') });
  assert.ok(await bandUnder(page, 'Connection') <= 20, 'login: no empty band under the buttons');
  await page.keyboard.press('Escape');
  await login.waitFor({ state: 'detached', timeout: limit(10000) });
  assert.deepEqual(errors, []);
});

test('closing while connected asks first: No keeps the program running, Yes ends it with the layout saved', async () => {
  const main = page.locator('.cv-window', { has: page.locator('#connect') });
  const ask = frame(page, 'Question');
  assert.equal(storedLayout(host.data), '');
  await main.locator('.cv-close').click();
  await ask.waitFor({ timeout: limit(10000) });
  await ask.getByText('You are connected. Disconnect and close Colvane?').waitFor();
  await page.screenshot({ path: join(artifacts, 'close-asks.png') });
  // Declined: the program, its session and the stored layout stay as they were.
  await page.keyboard.press('Escape');
  await ask.waitFor({ state: 'detached', timeout: limit(10000) });
  // A while in which a host that went on to close would end.
  await page.waitForTimeout(limit(500));
  assert.equal(host.ended, false);
  assert.ok(await main.isVisible());
  assert.match(await page.title(), /User: trader server: SimServer/);
  assert.equal(storedLayout(host.data), '');

  // Accepted: the layout is stored and the program ends; the page says so.
  await main.locator('.cv-close').click();
  await ask.waitFor({ timeout: limit(10000) });
  await ask.getByRole('button', { name: 'Yes' }).click();
  assert.equal(await host.exited, 0);
  assert.match(storedLayout(host.data), /DockingLayout/);
  await page.locator('#cv-status', { hasText: 'Colvane has ended.' }).waitFor({ timeout: limit(20000) });
  await page.screenshot({ path: join(artifacts, 'program-ended.png') });
});
