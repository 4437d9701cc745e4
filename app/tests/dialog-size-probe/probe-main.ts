// The main bundle of the dialog sizes' desktop test: the application itself, and at each window
// size the test sets, the large dialogs opened in turn and their boxes reported. The test
// speaks by writing probe-go.json ({"step": n, "width": w, "height": h}) into the served
// folder once it has sized the window; the probe waits until the page has that size, opens
// each dialog and the command palette, reports "sizes" with the step, and closes them again.
// One dialog (the pattern
// library) is opened at the first size and left open across the next resize, and reported
// again as "kept". Last, the test presses Space and the page keys with a dialog open over
// the scrolled properties panel (see spaceUnderADialog).
import { startApplication } from '../../../web/tesk/app-root/start-application.ts';
import { APPLICATION_BUNDLES } from '../../../web/tesk/bundle-list.ts';
import { Barrier, SYSTEM_COORDINATOR } from '../../../web/tesk/system-coordinator/api.ts';
import { TESK_START_MODAL } from '../../../web/tesk/ui-tesk-start-modal/api.ts';
import { TESK_PATTERN_LIBRARY_MODAL } from '../../../web/tesk/ui-tesk-pattern-modal/api.ts';
import { TESK_SIM_EXPORT_MODAL } from '../../../web/tesk/ui-tesk-sim-export-modal/api.ts';
import { TESK_EXPORT_MODAL } from '../../../web/tesk/ui-tesk-export-modal/api.ts';
import { TESK_INSTRUCTIONS_MODAL } from '../../../web/tesk/ui-tesk-instructions-modal/api.ts';
import { SYSTEM_COMMANDS } from '../../../web/tesk/system-command-registry/api.ts';
import { deepQuery, report, until } from '../support/probe-page.ts';

type Kernel = NonNullable<Awaited<ReturnType<typeof startApplication>>>;

// Each dialog, how it opens, the boxes inside its card that the window sizes, and the limits
// (a selector and a length property) that it sets by the window on boxes its content sizes.
interface Dialog {
  tag: string;
  boxes: Record<string, string>;
  limits?: Record<string, [selector: string, property: string]>;
  open: (kernel: Kernel) => unknown;
}
const DIALOGS: Dialog[] = [
  {
    tag: 'tesk-pattern-library-modal',
    boxes: { frame: '.frame' },
    open: (kernel) => kernel.consume(TESK_PATTERN_LIBRARY_MODAL).show(),
  },
  {
    tag: 'tesk-sim-export-modal',
    boxes: { body: '.body', preview: '.preview' },
    open: (kernel) => kernel.consume(TESK_SIM_EXPORT_MODAL).show('image'),
  },
  {
    tag: 'tesk-export-modal',
    boxes: { body: '.body' },
    limits: { preview: ['.preview', 'max-height'] },
    open: (kernel) => kernel.consume(TESK_EXPORT_MODAL).show('png'),
  },
  {
    tag: 'tesk-instructions-modal',
    boxes: { layout: '.layout' },
    open: (kernel) => kernel.consume(TESK_INSTRUCTIONS_MODAL).show(),
  },
];

const frame = () => new Promise((resolve) => requestAnimationFrame(() => requestAnimationFrame(resolve)));
const sleep = (ms: number) => new Promise((resolve) => setTimeout(resolve, ms));
const appRoot = () => document.querySelector('tesk-app')!.shadowRoot!;

function modalOf(tag: string): (HTMLElement & { close(): void }) | null {
  const dialog = appRoot().querySelector(tag);
  if (!dialog?.shadowRoot) return null;
  return deepQuery('tolva-modal[open]', dialog.shadowRoot) as (HTMLElement & { close(): void }) | null;
}

const rounded = (box: DOMRect) => ({ width: Math.round(box.width), height: Math.round(box.height) });

/** The card's box, whether it scrolls either way, and the dialog's own boxes. */
function measure({ tag, boxes, limits = {} }: Dialog) {
  const card = modalOf(tag)!.shadowRoot!.querySelector<HTMLElement>('.card')!;
  const own = appRoot().querySelector(tag)!.shadowRoot!;
  return {
    tag,
    card: rounded(card.getBoundingClientRect()),
    scrollsX: card.scrollWidth > card.clientWidth + 1,
    scrollsY: card.scrollHeight > card.clientHeight + 1,
    boxes: Object.fromEntries(
      Object.entries(boxes).map(([name, selector]) => [
        name,
        rounded(own.querySelector<HTMLElement>(selector)!.getBoundingClientRect()),
      ]),
    ),
    limits: Object.fromEntries(
      Object.entries(limits).map(([name, [selector, property]]) => [
        name,
        lengthOf(own.querySelector<HTMLElement>(selector)!, property),
      ]),
    ),
  };
}

/** A length property's computed value in pixels (NaN where it is not one). */
const lengthOf = (element: Element, property: string) =>
  Math.round(parseFloat(getComputedStyle(element).getPropertyValue(property)) * 10) / 10;

const paletteOf = () => document.querySelector<HTMLElement & { open: boolean; close(): void }>('ui-command-palette');

/** The command palette opened by its command: its panel's box and the list's height limit. */
async function measurePalette(kernel: Kernel) {
  await kernel.consume(SYSTEM_COMMANDS).executeCommand('common.commandPalette.show');
  await until('the command palette to open', () => paletteOf()?.open === true);
  await frame();
  const palette = paletteOf()!;
  const panel = palette.shadowRoot!.querySelector<HTMLElement>('.panel')!.getBoundingClientRect();
  const list = palette.shadowRoot!.querySelector<HTMLElement>('.list')!;
  const measured = {
    panel: { top: Math.round(panel.top), width: Math.round(panel.width) },
    listMaxHeight: lengthOf(list, 'max-height'),
  };
  palette.close();
  await until('the command palette to close', () => !palette.open);
  return measured;
}

async function opened(kernel: Kernel, dialog: Dialog): Promise<void> {
  if (modalOf(dialog.tag) === null) await dialog.open(kernel);
  await until(`${dialog.tag} to open`, () => modalOf(dialog.tag) !== null);
  // The opening transition (200 ms) ends within this.
  await sleep(400);
  await frame();
}

async function closed(tag: string): Promise<void> {
  modalOf(tag)?.close();
  await until(`${tag} to close`, () => appRoot().querySelector(tag) === null);
}

/** The test's go for `step`: the window size it has set. */
async function goFor(step: number): Promise<{ width: number; height: number }> {
  let size = { width: 0, height: 0 };
  await until(
    `the test's go for step ${step}`,
    async () => {
      const answer = await fetch(`./probe-go.json?${Date.now()}`, { cache: 'no-store' });
      if (!answer.ok || !(answer.headers.get('content-type') ?? '').includes('json')) return false;
      const go = (await answer.json()) as { step: number; width: number; height: number };
      size = go;
      return go.step >= step;
    },
    120_000,
  );
  return size;
}

async function run(): Promise<void> {
  const kernel = await startApplication(APPLICATION_BUNDLES);
  if (!kernel) throw new Error('the application did not start');
  await kernel.consume(SYSTEM_COORDINATOR).awaitBarrier(Barrier.APP_INTERACTIVE);
  await until('the welcome dialog', () => kernel.consume(TESK_START_MODAL).isVisible);
  kernel.consume(TESK_START_MODAL).dismiss();
  await until('the welcome dialog to go', () => appRoot().querySelector('tesk-start-modal') === null);
  const library = DIALOGS[0]!;
  for (let step = 1; ; step++) {
    report('ready', { step, window: { width: innerWidth, height: innerHeight } });
    const size = await goFor(step);
    if (size.width === 0) break;
    await until(
      `the page at ${size.width} x ${size.height}`,
      () => innerWidth === size.width && innerHeight === size.height,
    );
    await frame();
    const kept = modalOf(library.tag) !== null ? measure(library) : null;
    if (kept) await closed(library.tag);
    const dialogs = [];
    for (const dialog of DIALOGS) {
      await opened(kernel, dialog);
      dialogs.push(measure(dialog));
      await closed(dialog.tag);
    }
    const palette = await measurePalette(kernel);
    // The library stays open into the next size.
    await opened(kernel, library);
    report('sizes', { step, window: { width: innerWidth, height: innerHeight }, dialogs, kept, palette });
  }
  await closed(library.tag);
  await spaceUnderADialog(kernel);
}

const panelBody = () =>
  appRoot().querySelector('tesk-properties-panel')!.shadowRoot!.querySelector<HTMLElement>('.body')!;

/** The keys' part: the panel scrolled and clicked on plain text (the test clicks with real
 *  input), then the simulation export opened over it with the focus on the page's body; the
 *  test presses Space, Page Down and End, and the panel's scroll is reported before and after. */
async function spaceUnderADialog(kernel: Kernel): Promise<void> {
  await until('a panel that scrolls', () => panelBody().scrollHeight > panelBody().clientHeight + 60);
  panelBody().scrollTop = 40;
  await frame();
  const title = deepQuery('.title-row', appRoot().querySelector('tesk-properties-panel')!.shadowRoot!)!;
  const box = title.getBoundingClientRect();
  report('space-click', { x: Math.round(box.left + 24), y: Math.round(box.top + box.height / 2) });
  await goFor(1000);
  await DIALOGS[1]!.open(kernel);
  await until('the simulation export to open', () => modalOf(DIALOGS[1]!.tag) !== null);
  await sleep(400);
  (document.activeElement as HTMLElement | null)?.blur();
  report('space-open', { scroll: panelBody().scrollTop });
  await goFor(1001);
  await frame();
  report('space-after', { scroll: panelBody().scrollTop, open: modalOf(DIALOGS[1]!.tag) !== null });
}

run().then(
  () => console.log('PROBE-DONE'),
  (error: unknown) => console.log(`PROBE-FAILED ${error instanceof Error ? error.message : String(error)}`),
);
