// The stitch pattern library dialog in the built page, opened through its service and used
// with the mouse and keyboard: categories, paging and selection, opening on a pattern, hostile
// pattern names shown as text, rename, a delete that asks first, export and re-import, refused
// files, recovery from a pattern set, fill and stamp, and the focus kept inside.
// TESK_SHOTS=<folder> also writes pictures of both themes.
import { after, before, test } from 'node:test';
import assert from 'node:assert/strict';
import { readFileSync } from 'node:fs';
import { join } from 'node:path';
import type { Locator, Page } from 'playwright-core';
import { launchBrowser, recordConsole, serveBuiltPage, type LaunchedBrowser, type ServedPage } from './harness.ts';
import { clickBackdrop, dialogButton, expectDialogs, frame, openApp } from './modal-page.ts';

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

const MODAL = 'tesk-pattern-library-modal';
const SHOTS = process.env.TESK_SHOTS;
const HOSTILE = '<img src=x onerror="window.__pwned=1">{count}';

async function shot(page: Page, name: string): Promise<void> {
  // Pictures for a person to look at; a slow capture fails nothing.
  if (SHOTS) await page.screenshot({ path: join(SHOTS, `${name}.png`) }).catch(() => undefined);
}

interface SavedPattern {
  id: string;
  name: string;
  block: (string | null)[][];
}

async function withApp(run: (page: Page) => Promise<void>, customs: SavedPattern[] = []): Promise<void> {
  const page = await chrome.browser.newPage({ viewport: { width: 1280, height: 800 } });
  const lines = recordConsole(page);
  try {
    await openApp(page, served.origin);
    await page.evaluate(async (patterns) => {
      const library = (globalThis as any).__service('TESK_PATTERN_LIBRARY@1');
      for (const pattern of patterns) await library.save(pattern);
    }, customs);
    await run(page);
    assert.deepEqual(
      lines.filter((line) => line.startsWith('pageerror') || line.includes('attempted to unregister')),
      [],
    );
    assert.equal(await page.evaluate(() => (globalThis as any).__pwned), undefined, 'no outside text ran');
  } catch (error) {
    throw new Error(`${(error as Error).message}\npage said:\n${lines.join('\n')}`, { cause: error });
  } finally {
    await page.close();
  }
}

async function openLibrary(page: Page, openOn?: string): Promise<void> {
  await page.evaluate((id) => (globalThis as any).__service('TESK_PATTERN_LIBRARY_MODAL@1').show(id), openOn);
  await expectDialogs(page, [MODAL]);
  await page.locator(`${MODAL} .pattern-tile`).first().waitFor();
  await frame(page);
}

const tiles = (page: Page) => page.locator(`${MODAL} .pattern-tile`);
const tileLabels = (page: Page) => page.locator(`${MODAL} .pattern-tile-label`).allTextContents();
const pageLabel = (page: Page) => page.locator(`${MODAL} .pattern-pager .prop-label`).textContent();
const category = (page: Page, label: string) => page.locator(`${MODAL} .category`, { hasText: label });
const activeCategory = async (page: Page) =>
  (await page.locator(`${MODAL} .category[data-active]`).textContent())?.trim();
const infoTitle = (page: Page) => page.locator(`${MODAL} .info-title`);
const errorLine = (page: Page) => page.locator(`${MODAL} .error-line`);
const selectedLabel = (page: Page) => page.locator(`${MODAL} .pattern-tile[data-selected] .pattern-tile-label`);
/** Whether the focus is inside the part of the dialog the selector names. */
const focusIn = (page: Page, selector: string) =>
  page.evaluate(
    ([tag, inside]) =>
      document
        .querySelector('tesk-app')!
        .shadowRoot!.querySelector(tag!)
        ?.shadowRoot!.activeElement?.closest(inside!) != null,
    [MODAL, selector],
  );
const customIds = (page: Page) =>
  page.evaluate(() =>
    ((globalThis as any).__service('TESK_PATTERN_LIBRARY@1').custom() as { id: string; name: string }[]).map(
      (p) => `${p.id}:${p.name}`,
    ),
  );

async function chooseFile(page: Page, button: Locator, file: { name: string; text: string }): Promise<void> {
  const chooser = page.waitForEvent('filechooser');
  await button.click();
  await (
    await chooser
  ).setFiles({ name: file.name, mimeType: 'application/octet-stream', buffer: Buffer.from(file.text) });
}

const mine = (n: number): SavedPattern => ({ id: `custom-${n}`, name: `Mine ${n}`, block: [['knit', 'purl']] });

test('browsing: all at page 0, paging keeps the selection, a category starts afresh, and show(id) opens where the pattern is', async () => {
  const customs = [...Array.from({ length: 13 }, (_, i) => mine(i + 1)), { ...mine(14), name: HOSTILE }];
  await withApp(async (page) => {
    await openLibrary(page);
    assert.equal(await activeCategory(page), 'All');
    assert.equal(await tiles(page).count(), 12);
    assert.equal(await page.locator(`${MODAL} .info-empty`).count(), 1, 'nothing selected');
    const pages = Math.ceil((81 + 14) / 12);
    assert.equal(await pageLabel(page), `1 / ${pages}`);
    await tiles(page).nth(2).click();
    const picked = await selectedLabel(page).textContent();
    assert.equal(await infoTitle(page).textContent(), picked);
    await dialogButton(page, MODAL, '›').click();
    assert.equal(await pageLabel(page), `2 / ${pages}`);
    await dialogButton(page, MODAL, '»').click();
    assert.equal(await pageLabel(page), `${pages} / ${pages}`);
    assert.equal(await dialogButton(page, MODAL, '›').getAttribute('disabled'), '');
    await dialogButton(page, MODAL, '«').click();
    assert.equal(await selectedLabel(page).textContent(), picked, 'paging keeps the selection');

    await category(page, 'Custom').click();
    assert.equal(await pageLabel(page), '1 / 2');
    assert.equal(await page.locator(`${MODAL} .info-empty`).count(), 1, 'a category clears the selection');
    assert.equal(await page.locator(`${MODAL} .pattern-custom-corner`).count(), 12, 'custom tiles are marked');
    await dialogButton(page, MODAL, '›').click();
    // A hostile name is text: shown as written, on the tile, its tooltip and the info column.
    assert.deepEqual(await tileLabels(page), ['Mine 13', HOSTILE]);
    await tiles(page).nth(1).click();
    assert.equal(await infoTitle(page).textContent(), HOSTILE);
    assert.equal(await tiles(page).nth(1).getAttribute('title'), HOSTILE);
    assert.equal(await page.locator(`${MODAL} img`).count(), 0);
    await category(page, 'Seed & Moss').click();
    assert.equal(await page.locator(`${MODAL} .pattern-custom-corner`).count(), 0);
    await page.keyboard.press('Escape');
    await expectDialogs(page, []);

    await openLibrary(page, 'custom-14');
    assert.equal(await activeCategory(page), 'Custom');
    assert.equal(await pageLabel(page), '2 / 2');
    assert.equal(await selectedLabel(page).textContent(), HOSTILE);
    await page.evaluate(() => (globalThis as any).__service('TESK_PATTERN_LIBRARY_MODAL@1').show('moss'));
    await frame(page);
    assert.equal(await activeCategory(page), 'Custom', 'a show while open changes nothing');
    await clickBackdrop(page);
    await expectDialogs(page, []);

    await openLibrary(page, 'moss');
    assert.equal(await activeCategory(page), 'Seed & Moss');
    assert.equal(await selectedLabel(page).textContent(), 'Moss');
    const facts = await page.locator(`${MODAL} .fact-value`).allTextContents();
    assert.deepEqual(facts, ['Built-in · Seed & Moss', '2 × 4 sts', 'Knit, Purl']);
    await page.keyboard.press('Escape');
    await openLibrary(page, 'no-such-pattern');
    assert.equal(await activeCategory(page), 'All', 'an unknown id opens on all, page 0');
    assert.equal(await pageLabel(page), `1 / ${pages}`);
    await page.keyboard.press('Escape');
    await expectDialogs(page, []);
  }, customs);
});

test('managing: rename by keyboard, delete asks first, export and re-import, refused files say why', async () => {
  await withApp(
    async (page) => {
      await openLibrary(page, 'custom-2');
      assert.equal(await dialogButton(page, MODAL, 'Rename').getAttribute('disabled'), null);
      await dialogButton(page, MODAL, 'Rename').click();
      const field = page.locator(`${MODAL} .rename-field input`);
      await field.click();
      await page.keyboard.press('Control+a');
      await page.keyboard.type('   ');
      await dialogButton(page, MODAL, 'Save').click();
      assert.equal(await field.count(), 1, 'a blank name keeps the rename open');
      await field.click();
      await page.keyboard.press('Control+a');
      await page.keyboard.type('Twisted {count}');
      await page.keyboard.press('Enter');
      await field.waitFor({ state: 'detached' });
      assert.deepEqual(await customIds(page), ['custom-1:Mine 1', 'custom-2:Twisted {count}']);
      assert.equal(await infoTitle(page).textContent(), 'Twisted {count}');

      const confirmDialog = page.locator('tolva-confirm-dialog');
      await dialogButton(page, MODAL, 'Delete').click();
      await confirmDialog.getByText('Delete "Twisted {count}"? This cannot be undone.').waitFor();
      await confirmDialog.getByRole('button', { name: 'Cancel' }).click();
      await confirmDialog.waitFor({ state: 'detached' });
      assert.equal((await customIds(page)).length, 2, 'cancelled: nothing deleted');
      await dialogButton(page, MODAL, 'Delete').click();
      await confirmDialog.getByRole('button', { name: 'Delete' }).click();
      await page.locator(`${MODAL} .info-empty`).waitFor();
      assert.deepEqual(await customIds(page), ['custom-1:Mine 1']);
      assert.equal(await dialogButton(page, MODAL, 'Delete').getAttribute('disabled'), '', 'nothing selected now');

      const download = page.waitForEvent('download');
      await dialogButton(page, MODAL, 'Export Custom Set').click();
      const saved = await download;
      assert.match(saved.suggestedFilename(), /^tesk-custom-patterns_\d{4}-\d\d-\d\dT\d\d-\d\d-\d\d\.set\.tesk$/);
      const exported = readFileSync((await saved.path())!, 'utf8');
      assert.deepEqual(JSON.parse(exported), {
        version: 1,
        patterns: [{ id: 'custom-1', name: 'Mine 1', block: [['knit', 'purl']] }],
      });
      assert.ok(exported.includes('\n  "patterns"'), 'indented by two spaces');
      await page.evaluate(() => (globalThis as any).__service('TESK_PATTERN_LIBRARY@1').remove('custom-1'));
      const importButton = dialogButton(page, MODAL, 'Import Custom Set');
      await chooseFile(page, importButton, { name: saved.suggestedFilename(), text: exported });
      await page.waitForFunction(() => (globalThis as any).__service('TESK_PATTERN_LIBRARY@1').custom().length === 1);
      assert.deepEqual(await customIds(page), ['custom-1:Mine 1'], 'the export brings the pattern back');

      const refusals: [string, string][] = [
        ['{ "version": 1, "patterns": [', 'This file is not a pattern library: its text is not valid JSON.'],
        [
          '{ "version": 2, "patterns": [] }',
          'This file was not imported: Not a Tesk pattern library file (expected version 1).',
        ],
        [
          'hello',
          'This file carries no pattern library: it is a chart saved before charts kept one, or not a Tesk file.',
        ],
      ];
      for (const [text, message] of refusals) {
        await chooseFile(page, importButton, { name: 'set.json', text });
        await page.waitForFunction(
          ([tag, want]) =>
            document
              .querySelector('tesk-app')!
              .shadowRoot!.querySelector(tag!)
              ?.shadowRoot!.querySelector('.error-line')?.textContent === want,
          [MODAL, message],
        );
      }
      assert.deepEqual(await customIds(page), ['custom-1:Mine 1'], 'a refusal changes nothing');
    },
    [mine(1), mine(2)],
  );
});

test('recovery from a pattern set: statuses, preselection, check all, and the import landing on Custom', async () => {
  const file = {
    version: 1,
    patterns: [
      { id: 'custom-1', name: 'Same', block: [['knit', 'purl']] },
      { id: 'custom-7', name: 'Lost <b>one</b>', block: [['purl']] },
      { id: 'custom-2', name: 'Changed', block: [['purl', 'purl']] },
      { id: 'seed', name: 'My seed', block: [['knit']] },
    ],
  };
  await withApp(
    async (page) => {
      await openLibrary(page);
      const recover = dialogButton(page, MODAL, 'Recover from Past Project');
      await chooseFile(page, recover, { name: 'garbage.tesk', text: 'PK\u0003\u0004 not really an archive' });
      await errorLine(page).filter({ hasText: 'This file could not be read as a pattern library.' }).waitFor();
      await chooseFile(page, recover, { name: 'old <i>.set.tesk', text: JSON.stringify(file) });
      const rows = page.locator(`${MODAL} .recovery-row`);
      await rows.first().waitFor();
      assert.equal(await errorLine(page).count(), 0, 'a new attempt clears the message');
      // The focus moves into the recovery dialog as it opens, and Tab keeps it there.
      await page.waitForFunction(
        (tag) =>
          document
            .querySelector('tesk-app')!
            .shadowRoot!.querySelector(tag)!
            .shadowRoot!.activeElement?.closest('tolva-modal.recovery') != null,
        MODAL,
      );
      for (let i = 0; i < 8; i++) {
        await page.keyboard.press('Tab');
        assert.ok(await focusIn(page, 'tolva-modal.recovery'), `Tab ${i + 1} stays in the recovery dialog`);
      }
      assert.equal(await page.locator(`${MODAL} .recovery-source`).textContent(), 'From old <i>.set.tesk');
      assert.deepEqual(await page.locator(`${MODAL} .recovery-name`).allTextContents(), [
        'Same',
        'Lost <b>one</b>',
        'Changed',
        'Seed',
      ]);
      assert.deepEqual(await rows.evaluateAll((r) => r.map((row) => row.getAttribute('data-status'))), [
        'present',
        'missing',
        'conflict',
        'conflict',
      ]);
      assert.match(
        (await page.locator(`${MODAL} .recovery-status`).first().textContent())!,
        /✓ Already in your library/,
      );
      await shot(page, 'library-recovery');
      const importButton = (count: number) => dialogButton(page, MODAL, `Import ${count}`);
      assert.equal(await importButton(1).count(), 1, 'only the missing pattern starts checked');
      await page.locator(`${MODAL} .recovery-row`).nth(2).locator('tolva-checkbox .control').click();
      await page.locator(`${MODAL} .recovery-footer tolva-checkbox .control`).click();
      await importButton(3).click();
      await page.locator(`${MODAL} .recovery-row`).first().waitFor({ state: 'detached' });
      assert.equal(await activeCategory(page), 'Custom');
      assert.equal(await page.locator(`${MODAL} .info-empty`).count(), 1);
      await page.waitForFunction(
        (tag) =>
          document
            .querySelector('tesk-app')!
            .shadowRoot!.querySelector(tag)!
            .shadowRoot!.activeElement?.closest('tolva-modal.main') != null,
        MODAL,
      );
      const ids = await customIds(page);
      assert.deepEqual(ids.slice(0, 3), ['custom-1:Mine 1', 'custom-2:Mine 2', 'custom-7:Lost <b>one</b>']);
      assert.deepEqual(
        ids.slice(3).map((entry) => entry.replace(/^custom-\d+/, 'custom-n')),
        ['custom-n:Changed', 'custom-n:My seed'],
        'conflicting patterns arrive as copies under fresh ids',
      );
    },
    [mine(1), mine(2)],
  );
});

test('fill and stamp: disabled with the reason shown, and starting one closes the dialog; Tab stays inside', async () => {
  await withApp(
    async (page) => {
      await openLibrary(page, 'custom-1');
      const fill = dialogButton(page, MODAL, 'Fill Stitch Pattern');
      assert.equal(await fill.getAttribute('disabled'), '');
      assert.notEqual(((await page.locator(`${MODAL} .disabled-reason`).textContent()) ?? '').trim(), '');

      // The focus starts inside and Tab never leaves the dialog.
      for (let i = 0; i < 30; i++) {
        await page.keyboard.press('Tab');
        const inside = await page.evaluate(
          (tag) => document.querySelector('tesk-app')!.shadowRoot!.activeElement?.localName === tag,
          MODAL,
        );
        assert.ok(inside, `focus stays inside after ${i + 1} Tab presses`);
      }
      // A tile picked by keyboard.
      await tiles(page).first().focus();
      await page.keyboard.press('Enter');
      assert.equal(await selectedLabel(page).count(), 1);

      await dialogButton(page, MODAL, 'Copy to Stamp').click();
      await expectDialogs(page, []);
      await page.waitForFunction(
        () =>
          (document.querySelector('tesk-app')!.shadowRoot!.querySelector('tesk-chart-canvas') as any).activeTool ===
          'stamp',
      );

      await page.evaluate(() =>
        (globalThis as any).__service('SYSTEM_COMMANDS@1').executeCommand('tesk.selection.all'),
      );
      const revision = await page.evaluate(() => (globalThis as any).__chart().revision as number);
      await openLibrary(page, 'custom-1');
      await page.waitForFunction(
        (tag) =>
          !document
            .querySelector('tesk-app')!
            .shadowRoot!.querySelector(tag)!
            .shadowRoot!.querySelector('tolva-button[label="Fill Stitch Pattern"]')!
            .hasAttribute('disabled'),
        MODAL,
      );
      await fill.click();
      await expectDialogs(page, []);
      await page.waitForFunction((r) => (globalThis as any).__chart().revision !== r, revision);
    },
    [mine(1)],
  );
});

test('pictures of the library in both themes, wide and narrow', { skip: !SHOTS }, async () => {
  await withApp(
    async (page) => {
      for (const theme of ['dark', 'light'] as const) {
        await page.evaluate(
          (t) => (globalThis as any).__service('SYSTEM_COMMANDS@1').executeCommand('tesk.view.setTheme', t),
          theme,
        );
        for (const viewport of [
          { width: 1280, height: 800 },
          { width: 700, height: 900 },
        ]) {
          await page.setViewportSize(viewport);
          await openLibrary(page, 'cable-2x2-left');
          await tiles(page).nth(1).hover();
          await shot(page, `library-${theme}-${viewport.width}`);
          await page.keyboard.press('Escape');
          await expectDialogs(page, []);
        }
        await openLibrary(page, 'custom-1');
        await shot(page, `library-${theme}-custom`);
        await page.keyboard.press('Escape');
      }
    },
    [mine(1), { ...mine(2), name: HOSTILE }],
  );
});
