// A form's script opens a dialog through "QVForm", seen and used in Chromium
// as a trader would: the quantity typed into the dialog and confirmed with
// Enter reaches the calling script, which shows it; Escape brings back nothing.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { join } from 'node:path';
import { artifacts, expectText, settled, until, useDesktop } from '../../../Platform/Display/browser/host.mjs';

const withDesktop = useDesktop();

const desk = page => page.locator('.cv-window').filter({ has: page.locator('#ask') });
const dialog = page => page.locator('.cv-window[aria-label="Quantity"]');
const expectResult = (page, want) => expectText(page, desk(page).locator('#result'), want);

test('the quantity typed into a dialog and confirmed with Enter reaches the calling form', async () => {
  await withDesktop(async page => {
    await page.click('#ask');
    await dialog(page).waitFor();
    // The dialog shows the desk's object and blocks the desk while open.
    assert.equal((await dialog(page).locator('#instrument').textContent()).trim(), 'ESZ6');
    assert.equal(await dialog(page).locator('#qty').inputValue(), '3');
    await until('the desk blocked', () => desk(page).evaluate(f => f.inert));

    await dialog(page).locator('#qty').click();
    await page.keyboard.press('Control+A');
    await page.keyboard.type('25');
    await settled(page);
    await page.screenshot({ path: join(artifacts, 'quantity-dialog.png') });
    await page.keyboard.press('Enter');
    await dialog(page).waitFor({ state: 'detached' });
    await expectResult(page, 'Quantity 25');
    assert.equal(await desk(page).evaluate(f => f.inert), false);
    await page.screenshot({ path: join(artifacts, 'quantity-returned.png'), clip: { x: 0, y: 0, width: 960, height: 200 } });
  });
});

test('Escape closes the dialog and the calling form gets nothing', async () => {
  await withDesktop(async page => {
    await page.click('#ask');
    await dialog(page).waitFor();
    await dialog(page).locator('#qty').click();
    await page.keyboard.press('Control+A');
    await page.keyboard.type('40');
    await page.keyboard.press('Escape');
    await dialog(page).waitFor({ state: 'detached' });
    await expectResult(page, 'Nothing entered');

    // Asked again, the dialog opens anew and takes the mouse as well.
    await page.click('#ask');
    await dialog(page).waitFor();
    await dialog(page).locator('#qty').click();
    await page.keyboard.press('Control+A');
    await page.keyboard.type('7');
    await dialog(page).locator('#ok').click();
    await dialog(page).waitFor({ state: 'detached' });
    await expectResult(page, 'Quantity 7');
  });
});
