// The colour catalogue in the built page, opened through its service and used with the mouse
// and keyboard: the family list following the wheel to the last family, a family chosen in
// the list, one colour event per pick and none for the other ways out, a fresh start on each
// opening, and the focus kept inside. TESK_SHOTS=<folder> also writes pictures of both themes.
import { after, before, test } from 'node:test';
import assert from 'node:assert/strict';
import { join } from 'node:path';
import type { Page } from 'playwright-core';
import { launchBrowser, recordConsole, serveBuiltPage, type LaunchedBrowser, type ServedPage } from './harness.ts';
import { clickBackdrop, expectDialogs, frame, headerClose, openApp } from './modal-page.ts';

let served: ServedPage;
let chrome: LaunchedBrowser;
// One page for the whole file (a page start is the slowest step of a case): each case starts
// from the editor with no dialog open and no colour picked.
let page: Page;
let lines: string[];

before(async () => {
  served = await serveBuiltPage('tesk/main=web/e2e/fixtures/probe-main.ts');
  chrome = await launchBrowser();
  page = await chrome.browser.newPage({ viewport: { width: 1280, height: 800 } });
  lines = recordConsole(page);
  await openApp(page, served.origin);
  // Every colour the page announces, in order.
  await page.evaluate(() => {
    const picked: string[] = [];
    window.addEventListener('tesk-catalog-color-selected', (event) =>
      picked.push(String((event as CustomEvent).detail)),
    );
    (globalThis as any).__picked = picked;
  });
});

after(async () => {
  await chrome?.close();
  await served?.stop();
});

const MODAL = 'tesk-color-catalog-modal';
const SHOTS = process.env.TESK_SHOTS;

async function shot(page: Page, name: string): Promise<void> {
  // Pictures for a person to look at; a slow capture fails nothing.
  if (SHOTS) await page.screenshot({ path: join(SHOTS, `${name}.png`) }).catch(() => undefined);
}

async function withApp(run: (page: Page) => Promise<void>): Promise<void> {
  // No colour picked yet in this case; the page's lines are checked whole, its start's included.
  await page.evaluate(() => ((globalThis as any).__picked.length = 0));
  try {
    await run(page);
    // A case may end with the catalogue open; the next one starts without it.
    await page.evaluate(() => (globalThis as any).__service('TESK_COLOR_CATALOG_MODAL@1').hide());
    await expectDialogs(page, []);
    assert.deepEqual(
      lines.filter((line) => line.startsWith('pageerror') || line.includes('attempted to unregister')),
      [],
    );
  } catch (error) {
    throw new Error(`${(error as Error).message}\npage said:\n${lines.join('\n')}`, { cause: error });
  }
}

async function openCatalog(page: Page): Promise<void> {
  await page.evaluate(() => (globalThis as any).__service('TESK_COLOR_CATALOG_MODAL@1').show());
  await expectDialogs(page, [MODAL]);
  await page.locator(`${MODAL} .swatch`).first().waitFor();
  await frame(page);
}

const picked = (page: Page) => page.evaluate(() => [...(globalThis as any).__picked] as string[]);
const activeFamily = (page: Page) =>
  page.locator(`${MODAL} .family[aria-current="true"]`).getAttribute('data-family') as Promise<string>;
/** The colour area's scroll position and the family whose group starts at or above it. */
const spied = (page: Page) =>
  page.evaluate((tag) => {
    const grid = document
      .querySelector('tesk-app')!
      .shadowRoot!.querySelector(tag)!
      .shadowRoot!.querySelector('morvale-color-catalog')!.shadowRoot!;
    const area = grid.querySelector<HTMLElement>('.colors')!;
    const groups = [...grid.querySelectorAll<HTMLElement>('.group')];
    const under = groups.filter((group) => group.offsetTop <= area.scrollTop + 1).pop() ?? groups[0]!;
    return {
      scrollTop: area.scrollTop,
      atEnd: area.scrollTop + area.clientHeight >= area.scrollHeight - 1,
      expected: under.dataset['family'],
      tops: Object.fromEntries(groups.map((group) => [group.dataset['family'], group.offsetTop])),
    };
  }, MODAL);

test('the family list follows the wheel down to the last family and back up to the first', async () => {
  await withApp(async (page) => {
    await openCatalog(page);
    assert.equal(await activeFamily(page), 'Gray');
    const area = page.locator(`${MODAL} .colors`);
    const box = (await area.boundingBox())!;
    await page.mouse.move(box.x + box.width / 2, box.y + box.height / 2);
    const seen: string[] = [];
    for (let turn = 0; turn < 100 && !(await spied(page)).atEnd; turn++) {
      await page.mouse.wheel(0, 400);
      await frame(page);
      const state = await spied(page);
      assert.equal(await activeFamily(page), state.expected, `at ${state.scrollTop} px`);
      if (seen[seen.length - 1] !== state.expected) seen.push(state.expected!);
    }
    assert.ok((await spied(page)).atEnd, 'the wheel reached the end of the colours');
    assert.equal(await activeFamily(page), 'Pink', 'the spacer lets the last family reach the top');
    const order = [
      'Gray',
      'Rose',
      'Red',
      'Orange',
      'Yellow',
      'Green',
      'Mint',
      'Cyan',
      'Blue',
      'Indigo',
      'Violet',
      'Purple',
      'Pink',
    ];
    const places = seen.map((name) => order.indexOf(name));
    assert.ok(
      seen.length >= 3 && places.every((place, i) => i === 0 || place > places[i - 1]!),
      `the list went down through the families in order (${seen.join(', ')})`,
    );
    // The active family's button is in view in the side list.
    const pink = (await page.locator(`${MODAL} .family[data-family="Pink"]`).boundingBox())!;
    const list = (await page.locator(`${MODAL} .families`).boundingBox())!;
    assert.ok(pink.y >= list.y - 1 && pink.y + pink.height <= list.y + list.height + 1);
    await shot(page, 'catalog-end');
    for (let turn = 0; turn < 200 && (await spied(page)).scrollTop > 0; turn++) await page.mouse.wheel(0, -2400);
    await page.waitForFunction(
      (tag) =>
        document
          .querySelector('tesk-app')!
          .shadowRoot!.querySelector(tag)
          ?.shadowRoot!.querySelector('morvale-color-catalog')
          ?.shadowRoot!.querySelector('.family[aria-current="true"]')
          ?.getAttribute('data-family') === 'Gray',
      MODAL,
    );
    assert.deepEqual(await picked(page), [], 'scrolling picks nothing');
  });
});

test('a family chosen in the list or by jumpTo is scrolled to the top and active at once', async () => {
  await withApp(async (page) => {
    await openCatalog(page);
    await page.locator(`${MODAL} .family[data-family="Indigo"]`).click();
    assert.equal(await activeFamily(page), 'Indigo');
    let state = await spied(page);
    assert.equal(state.scrollTop, state.tops['Indigo']);
    assert.equal(state.expected, 'Indigo');
    const active = await page.evaluate((tag) => {
      const grid = document
        .querySelector('tesk-app')!
        .shadowRoot!.querySelector(tag)!
        .shadowRoot!.querySelector('morvale-color-catalog') as any;
      grid.jumpTo('Orange');
      const before = grid.activeFamily;
      let unknown = '';
      try {
        grid.jumpTo('Teal');
      } catch (error) {
        unknown = (error as Error).message;
      }
      return { before, unknown };
    }, MODAL);
    assert.deepEqual(active, { before: 'Orange', unknown: 'morvale-color-catalog: no group for family Teal' });
    await frame(page);
    state = await spied(page);
    assert.equal(state.scrollTop, state.tops['Orange']);
    assert.equal(await activeFamily(page), 'Orange', 'the scroll that follows keeps the family');
    await page.locator(`${MODAL} .family[data-family="Pink"]`).click();
    await frame(page);
    state = await spied(page);
    assert.equal(state.scrollTop, state.tops['Pink'], 'even the last family reaches the top');
    assert.equal(await activeFamily(page), 'Pink');
  });
});

test('a swatch click sends its colour once and closes; the other ways out send nothing; each opening starts at Gray', async () => {
  await withApp(async (page) => {
    await openCatalog(page);
    await page.locator(`${MODAL} .family[data-family="Blue"]`).click();
    const swatch = page.locator(`${MODAL} .group[data-family="Blue"] .swatch`).nth(3);
    const title = await swatch.getAttribute('title');
    assert.match(title!, /^#[0-9a-f]{6}$/);
    await swatch.click();
    await expectDialogs(page, []);
    assert.deepEqual(await picked(page), [title]);

    for (const close of [
      () => page.keyboard.press('Escape'),
      () => headerClose(page, MODAL).click(),
      () => clickBackdrop(page),
    ]) {
      await openCatalog(page);
      assert.equal(await activeFamily(page), 'Gray', 'a new opening starts at the first family');
      assert.equal((await spied(page)).scrollTop, 0, 'scrolled to the top');
      await page.locator(`${MODAL} .family[data-family="Cyan"]`).click();
      await close();
      await expectDialogs(page, []);
    }
    assert.deepEqual(await picked(page), [title], 'closing sends no colour');

    const mounted = await page.evaluate(async () => {
      const service = (globalThis as any).__service('TESK_COLOR_CATALOG_MODAL@1');
      service.show();
      service.show();
      await (globalThis as any).__frame();
      const count = document.querySelector('tesk-app')!.shadowRoot!.querySelectorAll('tesk-color-catalog-modal').length;
      service.hide();
      service.hide();
      return count;
    });
    assert.equal(mounted, 1);
    await expectDialogs(page, []);
  });
});

test('the keyboard: Tab stays inside the catalogue, Enter on a swatch picks it, Escape closes', async () => {
  await withApp(async (page) => {
    await openCatalog(page);
    const focusedInside = () =>
      page.evaluate((tag) => {
        let active: Element | null = document.activeElement;
        const path: string[] = [];
        while (active) {
          path.push(active.localName);
          active = active.shadowRoot?.activeElement ?? null;
        }
        return { inside: path.includes(tag), last: path[path.length - 1] };
      }, MODAL);
    await page.waitForFunction(
      (tag) => document.querySelector('tesk-app')!.shadowRoot!.activeElement?.localName === tag,
      MODAL,
    );
    await page.keyboard.press('Shift+Tab');
    assert.equal((await focusedInside()).inside, true, 'Shift+Tab from the first control wraps inside');
    await page.locator(`${MODAL} .family[data-family="Green"]`).focus();
    await page.keyboard.press('Enter');
    assert.equal(await activeFamily(page), 'Green', 'Enter on a family jumps to it');
    await page.keyboard.press('Tab');
    const next = await focusedInside();
    assert.deepEqual(next, { inside: true, last: 'button' });
    const swatch = page.locator(`${MODAL} .group[data-family="Green"] .swatch`).first();
    await swatch.focus();
    const title = await swatch.getAttribute('title');
    await page.keyboard.press('Enter');
    await expectDialogs(page, []);
    assert.deepEqual(await picked(page), [title]);
    await openCatalog(page);
    await page.keyboard.press('Escape');
    await expectDialogs(page, []);
    assert.deepEqual(await picked(page), [title]);
  });
});

test('pictures of the catalogue in both themes, wide and narrow', { skip: !SHOTS }, async () => {
  await withApp(async (page) => {
    for (const theme of ['dark', 'light'] as const) {
      await page.evaluate(
        (t) => (globalThis as any).__service('SYSTEM_COMMANDS@1').executeCommand('tesk.view.setTheme', t),
        theme,
      );
      for (const viewport of [
        { width: 1280, height: 800 },
        { width: 520, height: 760 },
      ]) {
        await page.setViewportSize(viewport);
        await openCatalog(page);
        await page.locator(`${MODAL} .family[data-family="Green"]`).click();
        await page.locator(`${MODAL} .group[data-family="Green"] .swatch`).nth(5).hover();
        await frame(page);
        await shot(page, `catalog-${theme}-${viewport.width}`);
        await page.keyboard.press('Escape');
        await expectDialogs(page, []);
      }
    }
  });
});
