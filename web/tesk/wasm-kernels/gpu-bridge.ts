/// <reference types="@webgpu/types" />
// The page side of yarn_sim_gpu's JS glue: the module's device back end calls these methods
// (through page_webgpu.js) to make and use objects of the page's WebGPU, which live in the
// table here under numbers (0 is none). Map requests and device requests are the page's
// promises: they are kept per device so that the binding layer can await them before it
// resumes the engine. Errors the module reports are assembled here into page error objects.
//
// Thread rule: the page's main thread, like the module.

// The module memory as the bridge reads and writes it (fresh after every call: it grows).
export interface ModuleMemory {
  heap(): Uint8Array;
  malloc(size: number): number;
}

// A page error of the engine: the SimError's message with its four extra properties.
export interface SimPageError extends Error {
  simLabel: string;
  simAction: string;
  simCondition?: string;
  simValues?: Record<string, string>;
}

interface MapRecord {
  state: 'pending' | 'ok' | 'failed';
  bytes?: Uint8Array;
  reason?: string;
}

interface EncoderRecord {
  encoder: GPUCommandEncoder;
  pass: GPUComputePassEncoder | null;
}

const BINDING_TYPES: GPUBufferBindingType[] = ['uniform', 'storage', 'read-only-storage'];

export class GpuBridge {
  private readonly objects = new Map<number, unknown>();
  private nextId = 1;
  private readonly maps = new Map<number, MapRecord>();
  private readonly waits = new Map<number, Promise<unknown>[]>();
  private readonly asked = new Map<number, Record<string, number>>();
  private readonly deviceRequests = new Map<number, Promise<GPUDevice>>();
  private pending: SimPageError | null = null;
  private readonly decoder = new TextDecoder();

  constructor(
    private readonly memory: ModuleMemory,
    private readonly console: (line: string) => void,
  ) {}

  put(object: unknown): number {
    const id = this.nextId++;
    this.objects.set(id, object);
    return id;
  }

  get<T>(id: number): T {
    const object = this.objects.get(id);
    if (object === undefined) throw new Error(`The page's graphics object ${id} is gone.`);
    return object as T;
  }

  // Waits until every map started on the device has finished, well or not.
  async settleMaps(device: number): Promise<void> {
    const waits = this.waits.get(device) ?? [];
    this.waits.delete(device);
    await Promise.allSettled(waits);
  }

  // The device request the module started for an adapter.
  takeDeviceRequest(adapter: number): Promise<GPUDevice> {
    const request = this.deviceRequests.get(adapter);
    this.deviceRequests.delete(adapter);
    return request ?? Promise.reject(new Error('no device was asked for'));
  }

  // The error the module handed over with its last refusal.
  takeError(): SimPageError {
    const error =
      this.pending ??
      Object.assign(new Error('The graphics engine failed without a message.'), {
        simLabel: 'App',
        simAction: 'report',
      });
    this.pending = null;
    return error;
  }

  text(address: number, length: number): string {
    return this.decoder.decode(this.memory.heap().subarray(address, address + length));
  }

  // ---- the glue's calls ----

  limit(owner: number, name: number, nameLength: number): number {
    const holder = this.get<GPUAdapter | GPUDevice>(owner);
    const value = (holder.limits as unknown as Record<string, unknown>)[this.text(name, nameLength)];
    return typeof value === 'number' ? value : -1;
  }

  requireLimit(adapter: number, name: number, nameLength: number, value: number): void {
    const limits = this.asked.get(adapter) ?? {};
    limits[this.text(name, nameLength)] = value;
    this.asked.set(adapter, limits);
  }

  requestDevice(adapter: number, label: number, labelLength: number): void {
    const gpuAdapter = this.get<GPUAdapter>(adapter);
    const asked = this.asked.get(adapter) ?? {};
    this.asked.delete(adapter);
    // Only the limits this WebGPU names may be asked for.
    const known = gpuAdapter.limits as unknown as Record<string, unknown>;
    const requiredLimits: Record<string, number> = {};
    for (const [name, value] of Object.entries(asked)) {
      if (typeof known[name] === 'number') requiredLimits[name] = value;
    }
    const request = gpuAdapter.requestDevice({ label: this.text(label, labelLength), requiredLimits });
    request.catch(() => {});
    this.deviceRequests.set(adapter, request);
  }

  createBuffer(device: number, label: number, labelLength: number, size: number, usage: number, contents: number) {
    const buffer = this.get<GPUDevice>(device).createBuffer({
      label: this.text(label, labelLength),
      size,
      usage,
      mappedAtCreation: contents !== 0,
    });
    if (contents !== 0) {
      new Uint8Array(buffer.getMappedRange()).set(this.memory.heap().subarray(contents, contents + size));
      buffer.unmap();
    }
    return this.put(buffer);
  }

  createLayout(device: number, label: number, labelLength: number, kinds: number, count: number): number {
    const bytes = this.memory.heap().subarray(kinds, kinds + count);
    return this.put(
      this.get<GPUDevice>(device).createBindGroupLayout({
        label: this.text(label, labelLength),
        entries: [...bytes].map((kind, binding) => ({
          binding,
          visibility: GPUShaderStage.COMPUTE,
          buffer: { type: BINDING_TYPES[kind] ?? 'storage' },
        })),
      }),
    );
  }

  createGroup(device: number, label: number, labelLength: number, layout: number, buffers: number, count: number) {
    return this.put(
      this.get<GPUDevice>(device).createBindGroup({
        label: this.text(label, labelLength),
        layout: this.get<GPUBindGroupLayout>(layout),
        entries: this.ids(buffers, count).map((id, binding) => ({
          binding,
          resource: { buffer: this.get<GPUBuffer>(id) },
        })),
      }),
    );
  }

  createPipeline(
    device: number,
    label: number,
    labelLength: number,
    wgsl: number,
    wgslLength: number,
    layouts: number,
    count: number,
  ): number {
    const gpu = this.get<GPUDevice>(device);
    const name = this.text(label, labelLength);
    return this.put(
      gpu.createComputePipeline({
        label: name,
        layout: gpu.createPipelineLayout({
          label: name,
          bindGroupLayouts: this.ids(layouts, count).map((id) => this.get<GPUBindGroupLayout>(id)),
        }),
        compute: {
          module: gpu.createShaderModule({ label: name, code: this.text(wgsl, wgslLength) }),
          entryPoint: 'main',
        },
      }),
    );
  }

  createEncoder(device: number, label: number, labelLength: number): number {
    const encoder = this.get<GPUDevice>(device).createCommandEncoder({ label: this.text(label, labelLength) });
    return this.put({ encoder, pass: null } satisfies EncoderRecord);
  }

  // Consecutive dispatches share one compute pass; a copy or the finish ends it.
  dispatch(encoder: number, pipeline: number, groups: number, count: number, x: number, y: number, z: number): void {
    const record = this.get<EncoderRecord>(encoder);
    record.pass ??= record.encoder.beginComputePass();
    record.pass.setPipeline(this.get<GPUComputePipeline>(pipeline));
    this.ids(groups, count).forEach((id, index) => record.pass?.setBindGroup(index, this.get<GPUBindGroup>(id)));
    record.pass.dispatchWorkgroups(x, y, z);
  }

  copy(encoder: number, source: number, sourceOffset: number, target: number, targetOffset: number, size: number) {
    const record = this.get<EncoderRecord>(encoder);
    record.pass?.end();
    record.pass = null;
    record.encoder.copyBufferToBuffer(
      this.get<GPUBuffer>(source),
      sourceOffset,
      this.get<GPUBuffer>(target),
      targetOffset,
      size,
    );
  }

  finish(encoder: number): number {
    const record = this.get<EncoderRecord>(encoder);
    record.pass?.end();
    record.pass = null;
    return this.put(record.encoder.finish());
  }

  write(device: number, buffer: number, offset: number, data: number, size: number): void {
    const bytes = this.memory.heap().slice(data, data + size);
    this.get<GPUDevice>(device).queue.writeBuffer(this.get<GPUBuffer>(buffer), offset, bytes);
  }

  submit(device: number, commands: number): void {
    this.get<GPUDevice>(device).queue.submit([this.get<GPUCommandBuffer>(commands)]);
  }

  map(device: number, buffer: number, length: number): void {
    const gpuBuffer = this.get<GPUBuffer>(buffer);
    const record: MapRecord = { state: 'pending' };
    this.maps.set(buffer, record);
    const wait = gpuBuffer.mapAsync(GPUMapMode.READ, 0, length).then(
      () => {
        record.bytes = new Uint8Array(gpuBuffer.getMappedRange(0, length).slice(0));
        gpuBuffer.unmap();
        record.state = 'ok';
      },
      (error: unknown) => {
        record.state = 'failed';
        record.reason = error instanceof Error ? error.message : String(error);
      },
    );
    const waits = this.waits.get(device) ?? [];
    waits.push(wait);
    this.waits.set(device, waits);
  }

  takeMapped(buffer: number, target: number, length: number, reason: number): number {
    const record = this.maps.get(buffer);
    if (!record || record.state === 'pending') return 2;
    this.maps.delete(buffer);
    if (record.state === 'failed' || !record.bytes) {
      const bytes = new TextEncoder().encode(record.reason ?? 'mapping failed');
      const address = this.memory.malloc(bytes.length + 1);
      if (address !== 0) {
        const heap = this.memory.heap();
        heap.set(bytes, address);
        heap[address + bytes.length] = 0;
        new DataView(heap.buffer).setUint32(reason, address, true);
      }
      return 1;
    }
    this.memory.heap().set(record.bytes.subarray(0, length), target);
    return 0;
  }

  drop(id: number): void {
    const object = this.objects.get(id);
    this.objects.delete(id);
    this.maps.delete(id);
    if (object instanceof GPUBuffer || object instanceof GPUDevice) object.destroy();
  }

  error(
    message: number,
    messageLength: number,
    label: number,
    labelLength: number,
    action: number,
    actionLength: number,
  ) {
    this.pending = Object.assign(new Error(this.text(message, messageLength)), {
      simLabel: this.text(label, labelLength),
      simAction: this.text(action, actionLength),
    });
  }

  errorCondition(condition: number, length: number): void {
    if (!this.pending) return;
    this.pending.simCondition = this.text(condition, length);
    this.pending.simValues = {};
  }

  errorValue(name: number, nameLength: number, text: number, textLength: number): void {
    if (!this.pending?.simValues) return;
    this.pending.simValues[this.text(name, nameLength)] = this.text(text, textLength);
  }

  log(text: number, length: number): void {
    this.console(this.text(text, length));
  }

  private ids(address: number, count: number): number[] {
    const view = new DataView(this.memory.heap().buffer);
    return Array.from({ length: count }, (_, i) => view.getUint32(address + 4 * i, true));
  }
}
