// SYSTEM_COORDINATOR@1: decides when work that touches the document may run. A priority queue
// of asynchronous operations, immediate claims for interactive gestures, activities and
// resources held, barriers (one-shot start-up milestones) and the start-up plan.
import { KERNEL_SYSTEM_COORDINATOR } from '../kernel/kernel-services.ts';
import type { ServiceToken } from '../kernel/service-token.ts';
import { topic } from '../system-events/api.ts';

export type ResourceMode = 'read' | 'write';

export interface ResourceNeed {
  resource: string;
  mode: ResourceMode;
}

// Absent needs claim nothing and always fit.
export interface WorkNeeds {
  exclusive?: boolean;
  blockedBy?: readonly string[];
  activity?: { type: string; exclusive?: boolean };
  resources?: readonly ResourceNeed[];
}

export interface WorkRequest<T = unknown> {
  name: string;
  priority?: number;
  // Milliseconds the request may wait in the queue; 0 waits forever.
  timeout?: number;
  needs?: WorkNeeds;
  fn: () => Promise<T> | T;
}

export interface ClaimHandle {
  readonly id: string;
  release(): void;
  isValid(): boolean;
}

export type RefusalReason = 'exclusive_running' | 'activity_blocked' | 'resource_busy';

export type ClaimResult =
  | { success: true; handle: ClaimHandle }
  | { success: false; reason: RefusalReason; details: string };

export interface PlanStep {
  id: string;
  after: readonly string[];
  resources?: WorkNeeds;
  timeoutMs?: number;
  weight?: number;
  run: () => Promise<unknown> | unknown;
}

export interface PlanProgress {
  done: number;
  total: number;
  step?: string;
}

export type BarrierState = { reached: true; at: number; payload: unknown } | { reached: false };

export interface Coordinator {
  enqueue<T>(request: WorkRequest<T>): Promise<T>;
  tryImmediate(request: { id?: string; needs: WorkNeeds }): ClaimResult;
  awaitBarrier(name: string): Promise<unknown>;
  awaitAll(names: readonly string[]): Promise<Record<string, unknown>>;
  reachBarrier(name: string, payload?: unknown): void;
  getBarrierState(name: string): BarrierState;
  hasActivity(type: string): boolean;
  registerStep(step: PlanStep): void;
  runPlan(): Promise<void>;
  onProgress(listener: (progress: PlanProgress) => void): () => void;
  releaseWasmStartupLock(): void;
  cleanup(): void;
}

export const SYSTEM_COORDINATOR = KERNEL_SYSTEM_COORDINATOR as ServiceToken<Coordinator>;

// The error of a queued request that waited longer than its time-out.
export class OperationTimeoutError extends Error {
  override readonly name = 'OperationTimeoutError';

  constructor(operation: string, timeoutMs: number) {
    super(`Operation "${operation}" timed out after ${timeoutMs}ms`);
  }
}

export const COORDINATOR_SHUTTING_DOWN = 'Coordinator is shutting down';

export const Barrier = Object.freeze({
  CORE_READY: 'CORE_READY',
  WASM_READY: 'WASM_READY',
  VIEWPORT_READY: 'VIEWPORT_READY',
  APP_INTERACTIVE: 'APP_INTERACTIVE',
  AUTO_LOAD_COMPLETE: 'AUTO_LOAD_COMPLETE',
  APP_READY: 'APP_READY',
  DOC_LOADED: 'DOC_LOADED',
  BOOT_SPLASH_DISMISSED: 'BOOT_SPLASH_DISMISSED',
  // The chart editor has drawn its first frame with a chart: work the first picture does not
  // need (the graphics probe) waits for it.
  FIRST_CHART_FRAME: 'FIRST_CHART_FRAME',
} as const);

export const Resource = Object.freeze({
  WASM_ENGINE_MEMORY: 'wasm_engine_memory',
  GPU_CONTEXT: 'gpu_context',
} as const);

// Per activity type, the types that must not be active when a claim of it starts. Whether a
// claim excludes others of its own type is said by each request.
export const ACTIVITY_RULES: Readonly<Record<string, readonly string[]>> = Object.freeze({
  tesk_document: ['tesk_editing', 'history_operation'],
  tesk_editing: ['history_operation', 'tesk_document'],
  drawing: ['filling', 'lasso_filling', 'history_operation', 'transforming'],
  filling: ['drawing', 'lasso_filling', 'history_operation', 'transforming'],
  lasso_filling: ['drawing', 'filling', 'history_operation', 'transforming'],
  panning: ['drawing', 'filling', 'lasso_filling', 'selecting', 'history_operation'],
  rotating: ['drawing', 'filling', 'lasso_filling', 'history_operation', 'transforming'],
  eyedropping: ['history_operation', 'transforming'],
  transforming: [
    'drawing',
    'filling',
    'lasso_filling',
    'history_operation',
    'rotating',
    'selecting',
    'previewing',
    'measuring',
  ],
  selecting: ['drawing', 'filling', 'lasso_filling', 'history_operation', 'transforming'],
  previewing: ['drawing', 'filling', 'lasso_filling', 'history_operation', 'transforming'],
  measuring: ['drawing', 'filling', 'lasso_filling', 'history_operation', 'transforming'],
  history_operation: [
    'tesk_editing',
    'tesk_document',
    'drawing',
    'filling',
    'lasso_filling',
    'panning',
    'rotating',
    'eyedropping',
    'transforming',
    'selecting',
    'previewing',
  ],
});

export interface ActivityEvent {
  id: string;
  type: string;
}

export const ACTIVITY_STARTED = topic<ActivityEvent>('ACTIVITY_STARTED');
export const ACTIVITY_ENDED = topic<ActivityEvent>('ACTIVITY_ENDED');
export const RESOURCE_CLAIMED = topic<{ resource: string; mode: ResourceMode; owner: string }>('RESOURCE_CLAIMED');
export const RESOURCE_RELEASED = topic<{ resource: string; owner: string }>('RESOURCE_RELEASED');
export const RESOURCE_WRITE_RELEASED = topic<{ resource: string; owner: string }>('RESOURCE_WRITE_RELEASED');
