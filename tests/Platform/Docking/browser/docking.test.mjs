// Docking panes in Chromium, used as a trader does: drag a pane to another
// side, float it, tab it with another, resize by a splitter, close it; the
// layout text read back restores the same arrangement after a restart.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { mkdtempSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { artifacts, settled, until as waitUntil, useDesktop } from '../../Display/browser/host.mjs';

const withDesktop = useDesktop({ ready: page => page.locator('.cv-dock-group').first().waitFor() });

// The layout text the host's docking control saves now.
async function layout(host) {
  const from = host.lines.length;
  host.send('layout');
  return JSON.parse((await host.waitLine(/^LAYOUT /, from)).slice(7));
}

const group = (page, name) => page.locator(`.cv-dock-group[aria-label="${name}"]`);
const box = async (page, name) => {
  const b = await group(page, name).boundingBox();
  return b && { x: Math.round(b.x), y: Math.round(b.y), w: Math.round(b.width), h: Math.round(b.height) };
};
const until = (what, fn) => waitUntil(what, fn, 5000);
// Returns how far right of the group's left edge the caption was taken.
async function dragCaption(page, name, x, y) {
  const b = await group(page, name).locator('.cv-dock-title').boundingBox();
  const grab = Math.round(b.x + 12) - (await box(page, name)).x;
  await page.mouse.move(b.x + 12, b.y + b.height / 2);
  await page.mouse.down();
  await page.mouse.move(x, y, { steps: 12 });
  await page.mouse.up();
  return grab;
}

test('two docked panes show their documents beside the main window', async () => {
  await withDesktop([], async page => {
    const main = page.locator('.cv-window[aria-label="Colvane"]');
    assert.equal(await main.locator('.cv-title').textContent(), 'Colvane');
    await group(page, 'Quotes').locator('h3').filter({ hasText: 'Quotes' }).waitFor();
    await group(page, 'Orders').locator('h3').filter({ hasText: 'Orders' }).waitFor();
    const q = await box(page, 'Quotes');
    const o = await box(page, 'Orders');
    assert.equal(q.x, 0);
    assert.equal(q.w, 420);
    assert.equal(o.x + o.w, 1920);
    assert.equal(await group(page, 'Quotes').locator('td').first().textContent(), 'ESZ6');
    // Keys reach the pane's form: typing keeps the focus in the input.
    await group(page, 'Quotes').locator('#note').click();
    await page.keyboard.type('watch ES');
    assert.equal(await group(page, 'Quotes').locator('#note').inputValue(), 'watch ES');
    await page.screenshot({ path: join(artifacts, 'docking-two-panes.png') });
  });
});

test('a click on the maximise glyph reaches the host as a caption hit at its right end', async () => {
  await withDesktop([], async (page, host) => {
    // The host maximises for a point above the pane's client area within 40
    // pixels of its right edge: the glyph must lie there.
    const body = await group(page, 'Orders').locator('.cv-dock-body').boundingBox();
    const from = host.lines.length;
    await group(page, 'Orders').locator('.cv-dock-max').click();
    const [, id, x, y] = (await host.waitLine(/^HIT /, from)).split(' ').map(Number);
    assert.equal(id, 2);
    assert.ok(y < body.y, `above the client area (${y} < ${body.y})`);
    assert.ok(body.x + body.width - x < 40 && x < body.x + body.width, `near the right edge (${x})`);
    // The close button beside it is no caption hit; Enter on it closes the pane.
    await group(page, 'Orders').locator('.cv-dock-close').focus();
    await page.keyboard.press('Enter');
    await host.waitLine(/^CLOSED 2$/, from);
    assert.equal(host.lines.slice(from).filter(l => l.startsWith('HIT ')).length, 1);
    await until('Orders gone', async () => (await group(page, 'Orders').count()) === 0);
  });
});

test('a pane is docked to another side, floated, tabbed, resized and closed', async () => {
  await withDesktop([], async (page, host) => {
    // Orders to the left edge of the screen: docked on the left, outermost.
    await dragCaption(page, 'Orders', 8, 500);
    await until('Orders docked left', async () => (await box(page, 'Orders'))?.x === 0);
    const q = await box(page, 'Quotes');
    const o = await box(page, 'Orders');
    assert.ok(q.x > o.x + o.w - 1, 'Quotes beside Orders');
    assert.equal(host.lines.filter(l => l.startsWith('HIT 2 ')).length, 1);

    // Dragged into the open: a floating frame of its own.
    const grab = await dragCaption(page, 'Orders', 1100, 420);
    await until('Orders floating', async () =>
      (await group(page, 'Orders').evaluate(g => !!g.closest('.cv-dock-frame'))));
    const f = await box(page, 'Orders');
    assert.ok(Math.abs(f.x - (1100 - grab)) <= 1, `floating at ${f.x}, taken ${grab} from its edge`);
    await page.screenshot({ path: join(artifacts, 'docking-floating.png') });

    // Escape during a drag leaves it where it is.
    const before = await box(page, 'Orders');
    const t = await group(page, 'Orders').locator('.cv-dock-title').boundingBox();
    await page.mouse.move(t.x + 12, t.y + 8);
    await page.mouse.down();
    await page.mouse.move(600, 600, { steps: 6 });
    await page.keyboard.press('Escape');
    await page.mouse.up();
    await settled(page);
    assert.deepEqual(await box(page, 'Orders'), before);

    // Dropped on the middle of Quotes: one group with two tabs.
    const qb = await box(page, 'Quotes');
    await dragCaption(page, 'Orders', qb.x + qb.w / 2, qb.y + qb.h / 2);
    await until('tabbed', async () => (await page.locator('.cv-dock-tab').count()) === 2);
    assert.equal(await page.locator('.cv-dock-group').count(), 1);
    await page.locator('.cv-dock-tab', { hasText: 'Quotes' }).click();
    await until('Quotes selected', async () =>
      (await page.locator('.cv-dock-tab-sel').textContent()) === 'Quotes');
    await until('Quotes shown', async () =>
      await page.locator('.cv-dock-group h3').filter({ hasText: 'Quotes' }).isVisible());
    assert.equal(await page.locator('.cv-dock-group h3').filter({ hasText: 'Orders' }).isVisible(), false);
    await page.screenshot({ path: join(artifacts, 'docking-tabbed.png') });

    // A tab dragged out floats that pane alone; dropped back, it is a tab again.
    const tab = await page.locator('.cv-dock-tab', { hasText: 'Orders' }).boundingBox();
    await page.mouse.move(tab.x + 10, tab.y + 8);
    await page.mouse.down();
    await page.mouse.move(1200, 500, { steps: 10 });
    await page.mouse.up();
    await until('Orders floating alone', async () =>
      (await page.locator('.cv-dock-tab').count()) === 0 &&
      (await group(page, 'Orders').evaluate(g => !!g.closest('.cv-dock-frame'))));
    await dragCaption(page, 'Orders', qb.x + qb.w / 2, qb.y + qb.h / 2);
    await until('tabbed again', async () => (await page.locator('.cv-dock-tab').count()) === 2);
    await page.locator('.cv-dock-tab', { hasText: 'Quotes' }).click();
    await until('Quotes selected again', async () =>
      (await page.locator('.cv-dock-tab-sel').textContent()) === 'Quotes');

    // The splitter between the group and the free centre widens it.
    const g0 = await page.locator('.cv-dock-group').boundingBox();
    const s = await page.locator('.cv-dock-split').first().boundingBox();
    await page.mouse.move(s.x + s.width / 2, s.y + 300);
    await page.mouse.down();
    await page.mouse.move(s.x + s.width / 2 + 100, s.y + 300, { steps: 5 });
    await page.mouse.up();
    await until('widened', async () =>
      Math.round((await page.locator('.cv-dock-group').boundingBox()).width) === Math.round(g0.width) + 100);

    // Closed from its caption: the host removes it.
    await page.locator('.cv-dock-tab', { hasText: 'Orders' }).click();
    await until('Orders selected', async () => (await page.locator('.cv-dock-tab-sel').textContent()) === 'Orders');
    await page.locator('.cv-dock-group .cv-dock-close').click();
    await host.waitLine(/^CLOSED 2$/);
    await until('one pane left', async () => (await page.locator('.cv-dock-tab').count()) === 0);
    assert.equal(await page.locator('.cv-dock-group').getAttribute('aria-label'), 'Quotes');
    const text = await layout(host);
    assert.match(text, /<Pane id="1" caption="Quotes"/);
    assert.doesNotMatch(text, /<Pane id="2"/);
  });
});

test('the layout text read back restores the same arrangement after a restart', async () => {
  const dir = mkdtempSync(join(tmpdir(), 'colvane-docking-'));
  const file = join(dir, 'layout.xml');
  let saved;
  await withDesktop([], async (page, host) => {
    await dragCaption(page, 'Orders', 900, 300);
    await until('Orders floating', async () =>
      (await group(page, 'Orders').evaluate(g => !!g.closest('.cv-dock-frame'))));
    const q = await page.locator('.cv-dock-split').first().boundingBox();
    await page.mouse.move(q.x + 2, 600);
    await page.mouse.down();
    await page.mouse.move(q.x + 62, 600, { steps: 4 });
    await page.mouse.up();
    await until('Quotes widened', async () => (await box(page, 'Quotes')).w === 480);
    saved = { quotes: await box(page, 'Quotes'), orders: await box(page, 'Orders') };
    writeFileSync(file, await layout(host));
  });
  await withDesktop(['--layout', file], async (page, host) => {
    await group(page, 'Orders').locator('h3').waitFor();
    // The frames as the page lays them out once the layout is in, which on a
    // busy machine comes some frames after the panes show; at the limit the
    // checks below say what differs.
    const same = (a, b) => JSON.stringify(a) === JSON.stringify(b);
    await until('the arrangement restored', async () =>
      same(await box(page, 'Quotes'), saved.quotes) && same(await box(page, 'Orders'), saved.orders)).catch(() => {});
    assert.deepEqual(await box(page, 'Quotes'), saved.quotes);
    assert.deepEqual(await box(page, 'Orders'), saved.orders);
    assert.equal(await group(page, 'Orders').evaluate(g => !!g.closest('.cv-dock-frame')), true);
    const { readFileSync } = await import('node:fs');
    assert.equal(await layout(host), readFileSync(file, 'utf8'));
    await page.screenshot({ path: join(artifacts, 'docking-restored.png') });
  });
});
