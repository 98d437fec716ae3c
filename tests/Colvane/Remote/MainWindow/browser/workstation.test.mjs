// The desktop as a trader's workstation, at three screen sizes: after logging
// in, the main window lies along the top of the page, full width, with every
// command in view; Messages, Log, Console and Schedule open from the toolbar
// and share the rest of the page docked, none over another; the page shrinks
// and grows back with nothing left outside; a splitter moves both of its
// neighbours; a pane floats by a double click on its caption and is
// maximised below the main window; the keyboard moves between windows.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { join } from 'node:path';
import { artifacts, launchBrowser, limit, openDesktop, until } from '../../../../Platform/Display/browser/host.mjs';
import { startMainWindowHost } from './mainwindow-host.mjs';
import { closePanes } from '../../../Support/browser/program.mjs';

// The panes the first start opens with the login (Messages among them, with
// the views this host has), once they are shown.
async function firstLayoutPanes(page) {
  await page.locator('.cv-dock-group[aria-label="Messages"]').waitFor({ timeout: limit(20000) });
  await settled(page);
  return page.locator('.cv-dock-group').evaluateAll(gs => gs.map(g => g.getAttribute('aria-label')));
}

const PASS = 'correct horse 7';
const SIZES = [[1280, 720], [1920, 1080], [2560, 1440]];
// The toolbar's command and the pane's caption.
const VIEWS = [['Messages', 'Messages'], ['Log', 'Log'], ['Console', 'Server console'], ['Schedule', 'Trading schedule']];
const CAPTIONS = VIEWS.map(v => v[1]);

const startMainWindow = () => startMainWindowHost({ pass: PASS, prefix: 'colvane-workstation-' });

const frame = (page, title) => page.locator(`.cv-window[aria-label="${title}"]`);
const mainWindow = page => page.locator('.cv-window', { has: page.locator('#connect') });

// Every docked group, tab and floating frame as the trader sees it.
function groups(page) {
  return page.evaluate(() => [...document.querySelectorAll('.cv-dock-group')].map(g => {
    const r = g.getBoundingClientRect();
    return { name: g.getAttribute('aria-label'), floating: !!g.closest('.cv-dock-frame'),
      tabs: [...g.querySelectorAll('.cv-dock-tab')].map(t => t.textContent),
      x: Math.round(r.x), y: Math.round(r.y), w: Math.round(r.width), h: Math.round(r.height) };
  }));
}
// The docked arrangement once it has stopped changing (two looks 100 ms apart agree).
async function settled(page) {
  let last = '';
  await until('the panes settled', async () => {
    const now = JSON.stringify(await groups(page));
    const same = now === last;
    last = now;
    if (!same) await new Promise(r => setTimeout(r, 100));
    return same;
  }, 5000);
}
const shows = (gs, name) => gs.some(g => g.name === name || g.tabs.includes(name));
const overlap = (a, b) => a.x < b.x + b.w && b.x < a.x + a.w && a.y < b.y + b.h && b.y < a.y + a.h;

// The workstation's shape: the main window along the top, full width, its
// commands in view; the docked panes below it, inside the page, none over
// another, together covering the area below the main window.
async function checkWorkstation(page, width, height, names) {
  const main = await mainWindow(page).boundingBox();
  assert.deepEqual([main.x, main.y, main.width], [0, 0, width], 'the main window lies along the top');
  for (const b of await mainWindow(page).locator('button:visible').all()) {
    const r = await b.boundingBox();
    assert.ok(r.x >= 0 && r.x + r.width <= width && r.y + r.height <= main.y + main.height,
      `${await b.textContent()} is in view`);
  }
  // Down to 1280 wide the commands stand on one line.
  if (width >= 1280) {
    const tops = new Map();
    for (const b of await mainWindow(page).locator('button:visible').all())
      if (!(await b.evaluate(e => e.classList.contains('cv-close')))) {
        const top = Math.round((await b.boundingBox()).y);
        tops.set(top, [...(tops.get(top) || []), (await b.textContent()).trim()]);
      }
    assert.equal(tops.size, 1, `the commands on one line: ${JSON.stringify([...tops])}`);
  }
  const gs = (await groups(page)).filter(g => !g.floating);
  for (const name of names) assert.ok(shows(gs, name), `${name} is docked`);
  let area = 0;
  for (const g of gs) {
    assert.ok(g.x >= 0 && g.y >= Math.round(main.y + main.height) && g.x + g.w <= width && g.y + g.h <= height,
      `${g.name} lies inside the page below the main window: ${JSON.stringify(g)}`);
    area += g.w * g.h;
    for (const o of gs) if (o !== g) assert.ok(!overlap(g, o), `${g.name} and ${o.name} do not overlap`);
  }
  const below = width * (height - Math.round(main.y + main.height));
  assert.ok(area >= below * 0.97, `the panes use the screen (${area} of ${below})`);
}

async function login(page, host, shot) {
  const form = frame(page, 'Connection');
  await form.waitFor({ timeout: limit(20000) });
  await form.locator('#user').click();
  await page.keyboard.type('trader');
  await page.keyboard.press('Tab');
  const server = form.locator('#server');
  const listed = server.locator('option', { hasText: 'SimServer' });
  await listed.waitFor({ state: 'attached', timeout: limit(10000) });
  await server.selectOption({ label: await listed.textContent() });
  await form.locator('#cert').click();
  await page.keyboard.type(host.cert);
  await page.keyboard.press('Tab');
  await page.keyboard.type(PASS);
  await page.screenshot({ path: join(artifacts, shot) });
  await page.keyboard.press('Enter');
  await form.waitFor({ state: 'detached', timeout: limit(20000) });
  await page.waitForFunction(() => /trader/.test(document.title), null, { timeout: limit(20000) });
}

let browser;
before(async () => { browser = await launchBrowser(); });
after(async () => { await browser?.close(); });

for (const [width, height] of SIZES) {
  test(`at ${width}x${height} the session's views open as one workstation`, async () => {
    const host = await startMainWindow();
    try {
      const { page, errors } = await openDesktop(browser, host.url, { width, height });
      await login(page, host, `login-${width}x${height}.png`);
      // The trader builds a workstation of their own: the first start's
      // panes go first.
      await closePanes(page, ...await firstLayoutPanes(page));
      const main = mainWindow(page);
      // Connecting and disconnecting follow the connection; commands without
      // their view are not shown.
      await until('Connect disabled', async () => !(await main.locator('#connect').isEnabled()));
      assert.equal(await main.locator('#disconnect').isEnabled(), true);
      assert.equal(await main.locator('#optionDesk').isVisible(), true);
      assert.equal(await main.locator('#optionChart').isVisible(), true);
      assert.equal(await main.locator('#seriesChart').isVisible(), true);
      for (const [name, caption] of VIEWS) {
        await main.getByRole('button', { name, exact: true }).click();
        await until(`${caption} shown`, async () => shows(await groups(page), caption));
      }
      await settled(page);
      await checkWorkstation(page, width, height, CAPTIONS);
      await page.screenshot({ path: join(artifacts, `workstation-${width}x${height}.png`) });

      if (width === 1280) {
        // "Follow new lines": the log's last line stays in view when its pane
        // is shown again in its tabs, tabbed into another group and floated.
        host.run('log|80');
        const logTab = page.locator('.cv-dock-tab', { hasText: /^Log$/ });
        await logTab.click();
        // The only form with a list of lines (docked panes' frames carry no title).
        const lines = page.locator('#lines');
        await lines.locator('td.text', { hasText: /^line 80$/ }).waitFor({ state: 'attached', timeout: limit(10000) });
        const lastInView = () => lines.evaluate(e => {
          const rows = e.querySelectorAll('tr');
          const a = e.getBoundingClientRect(), b = rows[rows.length - 1].getBoundingClientRect();
          return e.scrollHeight > e.clientHeight + 40 && b.bottom <= a.bottom + 1 && b.bottom > a.top;
        });
        const followed = async what => {
          await until(`the last line in view ${what}`, lastInView, 5000);
          assert.equal(await lines.locator('tr').last().locator('td.text').textContent(), 'line 80');
        };
        await followed('when the lines arrive');
        await page.locator('.cv-dock-tab', { hasText: /^Server console$/ }).click();
        await logTab.click();
        await followed('when its tab is chosen again');
        // Tabbed into the Messages group by dragging its tab onto that group's middle.
        const t = await logTab.boundingBox();
        const m = await page.locator('.cv-dock-group[aria-label="Messages"]').boundingBox();
        await page.mouse.move(t.x + t.width / 2, t.y + t.height / 2);
        await page.mouse.down();
        await page.mouse.move(t.x + t.width / 2 + 40, t.y - 60, { steps: 4 });
        await page.mouse.move(m.x + m.width / 2, m.y + m.height / 2, { steps: 8 });
        await page.mouse.up();
        await until('Log tabbed with Messages', async () =>
          (await groups(page)).some(g => g.tabs.includes('Log') && g.tabs.includes('Messages')));
        await followed('when tabbed into another group');
        await page.locator('.cv-dock-group[aria-label="Log"] .cv-dock-title').dblclick();
        await until('Log floating', async () => (await groups(page)).some(g => g.name === 'Log' && g.floating));
        await followed('when floated');
        await page.screenshot({ path: join(artifacts, 'workstation-log-followed.png') });
      }

      if (width === 2560) {
        // Smaller and back: nothing outside, the same panes docked.
        const before = (await groups(page)).map(g => g.name).sort();
        await page.setViewportSize({ width: 1280, height: 720 });
        await until('fitted to 1280x720', async () => (await mainWindow(page).boundingBox())?.width === 1280);
        await settled(page);
        await checkWorkstation(page, 1280, 720, CAPTIONS);
        await page.screenshot({ path: join(artifacts, 'workstation-shrunk-1280x720.png') });
        // In a narrower pane the schedule's states wrap, whole; a cut log
        // line ends in an ellipsis, with the whole text on hover.
        const states = await page.locator('#times tbody tr').evaluateAll(rows => rows.map(r => {
          const cell = r.lastElementChild, text = document.createRange();
          text.selectNodeContents(cell);
          const right = Math.min(cell.getBoundingClientRect().right,
            cell.getRootNode().host.closest('.cv-window').getBoundingClientRect().right);
          return [cell.textContent, text.getBoundingClientRect().right <= right + 1];
        }));
        assert.ok(states.some(([text]) => text.length > 40), `a long state is shown: ${JSON.stringify(states)}`);
        assert.deepEqual(states.filter(([, whole]) => !whole), [], 'every state is whole');
        const cell = page.locator('#lines td.text').filter({ hasText: /not found\. Creating/ }).first();
        const whole = (await cell.textContent()).trim();
        assert.ok(await cell.evaluate(e => e.scrollWidth > e.clientWidth && getComputedStyle(e).textOverflow === 'ellipsis'),
          'a long log line is cut with an ellipsis');
        await cell.hover();
        await until('the whole line on hover', async () => (await cell.getAttribute('title')) === whole);
        await page.setViewportSize({ width, height });
        await until('grown back', async () => (await mainWindow(page).boundingBox())?.width === width);
        await settled(page);
        await checkWorkstation(page, width, height, CAPTIONS);
        assert.deepEqual((await groups(page)).map(g => g.name).sort(), before);
      }

      if (width === 1920) {
        // A splitter moves both of its neighbours: no gap opens.
        const split = page.locator('.cv-dock-split').first();
        const s = await split.boundingBox();
        const vertical = s.width > s.height;
        const cx = s.x + s.width / 2, cy = s.y + s.height / 2;
        await page.mouse.move(cx, cy);
        await page.mouse.down();
        await page.mouse.move(vertical ? cx : cx - 80, vertical ? cy - 60 : cy, { steps: 8 });
        await page.mouse.up();
        await until('splitter moved', async () => {
          const n = await split.boundingBox();
          return vertical ? Math.abs(n.y - (s.y - 60)) <= 2 : Math.abs(n.x - (s.x - 80)) <= 2;
        });
        await settled(page);
        await checkWorkstation(page, width, height, CAPTIONS);

        const log = page.locator('.cv-dock-group[aria-label="Log"]');
        // Floated by a double click on its caption, inside the page.
        await log.locator('.cv-dock-title').dblclick();
        await until('Log floating', async () => (await groups(page)).some(g => g.name === 'Log' && g.floating));
        const f = (await groups(page)).find(g => g.name === 'Log');
        assert.ok(f.x >= 0 && f.y >= 0 && f.x + f.w <= width && f.y + f.h <= height);

        // Maximised: the docked area below the main window, never over it.
        const m = await mainWindow(page).boundingBox();
        const console_ = page.locator('.cv-dock-group[aria-label="Server console"]');
        await console_.locator('.cv-dock-max').click();
        await until('Console maximised', async () => {
          const g = (await groups(page)).find(x => x.name === 'Server console');
          return g && g.floating && g.w >= width - 4;
        });
        const c = (await groups(page)).find(x => x.name === 'Server console');
        assert.ok(c.y >= Math.round(m.y + m.height) - 1, `maximised below the main window: ${JSON.stringify(c)}`);
        await page.screenshot({ path: join(artifacts, 'workstation-maximised.png') });

        // Ctrl+F6 goes round the windows: the active one changes and takes the keys.
        const active = () => page.evaluate(() => document.querySelector('.cv-window.cv-active')?.dataset.window);
        const first = await active();
        await page.keyboard.press('Control+F6');
        await until('another window active', async () => (await active()) !== first);
        await page.keyboard.press('Control+Shift+F6');
        await until('back to the first', async () => (await active()) === first);

        // Dragged to the left edge, the preview shows the size the pane gets.
        await console_.locator('.cv-dock-max').click();
        await until('Console restored', async () => !(await groups(page)).find(x => x.name === 'Server console').floating);
        const messages = page.locator('.cv-dock-group[aria-label="Messages"] .cv-dock-title');
        const t = await messages.boundingBox();
        await page.mouse.move(t.x + 20, t.y + t.height / 2);
        await page.mouse.down();
        await page.mouse.move(t.x + 60, t.y + 80, { steps: 4 });
        await page.mouse.move(8, Math.round(m.y + m.height + (height - m.y - m.height) / 2), { steps: 8 });
        const ghost = page.locator('.cv-dock-ghost');
        let shown;
        await until('the program\'s preview', async () => {
          const b = await ghost.boundingBox();
          shown = b && [b.x, b.y, b.width, b.height].map(Math.round);
          // The page's first guess is the side band of 260 pixels.
          return shown && shown[2] !== 260 && shown;
        });
        await page.screenshot({ path: join(artifacts, 'workstation-drop-preview.png') });
        await page.mouse.up();
        // It may have been at the left already: wait for the size the preview showed.
        let g;
        await until('Messages docked at the left', async () => {
          g = (await groups(page)).find(x => x.name === 'Messages');
          return g && !g.floating && g.x === 0 && g.h === shown[3];
        }).catch(() => {});
        assert.deepEqual([g.x, g.y, g.w, g.h], shown, 'the pane got the size the preview showed');
      }
      assert.deepEqual(errors.filter(e => !/favicon|WebSocket/.test(e)), []);
      await page.close();
    } finally {
      await host.stop();
    }
  });
}
