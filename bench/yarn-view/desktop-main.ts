// The main bundle of the yarn view's desktop bench: the application itself with a 20 x 20
// chart in the desktop webview. Start, Settle and Run are pressed as a user presses them; the
// probe reports the wall time from Settle to the settled yarn and from Run to "Settled", then
// the orbit and resting frames of the view drawn in the webview, as "PROBE {json}" lines and
// "PROBE-DONE" at the end.
import { deepQuery, press, report, until } from '../../app/tests/support/probe-page.ts';
import { swatchApplication } from '../../app/tests/support/swatch-application.ts';

const SIDE = 20;
const FRAMES = 15;

interface ViewParts {
  view: {
    camera: { orbit(dx: number, dy: number): boolean };
    cameraChanged(changed: boolean): void;
    markDirty(): void;
    draw(): boolean;
    gl(): WebGL2RenderingContext | null;
    softwareRenderer: boolean;
    lastFrameKind: string | null;
  } | null;
}

const sleep = (ms: number) => new Promise((resolve) => setTimeout(resolve, ms));
const median = (values: number[]) => [...values].sort((a, b) => a - b)[Math.floor(values.length / 2)]!;
const p95 = (values: number[]) =>
  [...values].sort((a, b) => a - b)[Math.min(values.length - 1, Math.floor(values.length * 0.95))]!;

async function run(): Promise<void> {
  const { sim } = await swatchApplication(SIDE);
  const viewer = () => deepQuery('tesk-yarn-viewer') as (HTMLElement & ViewParts) | null;
  const status = () => viewer()?.shadowRoot?.querySelector('.status')?.textContent ?? '';

  await press('[data-tab="simulation"]');
  await press('#sim-start');
  await until('the mesh', () => /nodes, .* verts, .* tris/.test(status()), 120_000);
  const settleAt = performance.now();
  await press('#sim-settle');
  await until('the settled yarn', () => sim.yarnView && sim.stage === 'relaxed', 300_000);
  const settledMs = performance.now() - settleAt;
  const runAt = performance.now();
  await press('#sim-run');
  await until('the run to start', () => sim.stage === 'running');
  await until('"Settled"', () => /^Settled at step/.test(status()) || sim.stage !== 'running', 300_000);
  const ranMs = performance.now() - runAt;
  report('run', { settleMs: Math.round(settledMs), runMs: Math.round(ranMs), status: status() });

  const view = viewer()!.view!;
  const gl = view.gl()!;
  const pixel = new Uint8Array(4);
  const timed = (step: () => void) => {
    const t0 = performance.now();
    step();
    view.draw();
    gl.readPixels(0, 0, 1, 1, gl.RGBA, gl.UNSIGNED_BYTE, pixel);
    return performance.now() - t0;
  };
  const debug = gl.getExtension('WEBGL_debug_renderer_info');
  const orbit: number[] = [];
  for (let i = 0; i < FRAMES + 2; i++) orbit.push(timed(() => view.cameraChanged(view.camera.orbit(4, 0))));
  const orbitKind = view.lastFrameKind;
  const rest: number[] = [];
  for (let i = 0; i < FRAMES; i++) {
    await sleep(300);
    rest.push(timed(() => view.markDirty()));
  }
  const moving = orbit.slice(2);
  report('frames', {
    renderer: String(gl.getParameter(debug ? debug.UNMASKED_RENDERER_WEBGL : gl.RENDERER)),
    software: view.softwareRenderer,
    device: sim.simEngine?.device ?? null,
    cause: sim.simEngine?.cause ?? null,
    size: [gl.drawingBufferWidth, gl.drawingBufferHeight],
    orbitKind,
    orbit: { median: Math.round(median(moving)), p95: Math.round(p95(moving)) },
    rest: { median: Math.round(median(rest)), p95: Math.round(p95(rest)) },
  });
}

run().then(
  () => console.log('PROBE-DONE'),
  (error: unknown) => console.log(`PROBE-FAILED ${error instanceof Error ? error.message : String(error)}`),
);
