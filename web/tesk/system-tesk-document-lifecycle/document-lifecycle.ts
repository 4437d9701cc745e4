// The document lifecycle: start-up recovery, open, save, reset and the autosave of the one
// open document (every registered section together), each as an exclusive "tesk_document"
// coordinator operation. Open and reset replace the document with rollback and push one
// whole-document undo entry. Page thread only; every collaborator is handed in, so tests run
// it with fakes and a fake clock.
import {
  CHART_SECTION_NAME,
  DEFAULT_GAUGE,
  DEFAULT_METRIC_GAUGE,
  type ChartCapture,
  type Gauge,
  type GaugeUnit,
} from '../chart-model/api.ts';
import type { HistoryEntry } from '../system-history/api.ts';
import type {
  CollectedDocument,
  SerializablePlugin,
  SerializationManager,
  WriteOptions,
} from '../system-serialization/api.ts';
import {
  NEW_DOCUMENT_SIM_PARAMS,
  SIM_FILE_DEFAULTS,
  SIM_SECTION_NAME,
  writeSimSection,
} from '../store-tesk-sim/api.ts';
import type { SimParams } from '../store-tesk-sim/api.ts';
import type { SystemConfigState } from '../system-config/api.ts';
import { OperationTimeoutError, type WorkRequest } from '../system-coordinator/api.ts';
import {
  ALREADY_INITIALIZED_TEXT,
  NOT_READY_TEXT,
  RollbackFailure,
  STARTUP_TEXTS,
  StartupFailure,
  messageOf,
} from './errors.ts';
import { quickRead } from './quick-read.ts';

export const AUTOSAVE_STORE = 'SERIALIZED_BLOB';
export const AUTOSAVE_KEY = 'tesk-document-autosave';
// Where an unreadable recovery value is kept before the first new autosave could replace it.
export const UNREADABLE_AUTOSAVE_KEY = 'tesk-document-autosave-unreadable';
export const LEGACY_AUTOSAVE_KEY = 'tesk-autosave';
export const AUTOSAVE_DELAY_MS = 1000;
// The saves a hidden page makes at most: the one running and one for what changed meanwhile,
// and one more for a change that came in the last moment.
const HIDDEN_SAVE_ROUNDS = 3;
export const OPEN_LABEL = 'Open Tesk document';
export const RESET_LABEL = 'New Tesk document';
export const BINARY_SECTION_TEXT = 'Tesk document history does not support binary sections';
export const NO_SIM_SERIALIZER_TEXT = 'Tesk simulation serializer is not registered';

const DOCUMENT_NEEDS = Object.freeze({ activity: Object.freeze({ type: 'tesk_document', exclusive: true }) });
// The recovery archive is written in the background, after the collect has let the document
// go: the page's own tasks go first at each of the write's yields. The sections' copying ahead
// of the collect keeps the ordinary yields, which end it soonest (see collectHeld).
const BACKGROUND: WriteOptions = Object.freeze({ background: true });

export interface LifecycleLogger {
  log(message: string, ...params: unknown[]): void;
  warn(message: string, ...params: unknown[]): void;
  error(message: string, error?: unknown, ...params: unknown[]): void;
}

export interface LifecycleChart {
  readonly gauge: Gauge;
  subscribe(listener: () => void): () => void;
  batch<T>(fn: () => T): T;
  resetChart(): void;
  setGauge(gauge: Gauge): void;
  deserialize(data: unknown): void;
  capture(): ChartCapture;
  restoreCapture(capture: ChartCapture): void;
}

export interface LifecycleSim {
  readonly params: Readonly<SimParams>;
  subscribe(listener: () => void): () => void;
}

export interface LifecycleConfig {
  getState(): SystemConfigState;
  subscribe(listener: () => void): () => void;
  resetDocumentId(): string;
}

export interface Subscribable {
  subscribe(listener: () => void): () => void;
}

export interface LifecycleTimers {
  setTimeout(callback: () => void, ms: number): unknown;
  clearTimeout(handle: unknown): void;
}

/** The whole document as its undo entry holds it. The chart, by far the largest section, is its
 *  compact capture (copied without making text); the other sections are small and kept as the
 *  members of one JSON object, by section name. */
export interface DocumentState {
  readonly chart: ChartCapture;
  readonly sectionsText: string;
}

/** Makes the whole-document undo entry: both states, restore writes one back. */
export type SnapshotEntryFactory = (
  label: string,
  before: DocumentState,
  after: DocumentState,
  restore: (state: DocumentState) => Promise<void>,
) => HistoryEntry;

export interface LifecycleDeps {
  coordinator: { enqueue<T>(request: WorkRequest<T>): Promise<T> };
  logger: LifecycleLogger;
  chart: LifecycleChart;
  history: { addCommandToHistory(entry: HistoryEntry): void };
  serialization: Pick<
    SerializationManager,
    | 'getSerializablePlugins'
    | 'prepareDocument'
    | 'collectDocument'
    | 'writeDocument'
    | 'writeDocumentBytes'
    | 'deserializeDocument'
    | 'deserializeSections'
    | 'readDocumentEntries'
    | 'readPlainChart'
    | 'prestartReader'
  >;
  config: LifecycleConfig;
  sim: LifecycleSim;
  layout: Subscribable | null;
  localDb: {
    db_buffer_get(store: string, key: string): Promise<ArrayBuffer | undefined>;
    db_buffer_set(store: string, key: string, buffer: ArrayBuffer): Promise<void>;
  };
  prefs: { resetRecentStitches(): void };
  patterns: { export(): unknown } & Subscribable;
  /** Resets the canvas view now, or once a canvas is mounted. */
  resetView(): void;
  measurementUnit(): GaugeUnit;
  legacyStorage: { getItem(key: string): string | null; removeItem(key: string): void };
  timers: LifecycleTimers;
  snapshotEntry: SnapshotEntryFactory;
}

export type AutosaveListener = (failure: string | null) => void;

const configSubset = (state: SystemConfigState) =>
  JSON.stringify([
    state.documentId,
    state.activePrimaryColor,
    state.activeSecondaryColor,
    state.dpi,
    state.canvas,
    state.tileGrid,
    state.canvasBackgroundAlpha ?? null,
    state.documentColorSpace,
    state.zoom,
    state.language ?? null,
  ]);

function bytesOfUnknown(value: unknown): ArrayBuffer | null {
  if (ArrayBuffer.isView(value)) return new Uint8Array(value.buffer, value.byteOffset, value.byteLength).slice().buffer;
  if (typeof value === 'string') return new TextEncoder().encode(value).buffer as ArrayBuffer;
  try {
    const text = JSON.stringify(value);
    return text === undefined ? null : (new TextEncoder().encode(text).buffer as ArrayBuffer);
  } catch {
    return null;
  }
}

export class DocumentLifecycle {
  private initialized = false;
  private disposed = false;
  private replacing = false;
  private recovering = false;
  private dirty = false;
  private pending: Promise<void> | null = null;
  private timer: unknown = null;
  private failure: string | null = null;
  private readonly autosaveListeners = new Set<AutosaveListener>();
  private subscriptions: Array<() => void> = [];
  private lastSimParams: unknown = null;
  private lastSimText = '';
  private lastConfigText = '';
  private lastPatternsText = '';

  constructor(private readonly deps: LifecycleDeps) {}

  // --- operations --------------------------------------------------------------------------

  initialize(): Promise<void> {
    if (this.initialized || this.disposed) return Promise.reject(new Error(ALREADY_INITIALIZED_TEXT));
    this.initialized = true;
    this.recovering = true;
    return this.enqueue('tesk.file.recover', () => this.recover()).finally(() => {
      this.recovering = false;
      if (!this.disposed) this.observeChanges();
    });
  }

  async openFile(file: Blob): Promise<void> {
    this.requireReady();
    await this.waitForAutosave();
    this.requireReady();
    await this.enqueue('tesk.file.open', async () => {
      this.requireReady();
      await this.load(file, OPEN_LABEL);
    });
  }

  async saveDocument(): Promise<Blob> {
    this.requireReady();
    await this.waitForAutosave();
    this.requireReady();
    const collected = await this.collectHeld('tesk.file.save', () => this.requireReady());
    return this.deps.serialization.writeDocument(collected);
  }

  async resetDocument(): Promise<void> {
    this.requireReady();
    await this.waitForAutosave();
    this.requireReady();
    await this.enqueue('tesk.chart.reset', async () => {
      this.requireReady();
      await this.replace(async () => {
        this.deps.chart.batch(() => {
          this.deps.chart.resetChart();
          this.seedUnit();
        });
        await this.setSimDefaults(NEW_DOCUMENT_SIM_PARAMS);
        this.deps.config.resetDocumentId();
      }, RESET_LABEL);
    });
    this.deps.prefs.resetRecentStitches();
  }

  flushAutosave(): Promise<void> {
    if (!this.initialized || this.disposed) return Promise.reject(new Error(NOT_READY_TEXT));
    this.cancelTimer();
    if (this.pending) return this.pending;
    if (!this.dirty || this.disposed || this.recovering) return Promise.resolve();
    const run = this.autosave();
    this.pending = run;
    return run;
  }

  autosaveError(): string | null {
    return this.failure;
  }

  subscribeAutosave(listener: AutosaveListener): () => void {
    this.autosaveListeners.add(listener);
    return () => this.autosaveListeners.delete(listener);
  }

  /** Writes everything not yet saved when the page becomes hidden or its window closes (the
   *  plug-in wires it to both): the save in flight, then one for what changed during it.
   *  Resolves once written, or once a save has failed (logged); never rejects. */
  async pageHidden(): Promise<void> {
    // A bounded number of rounds: a page that keeps changing must not hold its window open.
    for (let round = 0; round < HIDDEN_SAVE_ROUNDS; round++) {
      if (!this.initialized || this.disposed || this.recovering) return;
      if (this.pending === null && !this.dirty) return;
      try {
        await this.flushAutosave();
      } catch (error) {
        this.deps.logger.error('Tesk recovery save failed:', error);
        return;
      }
    }
  }

  dispose(): void {
    this.disposed = true;
    this.cancelTimer();
    for (const unsubscribe of this.subscriptions) unsubscribe();
    this.subscriptions = [];
    this.autosaveListeners.clear();
  }

  // --- recovery ----------------------------------------------------------------------------

  private async recover(): Promise<void> {
    const { localDb, legacyStorage, logger } = this.deps;
    // The reader's worker starts while the store is read: a recovery then finds it running.
    this.deps.serialization.prestartReader();
    let stored: unknown;
    try {
      stored = await localDb.db_buffer_get(AUTOSAVE_STORE, AUTOSAVE_KEY);
    } catch (error) {
      this.seedUnit();
      throw new StartupFailure('read_failed', STARTUP_TEXTS.read_failed, { cause: error });
    }
    if (stored !== undefined && stored !== null && !(stored instanceof ArrayBuffer)) {
      await this.keepUnreadable(bytesOfUnknown(stored));
      this.seedUnit();
      throw new StartupFailure('read_failed', STARTUP_TEXTS.read_failed, {
        cause: new Error('Invalid Tesk recovery archive'),
      });
    }
    if (stored instanceof ArrayBuffer) {
      try {
        await this.load(new Blob([stored]));
      } catch (error) {
        if (error instanceof RollbackFailure) throw error;
        await this.keepUnreadable(stored);
        this.seedUnit();
        throw new StartupFailure('restore_failed', STARTUP_TEXTS.restore_failed, { cause: error });
      }
      return;
    }
    const legacy = legacyStorage.getItem(LEGACY_AUTOSAVE_KEY);
    if (legacy === null) {
      this.seedUnit();
      return;
    }
    try {
      await this.load(new Blob([legacy]));
    } catch (error) {
      if (error instanceof RollbackFailure) throw error;
      this.seedUnit();
      throw new StartupFailure('restore_failed', STARTUP_TEXTS.restore_failed, { cause: error });
    }
    this.dirty = true;
    try {
      await this.writeRecoveryArchive();
    } catch (error) {
      throw new StartupFailure('archive_failed', STARTUP_TEXTS.archive_failed, { cause: error });
    }
    this.dirty = false;
    legacyStorage.removeItem(LEGACY_AUTOSAVE_KEY);
    logger.log('Legacy autosave migrated to the recovery archive');
  }

  // A recovery value that cannot be restored is the user's only copy of their last session:
  // keep it under a key of its own before any new autosave replaces it.
  private async keepUnreadable(bytes: ArrayBuffer | null): Promise<void> {
    try {
      if (bytes === null) throw new Error('the stored value cannot be turned into bytes');
      await this.deps.localDb.db_buffer_set(AUTOSAVE_STORE, UNREADABLE_AUTOSAVE_KEY, bytes);
      this.deps.logger.warn(`The unreadable recovery value was kept under "${UNREADABLE_AUTOSAVE_KEY}"`);
    } catch (error) {
      this.deps.logger.error('Keeping the unreadable recovery value failed:', error);
    }
  }

  // --- loading and replacing ---------------------------------------------------------------

  private async load(file: Blob, label?: string): Promise<void> {
    const { serialization, logger } = this.deps;
    const read = await quickRead(file, {
      readEntries: (archive, captureSection) => serialization.readDocumentEntries(archive, captureSection),
      readPlainChart: (chartFile) => serialization.readPlainChart(chartFile),
      warn: (message) => logger.warn(message),
    });
    await this.replace(async () => {
      if (read.kind === 'archive') {
        // The quick read has unpacked and checked document.json already; only an archive with
        // binary entries goes through the full load again.
        if (read.binaryEntries)
          await serialization.deserializeDocument(file instanceof File ? file : new File([file], 'document.tesk'));
        else if (read.capture !== null) {
          // The worker read the chart into a capture: it is put back without parsing.
          const capture = read.capture;
          const restorers = new Map([[CHART_SECTION_NAME, () => this.deps.chart.restoreCapture(capture)]]);
          await serialization.deserializeSections(read.sections, restorers);
        } else await serialization.deserializeSections(read.sections);
        if (!read.sections.has(SIM_SECTION_NAME)) await this.setSimDefaults(SIM_FILE_DEFAULTS);
      } else {
        if (read.capture !== null) this.deps.chart.restoreCapture(read.capture);
        else this.deps.chart.deserialize(read.chart);
        await this.setSimDefaults(SIM_FILE_DEFAULTS);
        this.deps.config.resetDocumentId();
      }
      this.deps.resetView();
    }, label);
  }

  private async replace(change: () => Promise<void>, label?: string): Promise<void> {
    const before = await this.documentState();
    this.replacing = true;
    try {
      await change();
      if (label !== undefined) {
        const after = await this.documentState();
        this.deps.history.addCommandToHistory(
          this.deps.snapshotEntry(label, before, after, (state) => this.restore(state)),
        );
      }
    } catch (error) {
      try {
        await this.writeBack(before);
      } catch (rollbackError) {
        this.replacing = false;
        this.markChanged();
        throw new RollbackFailure(error, rollbackError);
      }
      throw error;
    } finally {
      this.replacing = false;
    }
    this.markChanged();
  }

  // Undo and redo of a whole-document entry: a replace without an entry of its own.
  private restore(state: DocumentState): Promise<void> {
    return this.replace(() => this.writeBack(state));
  }

  private async documentState(): Promise<DocumentState> {
    const members: string[] = [];
    let chart: ChartCapture | null = null;
    for (const section of this.deps.serialization.getSerializablePlugins()) {
      if (section.getPluginName() === CHART_SECTION_NAME) {
        chart = this.deps.chart.capture();
        continue;
      }
      let dataJson: string | undefined;
      if (section.serializeJson) dataJson = (await section.serializeJson()).dataJson;
      else {
        const { serializedData, binaryFiles } = await section.serialize();
        if (binaryFiles !== undefined && binaryFiles.length > 0) throw new Error(BINARY_SECTION_TEXT);
        dataJson = JSON.stringify(serializedData.data) as string | undefined;
      }
      if (dataJson !== undefined) members.push(`${JSON.stringify(section.getPluginName())}:${dataJson}`);
    }
    if (chart === null) throw new Error(`Missing Tesk history section: ${CHART_SECTION_NAME}`);
    return { chart, sectionsText: `{${members.join(',')}}` };
  }

  private async writeBack(state: DocumentState): Promise<void> {
    const document = JSON.parse(state.sectionsText) as Record<string, unknown>;
    for (const section of this.sectionsByPriority()) {
      const name = section.getPluginName();
      if (name === CHART_SECTION_NAME) this.deps.chart.restoreCapture(state.chart);
      else if (!Object.hasOwn(document, name)) throw new Error(`Missing Tesk history section: ${name}`);
      else await section.deserialize(document[name]);
    }
  }

  private sectionsByPriority(): SerializablePlugin[] {
    return this.deps.serialization
      .getSerializablePlugins()
      .map((section, index) => ({ section, index }))
      .sort((a, b) => b.section.getSerializationPriority() - a.section.getSerializationPriority() || a.index - b.index)
      .map(({ section }) => section);
  }

  private async setSimDefaults(params: Readonly<Partial<SimParams>>): Promise<void> {
    const section = this.deps.serialization
      .getSerializablePlugins()
      .find((p) => p.getPluginName() === SIM_SECTION_NAME);
    if (section === undefined) throw new Error(NO_SIM_SERIALIZER_TEXT);
    await section.deserialize(writeSimSection(params));
  }

  private seedUnit(): void {
    const unit = this.deps.measurementUnit();
    if (this.deps.chart.gauge.unit !== unit)
      this.deps.chart.setGauge(unit === 'cm' ? DEFAULT_METRIC_GAUGE : DEFAULT_GAUGE);
  }

  // --- change observation and autosave -----------------------------------------------------

  private observeChanges(): void {
    const { chart, sim, config, layout, patterns } = this.deps;
    this.takeBaselines();
    this.subscriptions.push(chart.subscribe(() => this.changed()));
    this.subscriptions.push(
      sim.subscribe(() => {
        if (this.ignoringChanges() || sim.params === this.lastSimParams) return;
        this.lastSimParams = sim.params;
        const text = JSON.stringify(writeSimSection(sim.params));
        if (text === this.lastSimText) return;
        this.lastSimText = text;
        this.changed();
      }),
    );
    this.subscriptions.push(
      config.subscribe(() => {
        if (this.ignoringChanges()) return;
        const text = configSubset(config.getState());
        if (text === this.lastConfigText) return;
        this.lastConfigText = text;
        this.changed();
      }),
    );
    if (layout) this.subscriptions.push(layout.subscribe(() => this.changed()));
    this.subscriptions.push(
      patterns.subscribe(() => {
        if (this.ignoringChanges()) return;
        const text = JSON.stringify(patterns.export());
        if (text === this.lastPatternsText) return;
        this.lastPatternsText = text;
        this.changed();
      }),
    );
  }

  private takeBaselines(): void {
    const { sim, config, patterns } = this.deps;
    this.lastSimParams = sim.params;
    this.lastSimText = JSON.stringify(writeSimSection(sim.params));
    this.lastConfigText = configSubset(config.getState());
    this.lastPatternsText = JSON.stringify(patterns.export());
  }

  private ignoringChanges(): boolean {
    return this.replacing || this.recovering || this.disposed;
  }

  private changed(): void {
    if (this.ignoringChanges()) return;
    this.dirty = true;
    this.schedule();
  }

  // The end of a replace: one change for everything it did.
  private markChanged(): void {
    if (this.recovering || this.disposed) return;
    this.takeBaselines();
    this.dirty = true;
    this.schedule();
  }

  private schedule(): void {
    this.cancelTimer();
    this.timer = this.deps.timers.setTimeout(() => {
      this.timer = null;
      if (this.disposed) return;
      this.flushAutosave().catch((error) => this.deps.logger.error('Tesk autosave failed:', error));
    }, AUTOSAVE_DELAY_MS);
  }

  private cancelTimer(): void {
    if (this.timer === null) return;
    this.deps.timers.clearTimeout(this.timer);
    this.timer = null;
  }

  private async autosave(): Promise<void> {
    let collected = false;
    let saved = false;
    try {
      const document = await this.collectHeld('tesk.file.autosave', () => {
        this.dirty = false;
        collected = true;
      });
      const bytes = await this.deps.serialization.writeDocumentBytes(document, BACKGROUND);
      await this.deps.localDb.db_buffer_set(AUTOSAVE_STORE, AUTOSAVE_KEY, bytes);
      saved = true;
      if (!this.disposed) this.setFailure(null);
    } catch (error) {
      this.dirty = true;
      if (!this.disposed && !(error instanceof OperationTimeoutError)) {
        this.setFailure(`autosave failed: ${messageOf(error)}`);
      }
      throw error;
    } finally {
      this.pending = null;
      if (saved && collected && this.dirty && !this.disposed) this.schedule();
    }
  }

  private async writeRecoveryArchive(): Promise<void> {
    const collected = await this.deps.serialization.collectDocument();
    const bytes = await this.deps.serialization.writeDocumentBytes(collected);
    await this.deps.localDb.db_buffer_set(AUTOSAVE_STORE, AUTOSAVE_KEY, bytes);
  }

  private setFailure(text: string | null): void {
    if (text === this.failure) return;
    this.failure = text;
    for (const listener of [...this.autosaveListeners]) listener(text);
  }

  private async waitForAutosave(): Promise<void> {
    if (!this.pending) return;
    try {
      await this.pending;
    } catch (error) {
      this.deps.logger.warn('Previous Tesk autosave failed; continuing document operation:', error);
    }
  }

  private requireReady(): void {
    if (!this.initialized || this.disposed) throw new Error(NOT_READY_TEXT);
  }

  /** The document collected under its hold. The sections copy their data first, over tasks
   *  and holding nothing; the hold then lasts one task, so no key or press the knitter makes
   *  meanwhile is refused for a save. `start` runs as the hold begins. */
  private async collectHeld(name: string, start: () => void): Promise<CollectedDocument> {
    await this.deps.serialization.prepareDocument();
    return this.enqueue(name, () => {
      start();
      return this.deps.serialization.collectDocument({ inOneTask: true });
    });
  }

  private enqueue<T>(name: string, fn: () => Promise<T> | T): Promise<T> {
    return this.deps.coordinator.enqueue({ name, needs: DOCUMENT_NEEDS, fn });
  }
}
