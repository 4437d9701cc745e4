// The activity coordinator. Work runs interleaved on the page thread; checking needs and
// claiming them happen without a wait in between, so each queue walk sees a consistent state.
// Clock and timers are passed in so tests can drive the time-out sweep.
import type { EventBus } from '../system-events/api.ts';
import type { PluginLogger } from '../system-logger/api.ts';
import {
  ACTIVITY_ENDED,
  ACTIVITY_RULES,
  ACTIVITY_STARTED,
  Barrier,
  COORDINATOR_SHUTTING_DOWN,
  OperationTimeoutError,
  RESOURCE_CLAIMED,
  RESOURCE_RELEASED,
  RESOURCE_WRITE_RELEASED,
  Resource,
  type BarrierState,
  type ClaimHandle,
  type ClaimResult,
  type Coordinator,
  type PlanProgress,
  type PlanStep,
  type RefusalReason,
  type WorkNeeds,
  type WorkRequest,
} from './api.ts';

export const DEFAULT_QUEUE_TIMEOUT_MS = 30000;
export const SWEEP_INTERVAL_MS = 1000;
const STARTUP_OWNER = 'system-startup';
const PLAN_PRIORITY = 5;

export interface CoordinatorClock {
  now(): number;
  setInterval(callback: () => void, ms: number): unknown;
  clearInterval(handle: unknown): void;
}

const pageClock: CoordinatorClock = {
  now: () => Date.now(),
  setInterval: (callback, ms) => globalThis.setInterval(callback, ms),
  clearInterval: (handle) => globalThis.clearInterval(handle as ReturnType<typeof setInterval>),
};

interface QueuedItem {
  id: string;
  name: string;
  priority: number;
  timeout: number;
  needs: WorkNeeds | undefined;
  fn: () => Promise<unknown> | unknown;
  queuedAt: number | undefined;
}

interface Pending {
  resolve(value: unknown): void;
  reject(error: unknown): void;
}

interface ActiveWork {
  name: string;
  needs: WorkNeeds | undefined;
}

interface BarrierRecord {
  reached: boolean;
  at: number;
  payload: unknown;
  waiters: Array<(payload: unknown) => void>;
}

type Refusal = { reason: RefusalReason; details: string };

const refusal = (reason: RefusalReason, details: string): Refusal => ({ reason, details });

export class ActivityCoordinator implements Coordinator {
  private readonly activityHolders = new Map<string, Set<string>>();
  private readonly writers = new Map<string, string[]>();
  private readonly readers = new Map<string, string[]>();
  private exclusiveRunning = false;
  private readonly active = new Map<string, ActiveWork>();
  private queue: QueuedItem[] = [];
  private readonly pending = new Map<string, Pending>();
  private readonly barriers = new Map<string, BarrierRecord>();
  private readonly steps = new Map<string, PlanStep>();
  private planStarted = false;
  private readonly progress = { stepsDone: 0, stepsTotal: 0, weightDone: 0, weightTotal: 0 };
  private readonly progressListeners = new Set<(progress: PlanProgress) => void>();
  private counter = 0;
  private processing = false;
  private processAgain = false;
  private sweepTimer: unknown;

  constructor(
    private readonly bus: EventBus,
    private readonly logger: PluginLogger,
    private readonly clock: CoordinatorClock = pageClock,
  ) {
    for (const resource of Object.values(Resource)) {
      this.writers.set(resource, []);
      this.readers.set(resource, []);
    }
    this.writers.get(Resource.WASM_ENGINE_MEMORY)?.push(STARTUP_OWNER);
    logger.log('WASM engine resource pre-locked for startup coordination');
    this.sweepTimer = clock.setInterval(() => this.sweep(), SWEEP_INTERVAL_MS);
  }

  enqueue<T>(request: WorkRequest<T>): Promise<T> {
    const priority = request.priority ?? 0;
    const item: QueuedItem = {
      id: `queued_${this.clock.now()}_${++this.counter}`,
      name: request.name,
      priority,
      timeout: request.timeout ?? DEFAULT_QUEUE_TIMEOUT_MS,
      needs: request.needs,
      fn: request.fn,
      queuedAt: this.clock.now(),
    };
    const promise = new Promise<T>((resolve, reject) =>
      this.pending.set(item.id, { resolve: resolve as (value: unknown) => void, reject }),
    );
    const at = this.queue.findIndex((queued) => queued.priority < priority);
    if (at < 0) this.queue.push(item);
    else this.queue.splice(at, 0, item);
    this.logger.log(`Enqueued ${item.name} with priority ${priority}`);
    this.processQueue();
    return promise;
  }

  tryImmediate(request: { id?: string; needs: WorkNeeds }): ClaimResult {
    const id = request.id ?? `immediate_${this.clock.now()}_${++this.counter}`;
    const { needs } = request;
    if (this.active.has(id)) return { success: false, ...refusal('resource_busy', `ID ${id} already in use`) };
    for (const need of needs.resources ?? []) {
      if (need.mode !== 'read') continue;
      const queuedWriter = this.queue.some((item) =>
        item.needs?.resources?.some((other) => other.resource === need.resource && other.mode === 'write'),
      );
      if (queuedWriter) {
        return { success: false, ...refusal('resource_busy', `Queued writer pending for ${need.resource}`) };
      }
    }
    const refused = this.check(needs);
    if (refused) return { success: false, ...refused };
    if (!this.claim(id, needs)) {
      return { success: false, ...refusal('resource_busy', 'Failed to claim atomically (race condition?)') };
    }
    this.active.set(id, { name: 'Immediate Claim', needs });
    let valid = true;
    const handle: ClaimHandle = {
      id,
      isValid: () => valid && this.active.has(id),
      release: () => {
        if (!valid) {
          this.logger.warn(`Attempt to release already-released handle ${id}`);
          return;
        }
        valid = false;
        this.release(id, needs);
        this.active.delete(id);
        this.processQueue();
      },
    };
    return { success: true, handle };
  }

  awaitBarrier(name: string): Promise<unknown> {
    const barrier = this.barrier(name);
    if (barrier.reached) return Promise.resolve(barrier.payload);
    return new Promise((resolve) => barrier.waiters.push(resolve));
  }

  async awaitAll(names: readonly string[]): Promise<Record<string, unknown>> {
    const payloads = await Promise.all(names.map((name) => this.awaitBarrier(name)));
    return Object.fromEntries(names.map((name, index) => [name, payloads[index]]));
  }

  reachBarrier(name: string, payload?: unknown): void {
    const barrier = this.barrier(name);
    if (barrier.reached) {
      this.logger.debug(`[coordinator] duplicate reachBarrier(${name}) ignored`);
      return;
    }
    barrier.reached = true;
    barrier.at = this.clock.now();
    barrier.payload = payload;
    const waiters = barrier.waiters;
    barrier.waiters = [];
    for (const wake of waiters) wake(payload);
    if (name === Barrier.WASM_READY || name === Barrier.VIEWPORT_READY) {
      const both = this.isReached(Barrier.WASM_READY) && this.isReached(Barrier.VIEWPORT_READY);
      if (both && !this.isReached(Barrier.APP_INTERACTIVE)) this.reachBarrier(Barrier.APP_INTERACTIVE);
    }
  }

  getBarrierState(name: string): BarrierState {
    const barrier = this.barriers.get(name);
    return barrier?.reached ? { reached: true, at: barrier.at, payload: barrier.payload } : { reached: false };
  }

  hasActivity(type: string): boolean {
    return (this.activityHolders.get(type)?.size ?? 0) > 0;
  }

  registerStep(step: PlanStep): void {
    if (this.steps.has(step.id)) {
      this.logger.debug(`[coordinator] duplicate registerStep(${step.id}) ignored`);
      return;
    }
    this.steps.set(step.id, step);
  }

  async runPlan(): Promise<void> {
    if (this.planStarted) return;
    this.planStarted = true;
    const steps = [...this.steps.values()];
    this.progress.stepsTotal = steps.length;
    this.progress.weightTotal = steps.reduce((sum, step) => sum + stepWeight(step), 0);
    this.report();
    if (steps.length === 0) {
      this.reachBarrier(Barrier.APP_READY);
      return;
    }
    await Promise.all(steps.map((step) => this.runStep(step)));
    this.reachBarrier(Barrier.APP_READY);
  }

  onProgress(listener: (progress: PlanProgress) => void): () => void {
    const entry = (progress: PlanProgress) => listener(progress);
    this.progressListeners.add(entry);
    entry({ done: this.progress.weightDone, total: this.progress.weightTotal });
    return () => this.progressListeners.delete(entry);
  }

  releaseWasmStartupLock(): void {
    if (!this.dropStartupLock()) {
      this.logger.log('WASM startup lock already released, ignoring');
      return;
    }
    this.logger.log('WASM engine startup lock released - engine ready for use');
    this.bus.publish(RESOURCE_WRITE_RELEASED, { resource: Resource.WASM_ENGINE_MEMORY, owner: STARTUP_OWNER });
    this.processQueue();
  }

  cleanup(): void {
    if (this.sweepTimer !== undefined) this.clock.clearInterval(this.sweepTimer);
    this.sweepTimer = undefined;
    if (this.writers.get(Resource.WASM_ENGINE_MEMORY)?.includes(STARTUP_OWNER)) {
      this.logger.log('Releasing WASM startup lock during cleanup');
      this.dropStartupLock();
    }
    const pending = [...this.pending.values()];
    this.pending.clear();
    for (const { reject } of pending) reject(new Error(COORDINATOR_SHUTTING_DOWN));
    for (const [type, holders] of this.activityHolders) {
      for (const id of holders) this.bus.publish(ACTIVITY_ENDED, { id, type });
    }
    for (const owners of [this.writers, this.readers]) {
      for (const [resource, list] of owners) {
        for (const owner of list) this.bus.publish(RESOURCE_RELEASED, { resource, owner });
        list.length = 0;
      }
    }
    this.queue = [];
    this.active.clear();
    this.activityHolders.clear();
  }

  // How many items wait; for the emergency command's state record.
  get queueLength(): number {
    return this.queue.length;
  }

  private async runStep(step: PlanStep): Promise<void> {
    try {
      await this.awaitAll(step.after);
      await this.enqueue({
        name: `plan:${step.id}`,
        priority: PLAN_PRIORITY,
        timeout: step.timeoutMs ?? DEFAULT_QUEUE_TIMEOUT_MS,
        needs: step.resources,
        fn: step.run,
      });
    } catch (error) {
      this.logger.error(`[coordinator] plan step failed: ${step.id}`, error);
    }
    this.progress.stepsDone++;
    this.progress.weightDone += stepWeight(step);
    this.report(step.id);
  }

  private report(step?: string): void {
    const record: PlanProgress = { done: this.progress.weightDone, total: this.progress.weightTotal };
    if (step !== undefined) record.step = step;
    for (const listener of [...this.progressListeners]) listener({ ...record });
  }

  private barrier(name: string): BarrierRecord {
    let barrier = this.barriers.get(name);
    if (!barrier) {
      barrier = { reached: false, at: 0, payload: undefined, waiters: [] };
      this.barriers.set(name, barrier);
    }
    return barrier;
  }

  private isReached(name: string): boolean {
    return this.barriers.get(name)?.reached === true;
  }

  private dropStartupLock(): boolean {
    const writers = this.writers.get(Resource.WASM_ENGINE_MEMORY) ?? [];
    const at = writers.indexOf(STARTUP_OWNER);
    if (at < 0) return false;
    writers.splice(at, 1);
    return true;
  }

  private check(needs: WorkNeeds | undefined): Refusal | null {
    if (!needs) return null;
    if (needs.exclusive && this.exclusiveRunning) {
      return refusal('exclusive_running', 'An exclusive operation is already running');
    }
    for (const type of needs.blockedBy ?? []) {
      if (this.hasActivity(type)) return refusal('activity_blocked', `Blocked by ${type}`);
    }
    if (needs.activity) {
      const { type, exclusive } = needs.activity;
      if (exclusive && this.hasActivity(type)) {
        return refusal('activity_blocked', `${type} is already active (exclusive)`);
      }
      for (const other of ACTIVITY_RULES[type] ?? []) {
        if (this.hasActivity(other)) return refusal('activity_blocked', `${type} blocked by ${other}`);
      }
    }
    for (const { resource, mode } of needs.resources ?? []) {
      const writers = this.writers.get(resource) ?? [];
      const readers = this.readers.get(resource) ?? [];
      if (mode === 'write' && (writers.length > 0 || readers.length > 0)) {
        return refusal('resource_busy', `${resource} busy (owned by ${writers[0] ?? readers[0]})`);
      }
      if (mode === 'read' && writers.length > 0) {
        return refusal('resource_busy', `${resource} locked for writing by ${writers[0]}`);
      }
    }
    return null;
  }

  // Claims checked needs; false (and nothing claimed) when a resource is unknown.
  private claim(id: string, needs: WorkNeeds | undefined): boolean {
    if (!needs) return true;
    if ((needs.resources ?? []).some(({ resource }) => !this.writers.has(resource))) return false;
    if (needs.exclusive) this.exclusiveRunning = true;
    if (needs.activity) {
      const { type } = needs.activity;
      const holders = this.activityHolders.get(type) ?? new Set<string>();
      holders.add(id);
      this.activityHolders.set(type, holders);
      this.bus.publish(ACTIVITY_STARTED, { id, type });
    }
    for (const { resource, mode } of needs.resources ?? []) {
      (mode === 'write' ? this.writers : this.readers).get(resource)?.push(id);
      this.bus.publish(RESOURCE_CLAIMED, { resource, mode, owner: id });
    }
    return true;
  }

  private release(id: string, needs: WorkNeeds | undefined): void {
    if (!needs) return;
    for (const { resource, mode } of needs.resources ?? []) {
      const owners = (mode === 'write' ? this.writers : this.readers).get(resource);
      const at = owners?.indexOf(id) ?? -1;
      if (owners && at >= 0) {
        owners.splice(at, 1);
        this.bus.publish(RESOURCE_RELEASED, { resource, owner: id });
      }
    }
    if (needs.activity) {
      const { type } = needs.activity;
      const holders = this.activityHolders.get(type);
      if (holders?.delete(id)) {
        if (holders.size === 0) this.activityHolders.delete(type);
        this.bus.publish(ACTIVITY_ENDED, { id, type });
      }
    }
    if (needs.exclusive) this.exclusiveRunning = false;
  }

  private processQueue(): void {
    if (this.processing) {
      this.processAgain = true;
      return;
    }
    this.processing = true;
    try {
      do {
        this.processAgain = false;
        for (const item of [...this.queue]) {
          if (this.check(item.needs) || !this.claim(item.id, item.needs)) continue;
          this.queue.splice(this.queue.indexOf(item), 1);
          this.active.set(item.id, { name: item.name, needs: item.needs });
          void this.run(item);
        }
      } while (this.processAgain);
    } finally {
      this.processing = false;
    }
  }

  private async run(item: QueuedItem): Promise<void> {
    this.logger.log(`Executing ${item.name}`);
    try {
      const result = await item.fn();
      this.settle(item.id)?.resolve(result);
    } catch (error) {
      this.logger.error(`Work ${item.name} failed:`, error);
      this.settle(item.id)?.reject(error);
    } finally {
      // After a cleanup only what is still held is released (the exclusive flag among it).
      this.active.delete(item.id);
      this.release(item.id, item.needs);
      this.processQueue();
    }
  }

  private settle(id: string): Pending | undefined {
    const pending = this.pending.get(id);
    this.pending.delete(id);
    return pending;
  }

  private sweep(): void {
    const now = this.clock.now();
    for (let index = this.queue.length - 1; index >= 0; index--) {
      const item = this.queue[index];
      if (!item || item.timeout <= 0) continue;
      if (item.queuedAt === undefined) {
        this.clock.clearInterval(this.sweepTimer);
        throw new Error(`Coordinator invariant violated: missing queuedAt for ${item.id}`);
      }
      if (now - item.queuedAt <= item.timeout) continue;
      this.queue.splice(index, 1);
      const error = new OperationTimeoutError(item.name, item.timeout);
      this.logger.warn(error.message);
      this.settle(item.id)?.reject(error);
    }
  }
}

function stepWeight(step: PlanStep): number {
  return Math.max(1, Math.trunc(step.weight ?? 1));
}
