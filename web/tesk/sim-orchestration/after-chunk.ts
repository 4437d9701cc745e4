// What follows a finished chunk of the yarn simulation: step count, the next adaptive step,
// the new frame, the status line, the agitation shown in the panel and, once the yarn has come
// to rest or the run is done, the pause. The viewer's parts arrive as hooks.
import type { TeskSimStateImpl } from '../store-tesk-sim/api.ts';
import type { YarnSimStepResult } from '../sim-backend/api.ts';
import { nextAdaptiveDt, type RunView } from './adaptive-step.ts';
import type { SettleDetector } from './settle-detector.ts';
import { settlePercent } from './settle-percent.ts';

export type StatusParam =
  | string
  | number
  | { key: string; params?: Record<string, StatusParam> }
  | { number: number; digits: number };
export interface StatusEntry {
  key: string;
  params?: Record<string, StatusParam>;
}

// How far the running yarn has come to rest, as the panel shows it (published as the state's
// agitation, one minus the fraction). The detector's agitation measures the averaged speed
// against two decades above the threshold, and it rises while the yarn picks up speed after
// a slow first chunk, so a bar of it starts high and falls back. The run's progress instead
// counts from the fastest average of this run (a start or a resume) down to the threshold,
// in decades, and keeps the best so far: it starts empty, fills as the yarn slows, and never
// moves back within one run.
export class RunProgress {
  private peak = 0;
  private best = 0;

  constructor(private readonly threshold = 60) {}

  begin(): void {
    this.peak = 0;
    this.best = 0;
  }

  /** The agitation to show after a reading of the detector's average speed. */
  take(ema: number): number {
    this.peak = Math.max(this.peak, ema);
    const fraction =
      this.peak <= this.threshold
        ? 1
        : Math.log10(this.peak / Math.max(ema, this.threshold)) / Math.log10(this.peak / this.threshold);
    this.best = Math.min(1, Math.max(this.best, fraction));
    return 1 - this.best;
  }
}

export interface AfterChunkHooks {
  view: RunView;
  progress: RunProgress;
  // A back end is installed and the yarn's centre-lines exist.
  ready(): boolean;
  showFrame(): void;
  runner: { readonly isRunning: boolean; pause(): void };
  detector: SettleDetector;
  state: Pick<TeskSimStateImpl, 'simAgitation' | 'setSimAgitation' | 'setSimSettled' | 'setStage' | 'endRun'>;
  // Runs a state write after the notification sweep in progress.
  defer(write: () => void): void;
  setStatus(entry: StatusEntry): void;
  // The rate of drawn frames per second.
  fps(): number;
}

function overflowParam(count: number): StatusParam {
  return count > 0 ? { key: 'tesk_yarn_viewer.status.overflow', params: { count } } : '';
}

export function yarnSimStepComplete(result: YarnSimStepResult, hooks: AfterChunkHooks): void {
  const { view, state } = hooks;
  if (!hooks.ready()) return;
  view.simStepsCompleted = result.steps_completed;
  const { adaptiveStepping, timestep } = view.params;
  const adapting = adaptiveStepping && view.adaptiveDt > 0;
  const dt = adapting ? view.adaptiveDt : timestep;
  if (adapting && view.simYarnRadiusM > 0) {
    view.adaptiveDt = nextAdaptiveDt(view.adaptiveDt, result.max_displacement, view.simYarnRadiusM, timestep);
  }
  hooks.showFrame();
  const overflow = overflowParam(result.collision_overflow_entries);
  if (result.steps_completed >= result.total_steps) {
    hooks.runner.pause();
    hooks.defer(() => state.endRun());
    hooks.setStatus({
      key: 'tesk_yarn_viewer.status.sim_done',
      params: {
        steps: result.total_steps,
        contacts: result.n_contacts,
        overflow,
        energy: Number.isFinite(result.energy)
          ? { number: result.energy, digits: 4 }
          : { key: 'tesk_yarn_viewer.status.not_available' },
      },
    });
    return;
  }
  hooks.setStatus({
    key: 'tesk_yarn_viewer.status.sim_step',
    params: { done: result.steps_completed, total: result.total_steps, overflow, fps: Math.round(hooks.fps()) },
  });
  if (!(view.simYarnRadiusM > 0)) return;
  const reading = hooks.detector.update(result.max_displacement, dt, view.simYarnRadiusM);
  const agitation = hooks.progress.take(reading.ema);
  const shown = state.simAgitation;
  if (shown < 0 || settlePercent(1 - shown) !== settlePercent(1 - agitation)) {
    state.setSimAgitation(agitation);
  }
  if (reading.settled && hooks.runner.isRunning) {
    hooks.runner.pause();
    state.setSimAgitation(agitation);
    state.setSimSettled(true);
    state.setStage('relaxed');
    hooks.setStatus({
      key: 'tesk_yarn_viewer.status.sim_settled',
      params: { done: result.steps_completed, total: result.total_steps },
    });
  }
}
