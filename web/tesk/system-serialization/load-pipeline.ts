// deserializeDocument: streams a .tesk file into the unzip worker under the class budget,
// validates manifest.json and document.json, hands each registered section its data by
// priority, then takes the binary entries one at a time. readArchiveDocument is the first
// check of an open: the same stream, but the worker unpacks only the two JSON entries, and may
// read one named section into a chart capture there (DocumentEntries.capturedSection).
import {
  WarmWorker,
  checkAgreement,
  validateDocument,
  validateManifest,
  type UnzipReply,
  type WorkerLink,
  FileRefusedError,
  refusalOf,
} from '../workers/api.ts';
import type { SectionRestorers, SerializablePlugin, SerializedSection } from './api.ts';
import { ChartFileError } from '../chart-model/api.ts';
import type { CapturedSection, DocumentEntries, PlainChartDocument } from './document-entries.ts';
import {
  CLASS_LIMITS,
  POLL_MS,
  PipelineSignal,
  SLICE_MS,
  StallWatch,
  archiveWorker,
  yieldToPage,
  type PipelineDeps,
} from './pipeline-support.ts';

const TAG = '[system-serialization]';

// The unzip worker's refusal of an archive without manifest.json and document.json.
const MISSING_JSON_ENTRIES = 'Missing JSON entries';

// Without a kept worker (a one-off read), the read starts its own and ends it afterwards.
async function withWorker<T>(
  deps: PipelineDeps,
  worker: WarmWorker | undefined,
  read: (worker: WarmWorker) => Promise<T>,
): Promise<T> {
  if (worker) return read(worker);
  const own = archiveWorker(deps, 'unzip');
  try {
    return await read(own);
  } finally {
    own.dispose();
  }
}

export async function readArchive(
  deps: PipelineDeps,
  file: File,
  providers: SerializablePlugin[],
  worker?: WarmWorker,
): Promise<void> {
  await withWorker(deps, worker, (kept) => runArchive(deps, kept, file, providers));
}

/** The checked manifest.json and document.json, with the same worker and size caps as a load;
 *  no binary entry unpacks and no provider is told anything. Null when the archive has no
 *  document (no JSON entries). */
export async function readArchiveDocument(
  deps: PipelineDeps,
  file: File,
  worker?: WarmWorker,
  captureSection?: string,
  readSections?: readonly string[],
): Promise<DocumentEntries | null> {
  try {
    return await withWorker(deps, worker, (kept) => runArchive(deps, kept, file, null, captureSection, readSections));
  } catch (error) {
    if (error instanceof Error && error.message === MISSING_JSON_ENTRIES) return null;
    throw error;
  }
}

/** Hands each registered provider, in descending priority, its section's data (or runs the
 *  section's restorer instead); a provider without a section is left as it is. Answers the
 *  providers in that order. */
export async function handOutSections(
  logger: PipelineDeps['logger'],
  providers: SerializablePlugin[],
  sections: ReadonlyMap<string, SerializedSection>,
  restorers: SectionRestorers = new Map(),
): Promise<SerializablePlugin[]> {
  const ordered = providers
    .map((provider, index) => ({ provider, index }))
    .sort((a, b) => b.provider.getSerializationPriority() - a.provider.getSerializationPriority() || a.index - b.index)
    .map(({ provider }) => provider);
  for (const provider of ordered) {
    const name = provider.getPluginName();
    const section = sections.get(name);
    if (!section) {
      logger.log(`No matching data found for plugin: ${provider.constructor.name}`);
      continue;
    }
    const restore = restorers.get(name);
    if (restore !== undefined) await restore();
    else await provider.deserialize(section.data);
    logger.log(`Deserialized plugin: ${name}`);
  }
  return ordered;
}

// The file's bytes to the unzip worker in chunks, never more than the budget in flight (a chunk
// larger than the budget goes alone), then END.
async function sendFile(
  file: File,
  link: WorkerLink,
  budget: number,
  flight: { input: number },
  waitFor: (ready: () => boolean, phase: string) => Promise<void>,
  report: () => void,
): Promise<void> {
  if (typeof file.stream !== 'function')
    throw new Error('Streaming file input is required for load (File.stream unavailable)');
  const reader = file.stream().getReader();
  try {
    for (;;) {
      const { value, done: ended } = await reader.read();
      if (ended) break;
      if (!value || value.byteLength === 0) continue;
      const size = value.byteLength;
      await waitFor(() => flight.input + size <= budget || flight.input === 0, 'input backpressure');
      const buffer =
        value.byteOffset === 0 && value.byteLength === value.buffer.byteLength ? value.buffer : value.slice().buffer;
      flight.input += size;
      report();
      link.post({ type: 'CHUNK', buffer, offset: 0, length: size }, [buffer]);
    }
  } catch (error) {
    // A refused file is not read to its end.
    await reader.cancel().catch(() => undefined);
    throw error;
  }
  link.post({ type: 'END' });
}

function inputConsumed(flight: { input: number }, bytes: number): void {
  if (!Number.isFinite(bytes) || bytes < 0) {
    throw new Error(`Unzip worker INPUT_CONSUMED invariant: invalid bytes ${String(bytes)}`);
  }
  flight.input -= bytes;
  if (flight.input < 0)
    throw new Error(`Unzip worker INPUT_CONSUMED invariant: inFlightBytes underflow (${flight.input})`);
}

/** A plain chart file read in the unzip worker (bounded as it streams in, then the chart's own
 *  reader): the chart as a capture, or as its checked record when the page must read it. A
 *  refusal rejects with the chart reader's error (its kind kept). */
export async function readPlainChartDocument(
  deps: PipelineDeps,
  file: File,
  worker?: WarmWorker,
): Promise<PlainChartDocument> {
  return withWorker(deps, worker, async (kept) => {
    const now = deps.now ?? (() => Date.now());
    const { budget } = CLASS_LIMITS[deps.profile().perfDeviceClass];
    const signal = new PipelineSignal();
    const flight = { input: 0 };
    let read: PlainChartDocument | null = null;
    let done = false;
    const report = () => deps.reportLoadBytes(flight.input);
    const stall = unzipStallWatch(deps, now);
    const onMessage = (message: UnzipReply) => {
      stall.heard();
      switch (message.type) {
        case 'INPUT_CONSUMED':
          inputConsumed(flight, message.bytes);
          report();
          return signal.wake();
        case 'PLAIN_CHART':
          read = { capture: message.capture, record: message.record, warnings: message.warnings };
          return signal.wake();
        case 'DONE':
          done = true;
          return signal.wake();
        case 'READY':
        case 'PROGRESS':
          return;
        case 'ERROR':
          return signal.fail(workerError(message));
        default:
          throw new Error(`Unzip worker: unknown message type ${String((message as { type?: unknown }).type)}`);
      }
    };
    const waitFor = waiter(signal, stall);
    try {
      return await unzipJob(
        kept,
        signal,
        onMessage,
        () => done,
        async (link) => {
          stall.heard();
          link.post({ type: 'OPEN', maxInFlight: 1, plainChart: true });
          await sendFile(file, link, budget, flight, waitFor, report);
          await waitFor(() => read !== null && done, 'chart reading');
          return read!;
        },
      );
    } finally {
      stall.dispose();
      deps.reportLoadBytes(0);
    }
  });
}

function unzipStallWatch(deps: PipelineDeps, now: () => number): StallWatch {
  return new StallWatch(now, (phase) => `Unzip worker stopped responding during ${phase}`, deps.watchVisibility);
}

// Waits until `ready`, failing at the pipeline's failure or when the worker falls silent.
function waiter(signal: PipelineSignal, stall: StallWatch) {
  return async (ready: () => boolean, phase: string): Promise<void> => {
    while (!ready()) {
      signal.throwIfFailed();
      stall.check(phase);
      await signal.wait(POLL_MS);
    }
    signal.throwIfFailed();
  };
}

// One job on the unzip worker: a message handler that throws fails the pipeline, as a crash does.
function unzipJob<T>(
  worker: WarmWorker,
  signal: PipelineSignal,
  onMessage: (message: UnzipReply) => void,
  finished: () => boolean,
  run: (link: WorkerLink) => Promise<T>,
): Promise<T> {
  return worker.run({
    onMessage: (message) => {
      try {
        onMessage(message as UnzipReply);
      } catch (error) {
        signal.fail(error as Error);
      }
    },
    onCrash: (error) => signal.fail(new Error(`Unzip worker crashed: ${error.message}`)),
    finished,
    run,
  });
}

// The worker's refusal; a chart's keeps its kind, so a newer version is told apart, and one for
// size its reason, so the user is told it.
function workerError(message: Extract<UnzipReply, { type: 'ERROR' }>): Error {
  const refusal = refusalOf(message);
  if (refusal !== null) return new FileRefusedError(refusal);
  if (message.chartError === undefined) return new Error(message.message || 'unzip worker error');
  const error = new ChartFileError(message.message, message.chartError);
  if (message.chartError === 'unsupported-version') error.name = 'UnsupportedChartVersionError';
  return error;
}

// With providers null, only the document is read (see readArchiveDocument).
async function runArchive(
  deps: PipelineDeps,
  worker: WarmWorker,
  file: File,
  providers: SerializablePlugin[] | null,
  captureSection?: string,
  readSections: readonly string[] | undefined = providers?.map((provider) => provider.getPluginName()),
): Promise<DocumentEntries> {
  const { logger } = deps;
  const now = deps.now ?? (() => Date.now());
  logger.log('Starting document deserialization');
  if (!(file instanceof File)) throw new Error(`${TAG} deserializeDocument requires a File input`);
  if (file.size <= 0) throw new Error(`${TAG} Cannot load an empty file`);
  const profile = deps.profile();
  const { budget } = CLASS_LIMITS[profile.perfDeviceClass];
  const maxInFlight = Math.trunc(profile.tileRestoreBatchSize);
  if (!(maxInFlight > 0)) throw new Error(`Invalid tileRestoreBatchSize ${String(profile.tileRestoreBatchSize)}`);

  const signal = new PipelineSignal();
  const json = new Map<string, string>();
  const binaries: Array<{ name: string; buffer: ArrayBuffer }> = [];
  let captured: CapturedSection | undefined;
  let binaryEntries: boolean | null = null;
  const flight = { input: 0 };
  let binaryBytes = 0;
  let done = false;
  const report = () => deps.reportLoadBytes(flight.input + binaryBytes);
  const stall = unzipStallWatch(deps, now);
  const onMessage = (raw: unknown) => {
    const message = raw as UnzipReply;
    stall.heard();
    switch (message.type) {
      case 'INPUT_CONSUMED':
        inputConsumed(flight, message.bytes);
        report();
        return signal.wake();
      case 'DIRECTORY':
        binaryEntries = message.binaryEntries;
        return signal.wake();
      case 'JSON':
        if (message.name !== 'manifest.json' && message.name !== 'document.json') {
          throw new Error(`Unzip worker JSON invariant: unknown JSON entry ${String(message.name)}`);
        }
        json.set(message.name, message.json);
        return signal.wake();
      case 'CHART':
        if (message.name !== captureSection || captured !== undefined) {
          throw new Error(`Unzip worker CHART invariant: unexpected section ${String(message.name)}`);
        }
        captured = { name: message.name, capture: message.capture };
        return;
      case 'TILE':
      case 'FILE':
        binaries.push({ name: message.name, buffer: message.buffer });
        binaryBytes += message.buffer.byteLength;
        report();
        return signal.wake();
      case 'READY':
      case 'PROGRESS':
        return;
      case 'DONE':
        done = true;
        return signal.wake();
      case 'ERROR':
        return signal.fail(workerError(message));
      default:
        throw new Error(`Unzip worker: unknown message type ${String((message as { type?: unknown }).type)}`);
    }
  };
  const waitFor = waiter(signal, stall);

  const read = async (link: WorkerLink): Promise<DocumentEntries> => {
    stall.heard();
    link.post({
      type: 'OPEN',
      maxInFlight,
      documentOnly: providers === null,
      ...(providers === null && captureSection !== undefined ? { captureSection } : {}),
      ...(readSections === undefined ? {} : { readSections: [...readSections] }),
    });
    await sendFile(file, link, budget, flight, waitFor, report);
    await waitFor(
      () => binaryEntries !== null && json.has('manifest.json') && json.has('document.json'),
      'JSON extraction',
    );

    const manifest = validateManifest(json.get('manifest.json')!);
    const sections = validateDocument(json.get('document.json')!);
    const warnings = checkAgreement(manifest, sections);
    if (captured !== undefined && sections.get(captured.name)?.data !== null) {
      throw new Error(`Unzip worker CHART invariant: ${captured.name} still holds its data`);
    }
    const entries: DocumentEntries = {
      manifest,
      sections,
      warnings,
      binaryEntries: binaryEntries!,
      ...(captured === undefined ? {} : { capturedSection: captured }),
    };
    if (providers === null) {
      // The worker says DONE right after the two entries; the kept worker is then free.
      await waitFor(() => done, 'JSON extraction');
      return entries;
    }
    for (const warning of warnings) logger.warn(warning);

    const ordered = await handOutSections(logger, providers, sections);

    const registered = new Set(ordered.map((provider) => provider.getPluginName()));
    const unrestored = new Set<string>();
    let lastYield = now();
    for (;;) {
      await waitFor(() => binaries.length > 0 || done, 'binary processing');
      const entry = binaries.shift();
      if (!entry) break;
      binaryBytes -= entry.buffer.byteLength;
      report();
      if (entry.name.startsWith('t_')) throw new Error('Tile data present but raster engine data missing');
      const section = [...registered]
        .filter((name) => entry.name.startsWith(`plugins/${name}/`))
        .sort((a, b) => b.length - a.length)[0];
      if (section === undefined) throw new Error(`${TAG} Unknown plugin file path: ${entry.name}`);
      if (!sections.has(section))
        throw new Error(`${TAG} Plugin files present for ${section} but no JSON entry in document.json`);
      if (entry.name.length === `plugins/${section}/`.length) {
        throw new Error(`${TAG} Invalid plugin file name (empty relative): ${entry.name}`);
      }
      unrestored.add(section);
      link.post({ type: 'ACK' });
      if (now() - lastYield >= SLICE_MS) {
        await yieldToPage();
        lastYield = now();
      }
    }
    const first = [...unrestored][0];
    if (first !== undefined) {
      throw new Error(
        `${TAG} Plugin files present for ${first} but plugin does not implement restoreFromBinaryFiles/restoreBinaryFile`,
      );
    }
    return entries;
  };

  try {
    return await unzipJob(worker, signal, onMessage, () => done, read);
  } finally {
    stall.dispose();
    deps.reportLoadBytes(0);
  }
}
