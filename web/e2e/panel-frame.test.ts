// The properties panel in the built page, driven by mouse and keyboard: its tab and sections
// kept over a reload, the drawer of narrow windows, the chart set-up fields, the colour picker
// recolouring a yarn as one undo step, renaming and the yarn editor (both opening beside the
// yarn's row), tool settings following
// the tool, and a chart file with hostile yarn texts.
import { after, before, test } from 'node:test';
import assert from 'node:assert/strict';
import { mkdtempSync, rmSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import type { Page } from 'playwright-core';
import {
  flushSettings,
  launchBrowser,
  recordConsole,
  serveBuiltPage,
  type LaunchedBrowser,
  type ServedPage,
} from './harness.ts';
import { frame, openApp } from './modal-page.ts';

let served: ServedPage;
let chrome: LaunchedBrowser;

before(async () => {
  served = await serveBuiltPage('tesk/main=web/e2e/fixtures/probe-main.ts');
  chrome = await launchBrowser();
});

after(async () => {
  await chrome?.close();
  await served?.stop();
});

const PANEL = 'tesk-properties-panel';

/** Opens the editor with its panel and runs a test; any page error fails it unless expected. */
async function withPanel(run: (page: Page, lines: string[]) => Promise<void>, expectedErrors?: RegExp): Promise<void> {
  const context = await chrome.browser.newContext({ viewport: { width: 1280, height: 800 } });
  const page = await context.newPage();
  const lines = recordConsole(page);
  try {
    await openApp(page, served.origin);
    await page.waitForSelector(`${PANEL} .title-row`);
    await run(page, lines);
    const errors = lines.filter(
      (line) => (line.startsWith('pageerror') || line.startsWith('error')) && !expectedErrors?.test(line),
    );
    assert.deepEqual(errors, [], 'the page reported errors');
  } catch (error) {
    (error as Error).message += `\npage said:\n${lines.join('\n')}`;
    throw error;
  } finally {
    await context.close();
  }
}

const chart = <T>(page: Page, read: string) =>
  page.evaluate((code) => new Function('chart', `return ${code}`)((globalThis as any).__chart()), read) as Promise<T>;
const field = (page: Page, name: string) => page.locator(`${PANEL} [data-field="${name}"]`);
/** The class (or tag) of what has focus inside the panel, null when nothing there has. */
const focusedInPanel = (page: Page) =>
  page.evaluate((tag) => {
    const focused = document.querySelector('tesk-app')!.shadowRoot!.querySelector(tag)!.shadowRoot!.activeElement;
    return focused ? (focused.getAttribute('role') ?? (focused.className || focused.localName)) : null;
  }, PANEL);
const selectedTab = (page: Page) =>
  page
    .locator(`${PANEL} .strip button[aria-selected="true"]`)
    .evaluateAll((els) => els.map((el) => el.getAttribute('data-tab')));

/** A popover opened from a panel row stands beside the row: it covers none of it. */
async function assertBesideRow(page: Page, popover: string, row: ReturnType<Page['locator']>): Promise<void> {
  const box = (await page.locator(popover).boundingBox())!;
  const rowBox = (await row.boundingBox())!;
  const overlaps =
    box.x < rowBox.x + rowBox.width &&
    rowBox.x < box.x + box.width &&
    box.y < rowBox.y + rowBox.height &&
    rowBox.y < box.y + box.height;
  assert.ok(!overlaps, `${popover} ${JSON.stringify(box)} covers its row ${JSON.stringify(rowBox)}`);
}

/** Types into a panel field as a user does and commits with Enter; waits for the panel's next frame. */
async function typeInto(page: Page, name: string, text: string): Promise<void> {
  const input = field(page, name);
  await input.click({ clickCount: 3 });
  await page.keyboard.press('Control+a');
  await page.keyboard.type(text);
  await page.keyboard.press('Enter');
  await frame(page);
  await frame(page);
}

test('the chosen tab and a collapsed section are kept over a reload; a stored tab that names none shows no tab', async () => {
  await withPanel(async (page) => {
    assert.deepEqual(await selectedTab(page), ['charting']);
    await page.locator(`${PANEL} .strip button[data-tab="info"]`).click();
    assert.deepEqual(await selectedTab(page), ['info']);
    await page.locator(`${PANEL} .strip button[data-tab="charting"]`).click();
    await page.locator(`${PANEL} tesk-section[section-id="chart"] .section-header`).click();
    await page.locator(`${PANEL} .strip button[data-tab="info"]`).click();
    await flushSettings(page);
    await openApp(page, served.origin);
    await page.waitForSelector(`${PANEL} .title-row`);
    assert.deepEqual(await selectedTab(page), ['info']);
    await page.locator(`${PANEL} .strip button[data-tab="charting"]`).click();
    await page.waitForSelector(`${PANEL} tesk-section[section-id="chart"][collapsed]`);
    assert.equal(await page.locator(`${PANEL} tesk-section[section-id="yarns"][collapsed]`).count(), 0);

    await page.evaluate(() =>
      (globalThis as any)[Symbol.for('tesk.app-settings')].set('tesk-panel-tab', '<img src=x onerror=alert(1)>'),
    );
    await flushSettings(page);
    await openApp(page, served.origin);
    await page.waitForSelector(`${PANEL} .title-row`);
    assert.deepEqual(await selectedTab(page), []);
    assert.equal(await page.locator(`${PANEL} tesk-panel-charting`).count(), 0);
    assert.equal(await page.locator(`${PANEL} img[src="x"]`).count(), 0);
    await page.locator(`${PANEL} .strip button[data-tab="charting"]`).click();
    await page.waitForSelector(`${PANEL} tesk-panel-charting`);
  });
});

test('across 768 px the column becomes a drawer whose closed body takes no focus, keeping the tab', async () => {
  await withPanel(async (page) => {
    await page.locator(`${PANEL} .strip button[data-tab="info"]`).click();
    await page.setViewportSize({ width: 700, height: 800 });
    const menu = page.locator(`${PANEL} button.menu`);
    await menu.waitFor();
    const stripFocused = async () => {
      await page.locator(`${PANEL} .strip button[data-tab="charting"]`).focus();
      return focusedInPanel(page);
    };
    assert.equal(await stripFocused(), null, 'the closed drawer took focus');
    for (let i = 0; i < 15; i++) {
      await page.keyboard.press('Tab');
      const focused = await focusedInPanel(page);
      assert.ok(focused === null || focused === 'menu', `Tab reached ${focused} in the closed drawer`);
    }
    await menu.click();
    await page.waitForSelector(`${PANEL}[data-open]`, { state: 'attached' });
    assert.deepEqual(await selectedTab(page), ['info']);
    assert.equal(await stripFocused(), 'tab');
    await page.mouse.click(20, 400); // the backdrop
    await page.waitForSelector(`${PANEL}:not([data-open])`, { state: 'attached' });
    await page.setViewportSize({ width: 1280, height: 800 });
    await page.waitForSelector(`${PANEL}:not([data-mobile])`, { state: 'attached' });
    assert.deepEqual(await selectedTab(page), ['info']);
    assert.equal(await stripFocused(), 'tab');
  });
});

test('chart set-up fields commit typed values, clamped, and ignore text that is no number', async () => {
  await withPanel(async (page) => {
    await typeInto(page, 'rows', '0');
    assert.equal(await chart(page, 'chart.numRows'), 1);
    await typeInto(page, 'rows', 'abc');
    assert.equal(await chart(page, 'chart.numRows'), 1);
    assert.equal(await field(page, 'rows').inputValue(), '1');
    await typeInto(page, 'rows', '1e9');
    assert.equal(await chart(page, 'chart.numRows'), 2000);
    await typeInto(page, 'rows', '3');
    await typeInto(page, 'cast-on', 'Infinity');
    assert.deepEqual(await chart(page, '[chart.castOnConsumed(), chart.numRows]'), [1000, 3]);
    await typeInto(page, 'cast-on', '5000');
    assert.equal(await field(page, 'cast-on').inputValue(), '1000');

    await typeInto(page, 'gauge-stitches', '25');
    assert.equal(await chart(page, 'chart.gauge.stitchesPerUnit'), 25);
    await typeInto(page, 'gauge-rows', '1e9');
    assert.equal(await chart(page, 'chart.gauge.rowsPerUnit'), 100);
    await page.waitForFunction(
      (tag) =>
        /Finished size: 40\.0 × 0\.0 in/.test(
          document
            .querySelector('tesk-app')!
            .shadowRoot!.querySelector(tag)!
            .shadowRoot!.querySelector('tesk-panel-charting')!
            .shadowRoot!.querySelector('.finished')?.textContent ?? '',
        ),
      PANEL,
    );

    assert.equal(await field(page, 'form').count(), 0);
    await field(page, 'mode').selectOption('round');
    await field(page, 'form').waitFor();
    assert.equal(await chart(page, 'chart.knittingMode'), 'round');
    await field(page, 'form').selectOption('hat');
    assert.equal(await chart(page, 'chart.roundForm'), 'hat');
    await field(page, 'mode').selectOption('flat-ws-start');
    await field(page, 'form').waitFor({ state: 'detached' });
  });
});

test('the picker dragged on its square and hue bar, also outside it, recolours a yarn as one undo step', async () => {
  await withPanel(async (page) => {
    const original = await chart<string>(page, 'chart.yarns[0].color');
    const yarnId = await chart<string>(page, 'chart.yarns[0].id');
    await page.evaluate((id) => (globalThis as any).__chart().setStitch(0, 0, 'knit', id), yarnId);
    // An undo step of its own before the drag: one Ctrl+Z must not reach it.
    await page.evaluate(
      (id) =>
        (globalThis as any)
          .__service('SYSTEM_COMMANDS@1')
          .executeCommand('tesk.yarn.rename', { yarnId: id, name: 'Kept' }),
      yarnId,
    );
    await page.locator(`${PANEL} .yarn[data-yarn="${yarnId}"] button.recolor`).click();
    const square = page.locator('tesk-color-picker .square');
    await square.waitFor();
    await frame(page);
    await assertBesideRow(page, 'tesk-color-picker', page.locator(`${PANEL} .yarn[data-yarn="${yarnId}"]`));
    const box = (await square.boundingBox())!;
    await page.mouse.move(box.x + box.width * 0.8, box.y + box.height * 0.2);
    await page.mouse.down();
    await page.mouse.move(box.x + box.width * 0.5, box.y + box.height * 0.5, { steps: 4 });
    await page.mouse.move(box.x + box.width + 300, box.y - 200, { steps: 4 }); // outside: full colour
    await page.mouse.up();
    const hue = (await page.locator('tesk-color-picker .hue').boundingBox())!;
    await page.mouse.move(hue.x + hue.width * 0.4, hue.y + hue.height / 2);
    await page.mouse.down();
    await page.mouse.move(hue.x - 500, hue.y + 300, { steps: 4 }); // far left: hue 0, red
    await page.mouse.up();
    await page.waitForFunction(() => (globalThis as any).__chart().yarns[0].color === '#ff0000');
    assert.equal(await page.locator('tesk-color-picker input.hex').inputValue(), '#ff0000');

    await page.locator('tesk-color-picker button.close').click();
    await page.locator('tesk-color-picker').waitFor({ state: 'detached' });
    await page.keyboard.press('Control+z');
    await page.waitForFunction((color) => (globalThis as any).__chart().yarns[0].color === color, original);
    await frame(page);
    assert.equal(await chart(page, 'chart.yarns[0].name'), 'Kept', 'one undo took back more than the drag');
  });
});

test('the active colour: a swatch click and a hex typed into the picker set it', async () => {
  await withPanel(async (page) => {
    await page.locator(`${PANEL} .swatches button[data-color="#43a047"]`).click();
    await page.waitForSelector(`${PANEL} .swatches button[data-color="#43a047"][aria-pressed="true"]`);
    await page.locator(`${PANEL} [data-role="active-color"]`).click();
    const hex = page.locator('tesk-color-picker input.hex');
    await hex.click({ clickCount: 3 });
    await page.keyboard.type('ABCDEF');
    await page.keyboard.press('Enter');
    await page.waitForFunction(() => (globalThis as any).__service('TESK_USER_PREFS@1').activeColor === '#abcdef');
    await hex.click({ clickCount: 3 });
    await page.keyboard.type('red');
    await page.keyboard.press('Enter');
    await frame(page);
    assert.equal(await page.evaluate(() => (globalThis as any).__service('TESK_USER_PREFS@1').activeColor), '#abcdef');
    await page.keyboard.press('Escape');
    await page.locator('tesk-color-picker').waitFor({ state: 'detached' });
  });
});

test('a yarn is renamed from its name field and its physical model edited in the yarn editor', async () => {
  await withPanel(async (page) => {
    const yarnId = await chart<string>(page, 'chart.yarns[0].id');
    await page.evaluate((id) => (globalThis as any).__chart().setStitch(0, 0, 'knit', id), yarnId);
    const row = page.locator(`${PANEL} .yarn[data-yarn="${yarnId}"]`);
    const name = row.locator('input.name');
    await name.click({ clickCount: 3 });
    await page.keyboard.press('Control+a');
    await page.keyboard.type('Merino {count}');
    await page.keyboard.press('Enter');
    await page.waitForFunction(
      (id) => (globalThis as any).__chart().yarns.find((y: any) => y.id === id).name === 'Merino {count}',
      yarnId,
    );
    await name.click({ clickCount: 3 });
    await page.keyboard.press('Control+a');
    await page.keyboard.type('   ');
    await page.keyboard.press('Enter');
    await frame(page);
    assert.equal(await chart(page, 'chart.yarns[0].name'), 'Merino {count}');
    assert.equal(await name.inputValue(), 'Merino {count}');

    assert.equal(await row.locator('.label').textContent(), 'worsted wool');
    // In a small window too, the editor opens beside the row, not over it.
    await page.setViewportSize({ width: 800, height: 600 });
    await row.scrollIntoViewIfNeeded();
    await row.locator('button.edit').click();
    const editor = page.locator('morvale-yarn-edit-popover');
    await editor.waitFor();
    await frame(page);
    await assertBesideRow(page, 'morvale-yarn-edit-popover', row);
    await editor.locator('#fiber').selectOption('cotton');
    await page.waitForFunction(() => (globalThis as any).__chart().yarns[0].model.fibers[0].fiber === 'cotton');
    await row.locator('.label', { hasText: 'worsted cotton' }).waitFor();
    await editor.locator('button.section', { hasText: 'Advanced Properties' }).click();
    const tpi = editor.locator('[data-field="tpi"]');
    const before = await chart<number>(page, 'chart.yarns[0].model.tpi');
    await tpi.click({ clickCount: 3 });
    await page.keyboard.type('0');
    await page.keyboard.press('Enter');
    await frame(page);
    assert.equal(await chart(page, 'chart.yarns[0].model.tpi'), before);
    assert.equal(await tpi.inputValue(), String(before));
    await tpi.click({ clickCount: 3 });
    await page.keyboard.type('7.5');
    await page.keyboard.press('Enter');
    await page.waitForFunction(() => (globalThis as any).__chart().yarns[0].model.tpi === 7.5);
    await editor.locator('button.close').click();
    await editor.waitFor({ state: 'detached' });
  });
});

test('tool settings follow the active tool', async () => {
  await withPanel(async (page) => {
    await page.locator(`${PANEL} tesk-section[section-id="tool-settings"] .section-header`).click();
    await field(page, 'pen-mode').waitFor();
    const enabled = async () =>
      Object.fromEntries(
        await Promise.all(
          ['pen-mode', 'erase-mode', 'erase-target', 'repeat-x', 'repeat-times'].map(
            async (name) => [name, await field(page, name).isEnabled()] as const,
          ),
        ),
      );
    assert.deepEqual(await enabled(), {
      'pen-mode': true,
      'erase-mode': false,
      'erase-target': false,
      'repeat-x': false,
      'repeat-times': false,
    });
    await page.locator('tesk-toolbar [data-id="erase"]').click();
    await page.waitForFunction(
      (tag) =>
        !document
          .querySelector('tesk-app')!
          .shadowRoot!.querySelector(tag)!
          .shadowRoot!.querySelector('tesk-panel-charting')!
          .shadowRoot!.querySelector<HTMLSelectElement>('[data-field="erase-mode"]')!.disabled,
      PANEL,
    );
    assert.equal(await field(page, 'pen-mode').isEnabled(), false);
    await field(page, 'erase-mode').selectOption('remove');
    await field(page, 'erase-target').selectOption('colors');
    assert.deepEqual(
      await page.evaluate(() => {
        const modes = (globalThis as any).__service('TESK_TOOL_MODES@1');
        return [modes.eraseMode, modes.eraseTarget];
      }),
      ['remove', 'colors'],
    );
  });
});

test('a chart file with a hostile yarn name opens with the panel working; a colour that is no colour takes the default', async () => {
  const folder = mkdtempSync(join(tmpdir(), 'tesk-panel-'));
  const chartFile = (page: Page, name: string, color?: string) =>
    page.evaluate(
      ([yarnName, yarnColor]) => {
        const current = (globalThis as any).__chart();
        current.setStitch(0, 0, 'knit', current.yarns[0].id);
        const data = JSON.parse(current.serializeJson());
        data.yarns[0].name = yarnName;
        if (yarnColor) data.yarns[0].color = yarnColor;
        return JSON.stringify(data);
      },
      [name, color ?? ''] as const,
    );
  const open = async (page: Page, text: string, file: string) => {
    const path = join(folder, file);
    writeFileSync(path, text);
    const chooser = page.waitForEvent('filechooser');
    void page.evaluate(() => (globalThis as any).__service('SYSTEM_COMMANDS@1').executeCommand('tesk.file.openPicker'));
    await (await chooser).setFiles(path);
  };
  const hostile = '<img src=x onerror="window.__owned=1"> {count}';
  try {
    await withPanel(async (page, lines) => {
      await open(page, await chartFile(page, hostile), 'hostile.tesk');
      await page.waitForFunction((name) => (globalThis as any).__chart().yarns[0].name === name, hostile);
      await frame(page);
      const row = page.locator(`${PANEL} .yarn`).first();
      await row.waitFor();
      assert.equal(await row.locator('input.name').inputValue(), hostile);
      assert.equal(await page.locator(`${PANEL} img[src="x"]`).count(), 0);

      // A colour no browser reads opens as the default yarn colour, with a warning naming the
      // yarn; the text never reaches a style.
      const badColour = await chartFile(page, 'Other', 'red; background-image: url(x)');
      await open(page, badColour, 'bad-colour.tesk');
      await page.waitForFunction(() => (globalThis as any).__chart().yarns[0].name === 'Other');
      await frame(page);
      assert.equal(await chart(page, 'chart.yarns[0].color'), '#ff845c');
      assert.ok(
        lines.some((line) => line.includes('yarn "Other"') && line.includes('which is not a colour')),
        lines.join('\n'),
      );
      await row.locator('button.recolor').click();
      assert.equal(
        await page.locator('tesk-color-picker input.hex').inputValue(),
        await chart(page, 'chart.yarns[0].color'),
      );
      await page.keyboard.press('Escape');
      await typeInto(page, 'rows', '12');
      assert.equal(await chart(page, 'chart.numRows'), 12);
      assert.equal(await page.evaluate(() => (globalThis as any).__owned), undefined);
    });
  } finally {
    rmSync(folder, { recursive: true, force: true });
  }
});
