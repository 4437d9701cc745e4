// The page's client of the desktop shell's native simulation plug-in "yarn-sim": the back end
// NativeYarnSimBackend, the memory-tier probe, the step answer's decoder and the conversion
// of plug-in rejections into page errors. Loaded on demand (loadNativeSim) only on a native
// simulation target.
//
// One plug-in call is in flight at a time; the first failure sticks and every later call
// fails with it. Setters cost no call each: the ops of one task travel in one `apply`, ahead
// of the next step, read-back or destroy. Answer arrays are views on the received bytes.
import type { ShellInvoke } from '../app-storage/api.ts';
import {
  reasonFromError,
  simBackendTexts as texts,
  simSetting,
  startRefusal,
  type MemoryTier,
  type RenderVertDataConfig,
  type SimFailureReason,
  type SimSettingMethod,
  type YarnSimBackend,
  type YarnSimInit,
  type YarnSimStepResult,
} from '../sim-backend/api.ts';
import { nativeInvoke } from './shell-channel.ts';
// The step frame's one layout, which the plug-in's packer is generated from as well.
import frameLayout from '../../../packages/yarn-sim-gpu/plugin/src/wire/step_frame_layout.json';

export const FRAME_HEADER_BYTES = frameLayout.headerBytes;
const COMMAND_PREFIX = 'plugin:yarn-sim|';
const BASE64_SLICE_BYTES = 32768;
const HEADER_FIELDS = new Map(frameLayout.header.map((field) => [field.field, field]));
const CONTENTS = new Map(frameLayout.contents.map((contents) => [contents.kind, contents]));

export type InvokeSource = () => Promise<ShellInvoke>;

export interface DecodedFrame {
  seq: number;
  result: YarnSimStepResult;
  chunkMs: number;
  vertData: Float32Array | null;
  positions: Float32Array | null;
  orientations: Float32Array | null;
}

interface TypedArrayValue {
  $t: 'Float32Array' | 'Uint32Array';
  $b64: string;
}

interface Op {
  op: string;
  value: unknown;
}

interface CreateAnswer {
  id: number;
  nVerts: number;
  nSegs: number;
  tier: string;
  adapter: string;
}

// The page error of a plug-in rejection: a text stays a plain error; a WireError keeps its
// label, action, condition and values for the failure reasons.
export function nativeError(value: unknown): Error {
  if (typeof value !== 'object' || value === null) return new Error(String(value));
  const record = value as Record<string, unknown>;
  if (typeof record.message !== 'string') {
    return new Error(`The native simulation failed without a message: ${JSON.stringify(value)}.`);
  }
  return Object.assign(new Error(record.message), {
    simLabel: record.simLabel,
    simAction: record.simAction,
    simCondition: record.simCondition,
    simValues: record.simValues,
  });
}

function bytesOf(answer: unknown): Uint8Array {
  if (answer instanceof Uint8Array) return answer;
  if (answer instanceof ArrayBuffer) return new Uint8Array(answer);
  throw new Error(`The native simulation answered ${JSON.stringify(answer)} where bytes were expected.`);
}

// A float view on the bytes (copied only when they are not 4-byte aligned).
function floatsAt(bytes: Uint8Array, offset: number, count: number): Float32Array {
  const start = bytes.byteOffset + offset;
  if (start % 4 === 0) return new Float32Array(bytes.buffer, start, count);
  return new Float32Array(bytes.slice(offset, offset + 4 * count).buffer);
}

function floatList(answer: unknown): Float32Array {
  const bytes = bytesOf(answer);
  if (bytes.byteLength % 4 !== 0) {
    throw new Error(`The native simulation answered ${bytes.byteLength} bytes, which is not a list of floats.`);
  }
  return floatsAt(bytes, 0, bytes.byteLength / 4);
}

// A header field's value as the layout table places and types it.
function headerField(view: DataView, name: string): number {
  const field = HEADER_FIELDS.get(name);
  if (!field) throw new Error(`The step frame's layout has no field ${name}.`);
  return field.type === 'f64' ? view.getFloat64(field.offset, true) : view.getUint32(field.offset, true);
}

export function decodeFrame(answer: ArrayBuffer | Uint8Array): DecodedFrame {
  const bytes = bytesOf(answer);
  const length = bytes.byteLength;
  if (length < FRAME_HEADER_BYTES)
    throw new Error(`The simulation's result is ${length} bytes, shorter than its header.`);
  const view = new DataView(bytes.buffer, bytes.byteOffset, length);
  const field = (name: string) => headerField(view, name);
  const nVerts = field('n_verts');
  const nSegs = field('n_segs');
  const kind = field('contents');
  const contents = CONTENTS.get(kind);
  if (!contents) throw new Error(`The simulation's result has contents of an unknown kind (${kind}).`);
  const expected = FRAME_HEADER_BYTES + 4 * (contents.floatsPerVertex * nVerts + contents.floatsPerSegment * nSegs);
  if (length !== expected) {
    throw new Error(`The simulation's result is ${length} bytes, and its header describes ${expected}.`);
  }
  const render = contents.name === 'render_vert_data';
  return {
    seq: field('seq'),
    result: {
      steps_completed: field('steps_completed'),
      total_steps: field('total_steps'),
      n_verts: nVerts,
      n_segs: nSegs,
      converged: field('converged') !== 0,
      lbvh_stack_drop_entries: field('lbvh_stack_drop_entries'),
      lbvh_refit_incomplete_entries: field('lbvh_refit_incomplete_entries'),
      energy: field('energy'),
      max_displacement: field('max_displacement'),
      n_contacts: field('n_contacts'),
      collision_overflow_entries: field('collision_overflow_entries'),
    },
    chunkMs: field('chunk_ms'),
    vertData: render ? floatsAt(bytes, FRAME_HEADER_BYTES, nVerts * contents.floatsPerVertex) : null,
    positions: render ? null : floatsAt(bytes, FRAME_HEADER_BYTES, nVerts * contents.floatsPerVertex),
    orientations: render
      ? null
      : floatsAt(bytes, FRAME_HEADER_BYTES + 4 * contents.floatsPerVertex * nVerts, nSegs * contents.floatsPerSegment),
  };
}

function base64OfBytes(bytes: Uint8Array): string {
  let text = '';
  for (let at = 0; at < bytes.length; at += BASE64_SLICE_BYTES) {
    text += String.fromCharCode(...bytes.subarray(at, at + BASE64_SLICE_BYTES));
  }
  return btoa(text);
}

function encodeTypedArray(array: Float32Array | Uint32Array): TypedArrayValue {
  return {
    $t: array instanceof Float32Array ? 'Float32Array' : 'Uint32Array',
    $b64: base64OfBytes(new Uint8Array(array.buffer, array.byteOffset, array.byteLength)),
  };
}

export function encodeSimInit(init: YarnSimInit): Record<string, unknown> {
  return {
    positions: encodeTypedArray(init.positions),
    curveLengths: encodeTypedArray(init.curveLengths),
    pinnedIndices: encodeTypedArray(init.pinnedIndices),
    radiiPerCurve: encodeTypedArray(init.radiiPerCurve),
    kssPerCurve: encodeTypedArray(init.kssPerCurve),
    kbtPerCurve: encodeTypedArray(init.kbtPerCurve),
    frictionPerCurve: encodeTypedArray(init.frictionPerCurve),
    tensionPerCurve: encodeTypedArray(init.tensionPerCurve),
    linearDensityPerCurve: encodeTypedArray(init.linearDensityPerCurve),
    restScale: init.restScale ? encodeTypedArray(init.restScale) : null,
    restScaleMin: init.restScaleMin ? encodeTypedArray(init.restScaleMin) : null,
    kFriction: init.kFriction,
    massInflation: init.massInflation,
    restCurvature: init.restCurvature,
  };
}

async function invokeYarnSim(source: InvokeSource, command: string, args?: Record<string, unknown>): Promise<unknown> {
  const invoke = await source();
  try {
    return await invoke(COMMAND_PREFIX + command, args);
  } catch (rejection) {
    throw nativeError(rejection);
  }
}

const shellInvoke: InvokeSource = () => nativeInvoke();

export async function probeNativeSim(
  source: InvokeSource = shellInvoke,
): Promise<{ tier: MemoryTier } | { unavailable: SimFailureReason }> {
  try {
    return { tier: (await invokeYarnSim(source, 'probe_tier')) as MemoryTier };
  } catch (error) {
    return { unavailable: reasonFromError(error) };
  }
}

export class NativeYarnSimBackend implements YarnSimBackend {
  readonly tier: MemoryTier;
  private created: CreateAnswer | null = null;
  private restLengths: Float32Array | null = null;
  private pendingOps: Op[] = [];
  private flushScheduled = false;
  private tail: Promise<void> = Promise.resolve();
  private failure: Error | null = null;
  private destroyed = false;
  private started = false;
  private frame: DecodedFrame | null = null;
  private renderVertDataConfigured = false;
  private destroyPromise: Promise<void> | null = null;
  private readonly source: InvokeSource;

  constructor(tier: MemoryTier, source: InvokeSource = shellInvoke) {
    this.tier = tier;
    this.source = source;
  }

  get info(): CreateAnswer {
    if (!this.created) throw new Error(texts.usedEarly);
    return this.created;
  }

  /** The device the plug-in opened, as its start named it; "" where it named none. */
  openedDevice(): string {
    const adapter: unknown = this.info.adapter;
    return typeof adapter === 'string' ? adapter : '';
  }

  get lastFrame(): DecodedFrame | null {
    return this.frame;
  }

  async init(device: unknown, init: YarnSimInit): Promise<void> {
    if (device !== null && device !== undefined) throw new Error(texts.ownDevice);
    if (this.started) throw new Error(texts.startedTwice);
    this.started = true;
    const answer = (await invokeYarnSim(this.source, 'create', {
      init: encodeSimInit(init),
      tier: this.tier,
    })) as CreateAnswer;
    const refusal = startRefusal(this.destroyed, answer.tier, this.tier);
    if (refusal !== null) {
      await invokeYarnSim(this.source, 'destroy', { id: answer.id }).catch(() => undefined);
      throw new Error(refusal);
    }
    this.created = answer;
    this.restLengths = floatList(await invokeYarnSim(this.source, 'rest_lengths', { id: answer.id }));
  }

  step(_chunk: number): YarnSimStepResult {
    throw new Error(texts.blockingStep);
  }

  async stepAsync(chunk: number): Promise<YarnSimStepResult> {
    const answer = await this.queued('step', { chunk });
    this.frame = decodeFrame(bytesOf(answer));
    return this.frame.result;
  }

  async readbackPositionsAsync(): Promise<Float32Array> {
    return floatList(await this.queued('readback_positions', {}));
  }

  async readbackOrientationsAsync(): Promise<Float32Array> {
    return floatList(await this.queued('readback_orientations', {}));
  }

  configureRenderVertData(config: RenderVertDataConfig): void {
    this.checkUsable();
    if (this.renderVertDataConfigured) throw new Error(texts.renderLinkTwice);
    this.renderVertDataConfigured = true;
    this.queueOp('configureRenderVertData', {
      chartScale: config.chartScale,
      baseFrameNormals: encodeTypedArray(config.baseFrameNormals),
      twistAngles: encodeTypedArray(config.twistAngles),
    });
  }

  hasRenderVertData(): boolean {
    return this.frame?.vertData != null;
  }

  getRenderVertData(): Float32Array {
    if (!this.renderVertDataConfigured) throw new Error(texts.renderLinkMissing);
    const data = this.frame?.vertData;
    if (!data) throw new Error(texts.renderNoData);
    return data;
  }

  getPositions(): Float32Array {
    const positions = this.frame?.positions;
    if (!positions) throw new Error('The last result holds no yarn positions.');
    return positions;
  }

  getOrientations(): Float32Array {
    const orientations = this.frame?.orientations;
    if (!orientations) throw new Error('The last result holds no yarn orientations.');
    return orientations;
  }

  getRestLengths(): Float32Array {
    if (!this.restLengths) throw new Error(texts.usedEarly);
    return this.restLengths;
  }

  setTotalSteps(value: number): void {
    this.queueSetting('setTotalSteps', value);
  }
  setTimestep(value: number): void {
    this.queueSetting('setTimestep', value);
  }
  setNumIterations(value: number): void {
    this.queueSetting('setNumIterations', value);
  }
  setKFriction(value: number): void {
    this.queueSetting('setKFriction', value);
  }
  setDrag(value: number): void {
    this.queueSetting('setDrag', value);
  }
  setKCollision(value: number): void {
    this.queueSetting('setKCollision', value);
  }
  setBarrierThicknessMultiplier(value: number): void {
    this.queueSetting('setBarrierThicknessMultiplier', value);
  }
  setHardCoreFraction(value: number): void {
    this.queueSetting('setHardCoreFraction', value);
  }
  setDetectionPeriod(value: number): void {
    this.queueSetting('setDetectionPeriod', value);
  }
  setDetectionScaler(value: number): void {
    this.queueSetting('setDetectionScaler', value);
  }
  setAccelerationRatio(value: number): void {
    this.queueSetting('setAccelerationRatio', value);
  }
  setCollisionsEnabled(value: boolean): void {
    this.queueSetting('setCollisionsEnabled', value);
  }
  setCollisionRadiusScale(value: number): void {
    this.queueSetting('setCollisionRadiusScale', value);
  }

  destroy(): Promise<void> {
    if (this.destroyPromise) return this.destroyPromise;
    this.destroyed = true;
    const created = this.created;
    if (!created) {
      this.destroyPromise = Promise.resolve();
      return this.destroyPromise;
    }
    const ops = this.pendingOps.splice(0);
    if (ops.length > 0 && !this.failure) this.enqueue('apply', { id: created.id, ops }).catch(() => undefined);
    const ended = this.tail.then(() => invokeYarnSim(this.source, 'destroy', { id: created.id })).then(() => undefined);
    this.tail = ended.catch(() => undefined);
    this.destroyPromise = ended;
    return ended;
  }

  // A recorded failure first, then a closed client, then one not started.
  private checkUsable(): CreateAnswer {
    if (this.failure) throw this.failure;
    if (this.destroyed) throw new Error(texts.usedLate);
    if (!this.created || !this.restLengths) throw new Error(texts.usedEarly);
    return this.created;
  }

  private queueSetting(method: SimSettingMethod, value: number | boolean): void {
    this.queueOp(simSetting(method).wire, value);
  }

  private queueOp(op: string, value: unknown): void {
    this.checkUsable();
    this.pendingOps.push({ op, value });
    if (this.flushScheduled) return;
    this.flushScheduled = true;
    queueMicrotask(() => this.flush());
  }

  // Sends the waiting ops as one `apply`; its failure is recorded, not raised.
  private flush(): void {
    this.flushScheduled = false;
    const created = this.created;
    if (this.pendingOps.length === 0 || !created) return;
    this.enqueue('apply', { id: created.id, ops: this.pendingOps.splice(0) }).catch(() => undefined);
  }

  // A command behind the waiting ops, for a caller that waits for its answer.
  private async queued(command: string, args: Record<string, unknown>): Promise<unknown> {
    const created = this.checkUsable();
    this.flush();
    return this.enqueue(command, { id: created.id, ...args });
  }

  private enqueue(command: string, args: Record<string, unknown>): Promise<unknown> {
    const call = this.tail.then(() => {
      if (this.failure) throw this.failure;
      return invokeYarnSim(this.source, command, args);
    });
    call.catch((error: unknown) => {
      this.failure ??= error instanceof Error ? error : new Error(String(error));
    });
    this.tail = call.then(
      () => undefined,
      () => undefined,
    );
    return call;
  }
}
