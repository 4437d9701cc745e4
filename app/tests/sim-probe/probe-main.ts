// The main bundle of the simulation's end-to-end desktop test: the page tests' simulation steps
// (the real topology engine and orchestration modules) run in the desktop webview, where the
// WebGPU choice is the native plug-in. Swatches either side of the settle's switch are meshed,
// settled, composed and run; each run prints as a "PROBE {json}" line, then "PROBE-DONE".
import '../../../web/e2e/fixtures/sim-main.ts';
import type { SimWindow } from '../../../web/e2e/fixtures/sim-main.ts';

const report = (name: string, value: unknown) => console.log('PROBE ' + JSON.stringify({ name, value }));

async function run(): Promise<void> {
  const sim = (window as unknown as SimWindow).__sim;
  const runs = [
    ['small', 4, 4, 3, undefined],
    ['large', 24, 18, 2, 0.25],
  ] as const;
  for (const [name, width, rows, steps, subdivision] of runs) {
    const { positions, msPerChunk, ...outcome } = await sim.simulate(width, rows, 'webgpu', steps, subdivision);
    report(name, { ...outcome, values: positions.length });
  }
}

run().then(
  () => console.log('PROBE-DONE'),
  (error: unknown) => console.log(`PROBE-FAILED ${error instanceof Error ? error.message : String(error)}`),
);
