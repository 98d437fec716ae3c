// Export and import as a trader uses them in Chromium: strategies chosen in
// one book are written to a file named in the export form (typed, Enter),
// then read into an empty book through the import form; the imported
// strategies hold the exported values. A file the program refuses shows the
// exact reason and adds nothing.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { mkdtempSync, readFileSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { artifacts, expectText, focused, settled, until, useDesktop } from '../../Platform/Display/browser/host.mjs';

const withDesktop = useDesktop();
const book = (page, name) => page.locator(`.cv-window[aria-label="Strategies: ${name}"]`);
const exportForm = page => page.locator('.cv-window[aria-label="Export to file"]');
const importForm = page => page.locator('.cv-window[aria-label="Import from file"]');
const messageBox = page => page.locator('.cv-window').filter({ has: page.locator('.mb-title') });
const names = (page, name) => book(page, name).locator('#list tr:has(td) td:first-child').allTextContents();

// The strategies of a book as the program holds them: one object of
// attribute texts each.
async function dump(host, name) {
  const from = host.lines.length;
  host.send(`dump ${name}`);
  await host.waitLine(/^DONE$/, from);
  return host.lines.slice(from).filter(l => l.startsWith(`STRATEGY ${name} `)).map(l =>
    Object.fromEntries(l.slice(`STRATEGY ${name} `.length).split('|').map(kv => {
      const at = kv.indexOf('=');
      return [kv.slice(0, at), kv.slice(at + 1)];
    })));
}

// Types the file name into the open form and confirms with Enter.
async function submitFile(page, form, file) {
  await form.locator('#file').waitFor();
  await form.locator('#file').click();
  await page.keyboard.press('Control+A');
  await page.keyboard.type(file);
  await page.keyboard.press('Enter');
}

test('strategies exported to a file come back with the same values in an empty book', async () => {
  const file = join(mkdtempSync(join(tmpdir(), 'colvane-ie-')), 'strategies.xml');
  await withDesktop(async (page, host) => {
    const desk = book(page, 'Desk');
    await desk.locator('#list tr:has(td)').nth(2).waitFor();
    assert.deepEqual(await names(page, 'Scratch'), []);

    // Two strategies chosen: a click, then a Ctrl+click.
    const chosen = ['RI calendar', 'Si strangle "wide" <&>'];
    const row = name => desk.locator('#list tr:has(td)').filter({ has: page.getByText(name, { exact: true }) });
    await row(chosen[0]).locator('td').first().click();
    await row(chosen[1]).locator('td').first().click({ modifiers: ['Control'] });
    await desk.locator('#export').click();
    await exportForm(page).waitFor();
    // The file name field has the focus: typing goes there. Tab goes round
    // the form's fields and buttons and stays in it.
    await until('the file name focused', async () => (await focused(page)) === 'input#file');
    const order = [];
    for (let i = 0; i < 4; ++i) {
      await page.keyboard.press('Tab');
      order.push(await focused(page));
    }
    assert.deepEqual(order, ['button:Export', 'button:Cancel', 'select#type', 'input#file']);
    await page.keyboard.press('Shift+Tab');
    assert.equal(await focused(page), 'select#type');
    await page.keyboard.press('Tab');
    await page.keyboard.type(file);
    await settled(page);
    await page.screenshot({ path: join(artifacts, 'export-form.png') });
    await page.keyboard.press('Enter');
    await exportForm(page).waitFor({ state: 'detached' });
    await messageBox(page).waitFor();
    await expectText(page, messageBox(page).locator('.mb-line'),
      `2 objects have successfully exported to the file '${file}'.`);
    await page.screenshot({ path: join(artifacts, 'export-done.png') });
    await page.keyboard.press('Enter');
    await messageBox(page).waitFor({ state: 'detached' });
    const xml = readFileSync(file, 'utf8');
    assert.match(xml, /^<\?xml version="1.0" encoding="utf-8"\?>\s*<Vanterill><BizObj ClassName="Strategy"/);

    // Into the empty book.
    await book(page, 'Scratch').locator('#import').click();
    await importForm(page).waitFor();
    await page.screenshot({ path: join(artifacts, 'import-form.png') });
    await submitFile(page, importForm(page), file);
    await importForm(page).waitFor({ state: 'detached' });
    await expectText(page, messageBox(page).locator('.mb-line'),
      `2 objects have successfully imported from file '${file}'.`);
    await messageBox(page).locator('.buttons button', { hasText: 'OK' }).click();
    await messageBox(page).waitFor({ state: 'detached' });

    // Every value as it was, to the last digit: text, choice, whole numbers,
    // a double that needs 17 digits, time, flag and the legs.
    const exported = (await dump(host, 'Desk')).filter(s => chosen.includes(s.Name));
    const imported = await dump(host, 'Scratch');
    assert.equal(imported.length, 2);
    const byName = list => Object.fromEntries(list.map(s => [s.Name, s]));
    assert.deepEqual(byName(imported), byName(exported));
    assert.equal(byName(imported)[chosen[1]].Price, '0.30000000000000004');
    assert.deepEqual((await names(page, 'Scratch')).sort(), [...chosen].sort());
    await page.screenshot({ path: join(artifacts, 'imported.png') });
  });
});

test('a file the program refuses shows the exact reason and adds nothing', async () => {
  const dir = mkdtempSync(join(tmpdir(), 'colvane-ie-'));
  const bad = join(dir, 'bad.xml');
  writeFileSync(bad, '<?xml version="1.0" encoding="utf-8"?><Vanterill>' +
    '<BizObj ClassName="Strategy" Name="ok" Qty="2"/>' +
    '<BizObj ClassName="Strategy" Name="broken" Qty="ten"/></Vanterill>');
  const notXml = join(dir, 'notes.xml');
  writeFileSync(notXml, 'not a strategy file');
  await withDesktop(async (page, host) => {
    const scratch = book(page, 'Scratch');
    for (const [file, message] of [
      [bad, `Can't import from '${bad}' - object 2 ('Strategy'), attribute 'Qty': wrong value 'ten'`],
      [notXml, `Can't import from '${notXml}' - error loading xml file`],
    ]) {
      await scratch.locator('#import').click();
      await submitFile(page, importForm(page), file);
      await messageBox(page).waitFor();
      await expectText(page, messageBox(page).locator('.mb-line'), message);
      await page.screenshot({ path: join(artifacts, 'import-refused.png') });
      await page.keyboard.press('Enter');
      await messageBox(page).waitFor({ state: 'detached' });
      // The form comes back with the file name for another try; Escape gives up.
      await importForm(page).waitFor();
      assert.equal(await importForm(page).locator('#file').inputValue(), file);
      await page.keyboard.press('Escape');
      await importForm(page).waitFor({ state: 'detached' });
    }
    assert.deepEqual(await dump(host, 'Scratch'), []);
    assert.deepEqual(await names(page, 'Scratch'), []);
  });
});
