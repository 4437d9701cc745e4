// Floating panes, the layout rails, the language picker and the additional plug-ins modal in
// the built page, with real pointer and keyboard input. A test plug-in contributes the pane and
// the viewport element this application does not have (fixtures/layout-main.ts).
import { after, before, test } from 'node:test';
import assert from 'node:assert/strict';
import type { Page } from 'playwright-core';
import { dismissStartDialog } from './canvas-page.ts';
import { launchBrowser, recordConsole, serveBuiltPage, type LaunchedBrowser, type ServedPage } from './harness.ts';

let served: ServedPage;
let chrome: LaunchedBrowser;

before(async () => {
  served = await serveBuiltPage('tesk/main=web/e2e/fixtures/layout-main.ts');
  chrome = await launchBrowser();
});

after(async () => {
  await chrome?.close();
  await served?.stop();
});

type Registry = { consume(token: { id: string }): any };
declare global {
  var __kernel: Registry;
  var __layoutProbe: { reach(name: string): void; clearSplash(): void };
}

async function openPage(): Promise<{ page: Page; lines: string[] }> {
  const page = await chrome.browser.newPage({ viewport: { width: 1000, height: 700 } });
  const lines = recordConsole(page);
  await page.goto(`${served.origin}/index.html`);
  await page.waitForFunction(() => globalThis.__kernel !== undefined && globalThis.__kernel !== null);
  await page.evaluate(() => globalThis.__layoutProbe.clearSplash());
  return { page, lines };
}

// The root element's children, by tag.
const rootTags = (page: Page) =>
  page.evaluate(() => [...(document.querySelector('tesk-app')?.shadowRoot?.children ?? [])].map((e) => e.localName));

const notesPane = (page: Page) =>
  page.evaluate(() => globalThis.__kernel.consume({ id: 'LAYOUT_STORE@1' }).getState().panes[0]);

const railClasses = (page: Page) =>
  page.evaluate(() => {
    const rails = document.querySelector('tesk-app')?.shadowRoot?.querySelector('ui-layout-rails');
    const frame = rails?.shadowRoot?.querySelector('.frame');
    const sides = [...(frame?.querySelectorAll('.rail') ?? [])].filter((rail) =>
      rail.classList.contains('highlighted'),
    );
    return {
      visible: frame?.classList.contains('visible'),
      highlighted: sides.map((r) => r.getAttribute('data-side')),
    };
  });

test('a pane dragged by its header snaps to the right rail while the rails highlight, and follows the edge', async () => {
  const { page, lines } = await openPage();
  try {
    const tags = await rootTags(page);
    assert.ok(tags.includes('ui-layout-rails'), tags.join());
    assert.ok(!tags.includes('ui-component-pane'), 'no pane before the application is interactive');
    // A new session: the default-visible pane appears once the app is interactive.
    await page.evaluate(() => {
      globalThis.__layoutProbe.reach('VIEWPORT_READY');
      globalThis.__layoutProbe.reach('APP_INTERACTIVE');
    });
    // The welcome dialog shows once the splash has gone; put it away to reach the pane.
    await dismissStartDialog(page);
    const title = page.locator('ui-component-pane .title');
    await title.waitFor();
    assert.equal(await title.textContent(), 'Notes');
    const wrapper = page.locator('ui-component-pane');
    assert.deepEqual(await wrapper.boundingBox(), { x: 200, y: 150, width: 240, height: 160 });
    assert.ok(tags.indexOf('x-viewport') < tags.indexOf('ui-layout-rails'));

    // Grab the header by its title and drag until the right edge is 20 px from the right rail
    // (at 1000 - 12): the pane is held on the rail and the right rail is highlighted.
    const grab = (await title.boundingBox())!;
    const start = { x: grab.x + 10, y: grab.y + grab.height / 2 };
    await page.mouse.move(start.x, start.y);
    await page.mouse.down();
    const dx = 1000 - 12 - 20 - 240 - 200;
    for (let step = 1; step <= 10; step++) await page.mouse.move(start.x + (dx * step) / 10, start.y + 3 * step);
    assert.equal((await wrapper.boundingBox())?.x, 1000 - 12 - 240);
    assert.deepEqual(await railClasses(page), { visible: true, highlighted: ['right'] });
    await page.mouse.up();
    assert.deepEqual(await railClasses(page), { visible: false, highlighted: [] });
    let pane = await notesPane(page);
    assert.deepEqual([pane.x, pane.y, pane.anchors], [748, 180, { sideH: 'right' }]);

    // Anchored to the right: a narrower window keeps it on the right rail.
    await page.setViewportSize({ width: 900, height: 700 });
    await page.waitForFunction(
      () => globalThis.__kernel.consume({ id: 'LAYOUT_STORE@1' }).getState().panes[0].x === 900 - 12 - 240,
    );
    assert.equal((await wrapper.boundingBox())?.x, 648);

    // The close mark hides the pane through the layout store.
    await page.locator('ui-component-pane .close').click();
    pane = await notesPane(page);
    assert.equal(pane.visible, false);
    assert.equal(await wrapper.isVisible(), false);
    assert.ok(!lines.some((line) => line.startsWith('pageerror') || line.includes('handler error')), lines.join('\n'));
  } finally {
    await page.close();
  }
});

test('the language picker switches the page to German and closes', async () => {
  const { page, lines } = await openPage();
  try {
    // The fixture's own picker (top left), not the properties panel's.
    const button = page.locator('ui-locale-picker[style*="position: fixed"] button');
    assert.equal((await button.textContent())?.trim(), 'EN');
    await button.click();
    const german = page.locator('ui-locale-dropdown button[lang="de"]');
    await german.waitFor();
    assert.equal(await page.locator('ui-locale-dropdown .column').count(), 3);
    assert.equal(await page.locator('ui-locale-dropdown button[aria-current="true"]').getAttribute('lang'), 'en');
    // This build names no feedback address, so the line that would send there is left out; an
    // address, when given, completes it with a mail link.
    const feedback = page.locator('ui-locale-dropdown .feedback');
    assert.equal(await feedback.count(), 0);
    await page
      .locator('ui-locale-dropdown')
      .evaluate((dropdown) => Object.assign(dropdown, { feedbackEmail: 'translations@example.org' }));
    assert.equal(
      (await feedback.textContent())?.replace(/\s+/g, ' ').trim(),
      'Send translation feedback to translations@example.org',
    );
    assert.equal(await feedback.locator('a').getAttribute('href'), 'mailto:translations@example.org');
    await german.click();
    await page.waitForFunction(() => document.documentElement.lang === 'de');
    await page.waitForFunction(
      () => !document.querySelector('tesk-app')?.shadowRoot?.querySelector('ui-locale-picker-modal'),
    );
    assert.equal((await button.textContent())?.trim(), 'DE');
    assert.ok(!lines.some((line) => line.startsWith('pageerror')), lines.join('\n'));
  } finally {
    await page.close();
  }
});

test('the additional plug-ins modal shows its empty state and keeps its Escape to itself', async () => {
  const { page, lines } = await openPage();
  try {
    await page.evaluate(() => {
      const heard: string[] = [];
      Object.assign(window, { __heard: heard });
      window.addEventListener('keydown', (event) => heard.push(`window ${event.key}`));
      document.addEventListener('keydown', (event) => heard.push(`document ${event.key}`));
      const events = globalThis.__kernel.consume({ id: 'EVENTS@1' });
      events.subscribe({ name: 'input:key:down' }, (payload: { key: string }) => heard.push(`input ${payload.key}`));
      return globalThis.__kernel.consume({ id: 'SYSTEM_COMMANDS@1' }).executeCommand('common.additionalPlugins.toggle');
    });
    const empty = page.locator('ui-additional-plugins-modal .empty');
    await empty.waitFor();
    assert.equal(await empty.textContent(), 'No additional plugins available.');
    assert.equal(
      await page.locator('ui-additional-plugins-modal tolva-modal').getAttribute('header-title'),
      'Additional Plugins',
    );
    await page.keyboard.press('Escape');
    await page.waitForFunction(
      () => !document.querySelector('tesk-app')?.shadowRoot?.querySelector('ui-additional-plugins-modal'),
    );
    // Another key reaches the page as usual; Escape reached nobody.
    await page.keyboard.press('x');
    assert.deepEqual((await page.evaluate(() => (window as unknown as { __heard: string[] }).__heard)).sort(), [
      'document x',
      'input x',
      'window x',
    ]);
    const toggled = await page.evaluate(
      () =>
        globalThis.__kernel.consume({ id: 'SYSTEM_COMMANDS@1' }).getState('common.additionalPlugins.toggle').isToggled,
    );
    assert.equal(toggled, false);
    assert.ok(!lines.some((line) => line.startsWith('pageerror')), lines.join('\n'));
  } finally {
    await page.close();
  }
});
