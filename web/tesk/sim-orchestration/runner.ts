// YarnSimRunner: owns the one live back end, keeps at most one chunk in flight, pauses,
// resumes and drops, and turns a lost graphics device into a crash. Nothing is aborted: a
// generation number, raised by every pause, drop, start and loss, makes late answers of an
// earlier generation fall away and their back ends close. Page thread; answers arrive as
// promise continuations.
import type { YarnSimStepResult } from '../sim-backend/api.ts';
import { deviceLossOf, isAsyncBackend, type AnyYarnSimBackend, type DeviceLoss } from './backends.ts';
import { SimConditionError, simReasons } from '../sim-backend/api.ts';
import { landOpenedChoice } from './new-backend.ts';

export type RunnerFailurePhase = 'start' | 'step' | 'device-lost';

export interface RunnerHooks {
  onChunk(result: YarnSimStepResult, backend: AnyYarnSimBackend): void;
  onFailed(phase: RunnerFailurePhase, error: Error): void;
  report(error: Error, context: Record<string, unknown>): void;
  // Console lines (the page's console by default).
  logError?(text: string, error: unknown): void;
  // An asynchronous chunk has answered (or failed) and been handled.
  chunkSettled?(): void;
}

export interface PreparedRun<Inputs> {
  backend: AnyYarnSimBackend;
  inputs: Inputs;
}

function asError(error: unknown): Error {
  return error instanceof Error ? error : new Error(String(error));
}

export class YarnSimRunner {
  private installed: AnyYarnSimBackend | null = null;
  private generation = 0;
  private stepInFlight: AnyYarnSimBackend | null = null;
  private failedStep: AnyYarnSimBackend | null = null;
  private running = false;
  private lost = false;
  // The generation of the start whose back end is being prepared, or null.
  private startingGeneration: number | null = null;
  private idleWaiters: (() => void)[] = [];

  constructor(private readonly hooks: RunnerHooks) {}

  get backend(): AnyYarnSimBackend | null {
    return this.installed;
  }
  get isRunning(): boolean {
    return this.running;
  }
  get isStepPending(): boolean {
    return this.stepInFlight !== null;
  }
  get isDeviceLost(): boolean {
    return this.lost;
  }
  get epoch(): number {
    return this.generation;
  }
  // A start is preparing its back end, and no pause, drop or newer start has superseded it.
  get isStarting(): boolean {
    return this.startingGeneration !== null && this.startingGeneration === this.generation;
  }

  async start<Inputs>(
    prepare: () => Promise<PreparedRun<Inputs> | null>,
    install: (backend: AnyYarnSimBackend, inputs: Inputs) => void,
    run: boolean,
  ): Promise<PreparedRun<Inputs> | null> {
    if (this.lost) throw new Error('The simulation was started after the graphics device was lost.');
    this.failedStep = null;
    this.drop();
    const generation = this.generation;
    let prepared: PreparedRun<Inputs> | null = null;
    this.startingGeneration = generation;
    try {
      prepared = await prepare();
      if (this.startingGeneration === generation) this.startingGeneration = null;
      if (prepared === null) return null;
      if (this.generation !== generation) {
        this.close(prepared.backend);
        return null;
      }
      // Neither preparing nor installed: the state may change engines without ending this run.
      landOpenedChoice(prepared.backend);
      install(prepared.backend, prepared.inputs);
      this.installed = prepared.backend;
      this.running = run;
      this.watchLoss(prepared.backend);
      return prepared;
    } catch (error) {
      if (this.startingGeneration === generation) this.startingGeneration = null;
      if (prepared) this.close(prepared.backend);
      if (this.generation === generation) {
        this.fail('start', error);
      } else {
        this.logError('yarn sim start failed after it was superseded', error);
        this.hooks.report(asError(error), { source: 'yarn-sim-start', superseded: true });
      }
      return null;
    }
  }

  resume(): void {
    if (!this.installed) throw new Error('The simulation was asked to continue with nothing started.');
    this.running = true;
  }

  pause(): void {
    this.running = false;
    this.generation += 1;
  }

  drop(): void {
    this.generation += 1;
    this.running = false;
    const old = this.installed;
    this.installed = null;
    this.forgetChunk();
    if (old) this.close(old);
  }

  whenIdle(): Promise<void> {
    if (this.stepInFlight === null) return Promise.resolve();
    return new Promise((resolve) => this.idleWaiters.push(resolve));
  }

  // One chunk, when running with a back end and none in flight; stepFn answers its size.
  tick(stepFn: (backend: AnyYarnSimBackend) => number): void {
    const backend = this.installed;
    if (!this.running || !backend || this.stepInFlight !== null) return;
    this.stepInFlight = backend;
    let chunk: Promise<YarnSimStepResult> | YarnSimStepResult;
    try {
      const steps = stepFn(backend);
      chunk = isAsyncBackend(backend) ? backend.stepAsync(steps) : backend.step(steps);
    } catch (error) {
      this.chunkFailed(backend, error);
      return;
    }
    if (chunk instanceof Promise) {
      chunk
        .then(
          (result) => this.chunkDone(backend, result),
          (error: unknown) => this.chunkFailed(backend, error),
        )
        .finally(() => this.hooks.chunkSettled?.());
    } else {
      this.chunkDone(backend, chunk);
    }
  }

  loseDevice(loss: DeviceLoss): void {
    if (loss.reason === 'destroyed' || this.lost) return;
    this.lost = true;
    this.generation += 1;
    this.running = false;
    this.installed = null;
    this.forgetChunk();
    const error = new SimConditionError(simReasons.deviceLost(loss.message));
    this.logError('yarn sim device lost', error);
    this.hooks.report(error, { source: 'yarn-sim-device-lost', reason: loss.reason, message: loss.message });
    this.hooks.onFailed('device-lost', error);
  }

  private chunkDone(backend: AnyYarnSimBackend, result: YarnSimStepResult): void {
    if (this.stepInFlight === backend) this.forgetChunk();
    if (this.installed === backend) this.hooks.onChunk(result, backend);
  }

  private chunkFailed(backend: AnyYarnSimBackend, error: unknown): void {
    if (this.stepInFlight === backend) this.forgetChunk();
    if (this.installed !== backend) return;
    this.failedStep = backend;
    this.fail('step', error);
  }

  private fail(phase: 'start' | 'step', raw: unknown): void {
    const error = asError(raw);
    this.drop();
    this.logError(`yarn sim ${phase} failed`, error);
    this.hooks.report(error, { source: phase === 'start' ? 'yarn-sim-start' : 'yarn-sim-step' });
    this.hooks.onFailed(phase, error);
  }

  private watchLoss(backend: AnyYarnSimBackend): void {
    let loss: Promise<DeviceLoss> | null;
    try {
      loss = deviceLossOf(backend);
    } catch {
      loss = null;
    }
    loss?.then((info) => {
      if (this.installed === backend) {
        this.loseDevice(info);
      } else if (this.failedStep === backend) {
        this.failedStep = null;
        this.loseDevice(info);
      }
    });
  }

  private forgetChunk(): void {
    this.stepInFlight = null;
    const waiters = this.idleWaiters.splice(0);
    for (const resolve of waiters) resolve();
  }

  private close(backend: AnyYarnSimBackend): void {
    void Promise.resolve()
      .then(() => backend.destroy())
      .catch((error: unknown) => this.logError('yarn sim close failed', error));
  }

  private logError(text: string, error: unknown): void {
    (this.hooks.logError ?? ((line, value) => console.error(line, value)))(text, error);
  }
}
