// What the browser tests of the real program share: SimServer's demo on
// fixed ports (the same after a restart) with a seed, `colvane` on a data
// folder finding the demo's server list, waiting for a condition, the
// desktop's windows, the instrument desk, and a login through the connection
// form.
import assert from 'node:assert/strict';
import { spawn } from 'node:child_process';
import { afterEach } from 'node:test';
import { readFileSync } from 'node:fs';
import { createServer } from 'node:net';
import { join } from 'node:path';
import { artifacts, limit, patience, settled, until } from '../../../Platform/Display/browser/host.mjs';

// The scaled waits, for the journeys that take them from here.
export { limit, patience, until };

// A grid's rows as the trader reads them, each by its column heads' texts.
export const tableRows = table => table.evaluate(t => {
  const heads = [...t.querySelectorAll('th')].map(h => h.textContent.trim());
  return [...t.querySelectorAll('tr')].filter(tr => tr.querySelector('td')).map(tr => {
    const row = {};
    [...tr.querySelectorAll('td')].forEach((td, i) => { row[heads[i]] = td.textContent.trim(); });
    return row;
  });
});

// A grid's row by the exact text of one of its cells (a strategy's name, a
// ticker): rows are found by what they show, never by their place, since
// rows come, go and move while the trader works.
export const rowNamed = (table, text) =>
  table.locator('tr').filter({ has: table.page().getByText(text, { exact: true }) });

// A grid's row by the exact text in one column (an order's number under
// "Order no."), where the same text may stand in another column of other rows.
export async function rowWith(table, column, text) {
  const heads = (await table.locator('th').allTextContents()).map(h => h.trim());
  const k = heads.indexOf(column);
  assert.ok(k >= 0, `a column ${column} in ${heads}`);
  const exactly = new RegExp(`^\\s*${text.replace(/[.*+?^${}()|[\]\\]/g, '\\$&')}\\s*$`);
  return table.locator('tr').filter({ has: table.page().locator(`td:nth-child(${k + 1})`, { hasText: exactly }) });
}

// The name SimServer gives a strategy it placed ("Limit-3"); until then the
// list shows the kind's name.
export const serverNamed = name => /-\d+$/.test(name || '');

// SimServer's answer to a query on its script input ("ok " and JSON), parsed.
export async function recorded(server, command) {
  const answer = await server.command(command);
  assert.match(answer, /^ok /);
  return JSON.parse(answer.slice(3));
}

// A screenshot at the page's 1280x720 (name.png) and one at 1920x1080
// (name-1920.png), the page back at 1280x720 and settled after.
export async function shots(page, name) {
  await page.screenshot({ path: join(artifacts, `${name}.png`) });
  await page.setViewportSize({ width: 1920, height: 1080 });
  await until('fitted to 1920', async () => (await mainWindow(page).boundingBox())?.width === 1920);
  await settled(page);
  await page.screenshot({ path: join(artifacts, `${name}-1920.png`) });
  await page.setViewportSize({ width: 1280, height: 720 });
  await until('fitted to 1280', async () => (await mainWindow(page).boundingBox())?.width === 1280);
  await settled(page);
}

// A port for a server the test starts: free now, and below the range the
// system hands out to connections and to listeners on port 0, so that the
// other tests' connections cannot take it before the server binds it (as a
// port 0 answer could be on a busy machine). Never the same twice in a run.
const given = new Set();
function ephemeralLow() {
  try {
    return Number(readFileSync('/proc/sys/net/ipv4/ip_local_port_range', 'utf8').trim().split(/\s+/)[0]) || 32768;
  } catch {
    return 32768;
  }
}
const bindable = port => new Promise(resolve => {
  const s = createServer();
  s.on('error', () => resolve(false));
  s.listen(port, '127.0.0.1', () => { const bound = s.address().port; s.close(() => resolve(bound)); });
});
export async function freePort() {
  const low = 20000, high = ephemeralLow() - 1;
  for (let i = 0; high - low >= 1000 && i < 200; ++i) {
    const port = low + Math.floor(Math.random() * (high - low + 1));
    if (!given.has(port) && await bindable(port)) {
      given.add(port);
      return port;
    }
  }
  for (;;) {
    const port = await bindable(0);
    if (port && !given.has(port)) {
      given.add(port);
      return port;
    }
  }
}

export async function startServer(data, port, listPort, seed, extra = []) {
  const scripted = extra.includes('--script-stdin');
  const child = spawn(process.env.SIMSERVER_EXE, ['--demo', data, '--port', String(port), '--list-port',
    String(listPort), '--seed', String(seed), ...extra], { stdio: [scripted ? 'pipe' : 'ignore', 'pipe', 'inherit'] });
  // The answers of the test's commands (--script-stdin), in order.
  let answers = '';
  const waiting = [];
  child.stdout.on('data', d => {
    answers += d;
    for (let nl; (nl = answers.indexOf('\n')) >= 0;) {
      const line = answers.slice(0, nl);
      answers = answers.slice(nl + 1);
      if (/^(ok|error)\b/.test(line) && waiting.length) waiting.shift()(line);
    }
  });
  const exited = new Promise(resolve => child.on('exit', (code, signal) => resolve(signal ?? code)));
  await new Promise((resolve, reject) => {
    let out = '';
    // Its last line, once the server list listens too (its log says "listening on <address>:<port>" before).
    child.stdout.on('data', d => { out += d; if (/^listening on \d+$/m.test(out)) resolve(); });
    exited.then(code => reject(new Error(`simserver ended (${code}): ${out}`)));
    setTimeout(() => reject(new Error(`simserver did not listen: ${out}`)), limit(60000)).unref();
  });
  return {
    // A command to the server (SimServer/ScriptCommands.h; the server started
    // with '--script-stdin'): its answer line, "ok ..." or "error ...".
    command(text) {
      return new Promise((resolve, reject) => {
        waiting.push(resolve);
        child.stdin.write(text + '\n', e => { if (e) reject(e); });
        setTimeout(() => reject(new Error(`simserver did not answer '${text}'`)), limit(20000)).unref();
      });
    },
    // The answer of the session's next poll held back (--hold-poll-ms, 15 s
    // unless given among `extra`): a server that stops answering for a while.
    holdPoll() { child.kill('SIGUSR1'); },
    async stop() {
      child.kill('SIGTERM');
      const timer = setTimeout(() => child.kill('SIGKILL'), limit(15000));
      await exited;
      clearTimeout(timer);
    },
  };
}

// Every journey fails on a script error a form of the program reported on
// its stderr while the journey ran, as on an error in the page.
const running = [];
afterEach(() => {
  const reported = running.splice(0).flatMap(p => p.scriptErrors());
  assert.deepEqual(reported, [], 'script errors of the forms');
});

export async function startProgram(data, listPort) {
  const env = { ...process.env, XDG_DATA_HOME: data,
    COLVANE_SERVER_LIST_URL: `http://127.0.0.1:${listPort}/requestsrv` };
  delete env.DISPLAY;
  delete env.WAYLAND_DISPLAY;
  const child = spawn(process.env.COLVANE_EXE, ['--datapath', data, '--no-browser'],
    { stdio: ['ignore', 'ignore', 'pipe'], env });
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
  const program = {
    url,
    exited,
    // What it wrote on stderr so far (the sanitizers' reports among it).
    stderr: () => err,
    // The script errors of its forms it reported on stderr so far: a form
    // that raised one did something it did not mean to.
    scriptErrors: () => err.split('\n').filter(l => l.startsWith('[Html/Script]')),
    // Stopped as a terminal stops it; its exit code (or the signal that ended it).
    async kill() {
      child.kill('SIGTERM');
      const timer = setTimeout(() => child.kill('SIGKILL'), limit(15000));
      const code = await exited;
      clearTimeout(timer);
      return code;
    },
  };
  running.push(program);
  return program;
}

export const frame = (page, title) => page.locator(`.cv-window[aria-label="${title}"]`);
export const mainWindow = page => page.locator('.cv-window', { has: page.locator('#connect') });

// The instrument desk's pane and its tickers, top to bottom.
export const instrumentDesk = page => page.locator('.cv-dock-group', { has: page.locator('#items') });
export const deskTickers = page => instrumentDesk(page).locator('#items tr.item').evaluateAll(trs =>
  trs.map(tr => tr.querySelector('td').textContent.trim()));

// Every row of a grid, read as a trader reads a long list: the page holds
// only the rows in view and a margin, so the list is scrolled from its top to
// its end a screen at a time, each screen read once its rows fill it. The
// rows' cell texts, top to bottom (header rows left out); the list is left at
// its end.
export async function everyRow(table, ms = 10000) {
  const rows = [];
  const seen = new Set();
  for (let screen = 0; ; screen++) {
    const look = await until(`screen ${screen} of the list's rows`, () => table.evaluate((t, screen) => {
      let list = t.parentElement;
      while (list && !/auto|scroll/.test(getComputedStyle(list).overflowY)) list = list.parentElement;
      const fixed = parseInt(t.getAttribute('rowwindow'), 10) || 0;
      const body = [...t.children].slice(fixed);
      const trs = body.filter(e => e.localName === 'tr');
      const rowH = trs.length ? trs[0].getBoundingClientRect().height : 20;
      const header = fixed ? t.children[fixed - 1].getBoundingClientRect().height : 0;
      // Set at each look: a smooth scroll under way cannot undo it.
      if (list) list.scrollTop = screen * Math.max(rowH, list.clientHeight - header - rowH);
      const box = list ? list.getBoundingClientRect() : { top: 0, bottom: innerHeight };
      const inView = r => r.bottom > box.top + header + 1 && r.top < box.bottom - 1;
      // A spacer in view: rows still to come there.
      if (body.some(e => { const r = e.getBoundingClientRect(); return e.localName !== 'tr' && r.height > 1 && inView(r); }))
        return null;
      return {
        rows: trs.filter(tr => inView(tr.getBoundingClientRect()))
          .map(tr => ({ id: tr.__cv, cells: [...tr.querySelectorAll('td')].map(td => td.textContent.trim()) })),
        end: !list || list.scrollTop + list.clientHeight >= list.scrollHeight - 2,
      };
    }, screen), ms);
    for (const r of look.rows)
      if (!seen.has(r.id)) { seen.add(r.id); rows.push(r.cells); }
    if (look.end) return rows;
  }
}

// Resolves once the market has moved on the instrument desk `times` times
// (its quote cells changed from one look to the next): packets of that many
// polls have been handled since, so a check that something did not follow
// the market, or that nothing was sent, has given it the chance to.
export async function marketMoves(page, times = 3, ms = 15000) {
  const quotes = () => instrumentDesk(page).locator('#items tr.item td').allTextContents();
  let last = JSON.stringify(await quotes());
  let seen = 0;
  await until(`the market moving ${times} times on the desk`, async () => {
    const now = JSON.stringify(await quotes());
    if (now !== last) {
      ++seen;
      last = now;
    }
    return seen >= times;
  }, ms);
}

// The instrument desk with its first rows: their tickers and the row of a
// futures of the index. A first start (no saved layout) opens it by itself
// with the login; otherwise the trader opens it from the main window's
// "Instruments" once the session allows it.
export async function openInstrumentDesk(page) {
  const instruments = mainWindow(page).getByRole('button', { name: 'Instruments', exact: true });
  await until('Instruments enabled', () => instruments.isEnabled());
  const first = await instrumentDesk(page).waitFor({ timeout: limit(3000) }).then(() => true, () => false);
  if (!first) await instruments.click();
  await instrumentDesk(page).waitFor({ timeout: limit(20000) });
  await until('desk rows', async () => (await deskTickers(page)).length >= 3);
  const tickers = await deskTickers(page);
  const futures = tickers.findIndex(t => /^SXI.+\d$/.test(t) && !/[CP]\d+$/.test(t));
  assert.ok(futures >= 0, `a futures of the index on the desk: ${tickers}`);
  return { tickers, futures };
}

// Every tool a trader opens from the desk (the futures row current) and from
// the main window, one after another: `visit(win, name)` is called for each
// window the tool opened, then the tool's panes are closed, so the next tool
// docks where this one was. `opened(button)` runs right after a desk tool's
// button is pressed, for a step the visit needs first.
const DESK_TOOLS = [['Option desk', '#optionDesk'], ['Option calculator', '#optionCalc'],
  ['Vertical calculator', '#verticalCalc'], ['Spread calculator', '#spreadCalc'],
  ['Strategy monitor', '#strategyMonitor'], ['Volatility editor', '#volEditor'],
  ['Coefficients editor', '#volEditorEx'], ['Volatility chart', '#volChart'], ['Market depth', '#depth']];
const MAIN_TOOLS = ['Calculator', 'Option chart', 'Series chart', 'Price chart'];
export async function visitEveryTool(page, futures, visit, opened = async () => {}) {
  const windowIds = () => page.locator('.cv-window').evaluateAll(ws => ws.map(w => w.dataset.window));
  const openAndVisit = async (name, click) => {
    const before = new Set(await windowIds());
    await click();
    const ids = await until(`${name} opened`, async () => {
      const now = (await windowIds()).filter(id => !before.has(id));
      return now.length ? now : false;
    }, 15000);
    await settled(page);
    for (const id of ids) await visit(page.locator(`.cv-window[data-window="${id}"]`), name);
    for (const id of ids) {
      const group = page.locator('.cv-dock-group', { has: page.locator(`.cv-window[data-window="${id}"]`) });
      if (await group.count()) await group.locator('.cv-dock-close').first().click().catch(() => null);
    }
    await settled(page);
  };
  const desk = page.locator('.cv-window', { has: page.locator('#volEditorEx') });
  for (const [name, button] of DESK_TOOLS)
    await openAndVisit(name, async () => {
      if (!(await desk.isVisible()))
        await page.locator('.cv-dock-tab', { hasText: 'Instrument desk' }).first().click();
      await desk.locator('#items tr.item').nth(futures).click();
      await desk.locator(button).click();
      await opened(button);
    });
  for (const name of MAIN_TOOLS)
    await openAndVisit(name, () => mainWindow(page).getByRole('button', { name, exact: true }).click());
}

// The main window closed from its title bar: the question to disconnect and
// close, waited for. The click waits until the main window spans the page,
// since one made while the desktop is still laid out anew after a resize
// lands where the button was.
export async function askToClose(page) {
  const width = page.viewportSize().width;
  await until('the main window across the page', async () =>
    (await mainWindow(page).boundingBox())?.width === width);
  await mainWindow(page).locator('.cv-close').click();
  const closing = page.locator('.cv-window', { hasText: 'Disconnect and close' });
  await closing.waitFor({ timeout: limit(10000) });
  return closing;
}

// The user's name and certificate typed, the demo server chosen, Enter.
export async function login(page, data, user) {
  const form = frame(page, 'Connection');
  await form.waitFor({ timeout: limit(20000) });
  await form.locator('#user').click();
  await page.keyboard.press('Control+A');
  await page.keyboard.type(user);
  await page.keyboard.press('Tab');
  const server = form.locator('#server');
  const listed = server.locator('option', { hasText: 'SimServer demo' });
  await listed.waitFor({ state: 'attached', timeout: limit(20000) });
  await server.selectOption({ label: await listed.textContent() });
  await form.locator('#cert').click();
  await page.keyboard.press('Control+A');
  await page.keyboard.type(join(data, 'demo', `${user}.pem`));
  await page.keyboard.press('Tab');
  await page.keyboard.press('Enter');
  await form.waitFor({ state: 'detached', timeout: limit(20000) });
  await page.waitForFunction(u => new RegExp(u).test(document.title), user, { timeout: limit(20000) });
}

// Drags from one element to another as a person does: pressed, moved a few
// pixels (the drag begins), moved over the target in steps, let go once the
// page shows the drag.
export async function drag(page, from, to) {
  const a = await from.boundingBox();
  const b = await to.boundingBox();
  await page.mouse.move(a.x + a.width / 2, a.y + a.height / 2);
  await page.mouse.down();
  await page.mouse.move(a.x + a.width / 2 + 10, a.y + a.height / 2 + 6, { steps: 3 });
  await page.mouse.move(b.x + b.width / 2, b.y + b.height / 2, { steps: 12 });
  await page.locator('.cv-drag-ghost').waitFor({ timeout: limit(10000) });
  await page.mouse.up();
  await page.locator('.cv-drag-ghost').waitFor({ state: 'detached' });
}

// Panes of the first start that the trader does not want for the work at
// hand, closed from their captions as a trader does; the panes named must be
// shown (the first layout opens them with the login).
export async function closePanes(page, ...names) {
  // The first layout arrives with the login; its panes are closed once all
  // three are in place and the page has stopped moving them.
  for (const name of ['Instrument desk', 'Messages', 'Orders & trades'])
    await page.locator(`.cv-dock-group[aria-label="${name}"]`).first().waitFor({ timeout: limit(20000) });
  await settled(page);
  for (const name of names) {
    const group = page.locator(`.cv-dock-group[aria-label="${name}"]`);
    await group.waitFor({ timeout: limit(20000) });
    await group.locator('.cv-dock-close').click();
    await group.waitFor({ state: 'detached', timeout: limit(10000) });
  }
}

// The strategy list: its pane, its rows by column title, a field of its
// panel, the kinds' selector a drop opens, and the question that Start, Stop
// and Delete ask first.
export const strategiesPane = page => page.locator('.cv-dock-group', { has: page.locator('#strategies') });
export const strategyRows = page => tableRows(strategiesPane(page).locator('#strategies'));
export const strategyField = (page, name) => strategiesPane(page).locator(`#f_${name}`);
export const selectorWindow = page => page.locator('.cv-window', { has: page.locator('#kinds') });
export const question = page => page.locator('.cv-window', { has: page.locator('.icon.question') });

// A strategy chosen by a click on its row: its panel shown.
export async function chooseStrategy(page, name) {
  await rowNamed(strategiesPane(page).locator('#strategies'), name).locator('td').nth(1).click();
  await until(`${name} in the panel`, async () =>
    (await strategiesPane(page).locator('#panel h3').textContent()).trim() === name);
}

// A field of the strategy's panel typed over key by key and left with Tab.
export async function typeInto(page, name, text) {
  await strategyField(page, name).click();
  await page.keyboard.press('Control+A');
  await page.keyboard.type(text, { delay: 40 });
  await page.keyboard.press('Tab');
}

// The parameter changes SimServer recorded for a strategy, [name, value] each.
export const changesOf = async (server, id) => (await recorded(server, 'changes')).filter(c => c.id === id)
  .map(c => [c.name, c.value]);
