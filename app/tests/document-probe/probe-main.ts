// The main bundle of the document lifecycle's desktop test: the application's own plug-ins,
// then what probe-config.json asks for, printed as "PROBE {json}" lines (the webview writes the
// console to the application's output) and "PROBE-DONE" at the end.
//   edit: one stitch changed, then waits until the autosave has stored the chart;
//   recover: reports the stitch the page started with;
//   save: a small chart saved with the Save command (the shell's native dialog);
//   export-pdf: a small chart exported as a one-page PDF from the export dialog's Export button
//     (the shell's native dialog); reports once the dialog has closed;
//   opened: waits until a document handed over at start has opened, and reports it;
//   follow-opened: waits for charts of probe-config's `rows` counts to open, one after the
//     other, reporting "opened-1", "opened-2"... as each does.
//   panel-click: reports where (in the page's pixels) the properties panel's Operations tab
//     button is, then, once the test has clicked it, the header of its first section; once that
//     section is folded and the settings are written, reports "stored";
//   panel-reopened: reports the panel's tab and whether that section is folded.
//   opened-at-start: waits for a chart of probe-config's first `rows` count, handed over at
//     start, and for the boot splash to go, then reports "at-start" with whether the welcome
//     dialog is up;
//   welcome-then-opened: reports "welcome" once the welcome dialog is up, then, once a chart of
//     the first `rows` count (handed over by a later launch) has opened and the dialog has gone,
//     reports "opened-over-welcome".
//   export-glb: a small swatch entered into the simulation from the panel's simulation tab,
//     settled, run on the native simulation for a few steps and paused, then exported as a
//     tube GLB (the shell's native dialog); reports once the export command has settled.
//   edit-then-close: five purls in row 1, one after the other, then "edited" at once (the test
//     closes the window straight after, before the autosave's delay has passed);
//   large-edit-then-close: a 1000 x 2000 chart with purls spread over it and an ssk at column
//     500 of row 1000, then "edited" at once (the close writes the whole chart);
//   stuck-after-edit: five purls, "edited", then "held" as the page's thread is held in a loop
//     for good;
//   recover-cells: reports the chart's size and the cells of row 1 and the large edit's cell;
//   junk-handover: one stitch changed and autosaved, then "ready"; once probe-config's `files`
//     count of handed-over files has each been refused with an error notice, reports "refused"
//     with the notices, whether the chart, its undo steps and the stored autosave are as before,
//     and, after one more stitch changed, whether the page edited it and autosaved it.
//   handover: for the hardening bench, prints "PROBE-LISTENING" once the page is interactive,
//     then "PROBE-TAKEN <n> stall <ms>" each time another handed-over document has opened or
//     been refused (an error notice), with the longest stall of the page's event loop so far.
import { startApplication } from '../../../web/tesk/app-root/start-application.ts';
import { APPLICATION_BUNDLES } from '../../../web/tesk/bundle-list.ts';
import { TESK_CHART_EDITOR } from '../../../web/tesk/store-chart-state/api.ts';
import { SYSTEM_COMMANDS } from '../../../web/tesk/system-command-registry/api.ts';
import { Barrier, SYSTEM_COORDINATOR } from '../../../web/tesk/system-coordinator/api.ts';
import { HISTORY_SERVICE } from '../../../web/tesk/system-history/api.ts';
import { LOCAL_DB_SERVICE } from '../../../web/tesk/system-local-db/api.ts';
import { SERVICE_NOTIFICATIONS } from '../../../web/tesk/service-notifications/api.ts';
import { TESK_START_MODAL } from '../../../web/tesk/ui-tesk-start-modal/api.ts';
import { TESK_SIM_STATE } from '../../../web/tesk/store-tesk-sim/api.ts';
import { appSettings } from '../../../web/tesk/app-storage/installed-settings.ts';
import { centre, deepQuery, report, stallMeter, until } from '../support/probe-page.ts';

// A page stuck in a script: its thread never comes back to the event loop.
function holdTheThread(): void {
  for (;;) Math.random();
}

const FOLDED_SECTION = 'tesk-section[section-id="ops-selection"]';
// Whether the welcome dialog's element is on the page's foreground layer, over the chart.
const welcomeShows = () => deepQuery('tesk-start-modal') !== null;
const panelTab = () => (deepQuery('tesk-properties-panel') as (HTMLElement & { activeTab: string }) | null)?.activeTab;

async function run(): Promise<void> {
  const { mode, rows, files } = (await (await fetch('./probe-config.json')).json()) as {
    mode: string;
    rows?: number[];
    files?: number;
  };
  const kernel = await startApplication(APPLICATION_BUNDLES);
  if (!kernel) throw new Error('the application did not start');
  await kernel.consume(SYSTEM_COORDINATOR).awaitBarrier(Barrier.APP_INTERACTIVE);
  const chart = kernel.consume(TESK_CHART_EDITOR);
  const cell = (col: number, row: number) => {
    const found = chart.getCell(col, row);
    return found.type === 'stitch' ? found.stitchId : found.type;
  };
  const notices = () =>
    kernel
      .consume(SERVICE_NOTIFICATIONS)
      .getActiveNotifications()
      .map((n) => `${n.type}: ${n.message}`);
  if (mode === 'edit') {
    const db = kernel.consume(LOCAL_DB_SERVICE);
    const before = await db.db_buffer_get('SERIALIZED_BLOB', 'tesk-document-autosave');
    chart.setStitch(3, 2, 'purl', chart.yarns[0]!.id);
    await until('the autosave', async () => {
      const stored = await db.db_buffer_get('SERIALIZED_BLOB', 'tesk-document-autosave');
      return stored !== undefined && stored.byteLength !== before?.byteLength;
    });
    report('edited', cell(3, 2));
  } else if (mode === 'recover') {
    report('recovered', { cell: cell(3, 2), rows: chart.numRows, notices: notices() });
  } else if (mode === 'save') {
    chart.batch(() => {
      chart.resize({ castOnWidth: 7, numRows: 5 });
      chart.setStitch(3, 2, 'purl', chart.yarns[0]!.id);
    });
    const saved = await kernel
      .consume(SYSTEM_COMMANDS)
      .executeCommand('tesk.file.save')
      .then(
        () => 'saved',
        (error: Error) => error.message,
      );
    report('save', saved);
  } else if (mode === 'export-pdf') {
    chart.batch(() => {
      chart.resize({ castOnWidth: 7, numRows: 5 });
      chart.setStitch(3, 2, 'purl', chart.yarns[0]!.id);
    });
    await kernel.consume(SYSTEM_COMMANDS).executeCommand('tesk.file.exportModal', 'pdf');
    const dialog = () =>
      document.querySelector('tesk-app')?.shadowRoot?.querySelector('tesk-export-modal') as
        | (HTMLElement & { docBuildCount: number })
        | null;
    await until('the export preview', () => (dialog()?.docBuildCount ?? 0) > 0);
    const button = dialog()!.shadowRoot!.querySelector('tolva-button.export') as HTMLElement;
    (button.shadowRoot?.querySelector('button') ?? button).click();
    await until('the export dialog to close', () => dialog() === null || notices().length > 0);
    report('export', { closed: dialog() === null, notices: notices() });
  } else if (mode === 'opened') {
    const history = kernel.consume(HISTORY_SERVICE);
    await until('the handed-over document', () => history.getUndoStack().length > 0);
    report('opened', { cell: cell(3, 2), rows: chart.numRows, notices: notices() });
  } else if (mode === 'panel-click') {
    // The welcome dialog would take the clicks; it goes away as its own button would do it.
    const start = kernel.consume(TESK_START_MODAL);
    await until('the welcome dialog', () => start.isVisible);
    start.dismiss();
    await until('the welcome dialog to go', () => deepQuery('tesk-start-modal') === null);
    await until(
      'a laid-out panel',
      () => (deepQuery('[data-tab="operations"]')?.getBoundingClientRect().width ?? 0) > 0,
    );
    report('tab', centre(deepQuery('[data-tab="operations"]')!));
    await until('the Operations tab', () => deepQuery(FOLDED_SECTION) !== null);
    const section = deepQuery(FOLDED_SECTION)!;
    await until('the section header', () => (section.shadowRoot?.querySelector('.section-header') ?? null) !== null);
    report('section', centre(section.shadowRoot!.querySelector<HTMLElement>('.section-header')!));
    await until('the folded section', () => section.hasAttribute('collapsed'));
    await appSettings().flush();
    report('stored', { tab: panelTab(), folded: true });
  } else if (mode === 'panel-reopened') {
    await until('the panel', () => panelTab() !== undefined && deepQuery('[data-tab="operations"]') !== null);
    await until('a tab', () => deepQuery('tesk-section') !== null);
    report('reopened', { tab: panelTab(), folded: deepQuery(FOLDED_SECTION)?.hasAttribute('collapsed') ?? null });
  } else if (mode === 'export-glb') {
    const start = kernel.consume(TESK_START_MODAL);
    await until('the welcome dialog', () => start.isVisible);
    start.dismiss();
    chart.batch(() => {
      chart.resize({ castOnWidth: 5, numRows: 5 });
      const row0 = Array.from({ length: 5 }, (_, c) => chart.getCell(c, 0));
      for (let r = 0; r < 5; r++) chart.setRowCells(r, row0);
    });
    const commands = kernel.consume(SYSTEM_COMMANDS);
    const sim = kernel.consume(TESK_SIM_STATE);
    // Each step waits for its command to be enabled (the start waits for the simulation probe).
    const runEnabled = async (id: string, arg?: unknown) => {
      await until(id, () => commands.getState(id).isEnabled).catch(() => {
        throw new Error(`${id} stayed disabled: ${commands.getState(id).disabledReason ?? 'no reason given'}`);
      });
      return commands.executeCommand(id, arg);
    };
    const viewer = () =>
      deepQuery('tesk-yarn-viewer') as (HTMLElement & { session: { simStepsCompleted: number } }) | null;
    await runEnabled('tesk.sim.start');
    // The view shows while the panel's simulation tab is open.
    await until('the simulation tab button', () => deepQuery('[data-tab="simulation"]') !== null);
    deepQuery('[data-tab="simulation"]')!.click();
    // The view has started once its status line shows the mesh.
    await until('the mesh', () =>
      /nodes, .* verts, .* tris/.test(viewer()?.shadowRoot?.querySelector('.status')?.textContent ?? ''),
    );
    await runEnabled('tesk.sim.relax.run');
    await until('the settled yarn', () => sim.stage === 'relaxed' && sim.yarnView);
    await runEnabled('tesk.sim.run');
    await until('a few steps', () => (viewer()?.session.simStepsCompleted ?? 0) >= 3);
    await runEnabled('tesk.sim.stop');
    await until('the pause', () => sim.stage === 'relaxed');
    const steps = viewer()!.session.simStepsCompleted;
    const exported = await runEnabled('tesk.sim.export3d', { target: 'yarn-tubes-glb', tubeSides: 8 }).then(
      () => 'saved',
      (error: Error) => error.message,
    );
    report('export-glb', { exported, steps, failure: sim.simFailure, notices: notices() });
  } else if (mode === 'opened-at-start') {
    await until(`a chart of ${rows?.[0]} rows`, () => chart.numRows === rows?.[0]);
    await kernel.consume(SYSTEM_COORDINATOR).awaitBarrier(Barrier.BOOT_SPLASH_DISMISSED);
    // The dialog would show within the barrier's own callbacks; a few frames let it draw.
    for (let i = 0; i < 3; i++) await new Promise((resolve) => requestAnimationFrame(resolve));
    const welcome = kernel.consume(TESK_START_MODAL).isVisible || welcomeShows();
    report('at-start', { rows: chart.numRows, welcome, notices: notices() });
  } else if (mode === 'welcome-then-opened') {
    const start = kernel.consume(TESK_START_MODAL);
    await until('the welcome dialog', () => start.isVisible && welcomeShows());
    report('welcome', { rows: chart.numRows });
    await until(`a chart of ${rows?.[0]} rows`, () => chart.numRows === rows?.[0]);
    await until('the welcome dialog to go', () => !welcomeShows());
    report('opened-over-welcome', { rows: chart.numRows, welcome: start.isVisible, notices: notices() });
  } else if (mode === 'junk-handover') {
    const db = kernel.consume(LOCAL_DB_SERVICE);
    const history = kernel.consume(HISTORY_SERVICE);
    const notifications = kernel.consume(SERVICE_NOTIFICATIONS);
    const stored = async () =>
      new Uint8Array((await db.db_buffer_get('SERIALIZED_BLOB', 'tesk-document-autosave')) ?? []);
    const same = (a: Uint8Array, b: Uint8Array) => a.length === b.length && a.every((byte, i) => byte === b[i]);
    const autosaved = async (before: Uint8Array) => {
      await until('the autosave', async () => !same(await stored(), before));
      return stored();
    };
    const empty = await stored();
    chart.setStitch(3, 2, 'purl', chart.yarns[0]!.id);
    const before = await autosaved(empty);
    const undoSteps = history.getUndoStack().length;
    const rowsBefore = chart.numRows;
    // Notices are gathered as they come, since they also go away.
    const seen = new Map<unknown, string>();
    const gather = () => {
      for (const n of notifications.getActiveNotifications()) if (n.type === 'error') seen.set(n.id, n.message);
      return seen.size;
    };
    const gathering = setInterval(gather, 20);
    report('ready', { cell: cell(3, 2) });
    await until('the refusals', () => gather() >= (files ?? 1), 120_000);
    // Longer than the autosave's delay: a refusal that had touched the document would show.
    await new Promise((wait) => setTimeout(wait, 2500));
    clearInterval(gathering);
    const unchanged = {
      cell: cell(3, 2),
      rows: chart.numRows === rowsBefore,
      undoSteps: history.getUndoStack().length === undoSteps,
      autosave: same(await stored(), before),
    };
    chart.setStitch(4, 2, 'purl', chart.yarns[0]!.id);
    await autosaved(before);
    report('refused', { notices: [...seen.values()], unchanged, edited: cell(4, 2) });
  } else if (mode === 'handover') {
    const stall = stallMeter();
    const history = kernel.consume(HISTORY_SERVICE);
    const notifications = kernel.consume(SERVICE_NOTIFICATIONS);
    // Each refusal adds an error notice and each open an undo step; notices are counted as
    // they come, since they also go away.
    const seen = new Set<unknown>();
    const settled = () => {
      for (const notice of notifications.getActiveNotifications()) if (notice.type === 'error') seen.add(notice.id);
      return seen.size + history.getUndoStack().length;
    };
    console.log('PROBE-LISTENING');
    for (let reported = 0; ; await new Promise((wake) => setTimeout(wake, 20))) {
      if (settled() === reported) continue;
      reported = settled();
      console.log(`PROBE-TAKEN ${reported} stall ${stall()}`);
    }
  } else if (mode === 'edit-then-close' || mode === 'stuck-after-edit') {
    for (let col = 0; col < 5; col++) chart.setStitch(col, 1, 'purl', chart.yarns[0]!.id);
    report('edited', cell(4, 1));
    if (mode === 'stuck-after-edit')
      setTimeout(() => {
        report('held', true); // the web process writes it before it goes on
        holdTheThread();
      }, 500);
  } else if (mode === 'large-edit-then-close') {
    chart.resize({ castOnWidth: 1000, numRows: 2000 });
    const yarn = chart.yarns[0]!.id;
    // Purls spread over the chart, so its document is not one long run of knits.
    for (let row = 0; row < 2000; row += 3)
      for (let col = row % 7; col < 1000; col += 5) chart.setStitch(col, row, 'purl', yarn);
    chart.setStitch(500, 1000, 'ssk', yarn);
    report('edited', cell(500, 1000));
  } else if (mode === 'recover-cells') {
    report('recovered-cells', {
      rows: chart.numRows,
      row1: Array.from({ length: 5 }, (_, col) => cell(col, 1)),
      large: chart.numRows > 1000 ? cell(500, 1000) : null,
    });
  } else if (mode === 'follow-opened') {
    for (const [index, wanted] of (rows ?? []).entries()) {
      await until(`a chart of ${wanted} rows`, () => chart.numRows === wanted);
      report(`opened-${index + 1}`, { rows: wanted, notices: notices() });
    }
  }
}

run().then(
  () => console.log('PROBE-DONE'),
  (error: unknown) => console.log(`PROBE-FAILED ${error instanceof Error ? error.message : String(error)}`),
);
