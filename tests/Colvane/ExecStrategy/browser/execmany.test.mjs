// "Exec strategies" on a busy desk: SimServer with 1,000 more running
// strategies (--run-strategies 1000), the real program logged in as trader
// with the list open at 1280x720. The trader scrolls the list with the
// wheel, goes down it with ArrowDown to a running strategy further on, by
// its name, ticks it with Space, stops it with T and starts it again with S
// (each question answered with Enter) and sees its status follow, while the
// others keep running; any console error fails it.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { mkdtempSync, rmSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { artifacts, launchBrowser, limit, openDesktop, settled } from '../../../Platform/Display/browser/host.mjs';
import { freePort, login, mainWindow, shots, startProgram, startServer, tableRows, until } from '../../Support/browser/program.mjs';

const SEED = 61;
const RUNNING = 1000;
// The market steps every 400 ms rather than every 100: this journey is about
// the trader's keys on a list of a thousand running strategies, and a
// sanitizer build of the program on two busy cores falls behind the flow of
// a thousand strategies' updates at the full pace (what the program spends
// at that pace is the strategies bench's, on an optimised build).
const PACE = ['--tick-ms', '400'];
const pane = page => page.locator('.cv-dock-group', { has: page.locator('#strategies') });
const list = page => pane(page).locator('#strategies');
// The rows the page holds, as the trader reads them, by column title.
const rows = page => tableRows(list(page));
// Every row of the list, held by the page or not.
const listed = page => list(page).evaluate(t => t.__cvRows ? t.__cvRows.total : t.querySelectorAll('tr.stg').length);
const current = async page => {
  const row = list(page).locator('tr.stg[cv-current]');
  return (await row.count()) ? (await row.locator('td').allTextContents()).map(t => t.trim()) : [];
};
const question = page => page.locator('.cv-window', { has: page.locator('.icon.question') });
// A key in the list that asks first: the question answered with Enter.
async function askedAndAnswered(page, key) {
  await page.keyboard.press(key);
  await question(page).waitFor({ timeout: limit(10000) });
  await page.keyboard.press('Enter');
  await question(page).waitFor({ state: 'detached', timeout: limit(10000) });
}

let browser;
before(async () => { browser = await launchBrowser(); });
after(async () => { await browser?.close(); });

test('exec strategies: a thousand running, one found by name with the keyboard, stopped and started', async () => {
  const data = mkdtempSync(join(tmpdir(), 'colvane-many-strategies-'));
  const [port, listPort] = [await freePort(), await freePort()];
  const server = await startServer(data, port, listPort, SEED, ['--run-strategies', String(RUNNING), ...PACE]);
  let program;
  try {
    program = await startProgram(data, listPort);
    const { page, errors } = await openDesktop(browser, program.url, { width: 1280, height: 720 });
    await login(page, data, 'trader');
    const open = mainWindow(page).getByRole('button', { name: 'Exec strategies', exact: true });
    await until('Exec strategies enabled', () => open.isEnabled());
    await open.click();
    await list(page).waitFor({ timeout: limit(10000) });
    await until(`${RUNNING} strategies listed`, async () => (await listed(page)) >= RUNNING, 120000);
    const top = await rows(page);
    assert.ok(top.length > 0 && top.length < RUNNING, `the page holds a window of the rows: ${top.length}`);

    // Scrolled down with the wheel: rows further on come into view.
    const box = await list(page).boundingBox();
    await page.mouse.move(box.x + box.width / 2, box.y + Math.min(box.height / 2, 150));
    const firstName = top[0].Strategy;
    let further = [];
    for (let turn = 0; turn < 20 && !further.length; turn++) {
      await page.mouse.wheel(0, 400);
      await until('the list scrolled', async () => (await list(page).evaluate(t => {
        let e = t;
        while (e && e.scrollHeight <= e.clientHeight) e = e.parentElement;
        return e ? e.scrollTop : 0;
      })) > 0);
      const shown = await rows(page);
      const at = shown.findIndex(r => r.Strategy === firstName);
      further = shown.filter((r, i) => i > Math.max(at, 0) + 20 && r.Status === 'Running');
    }
    assert.ok(further.length, 'running strategies further down the list');
    const name = further[0].Strategy;
    await page.screenshot({ path: join(artifacts, 'exec-many-scrolled.png') });

    // Back up with the wheel, the first row chosen, then down by the keys
    // to the strategy of that name.
    await page.mouse.wheel(0, -100000);
    await until('back at the top', async () => (await rows(page)).some(r => r.Strategy === firstName));
    await list(page).locator('tr.stg').filter({ hasText: firstName }).first().click();
    await until('the first row chosen', async () => (await current(page)).includes(firstName));
    // Each press waits for the chosen row's name to change: a running
    // strategy's own texts change as it works, and a press taken for done
    // before its move would be followed by another, passing a row unseen.
    const passed = [];
    const chosenName = async () => (await current(page))[1];
    for (let presses = 0; (await chosenName()) !== name; presses++) {
      assert.ok(presses < 200, `${name} reached by ArrowDown; passed ${passed.slice(0, 40).join(', ')}`);
      const before = await chosenName();
      passed.push(before);
      await page.keyboard.press('ArrowDown');
      await until('the next row chosen', async () => {
        const now = await chosenName();
        return now !== undefined && now !== before;
      });
    }
    await until(`${name}'s panel`, async () => (await pane(page).locator('#panel h3').textContent()).trim() === name);
    const row = async () => (await rows(page)).find(r => r.Strategy === name);
    assert.equal((await row()).Status, 'Running');

    // Ticked with Space, stopped with T, started again with S.
    await page.keyboard.press('Space');
    await until('ticked', async () => (await row())?.['✓'] === '✓');
    await until('Stop enabled', () => pane(page).locator('#stop').isEnabled());
    await askedAndAnswered(page, 't');
    await until(`${name} stopped`, async () => (await row())?.Status === 'Stopped', 30000);
    await page.screenshot({ path: join(artifacts, 'exec-many-stopped.png') });
    await until('Start enabled', () => pane(page).locator('#start').isEnabled());
    await askedAndAnswered(page, 's');
    await until(`${name} running again`, async () => (await row())?.Status === 'Running', 30000);
    // The list still holds every strategy; the others kept running.
    assert.ok((await listed(page)) >= RUNNING);
    assert.ok((await rows(page)).filter(r => r.Status === 'Running').length > 1);
    await settled(page);
    await shots(page, 'exec-many');
    assert.deepEqual(errors, []);
  } finally {
    await program?.kill();
    await server.stop();
    rmSync(data, { recursive: true, force: true });
  }
});
