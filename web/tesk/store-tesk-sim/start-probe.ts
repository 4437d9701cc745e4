// The start-up graphics probe the state's plug-in starts without waiting for it: the native
// plug-in's tier probe on a native simulation target (the desktop page), the WebGPU probe in
// a browser. Its answer lands in the state; the probe never fails (an error it did not turn
// into an answer becomes an unavailable reason all the same).
// Asking the browser for a GPU adapter blocks the page thread while the GPU process connects
// (hundreds of milliseconds on a busy machine), and nothing the first chart frame shows needs
// the answer, so the probe waits until that frame is on screen.
import { chooseSimEngines, engineChoiceLine, reasonFromError, type SimProbeResult } from '../sim-backend/api.ts';
import { Barrier } from '../system-coordinator/api.ts';
import type { TeskSimStateImpl } from './sim-state.ts';

export interface ProbeChoice {
  isNativeSimTarget(): boolean;
  probeNativeSim(): Promise<SimProbeResult>;
  probeWebGpu(): Promise<SimProbeResult>;
  // The renderer of the page's WebGL2, or null when unknown.
  webglRenderer(): string | null;
  // The page address's query.
  search: string;
  log(line: string): void;
}

export interface ProbeClock {
  setTimeout(callback: () => void, ms: number): unknown;
}

export interface StartBarriers {
  awaitBarrier(name: string): Promise<unknown>;
}

// A page that draws no chart (hidden, or the chart editor failed) probes this long after it
// became interactive all the same. On a busy two-core machine the first chart frame can come
// seconds after the page became interactive, and a probe then would delay that frame, so the
// wait is generous.
const NO_CHART_FRAME_WAIT_MS = 10_000;

const wait = (clock: ProbeClock, ms: number) => new Promise<void>((resolve) => clock.setTimeout(resolve, ms));

/** Resolves once the page is interactive and the first chart frame has been drawn, or a while
 *  after the page became interactive without one. A chart recovered at start is read before
 *  the page is interactive, and the probe would take the cores that read needs: it waits for
 *  both. The barrier is reached while that frame is drawn; the task queued then runs once it is
 *  on screen. */
export async function afterFirstChartFrame(barriers: StartBarriers, clock: ProbeClock): Promise<void> {
  const interactive = barriers.awaitBarrier(Barrier.APP_INTERACTIVE);
  const drawn = barriers.awaitBarrier(Barrier.FIRST_CHART_FRAME);
  const late = interactive.then(() => wait(clock, NO_CHART_FRAME_WAIT_MS));
  await Promise.race([Promise.all([interactive, drawn]), late]);
  await wait(clock, 0);
}

/** Probes the GPU engine, records its answer and the engines chosen from it (logged). */
export async function runStartupProbe(
  state: Pick<TeskSimStateImpl, 'setSimTier' | 'setWebgpuAvailable' | 'setWebgpuUnavailable' | 'setSimEngine'>,
  choice: ProbeChoice,
): Promise<void> {
  let result: SimProbeResult;
  const native = choice.isNativeSimTarget();
  try {
    result = native ? await choice.probeNativeSim() : await choice.probeWebGpu();
  } catch (error) {
    result = { unavailable: reasonFromError(error) };
  }
  let webglRenderer: string | null;
  try {
    webglRenderer = choice.webglRenderer();
  } catch {
    webglRenderer = null;
  }
  const opened = !('unavailable' in result);
  const adapter = 'unavailable' in result ? null : (result.adapter ?? null);
  const engines = chooseSimEngines({ adapter, webglRenderer }, { opened, native }, choice.search);
  choice.log(engineChoiceLine(engines));
  state.setSimEngine(engines);
  if ('unavailable' in result) {
    state.setWebgpuUnavailable(result.unavailable);
    return;
  }
  state.setSimTier(result.tier);
  state.setWebgpuAvailable();
}
