// The dialogs in the built page, for tests that open them the way a user does: opening the
// application page, the dialogs mounted on the root element's foreground layer, and the
// page-side service and command helpers.
import type { Page } from 'playwright-core';
import { waitForKernel } from './harness.ts';
import { dismissStartDialog } from './canvas-page.ts';

const HELPERS = `
  globalThis.__name = globalThis.__name || ((f) => f);
  globalThis.__service = (id) => globalThis.__kernel.consume({ id });
  globalThis.__chart = () => globalThis.__service('TESK_CHART_STATE@1');
  globalThis.__frame = () => new Promise((resolve) => requestAnimationFrame(() => requestAnimationFrame(resolve)));
  globalThis.__foreground = () =>
    [...document.querySelector('tesk-app').shadowRoot.children].map((element) => element.localName);
`;

export const DIALOG_TAGS = [
  'tesk-start-modal',
  'tesk-save-modal',
  'tesk-export-modal',
  'tesk-import-modal',
  'tesk-instructions-modal',
  'tesk-reset-modal',
  'tesk-feedback-modal',
  'tesk-color-catalog-modal',
  'tesk-pattern-library-modal',
] as const;

/** Opens the built page and waits until the splash has gone and the interface is there. With
 *  `keepStart` the start dialog stays open; otherwise it is put away through its service so
 *  the test starts from the editor. */
export async function openApp(page: Page, origin: string, options: { keepStart?: boolean; path?: string } = {}) {
  await page.goto(`${origin}/${options.path ?? 'index.html'}`);
  await waitForKernel(page);
  await page.evaluate(HELPERS);
  await page.waitForSelector('[data-tesk-startup-modal]', { state: 'detached' });
  await page.waitForFunction(() => document.querySelector('tesk-app')?.shadowRoot?.querySelector('tesk-toolbar'));
  if (options.keepStart) await page.waitForSelector('tesk-start-modal tolva-modal');
  else await dismissStartDialog(page);
  await frame(page);
}

export const frame = (page: Page) => page.evaluate(() => (globalThis as any).__frame() as Promise<void>);

/** The dialogs now on the foreground layer, in stacking order. */
export const openDialogs = (page: Page) =>
  page.evaluate(
    (tags) => ((globalThis as any).__foreground() as string[]).filter((tag) => tags.includes(tag)),
    DIALOG_TAGS as unknown as string[],
  );

/** Waits until exactly these dialogs are on the foreground layer. */
export async function expectDialogs(page: Page, expected: readonly string[]): Promise<void> {
  await page.waitForFunction(
    ([tags, want]) =>
      JSON.stringify(((globalThis as any).__foreground() as string[]).filter((tag) => tags!.includes(tag))) ===
      JSON.stringify(want),
    [DIALOG_TAGS as unknown as string[], expected as string[]] as const,
  );
}

/** A button of a dialog by its visible label. */
export const dialogButton = (page: Page, tag: string, label: string) =>
  page.locator(`${tag} tolva-button[label="${label}"]`);

/** The header close button of a dialog. */
export const headerClose = (page: Page, tag: string) => page.locator(`${tag} tolva-icon-button[label="Close modal"]`);

/** A click on the dim backdrop, away from the dialog's card. */
export const clickBackdrop = (page: Page) => page.mouse.click(6, 6);

export const chartRevision = (page: Page) => page.evaluate(() => (globalThis as any).__chart().revision as number);
