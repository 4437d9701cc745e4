// Fakes for the lifecycle's tests: a coordinator that runs one operation at a time, a manual
// clock, an in-memory binary store and a serialization manager that writes real ZIPs with
// fflate and reads them back through the unzip worker's real session.
import { strToU8, zipSync } from 'fflate';
import {
  StoreSweep,
  TeskChartStateImpl,
  chartSerializer,
  createChartSectionCodec,
  IdCounter,
} from '../chart-model/api.ts';
import { TeskSimStateImpl } from '../store-tesk-sim/sim-state.ts';
import type { SystemConfigState } from '../system-config/api.ts';
import { OperationTimeoutError, type WorkRequest } from '../system-coordinator/api.ts';
import type { HistoryEntry } from '../system-history/api.ts';
import type { SectionRestorers, SerializablePlugin, SerializedSection } from '../system-serialization/api.ts';
import { readDocumentEntries, readPlainChart } from '../system-serialization/testing.ts';
import { DocumentLifecycle, type LifecycleDeps } from './document-lifecycle.ts';
import { documentSnapshotEntry } from './snapshot-entry.ts';

export class ManualClock {
  now = 0;
  private timers: Array<{ at: number; callback: () => void; id: number }> = [];
  private next = 1;

  setTimeout = (callback: () => void, ms: number): unknown => {
    const id = this.next++;
    this.timers.push({ at: this.now + ms, callback, id });
    return id;
  };

  clearTimeout = (handle: unknown): void => {
    this.timers = this.timers.filter((timer) => timer.id !== handle);
  };

  get waiting(): number {
    return this.timers.length;
  }

  async advance(ms: number): Promise<void> {
    const end = this.now + ms;
    for (;;) {
      const due = this.timers.filter((timer) => timer.at <= end).sort((a, b) => a.at - b.at)[0];
      if (!due) break;
      this.now = due.at;
      this.clearTimeout(due.id);
      due.callback();
      await settle();
    }
    this.now = end;
  }
}

export const settle = () => new Promise<void>((resolve) => setTimeout(resolve, 5));

export class FakeCoordinator {
  readonly operations: string[] = [];
  timeOut = new Set<string>();
  private chain: Promise<unknown> = Promise.resolve();

  enqueue<T>(request: WorkRequest<T>): Promise<T> {
    this.operations.push(request.name);
    if (this.timeOut.has(request.name)) return Promise.reject(new OperationTimeoutError(request.name, 30000));
    const run = this.chain.then(() => request.fn());
    this.chain = run.catch(() => undefined);
    return run;
  }
}

export class MemoryStore {
  readonly values = new Map<string, unknown>();
  readonly writes: string[] = [];
  failReads = false;
  failWrites = false;

  async db_buffer_get(store: string, key: string): Promise<ArrayBuffer | undefined> {
    if (this.failReads) throw new Error('the store cannot be read');
    return this.values.get(`${store}/${key}`) as ArrayBuffer | undefined;
  }

  async db_buffer_set(store: string, key: string, buffer: ArrayBuffer): Promise<void> {
    if (this.failWrites) throw new Error('the disk is full');
    this.writes.push(key);
    this.values.set(`${store}/${key}`, buffer.slice(0));
  }
}

// The document settings section, as far as the lifecycle sees it.
export class FakeConfig {
  private listeners = new Set<() => void>();
  private ids = 0;
  state = { documentId: 'doc-0', dpi: 300, language: 'en' } as unknown as SystemConfigState;

  getState = () => this.state;
  subscribe = (listener: () => void) => {
    this.listeners.add(listener);
    return () => this.listeners.delete(listener);
  };
  resetDocumentId = () => this.set({ documentId: `doc-${++this.ids}` }).documentId;
  set(partial: Partial<SystemConfigState>): SystemConfigState {
    this.state = { ...this.state, ...partial };
    for (const listener of this.listeners) listener();
    return this.state;
  }
  section(): SerializablePlugin {
    return {
      getPluginName: () => 'SYSTEM_CONFIG@1',
      getSerializationPriority: () => 95,
      serialize: async () => ({
        serializedData: { pluginName: 'SYSTEM_CONFIG@1', version: '1.0.0', data: { ...this.state } },
      }),
      deserialize: async (data) => {
        this.set(data as SystemConfigState);
      },
    };
  }
}

export class FakeManager {
  readonly sections: SerializablePlugin[] = [];
  failWrite = false;

  getSerializablePlugins = () => [...this.sections];

  async prepareDocument(): Promise<void> {}

  async collectDocument() {
    const document: Record<string, unknown> = {};
    const plugins = [];
    const ordered = [...this.sections].sort((a, b) => b.getSerializationPriority() - a.getSerializationPriority());
    for (const section of ordered) {
      const { serializedData } = await section.serialize();
      document[section.getPluginName()] = serializedData;
      plugins.push({ name: section.getPluginName(), version: serializedData.version });
    }
    const documentJson = JSON.stringify(document);
    return {
      manifestJson: JSON.stringify({ version: '1.0.0', plugins }),
      documentParts: [documentJson],
      documentJson,
      binaryFiles: [],
    };
  }

  async writeDocument(collected: { manifestJson: string; documentJson: string }): Promise<Blob> {
    if (this.failWrite) throw new Error('the ZIP worker crashed');
    const bytes = zipSync(
      { 'manifest.json': strToU8(collected.manifestJson), 'document.json': strToU8(collected.documentJson) },
      { level: 3 },
    );
    return new Blob([bytes as BlobPart]);
  }

  // Through writeDocument, so that a test replacing it changes both.
  async writeDocumentBytes(collected: { manifestJson: string; documentJson: string }): Promise<ArrayBuffer> {
    return (await this.writeDocument(collected)).arrayBuffer();
  }

  readDocumentEntries = readDocumentEntries;
  readPlainChart = readPlainChart;
  // The reads run in the test's own thread: there is no worker to start.
  prestartReader(): void {}

  async deserializeDocument(file: File): Promise<void> {
    const entries = await readDocumentEntries(file);
    if (!entries) throw new Error('no entries');
    await this.deserializeSections(entries.sections);
  }

  async deserializeSections(
    sections: ReadonlyMap<string, SerializedSection>,
    restorers: SectionRestorers = new Map(),
  ): Promise<void> {
    const ordered = [...this.sections].sort((a, b) => b.getSerializationPriority() - a.getSerializationPriority());
    for (const section of ordered) {
      const entry = sections.get(section.getPluginName());
      const restore = restorers.get(section.getPluginName());
      if (entry && restore) await restore();
      else if (entry) await section.deserialize(entry.data);
    }
  }
}

export interface Rig {
  lifecycle: DocumentLifecycle;
  clock: ManualClock;
  coordinator: FakeCoordinator;
  store: MemoryStore;
  manager: FakeManager;
  chart: TeskChartStateImpl;
  sim: TeskSimStateImpl;
  config: FakeConfig;
  history: HistoryEntry[];
  legacy: Map<string, string>;
  log: string[];
  viewResets: number;
  patternsText: { value: string; notify(): void };
}

export function makeRig(options: { unit?: 'inch' | 'cm'; configure?: (deps: LifecycleDeps) => void } = {}): Rig {
  const sweep = new StoreSweep(() => undefined);
  const ids = new IdCounter();
  const chart = new TeskChartStateImpl({ sweep, ids, section: createChartSectionCodec({ ids }) });
  chart.resetChart();
  const sim = new TeskSimStateImpl(sweep);
  const config = new FakeConfig();
  const manager = new FakeManager();
  manager.sections.push(chartSerializer(chart), sim, config.section());
  const clock = new ManualClock();
  const coordinator = new FakeCoordinator();
  const store = new MemoryStore();
  const history: HistoryEntry[] = [];
  const legacy = new Map<string, string>();
  const log: string[] = [];
  const patternListeners = new Set<() => void>();
  const patternsText = {
    value: '[]',
    notify: () => patternListeners.forEach((listener) => listener()),
  };
  const rig = { viewResets: 0 } as Rig;
  const deps: LifecycleDeps = {
    coordinator,
    logger: {
      log: (message) => log.push(`log ${message}`),
      warn: (message) => log.push(`warn ${message}`),
      error: (message, error) => log.push(`error ${message} ${(error as Error)?.message ?? ''}`),
    },
    chart,
    history: { addCommandToHistory: (entry) => history.push(entry) },
    serialization: manager,
    config,
    sim,
    layout: null,
    localDb: store,
    prefs: { resetRecentStitches: () => log.push('recent stitches reset') },
    patterns: {
      export: () => JSON.parse(patternsText.value),
      subscribe: (listener) => {
        patternListeners.add(listener);
        return () => patternListeners.delete(listener);
      },
    },
    resetView: () => rig.viewResets++,
    measurementUnit: () => options.unit ?? 'inch',
    legacyStorage: {
      getItem: (key) => legacy.get(key) ?? null,
      removeItem: (key) => legacy.delete(key),
    },
    timers: clock,
    snapshotEntry: documentSnapshotEntry,
  };
  options.configure?.(deps);
  return Object.assign(rig, {
    lifecycle: new DocumentLifecycle(deps),
    clock,
    coordinator,
    store,
    manager,
    chart,
    sim,
    config,
    history,
    legacy,
    log,
    patternsText,
  });
}
