// The main bundle of bench/sim-run's desktop half: the application itself with the 30 x 40
// cable-and-lace chart in the desktop webview, on the engines the page picks. Start, Settle and
// Run are pressed as a user presses them; the page reports the wall time from Settle to the
// settled yarn and from Run to "Settled", as "PROBE {json}" lines and "PROBE-DONE" at the end.
import { cableLaceRows } from '../../app/tests/support/cable-lace-chart.ts';
import { deepQuery, press, report, until } from '../../app/tests/support/probe-page.ts';
import { swatchApplication } from '../../app/tests/support/swatch-application.ts';

async function run(): Promise<void> {
  const { sim } = await swatchApplication(0, cableLaceRows());
  const status = () => deepQuery('tesk-yarn-viewer')?.shadowRoot?.querySelector('.status')?.textContent ?? '';
  await press('[data-tab="simulation"]');
  await press('#sim-start');
  await until('the mesh', () => /nodes, .* verts, .* tris/.test(status()), 120_000);
  const settleAt = performance.now();
  await press('#sim-settle');
  await until('the settled yarn', () => sim.yarnView && sim.stage === 'relaxed', 900_000);
  const settleMs = performance.now() - settleAt;
  const settleStatus = status();
  const runAt = performance.now();
  await press('#sim-run');
  await until('the run to start', () => sim.stage === 'running');
  await until('"Settled"', () => /^Settled at step/.test(status()) || sim.stage !== 'running', 900_000);
  report('run', {
    settleMs: Math.round(settleMs),
    settleStatus,
    runMs: Math.round(performance.now() - runAt),
    status: status(),
    engine: sim.simEngine,
  });
}

run().then(
  () => console.log('PROBE-DONE'),
  (error: unknown) => console.log(`PROBE-FAILED ${error instanceof Error ? error.message : String(error)}`),
);
