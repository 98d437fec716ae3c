// The program's dialogs and message boxes seen and used in Chromium, as a
// trader would: an order ticket opened by a process, filled in by typing and
// confirmed with Enter; a question answered with the mouse; Escape cancels.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { join } from 'node:path';
import { artifacts, expectText, settled, until, useDesktop } from '../../../Platform/Display/browser/host.mjs';

const withDesktop = useDesktop();
const desk = page => page.locator('.cv-window').filter({ has: page.locator('#edit') });

test('an order ticket opened by a process is filled in by typing and confirmed with Enter', async () => {
  await withDesktop(async page => {
    await page.click('#edit');
    const ticket = page.locator('.cv-window[aria-label="Edit order"]');
    await ticket.waitFor();
    // The ticket shows the object's values and blocks the desk.
    assert.equal(await page.locator('#price').inputValue(), '4500.25');
    assert.equal(await page.locator('#qty').inputValue(), '1');
    await until('the desk blocked', () => desk(page).evaluate(f => f.inert));
    await page.click('#price');
    await page.keyboard.press('Control+A');
    await page.keyboard.type('4510.5');
    await page.click('#qty');
    await page.keyboard.press('Control+A');
    await page.keyboard.type('5');
    await settled(page);
    await page.screenshot({ path: join(artifacts, 'order-ticket.png') });
    await page.keyboard.press('Enter');
    await ticket.waitFor({ state: 'detached' });
    await expectText(page, '#result', 'Saved ESZ6 @ 4510.5 x 5');
    assert.equal(await desk(page).evaluate(f => f.inert), false);
  });
});

test('Escape cancels the ticket and leaves the object as it was', async () => {
  await withDesktop(async page => {
    await page.click('#edit');
    const ticket = page.locator('.cv-window[aria-label="Edit order"]');
    await ticket.waitFor();
    await page.click('#price');
    await page.keyboard.press('Escape');
    await ticket.waitFor({ state: 'detached' });
    await expectText(page, '#result', 'Not saved');
  });
});

test('a question box is answered with the mouse', async () => {
  await withDesktop(async page => {
    const box = page.locator('.cv-window[aria-label="Question"]');
    await page.click('#cancelAll');
    await box.waitFor();
    assert.equal((await box.locator('.mb-title').textContent()).trim(), 'Cancel all orders of ESZ6?');
    assert.equal((await box.locator('.mb-line').textContent()).trim(), '3 working orders will be cancelled.');
    await page.screenshot({ path: join(artifacts, 'question-box.png') });
    await box.getByRole('button', { name: 'No' }).click();
    await box.waitFor({ state: 'detached' });
    await expectText(page, '#result', 'Orders kept');

    await page.click('#cancelAll');
    await box.waitFor();
    await box.getByRole('button', { name: 'Yes' }).click();
    await box.waitFor({ state: 'detached' });
    await expectText(page, '#result', 'All orders cancelled');
  });
});
