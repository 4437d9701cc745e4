// The application itself, as the desktop probes and benches drive it: started with all its
// bundles, the welcome dialog dismissed, a plain side x side swatch charted and the native
// probe done, so the simulation tab is ready for its clicks. A chart of its own may be given as
// rows of stitch texts (the problems tests' chart notation, row 0 first).
import { deepQuery, until } from './probe-page.ts';

let flushAutosave: (() => Promise<void>) | null = null;

/** Writes the autosave an edit has scheduled, now. While a save holds the document the
 *  application refuses the document's commands and draws their buttons disabled for that
 *  moment, so a test's click that met it would be lost: the probes call this before they report
 *  a point to click. */
export async function autosaveWritten(): Promise<void> {
  await flushAutosave?.();
}

export async function swatchApplication(side: number, rowTexts?: readonly string[]) {
  const { startApplication } = await import('../../../web/tesk/app-root/start-application.ts');
  const { APPLICATION_BUNDLES } = await import('../../../web/tesk/bundle-list.ts');
  const { TESK_CHART_EDITOR } = await import('../../../web/tesk/store-chart-state/api.ts');
  const { TESK_SIM_STATE } = await import('../../../web/tesk/store-tesk-sim/api.ts');
  const { Barrier, SYSTEM_COORDINATOR } = await import('../../../web/tesk/system-coordinator/api.ts');
  const { TESK_START_MODAL } = await import('../../../web/tesk/ui-tesk-start-modal/api.ts');
  const { TESK_DOCUMENT_LIFECYCLE } = await import('../../../web/tesk/system-tesk-document-lifecycle/api.ts');

  const kernel = await startApplication(APPLICATION_BUNDLES);
  if (!kernel) throw new Error('the application did not start');
  await kernel.consume(SYSTEM_COORDINATOR).awaitBarrier(Barrier.APP_INTERACTIVE);
  const lifecycle = kernel.consume(TESK_DOCUMENT_LIFECYCLE);
  flushAutosave = () => lifecycle.flushAutosave();
  const start = kernel.consume(TESK_START_MODAL);
  await until('the welcome dialog', () => start.isVisible);
  start.dismiss();
  await until('the welcome dialog to go', () => deepQuery('tesk-start-modal') === null);
  const chart = kernel.consume(TESK_CHART_EDITOR);
  if (rowTexts) {
    const { rowOf } = await import('../../../web/tesk/chart-problems/test-charts.ts');
    const yarn = chart.yarns[0]!.id;
    const rows = rowTexts.map((text, r) => rowOf(text, r, yarn));
    chart.batch(() => {
      chart.resize({ castOnWidth: rows[0]!.length, numRows: rows.length });
      rows.forEach((cells, r) => chart.setRowCells(r, cells));
    });
  } else {
    // Every row as the first: a plain swatch with nothing for the problems check to refuse.
    chart.batch(() => {
      chart.resize({ castOnWidth: side, numRows: side });
      const row = Array.from({ length: side }, (_, c) => chart.getCell(c, 0));
      for (let r = 0; r < side; r++) chart.setRowCells(r, row);
    });
  }
  const sim = kernel.consume(TESK_SIM_STATE);
  await until('the native probe', () => sim.webgpuProbed);
  return { chart, sim };
}
