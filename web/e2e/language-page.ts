// The page's language as a user changes it: the language button of the properties panel (or of
// an open dialog), its list, and the page once it shows the chosen language.
import type { Locator, Page } from 'playwright-core';

export const PANEL = 'tesk-properties-panel';

/** Chooses a language through the language button inside `scope` (the panel by default) and
 *  waits until the page is marked for it and the list has closed. */
export async function chooseLanguage(page: Page, code: string, scope: string = PANEL): Promise<void> {
  await page.locator(`${scope} ui-locale-picker button`).click();
  await page.locator(`ui-locale-dropdown button[lang="${code}"]`).click();
  await page.waitForFunction((lang) => document.documentElement.lang === lang, code);
  await page.waitForFunction(
    () => !document.querySelector('tesk-app')?.shadowRoot?.querySelector('ui-locale-picker-modal'),
  );
  await nextFrame(page);
}

// Two animation frames: the page has drawn what the change asked for. Works before the canvas
// helpers are installed too.
const nextFrame = (page: Page) =>
  page.evaluate(() => new Promise<void>((done) => requestAnimationFrame(() => requestAnimationFrame(() => done()))));

export interface Box {
  x: number;
  y: number;
  width: number;
  height: number;
}

export async function boxOf(locator: Locator): Promise<Box> {
  const box = await locator.boundingBox();
  if (box === null) throw new Error(`${locator} is not on screen`);
  return box;
}

/** The box mirrored across the window's vertical middle: where a right-to-left page puts what
 *  a left-to-right one shows at `box`. */
export const mirrored = (box: Box, windowWidth: number): Box => ({
  ...box,
  x: windowWidth - box.x - box.width,
});

/** Every text the page shows, through open shadow roots and the layers portalled to the body.
 *  (One loop, no inner named functions: the test runner's transform would name them through a
 *  helper the page lacks.) */
export const pageText = (page: Page) =>
  page.evaluate(() => {
    const parts: string[] = [];
    const pending: Node[] = [document.body];
    while (pending.length > 0) {
      const node = pending.pop()!;
      if (node.nodeType === Node.TEXT_NODE) parts.push(node.textContent ?? '');
      if (node instanceof Element) {
        for (const name of ['aria-label', 'title', 'placeholder', 'label']) {
          const value = node.getAttribute(name);
          if (value) parts.push(value);
        }
        if (node.shadowRoot) pending.push(node.shadowRoot);
      }
      for (const child of Array.from(node.childNodes)) {
        if (!(child instanceof HTMLStyleElement) && !(child instanceof HTMLScriptElement)) pending.push(child);
      }
    }
    return parts.join('\n');
  });
