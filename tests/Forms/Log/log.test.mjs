// The log viewer as a trader uses it in Chromium: opened from the desk, it
// shows the lines the program logged before it opened and then new lines as
// they are logged; a line opens in its own window with the mouse or the
// keyboard, and the log folder opens in the file manager.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { join } from 'node:path';
import { artifacts, expectText, limit, useDesktop } from '../../Platform/Display/browser/host.mjs';

const withDesktop = useDesktop();
const logWindow = page => page.locator('.cv-window[aria-label="Log"]');
const messageWindow = page => page.locator('.cv-window[aria-label="Log message"]');
const texts = page => logWindow(page).locator('#msgs tr:has(td) td.text').allTextContents();

async function openLog(page) {
  await page.locator('#log').click();
  await logWindow(page).locator('#msgs tr:has(td)').first().waitFor({ timeout: limit(10000) });
}

test('the log shows the lines logged before it opened, then new lines live', async () => {
  await withDesktop(async page => {
    // Let the program log a few lines before the viewer opens (a tick every
    // 250 ms; the host says nothing of them but in its log).
    await page.waitForTimeout(limit(800));
    await openLog(page);
    const first = await texts(page);
    assert.deepEqual(first.slice(0, 3),
      ['System started', 'Connecting to 127.0.0.1:7000 as trader1', 'Quote feed of RIZ6 is 3 s late']);
    const ticksOf = rows => rows.filter(t => t.startsWith('tick ')).map(t => Number(t.slice(5)));
    assert.ok(ticksOf(first).length >= 1, `lines before the viewer: ${first}`);
    const last = ticksOf(first).at(-1);

    // New lines arrive while the window is open, each once and in order.
    await logWindow(page).locator('#msgs td.text', { hasText: new RegExp(`^tick ${last + 3}$`) })
      .waitFor({ timeout: limit(10000) });
    const ticks = ticksOf(await texts(page));
    assert.deepEqual(ticks, ticks.map((_, i) => i + 1));
    // Levels show by name, warnings marked as such.
    const warning = logWindow(page).locator('#msgs tr:has(td)', { hasText: 'Quote feed of RIZ6' });
    assert.equal((await warning.locator('td.level').textContent()).trim(), 'Warning');
    assert.match(await warning.getAttribute('class'), /\bWarning\b/);
    assert.match((await warning.locator('td.time').textContent()).trim(), /^\d{2}\.\d{2}\.\d{4} \d{2}:\d{2}:\d{2}$/);
    await page.screenshot({ path: join(artifacts, 'log.png') });
  });
});

test('a line opens in its own window by Enter or a double click, and closes by Escape or Close', async () => {
  await withDesktop(async page => {
    await openLog(page);
    // Stop following new lines, so that the list stands still while reading it.
    await logWindow(page).locator('#follow').click();
    const row = logWindow(page).locator('#msgs tr:has(td)', { hasText: 'Quote feed of RIZ6' });
    const time = (await row.locator('td.time').textContent()).trim();

    // Keyboard: the row chosen, Enter opens it, Escape closes it.
    await row.locator('td.text').click();
    await page.keyboard.press('Enter');
    await messageWindow(page).waitFor();
    assert.equal(await messageWindow(page).locator('#time').inputValue(), time);
    assert.equal(await messageWindow(page).locator('#type').inputValue(), 'Warning');
    assert.equal(await messageWindow(page).locator('#text').inputValue(), 'Quote feed of RIZ6 is 3 s late');
    await page.screenshot({ path: join(artifacts, 'log-message.png') });
    await page.keyboard.press('Escape');
    await messageWindow(page).waitFor({ state: 'detached' });

    // Mouse: a double click on another line opens that one; Close closes it.
    const other = logWindow(page).locator('#msgs tr:has(td)', { hasText: 'System started' });
    await other.locator('td.text').dblclick();
    await messageWindow(page).waitFor();
    assert.equal(await messageWindow(page).locator('#text').inputValue(), 'System started');
    assert.equal(await messageWindow(page).locator('#type').inputValue(), 'Info');
    await messageWindow(page).locator('.buttons button', { hasText: 'Close' }).click();
    await messageWindow(page).waitFor({ state: 'detached' });

    // The toolbar button opens the chosen line as well.
    await row.locator('td.text').click();
    await logWindow(page).locator('#show').click();
    await messageWindow(page).waitFor();
    assert.equal(await messageWindow(page).locator('#text').inputValue(), 'Quote feed of RIZ6 is 3 s late');
    await page.keyboard.press('Enter');
    await messageWindow(page).waitFor({ state: 'detached' });
  });
});

test('the log folder opens in the file manager, with or without a chosen line, and says so', async () => {
  await withDesktop(async (page, host) => {
    await openLog(page);
    const box = page.locator('.cv-window[aria-label="Colvane"]', { hasText: 'is open in the file manager' });
    let from = host.lines.length;
    await logWindow(page).locator('#folder').click();
    const opened = await host.waitLine(/^OPENED /, from);
    assert.match(opened, /\/Log$/);
    await box.waitFor();
    await box.getByText(/The log folder '.*\/Log' is open in the file manager\./).waitFor();
    await page.screenshot({ path: join(artifacts, 'log-folder-opened.png') });
    await page.keyboard.press('Enter');
    await box.waitFor({ state: 'detached' });

    from = host.lines.length;
    await logWindow(page).locator('#msgs tr:has(td) td.text').first().click();
    await logWindow(page).locator('#folder').click();
    assert.equal(await host.waitLine(/^OPENED /, from), opened);
    await box.waitFor();
    await page.keyboard.press('Escape');
    await box.waitFor({ state: 'detached' });
  });
});

test('without a file manager the log folder does not open and the opener\'s error is shown', async () => {
  await withDesktop(['--no-file-manager'], async page => {
    await openLog(page);
    await logWindow(page).locator('#folder').click();
    const box = page.locator('.cv-window[aria-label="Error"]');
    await box.waitFor();
    await box.getByText(/Can't open the log folder '.*\/Log'/).waitFor();
    await box.getByText(/xdg-open: no method available for opening '.*\/Log'/).waitFor();
    await page.screenshot({ path: join(artifacts, 'log-folder-failed.png') });
    await page.keyboard.press('Enter');
    await box.waitFor({ state: 'detached' });
  });
});
