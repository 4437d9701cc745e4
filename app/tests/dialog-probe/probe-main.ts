// The main bundle of the dialogs' desktop test: the application itself, and each of its nine
// dialogs opened in turn, in the light theme and then the dark, over a chart with its panel
// open. For each, the probe reports the dialog's card (in the page's pixels) once the dialog
// has settled ("shown"), hides everything of the page but the dialog once the test says it
// has captured the window ("blanked"), and closes the dialog once the test has captured that
// too. The test speaks by writing probe-go.json ({"step": n}) into the served folder.
import { startApplication } from '../../../web/tesk/app-root/start-application.ts';
import { APPLICATION_BUNDLES } from '../../../web/tesk/bundle-list.ts';
import { TESK_CHART_EDITOR } from '../../../web/tesk/store-chart-state/api.ts';
import { SYSTEM_COMMANDS } from '../../../web/tesk/system-command-registry/api.ts';
import { Barrier, SYSTEM_COORDINATOR } from '../../../web/tesk/system-coordinator/api.ts';
import { TESK_START_MODAL } from '../../../web/tesk/ui-tesk-start-modal/api.ts';
import { deepQuery, report, until } from '../support/probe-page.ts';

type Kernel = NonNullable<Awaited<ReturnType<typeof startApplication>>>;

// Each dialog and how the editor opens it; the welcome dialog is up when the application starts.
const DIALOGS: { tag: string; open: (kernel: Kernel) => unknown }[] = [
  { tag: 'tesk-start-modal', open: (kernel) => kernel.consume(TESK_START_MODAL).show() },
  { tag: 'tesk-save-modal', open: (kernel) => service(kernel, 'TESK_SAVE_MODAL@1').show() },
  { tag: 'tesk-reset-modal', open: (kernel) => service(kernel, 'TESK_RESET_MODAL@1').show() },
  { tag: 'tesk-feedback-modal', open: (kernel) => service(kernel, 'TESK_FEEDBACK_MODAL@1').show() },
  {
    tag: 'tesk-export-modal',
    open: (kernel) => kernel.consume(SYSTEM_COMMANDS).executeCommand('tesk.file.exportModal', 'pdf'),
  },
  { tag: 'tesk-instructions-modal', open: (kernel) => service(kernel, 'TESK_INSTRUCTIONS_MODAL@1').show() },
  { tag: 'tesk-import-modal', open: (kernel) => service(kernel, 'TESK_IMPORT_MODAL@1').show() },
  { tag: 'tesk-color-catalog-modal', open: (kernel) => service(kernel, 'TESK_COLOR_CATALOG_MODAL@1').show() },
  { tag: 'tesk-pattern-library-modal', open: (kernel) => service(kernel, 'TESK_PATTERN_LIBRARY_MODAL@1').show() },
];

// The dialog services by their ids, as the page tests reach them.
function service(kernel: Kernel, id: string): { show(): void } {
  return kernel.consume({ id } as Parameters<Kernel['consume']>[0]) as { show(): void };
}

const frame = () => new Promise((resolve) => requestAnimationFrame(() => requestAnimationFrame(resolve)));
const sleep = (ms: number) => new Promise((resolve) => setTimeout(resolve, ms));

const appRoot = () => document.querySelector('tesk-app')!.shadowRoot!;

function modalOf(tag: string): (HTMLElement & { open: boolean; close(): void }) | null {
  const dialog = appRoot().querySelector(tag);
  if (!dialog) return null;
  return deepQuery('tolva-modal[open]', dialog.shadowRoot ?? (dialog as unknown as ShadowRoot)) as
    | (HTMLElement & { open: boolean; close(): void })
    | null;
}

/** The card of a dialog, 2 px inside its edges (its border and shadow left out), and the
 *  radius of its rounded corners, outside whose curve the page is meant to show. */
function cardBox(tag: string) {
  const element = modalOf(tag)!.shadowRoot!.querySelector('.card')!;
  const card = element.getBoundingClientRect();
  const style = getComputedStyle(element);
  const radius = Math.max(
    ...[
      style.borderTopLeftRadius,
      style.borderTopRightRadius,
      style.borderBottomLeftRadius,
      style.borderBottomRightRadius,
    ].map((value) => parseFloat(value) || 0),
  );
  return {
    x: Math.ceil(card.x) + 2,
    y: Math.ceil(card.y) + 2,
    width: Math.floor(card.width) - 4,
    height: Math.floor(card.height) - 4,
    radius: Math.ceil(radius),
  };
}

/** Hides (or shows again) everything on the page's layer but the dialog. */
function blankPage(tag: string, blank: boolean): void {
  for (const child of appRoot().children)
    if (child.localName !== tag && child instanceof HTMLElement) child.style.visibility = blank ? 'hidden' : '';
}

let step = 0;
/** Reports `name`, then waits until the test has written the step after it. */
async function reportAndWait(name: string, value: Record<string, unknown>): Promise<void> {
  step++;
  report(name, { ...value, step });
  await until(
    `the test's go for step ${step}`,
    async () => {
      const answer = await fetch(`./probe-go.json?${Date.now()}`, { cache: 'no-store' });
      if (!answer.ok || !(answer.headers.get('content-type') ?? '').includes('json')) return false;
      return ((await answer.json()) as { step: number }).step >= step;
    },
    120_000,
  );
}

async function settled(tag: string): Promise<void> {
  await until(`${tag} to open`, () => modalOf(tag) !== null);
  if (tag === 'tesk-export-modal') await until('the PDF preview', () => deepQuery('.pdf-page') !== null, 60_000);
  // The surface's answer comes once a page, and the opening transition ends within it.
  await until('the surface answer', () => (window as any)[Symbol.for('tolva.backdrop-support')]?.settled === true);
  await sleep(400);
  await frame();
}

async function run(): Promise<void> {
  const kernel = await startApplication(APPLICATION_BUNDLES);
  if (!kernel) throw new Error('the application did not start');
  await kernel.consume(SYSTEM_COORDINATOR).awaitBarrier(Barrier.APP_INTERACTIVE);
  await until('the welcome dialog', () => kernel.consume(TESK_START_MODAL).isVisible);
  // Text behind every dialog: a chart with a second yarn and the panel open.
  kernel.consume(TESK_CHART_EDITOR).addYarn({ name: 'B', color: '#1e88e5' });
  const commands = kernel.consume(SYSTEM_COMMANDS);
  const support = (window as any)[Symbol.for('tolva.backdrop-support')];
  for (const theme of ['light', 'dark'] as const) {
    await commands.executeCommand('tesk.view.setTheme', theme);
    for (const { tag, open } of DIALOGS) {
      if (modalOf(tag) === null) await open(kernel);
      await settled(tag);
      const host = (window as any).__TESK_HOST_COMPOSITING__ ?? null;
      await reportAndWait('shown', { tag, theme, card: cardBox(tag), surface: support?.surface ?? null, host });
      blankPage(tag, true);
      await frame();
      await sleep(200);
      await reportAndWait('blanked', { tag, theme });
      blankPage(tag, false);
      // The welcome dialog goes through its service (its card has no close of its own).
      if (tag === 'tesk-start-modal') kernel.consume(TESK_START_MODAL).dismiss();
      else modalOf(tag)!.close();
      await until(`${tag} to close`, () => appRoot().querySelector(tag) === null);
    }
  }
}

run().then(
  () => console.log('PROBE-DONE'),
  (error: unknown) => console.log(`PROBE-FAILED ${error instanceof Error ? error.message : String(error)}`),
);
