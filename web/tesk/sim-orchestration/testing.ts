// Fakes for the orchestration's tests: a back end that records every call and answers its
// chunks when told, and a result record.
import { SIM_SETTING_METHODS, type YarnSimStepResult } from '../sim-backend/api.ts';
import type { DeviceLoss } from './backends.ts';

export function stepResult(overrides: Partial<YarnSimStepResult> = {}): YarnSimStepResult {
  return {
    steps_completed: 1,
    total_steps: 100,
    energy: Number.NaN,
    max_displacement: 0,
    converged: false,
    n_verts: 3,
    n_segs: 2,
    n_contacts: 0,
    collision_overflow_entries: 0,
    lbvh_stack_drop_entries: 0,
    lbvh_refit_incomplete_entries: 0,
    ...overrides,
  };
}

interface Pending {
  resolve(result: YarnSimStepResult): void;
  reject(error: unknown): void;
}

// An asynchronous back end (when async) whose chunks wait for answer()/refuse(), and whose
// device loss is fired by lose(); every call lands in calls.
export function recordingBackend(name: string, options: { async?: boolean; withLoss?: boolean } = {}) {
  const calls: unknown[][] = [];
  const pending: Pending[] = [];
  let fireLoss: (loss: DeviceLoss) => void = () => {};
  const loss = new Promise<DeviceLoss>((resolve) => (fireLoss = resolve));
  const record =
    (method: string) =>
    (...args: unknown[]) =>
      void calls.push([method, ...args]);
  const backend: Record<string, unknown> = {
    name,
    init: async (...args: unknown[]) => void calls.push(['init', ...args]),
    step: (n: number) => {
      calls.push(['step', n]);
      return stepResult();
    },
    getPositions: () => new Float32Array(9),
    getOrientations: () => new Float32Array(8),
    getRestLengths: () => new Float32Array(2),
    destroy: async () => void calls.push(['destroy']),
  };
  for (const setter of SIM_SETTING_METHODS) backend[setter] = record(setter);
  if (options.async !== false) {
    backend.stepAsync = (n: number) => {
      calls.push(['stepAsync', n]);
      return new Promise<YarnSimStepResult>((resolve, reject) => pending.push({ resolve, reject }));
    };
    if (options.withLoss !== false) backend.deviceLost = () => loss;
  }
  return {
    backend: backend as never,
    calls,
    answer: (result = stepResult()) => pending.shift()!.resolve(result),
    refuse: (error: unknown) => pending.shift()!.reject(error),
    lose: (l: DeviceLoss) => fireLoss(l),
    get destroyed() {
      return calls.filter((c) => c[0] === 'destroy').length;
    },
  };
}

export const flush = () => new Promise<void>((resolve) => setImmediate(resolve));
