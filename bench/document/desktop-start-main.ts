// The main bundle of the desktop start bench: the application started as its own main bundle
// starts it, then what probe-config.json's mode asks for, as "PROBE {json}" lines and
// "PROBE-DONE" at the end:
//   fill: a full 1000 x 2000 chart, its autosave written, then "filled" with the stored
//     archive's size (the bench then closes the app, whose close waits for any autosave work);
//   start: "interactive" once the page is (start-up recovery over, the boot splash gone) with
//     the chart's size (its widest row, its rows), then "drawn" once the chart canvas has drawn
//     that chart;
//   start-then-open: the same, then chart.tesk beside the page opened through the lifecycle, as
//     a knitter would open it in an app just started: "opened" with the open's ms and the rows.
import { deepQuery, report } from '../../app/tests/support/probe-page.ts';
import { startApplication } from '../../web/tesk/app-root/start-application.ts';
import { APPLICATION_BUNDLES } from '../../web/tesk/bundle-list.ts';
import { TESK_CHART_EDITOR } from '../../web/tesk/store-chart-state/api.ts';
import { Barrier, SYSTEM_COORDINATOR } from '../../web/tesk/system-coordinator/api.ts';
import { LOCAL_DB_SERVICE } from '../../web/tesk/system-local-db/api.ts';
import { AUTOSAVE_KEY, AUTOSAVE_STORE } from '../../web/tesk/system-tesk-document-lifecycle/document-lifecycle.ts';
import { TESK_DOCUMENT_LIFECYCLE } from '../../web/tesk/system-tesk-document-lifecycle/api.ts';
import { fillMixedChart } from './sample-documents.ts';

interface DrawnCanvas {
  chartState: { revision: number } | null;
  painter: { layerState: { revision: number } | null };
}

// Fetched beside the start, which is not held up for it.
const config = fetch('./probe-config.json').then((answer) => answer.json() as Promise<{ mode: string }>);

async function run(): Promise<void> {
  const kernel = await startApplication(APPLICATION_BUNDLES);
  if (!kernel) throw new Error('the application did not start');
  await kernel.consume(SYSTEM_COORDINATOR).awaitBarrier(Barrier.APP_INTERACTIVE);
  const chart = kernel.consume(TESK_CHART_EDITOR);
  const { mode } = await config;
  if (mode === 'fill') {
    fillMixedChart(chart, 2000);
    await kernel.consume(TESK_DOCUMENT_LIFECYCLE).flushAutosave();
    const stored = await kernel.consume(LOCAL_DB_SERVICE).db_buffer_get(AUTOSAVE_STORE, AUTOSAVE_KEY);
    if (!(stored instanceof ArrayBuffer)) throw new Error('the fill stored no autosave');
    report('filled', { bytes: stored.byteLength, archive: base64(new Uint8Array(stored)) });
  } else if (mode === 'start' || mode === 'start-then-open') {
    report('interactive', { cols: chart.numStitches, rows: chart.numRows });
    // The canvas's kept layer holds the chart's current revision once it has drawn it: looked at
    // after each frame.
    const drawn = () => {
      const canvas = deepQuery('tesk-chart-canvas') as (HTMLElement & DrawnCanvas) | null;
      const revision = canvas?.chartState?.revision;
      return revision !== undefined && canvas!.painter.layerState?.revision === revision;
    };
    for (const ends = performance.now() + 120_000; !drawn(); ) {
      if (performance.now() > ends) throw new Error('the chart canvas drew no chart within 120 s');
      await new Promise((resolve) => requestAnimationFrame(resolve));
    }
    report('drawn', null);
    if (mode === 'start-then-open') {
      const file = new File([await (await fetch('./chart.tesk')).blob()], 'chart.tesk');
      const start = performance.now();
      await kernel.consume(TESK_DOCUMENT_LIFECYCLE).openFile(file);
      report('opened', { ms: performance.now() - start, rows: chart.numRows });
    }
  } else throw new Error(`no mode ${mode}`);
}

function base64(bytes: Uint8Array): string {
  let text = '';
  for (let at = 0; at < bytes.length; at += 0x8000) text += String.fromCharCode(...bytes.subarray(at, at + 0x8000));
  return btoa(text);
}

run().then(
  () => console.log('PROBE-DONE'),
  (error: unknown) => console.log(`PROBE-FAILED ${error instanceof Error ? error.message : String(error)}`),
);
