// The main bundle of the desktop open bench: the document bench's page (the application, and
// its lifecycle figures) in the desktop webview, then what probe-config.json asks for, as
// "PROBE {json}" lines and "PROBE-DONE" at the end:
//   charts: for each row count, a full chart of 1000 x rows autosaved and opened through the
//     document lifecycle `runs` times (bench-main.ts's figures, with the stored archive as
//     base64), reported as "chart-<rows>";
//   documents: each file fetched from the page's folder and opened through the lifecycle,
//     reported as "document-<index>" with the time from the call to its end, and the refusal's
//     message and code when it was refused.
// First: the page's cores are set before the application starts.
import './page-cores.ts';
import { report } from '../../app/tests/support/probe-page.ts';
import { TESK_CHART_EDITOR } from '../../web/tesk/store-chart-state/api.ts';
import { TESK_DOCUMENT_LIFECYCLE } from '../../web/tesk/system-tesk-document-lifecycle/api.ts';
import { refusalOf } from '../../web/tesk/workers/api.ts';
import { benchLifecycle, kernel } from './bench-main.ts';

export interface DesktopOpenConfig {
  runs: number;
  charts: number[];
  documents: string[];
}

async function openDocument(path: string) {
  const file = new File([await (await fetch(path)).blob()], 'shaped.tesk');
  const chart = kernel.consume(TESK_CHART_EDITOR);
  const start = performance.now();
  try {
    await kernel.consume(TESK_DOCUMENT_LIFECYCLE).openFile(file);
    return { ms: performance.now() - start, refused: false, message: null, code: null, rows: chart.numRows };
  } catch (error) {
    const ms = performance.now() - start;
    const message = error instanceof Error ? error.message : String(error);
    return { ms, refused: true, message, code: refusalOf(error)?.code ?? null, rows: chart.numRows };
  }
}

async function run(): Promise<void> {
  const config = (await (await fetch('./probe-config.json')).json()) as DesktopOpenConfig;
  for (const rows of config.charts) report(`chart-${rows}`, await benchLifecycle(config.runs, rows));
  for (const [index, path] of config.documents.entries()) report(`document-${index}`, await openDocument(path));
}

run().then(
  () => console.log('PROBE-DONE'),
  (error: unknown) => console.log(`PROBE-FAILED ${error instanceof Error ? error.message : String(error)}`),
);
