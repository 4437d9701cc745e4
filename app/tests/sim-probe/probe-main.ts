// The main bundle of the simulation's desktop tests. Each run prints "PROBE {json}" lines, then
// "PROBE-DONE". By probe-config.json's `mode`:
//   (none): the page tests' simulation steps (the real topology engine and orchestration
//     modules) in the desktop webview, where the WebGPU choice is the native plug-in: swatches
//     either side of the settle's switch are meshed, settled, composed and run.
//   view: the application itself with a 6 x 6 chart. The probe reports the points the test
//     clicks with real input (the panel's simulation tab, Start, Settle, Run) once each is
//     there, the view's box and yarn colour once the settled yarn is drawn, the camera once a
//     drag in the view has turned it, and what the view drew from the native frames.
//   settle-chart: the application with the 30 x 40 cable-and-lace chart, settled by the test's
//     clicks on the engines the page picks; the settle's text sampled each second until it ends.
//   after-stop: the application with a 6 x 6 chart, run and stopped by the test's clicks; then
//     Reset Camera, Export Sim Image and Export Sim 3D, each clicked and timed to its answer.
//   runs: the application with a 4 x 4 chart, settled by the test's clicks; then runs on the
//     native plug-in continued (Run on a settled run), changed (a Tautness typed into the
//     panel) and started anew, the points to click and what each step left reported.
import type { SimWindow } from '../../../web/e2e/fixtures/sim-main.ts';
import { centre, deepQuery, report, until } from '../support/probe-page.ts';
import { cableLaceRows } from '../support/cable-lace-chart.ts';
import { autosaveWritten, swatchApplication } from '../support/swatch-application.ts';

async function pageSteps(): Promise<void> {
  await import('../../../web/e2e/fixtures/sim-main.ts');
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

// The parts of the viewer element the view mode reads.
interface ViewerParts {
  session: {
    runner: {
      backend: {
        hasRenderVertData(): boolean;
        getRenderVertData(): Float32Array;
        getPositions(): Float32Array;
        stepAsync?(steps: number): Promise<{ steps_completed: number }>;
      } | null;
    };
  } | null;
  view: {
    camera: { theta: number; phi: number };
    yarnRenderer: { frameData(): Float32Array | null } | null;
    hasYarn(): boolean;
  } | null;
}

const panelTab = () => (deepQuery('tesk-properties-panel') as (HTMLElement & { activeTab?: string }) | null)?.activeTab;
const viewer = () => deepQuery('tesk-yarn-viewer') as (HTMLElement & ViewerParts) | null;
const status = () => viewer()?.shadowRoot?.querySelector('.status')?.textContent ?? '';

// Each control is reported once it is there, enabled and in place; the test clicks it.
async function clickable(name: string, selector: string): Promise<void> {
  const element = () => deepQuery(selector);
  await until(name, () => {
    const found = element();
    return found !== null && found.getBoundingClientRect().width > 0 && !found.hasAttribute('disabled');
  }).catch((error: Error) => {
    const found = element();
    const seen = found
      ? `${found.hasAttribute('disabled') ? 'disabled' : 'enabled'}, ${found.getBoundingClientRect().width} px wide`
      : 'absent';
    throw new Error(`${error.message} (${seen}; the panel shows ${panelTab() ?? 'nothing'})`);
  });
  // A control below the panel's fold is scrolled to, as a knitter scrolls to it. The panel lays
  // itself out again as stages open and close: a point is reported once the control has stayed
  // in place, so that the click lands on it.
  element()!.scrollIntoView({ block: 'center' });
  let seen = JSON.stringify(centre(element()!));
  await until(`${name} to stay in place`, async () => {
    await new Promise((resolve) => setTimeout(resolve, 300));
    const found = element();
    const now = found ? JSON.stringify(centre(found)) : '';
    const still = now === seen;
    seen = now;
    return still;
  });
  await autosaveWritten();
  report(name, centre(deepQuery(selector)!));
}

// The panel's simulation tab, Start, and the mesh shown: the clicks every mode begins with.
async function enterSimulation(): Promise<void> {
  await clickable('simulation tab', '[data-tab="simulation"]');
  await clickable('start', '#sim-start');
  // On giving up, what the view showed tells a lost click (no stage begun) from a slow mesh.
  await until('the mesh', () => /nodes, .* verts, .* tris/.test(status()), 120_000).catch((error: Error) => {
    throw new Error(`${error.message} (the view says "${status()}")`);
  });
}

// The application with a side x side chart, its yarn settled by clicks of the test on the
// panel's simulation tab, Start and Settle: what the modes go on with.
async function settledApplication(side: number) {
  const { chart, sim } = await swatchApplication(side);
  // The modes drive the plug-in on whatever device it opens: on a software one the engine
  // choice would hand the run to the CPU kernel.
  sim.setParam('solverBackend', 'webgpu');
  await enterSimulation();
  await clickable('settle', '#sim-settle');
  await until('the settled yarn', () => sim.yarnView && sim.stage === 'relaxed');
  return { chart, sim, clickable, viewer, status };
}

async function viewSteps(): Promise<void> {
  const { chart, sim, clickable, viewer, status } = await settledApplication(6);
  const canvas = viewer()!.shadowRoot!.querySelector('canvas')!;
  const box = canvas.getBoundingClientRect();
  const camera = () => ({ ...viewer()!.view!.camera });
  const before = camera();
  report('yarn shown', {
    view: { left: box.left, top: box.top, width: box.width, height: box.height },
    colour: chart.yarns[0]!.color,
    status: status(),
  });

  await until('a turn of the camera', () => camera().theta !== before.theta);
  // The drag ends before the test looks again.
  await until('the drag to end', async () => {
    const seen = camera().theta;
    await new Promise((resolve) => setTimeout(resolve, 300));
    return camera().theta === seen;
  });
  report('turned', { before, after: camera() });

  await clickable('run', '#sim-run');
  await until('native frames', () => viewer()?.session?.runner.backend?.hasRenderVertData() ?? false);
  await until('a few steps', () => sim.stage === 'running' && sim.simAgitation >= 0);
  const backend = viewer()!.session!.runner.backend!;
  let positionsInFrame = true;
  try {
    backend.getPositions();
  } catch {
    positionsInFrame = false;
  }
  // The view uploads each frame's records as they come: the drawn frames equal the latest.
  const drawnFromRecords = () => {
    const records = backend.getRenderVertData();
    const drawn = viewer()!.view!.yarnRenderer!.frameData()!;
    return drawn.length === records.length && drawn.every((value, i) => value === records[i]);
  };
  await until('the view to draw the native records', drawnFromRecords);
  report('ran', { records: backend.getRenderVertData().length, positionsInFrame, drawnFromRecords: true });
}

// Runs continued and changed as a knitter does, each click the test's: Run until the run
// settles, Run again (the same simulation goes on, past more than a chunk, and settles again),
// a Tautness typed into the panel (the run ends, its picture kept), and Run (a new simulation).
async function runSteps(): Promise<void> {
  const { sim, clickable, viewer, status } = await settledApplication(4);
  const runner = () => viewer()!.session!.runner;
  const stepShown = () => Number(/^(?:Step|Settled at step|Stopped at step) (\d+)\//.exec(status())?.[1] ?? Number.NaN);
  const settled = async (what: string) => {
    const isSettled = () => /^Settled at step \d+\/\d+$/.test(status());
    await until(what, () => isSettled() || sim.stage !== 'running', 240_000);
    if (!isSettled()) throw new Error(`${what}: the status says "${status()}"`);
    return stepShown();
  };

  await clickable('run', '#sim-run');
  await until('the run to start', () => sim.stage === 'running');
  const first = await settled('the run to settle');
  const settledBackend = runner().backend;
  report('settled', { step: first, stage: sim.stage, kept: settledBackend !== null });

  // Each chunk the settled simulation steps from now on: the steps it has completed.
  const chunks: number[] = [];
  const stepAsync = settledBackend?.stepAsync?.bind(settledBackend);
  if (!stepAsync) throw new Error('the settled run has no native back end');
  settledBackend!.stepAsync = (steps) =>
    stepAsync(steps).then((result) => {
      chunks.push(result.steps_completed);
      return result;
    });
  await clickable('run again', '#sim-run');
  let runningSeen = false;
  await until(
    'the resumed run to pass its first chunk',
    () => {
      runningSeen ||= sim.stage === 'running';
      return stepShown() > first + 2;
    },
    120_000,
  );
  const second = await settled('the resumed run to settle again');
  report('resumed', { first, second, chunks, runningSeen, sameSimulation: runner().backend === settledBackend });

  const tension = sim.params.tension;
  await clickable('tautness', '#sim-tension');
  await until('the run to end on the change', () => runner().backend === null && sim.simRunEndedBy !== null);
  report('stopped', {
    tension: { before: tension, after: sim.params.tension },
    stage: sim.stage,
    status: status(),
    notice: deepQuery('#sim-run-ended')?.textContent?.trim() ?? null,
    pictureKept: viewer()!.view!.hasYarn(),
  });

  await clickable('run anew', '#sim-run');
  await until(
    'a new simulation',
    () => runner().backend !== null && /^(?:Step|Settled at step) \d+\//.test(status()),
    120_000,
  );
  report('restarted', {
    step: stepShown(),
    newSimulation: runner().backend !== settledBackend,
    notice: deepQuery('#sim-run-ended') !== null,
  });
}

// The first settle as a knitter meets it: the 30 x 40 cable-and-lace chart on the engines the
// page picks, settled by the test's clicks. The settle's text is sampled each second until the
// settle ends, and reported with the time it took.
async function settleChartSteps(): Promise<void> {
  const { sim } = await swatchApplication(0, cableLaceRows());
  await enterSimulation();
  await clickable('settle', '#sim-settle');
  await until('the settle to begin', () => sim.stage === 'relaxing');
  const started = performance.now();
  const samples: { s: number; text: string; progress: number }[] = [];
  const settleText = () => deepQuery('#sim-settle-text')?.textContent?.trim() ?? '';
  const sample = () =>
    samples.push({ s: (performance.now() - started) / 1000, text: settleText(), progress: sim.relaxProgress });
  await until(
    'the settle to end',
    () => {
      if (samples.length === 0 || performance.now() - started >= samples.length * 1000) sample();
      return sim.stage !== 'relaxing';
    },
    900_000,
  );
  const seconds = (performance.now() - started) / 1000;
  // What the knitter reads once it has ended: the panel's text and the view's status.
  await new Promise((resolve) => setTimeout(resolve, 500));
  report('settled', {
    seconds,
    samples,
    stage: sim.stage,
    yarnView: sim.yarnView,
    settleText: settleText(),
    status: status(),
    engine: sim.simEngine,
  });
}

// After Stop, every button of the simulation tab answers: a run stopped by the test's click,
// then Reset Camera, Export Sim Image and Export Sim 3D clicked by the test in turn. Each is
// reported with the time from the click to what it does (the camera framed again and drawn,
// the export dialog open on its kind with its picture) and the frames drawn meanwhile.
async function afterStopSteps(): Promise<void> {
  const { sim } = await settledApplication(6);
  await clickable('run', '#sim-run');
  await until('the run to step', () => sim.stage === 'running' && /^Step \d+\//.test(status()), 120_000);
  await clickable('stop', '#sim-stop');
  await until('the run to stop', () => sim.stage === 'relaxed', 60_000);
  report('stopped', { status: status(), stage: sim.stage });

  const view = viewer()!.view! as ViewerParts['view'] & { framesDrawn: number; markDirty(): void };
  const exportModal = () =>
    deepQuery('tesk-sim-export-modal') as (HTMLElement & { kind: string; imageUrl: string | null }) | null;
  const answers: Record<string, unknown> = {};
  const answered = async (name: string, selector: string, done: () => boolean) => {
    let clickedAt = 0;
    const seen = (event: Event) => {
      if (event.composedPath().includes(deepQuery(selector)!)) clickedAt = performance.now();
    };
    document.addEventListener('click', seen, true);
    const framesBefore = view.framesDrawn;
    try {
      await clickable(name, selector);
      await until(`the click on ${name}`, () => clickedAt > 0);
      let frames = 0;
      await new Promise<void>((resolve, reject) => {
        const look = () => {
          if (done()) return resolve();
          if (performance.now() - clickedAt > 60_000) return reject(new Error(`${name} did not answer in a minute`));
          frames++;
          requestAnimationFrame(look);
        };
        look();
      });
      answers[name] = { ms: performance.now() - clickedAt, frames, drawn: view.framesDrawn - framesBefore };
      report(`${name} answered`, answers[name]);
    } finally {
      document.removeEventListener('click', seen, true);
    }
  };
  const closeExport = async () => {
    (deepQuery('tolva-modal[open]', exportModal()!.shadowRoot!) as HTMLElement & { close(): void }).close();
    await until('the export dialog to close', () => exportModal() === null);
  };

  // The camera turned away first, so that the reset has something to undo.
  view.camera.theta += 1;
  view.markDirty();
  const turnedTo = view.camera.theta;
  await answered('reset camera', '#sim-reset-camera', () => view.camera.theta !== turnedTo);
  await answered(
    'export image',
    '#sim-export-image',
    () => exportModal()?.kind === 'image' && !!exportModal()?.imageUrl,
  );
  await closeExport();
  await answered('export 3d', '#sim-export-3d', () => exportModal()?.kind === '3d' && !!exportModal()?.imageUrl);
  await closeExport();
  report('buttons', answers);
}

async function run(): Promise<void> {
  // The page tests' steps when the folder holds no configuration (the server then answers
  // with an error or its page).
  const answer = await fetch('./probe-config.json');
  const isJson = answer.ok && (answer.headers.get('content-type') ?? '').includes('json');
  const config = (isJson ? await answer.json() : {}) as { mode?: string };
  if (config.mode === 'view') await viewSteps();
  else if (config.mode === 'runs') await runSteps();
  else if (config.mode === 'settle-chart') await settleChartSteps();
  else if (config.mode === 'after-stop') await afterStopSteps();
  else await pageSteps();
}

run().then(
  () => console.log('PROBE-DONE'),
  (error: unknown) => console.log(`PROBE-FAILED ${error instanceof Error ? error.message : String(error)}`),
);
