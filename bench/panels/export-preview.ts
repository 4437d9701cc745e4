// The export dialog's preview after a change of options on a 200 x 200 chart of mixed stitches,
// in headless Chromium through the built page: the PNG and the one-page PDF after the stitch key
// is switched off, and the tiled PDF after a change of orientation. Each row: the wall time
// from the change to the complete preview (median and 95th percentile of the runs); and from a
// CPU profile of one more run, the page thread's script time, of it the preview's own build and
// painting (its bare build) and the dialog's renders, with the script's ratio to the bare
// build beside its goal.
// Run (after scripts/build): node --import tsx bench/panels/export-preview.ts
import { launchBrowser, serveBuiltPage } from '../../web/e2e/harness.ts';
import { openApp } from '../../web/e2e/modal-page.ts';
import { fillMixedChart } from '../chart-export/mixed-chart.ts';
import { latencyStats } from './frame-latency.ts';

const RUNS = 7;
const MODAL = `document.querySelector('tesk-app').shadowRoot.querySelector('tesk-export-modal')`;

interface ProfileNode {
  id: number;
  callFrame: { functionName: string };
  children?: number[];
}

/** Milliseconds of samples whose stack holds a function of one of the names. */
function timeUnder(
  profile: { nodes: ProfileNode[]; samples: number[]; timeDeltas: number[] },
  ...names: string[]
): number {
  const parent = new Map<number, number>();
  for (const node of profile.nodes) for (const child of node.children ?? []) parent.set(child, node.id);
  const byId = new Map(profile.nodes.map((node) => [node.id, node]));
  let micros = 0;
  profile.samples.forEach((sample, i) => {
    for (let id: number | undefined = sample; id !== undefined; id = parent.get(id)) {
      if (names.includes(byId.get(id)!.callFrame.functionName)) {
        micros += profile.timeDeltas[i]!;
        break;
      }
    }
  });
  return micros / 1000;
}

const served = await serveBuiltPage('tesk/main=web/e2e/fixtures/probe-main.ts');
const chrome = await launchBrowser();
try {
  const page = await chrome.browser.newPage({ viewport: { width: 1280, height: 860 } });
  await openApp(page, served.origin);
  await fillMixedChart(page, 200, 200);
  const cdp = await page.context().newCDPSession(page);
  await cdp.send('Profiler.enable');
  const rows: [string, string, string[]][] = [
    ['png', "{ pageLayout: 'single' }", ['{ includeKey: false }', '{ includeKey: true }']],
    ['pdf', "{ pageLayout: 'single' }", ['{ includeKey: false }', '{ includeKey: true }']],
    ['pdf', "{ pageLayout: 'tiled', cellMm: 5 }", ["{ orientation: 'landscape' }", "{ orientation: 'portrait' }"]],
  ];
  for (const [format, setup, patches] of rows) {
    await page.evaluate(
      (f) => (globalThis as any).__service('SYSTEM_COMMANDS@1').executeCommand('tesk.file.exportModal', f),
      format,
    );
    await page.waitForFunction(`${MODAL}?.chart != null && ${MODAL}.fontSettled`);
    await page.evaluate(`(() => { const e = ${MODAL}; e.settings = { ...e.settings, ...${setup} }; })()`);
    const done = format === 'png' ? `e.pngPreview !== before` : `e.docPreview !== before`;
    const change = (patch: string) =>
      page.evaluate(`(async () => {
        const e = ${MODAL};
        for (let i = 0; i < 20 && e.docProgress !== null; i++) await new Promise((r) => setTimeout(r, 50));
        await new Promise((r) => setTimeout(r, 200));
        const before = ${format === 'png' ? 'e.pngPreview' : 'e.docPreview'}, t0 = performance.now();
        e.settings = { ...e.settings, ...${patch} };
        while (!(${done}) || e.docProgress !== null) {
          if (performance.now() - t0 > 20000) throw new Error('no new preview within 20 s');
          await new Promise((r) => setTimeout(r, 1));
        }
        return performance.now() - t0;
      })()`) as Promise<number>;
    await change(patches[0]!);
    const walls: number[] = [];
    for (let run = 0; run < RUNS; run++) walls.push(await change(patches[(run + 1) % 2]!));
    await cdp.send('Profiler.start');
    await change(patches[(RUNS + 1) % 2]!);
    const { profile } = await cdp.send('Profiler.stop');
    const renders = timeUnder(profile as any, 'performUpdate');
    // The preview's own work: its pages made and painted, and the script around them.
    const bare = timeUnder(profile as any, 'previewPages', 'paintPreviewPages');
    const script =
      timeUnder(profile as any, '(root)') - timeUnder(profile as any, '(idle)', '(program)', '(garbage collector)');
    const label = `${format === 'png' ? 'PNG' : setup.includes('tiled') ? 'tiled PDF' : 'one-page PDF'} after ${patches[0]}`;
    console.log(
      `export preview, 200 x 200, ${label}: wall ${latencyStats(walls).text}; of one run, script ${script.toFixed(0)} ms, ` +
        `of it the preview's build and painting ${bare.toFixed(0)} ms and the dialog's renders ${renders.toFixed(0)} ms ` +
        `(script ${(script / bare).toFixed(2)}x the bare build; goal 1.25x)`,
    );
    await page.evaluate(`void globalThis.__service('TESK_EXPORT_MODAL@1').hide()`);
    await page.waitForFunction(`${MODAL} === null`);
  }
} finally {
  await chrome.close();
  await served.stop();
}
