// deserializeDocument: streams a .tesk file into the unzip worker under the class budget,
// validates manifest.json and document.json, hands each registered section its data by
// priority, then takes the binary entries one at a time. readArchiveDocument is the first
// check of an open: the same stream, but the worker unpacks only the two JSON entries.
import { WorkerSupervisor, type UnzipReply } from '../workers/api.ts';
import type { SerializablePlugin, SerializedSection } from './api.ts';
import type { DocumentEntries } from './document-entries.ts';
import { checkAgreement, validateDocument, validateManifest } from './document-validation.ts';
import {
  CLASS_LIMITS,
  POLL_MS,
  PipelineSignal,
  StallWatch,
  WORKER_START_MS,
  sleep,
  type PipelineDeps,
} from './pipeline-support.ts';

const TAG = '[system-serialization]';
const LABEL = 'system-serialization-unzip-worker';

// The unzip worker's refusal of an archive without manifest.json and document.json.
const MISSING_JSON_ENTRIES = 'Missing JSON entries';

export async function readArchive(deps: PipelineDeps, file: File, providers: SerializablePlugin[]): Promise<void> {
  await runArchive(deps, file, providers);
}

/** The checked manifest.json and document.json, with the same worker and size caps as a load;
 *  no binary entry unpacks and no provider is told anything. Null when the archive has no
 *  document (no JSON entries). */
export async function readArchiveDocument(deps: PipelineDeps, file: File): Promise<DocumentEntries | null> {
  try {
    return await runArchive(deps, file, null);
  } catch (error) {
    if (error instanceof Error && error.message === MISSING_JSON_ENTRIES) return null;
    throw error;
  }
}

/** Hands each registered provider, in descending priority, its section's data; a provider
 *  without a section is left as it is. Answers the providers in that order. */
export async function handOutSections(
  logger: PipelineDeps['logger'],
  providers: SerializablePlugin[],
  sections: ReadonlyMap<string, SerializedSection>,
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
    await provider.deserialize(section.data);
    logger.log(`Deserialized plugin: ${name}`);
  }
  return ordered;
}

// With providers null, only the document is read (see readArchiveDocument).
async function runArchive(
  deps: PipelineDeps,
  file: File,
  providers: SerializablePlugin[] | null,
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
  let binaryEntries: boolean | null = null;
  let inputInFlight = 0;
  let binaryBytes = 0;
  let done = false;
  const report = () => deps.reportLoadBytes(inputInFlight + binaryBytes);
  const stall = new StallWatch(now, (phase) => `Unzip worker stopped responding during ${phase}`, deps.watchVisibility);
  const onMessage = (raw: unknown) => {
    const message = raw as UnzipReply;
    stall.heard();
    switch (message.type) {
      case 'INPUT_CONSUMED':
        if (!Number.isFinite(message.bytes) || message.bytes < 0) {
          throw new Error(`Unzip worker INPUT_CONSUMED invariant: invalid bytes ${String(message.bytes)}`);
        }
        inputInFlight -= message.bytes;
        if (inputInFlight < 0)
          throw new Error(`Unzip worker INPUT_CONSUMED invariant: inFlightBytes underflow (${inputInFlight})`);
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
      case 'TILE':
      case 'FILE':
        binaries.push({ name: message.name, buffer: message.buffer });
        binaryBytes += message.buffer.byteLength;
        report();
        return signal.wake();
      case 'PROGRESS':
        return;
      case 'DONE':
        done = true;
        return signal.wake();
      case 'ERROR':
        return signal.fail(new Error(message.message || 'unzip worker error'));
      default:
        throw new Error(`Unzip worker: unknown message type ${String((message as { type?: unknown }).type)}`);
    }
  };
  const supervisor = new WorkerSupervisor({
    label: LABEL,
    createWorker: deps.createUnzipWorker,
    initMessageFactory: () => ({ type: 'OPEN', maxInFlight, documentOnly: providers === null }),
    isReadyMessage: (message) => (message as { type?: unknown })?.type === 'READY',
    handleMessage: (message) => {
      try {
        onMessage(message);
      } catch (error) {
        signal.fail(error as Error);
      }
    },
    initTimeoutMs: WORKER_START_MS,
    autoReinitOnCrash: false,
    onCrash: (error) => signal.fail(new Error(`Unzip worker crashed: ${error.message}`)),
    reportInternalError: (message, error) => logger.error(message, error),
  });
  const waitFor = async (ready: () => boolean, phase: string) => {
    while (!ready()) {
      signal.throwIfFailed();
      stall.check(phase);
      await signal.wait(POLL_MS);
    }
    signal.throwIfFailed();
  };

  try {
    await supervisor.ensureReady();
    stall.heard();
    if (typeof file.stream !== 'function')
      throw new Error('Streaming file input is required for load (File.stream unavailable)');
    const reader = file.stream().getReader();
    for (;;) {
      const { value, done: ended } = await reader.read();
      if (ended) break;
      if (!value || value.byteLength === 0) continue;
      const size = value.byteLength;
      await waitFor(() => inputInFlight + size <= budget || inputInFlight === 0, 'input backpressure');
      const buffer =
        value.byteOffset === 0 && value.byteLength === value.buffer.byteLength ? value.buffer : value.slice().buffer;
      inputInFlight += size;
      report();
      supervisor.postMessageOrThrow({ type: 'CHUNK', buffer, offset: 0, length: size }, [buffer]);
    }
    supervisor.postMessageOrThrow({ type: 'END' });
    await waitFor(
      () => binaryEntries !== null && json.has('manifest.json') && json.has('document.json'),
      'JSON extraction',
    );

    const manifest = validateManifest(json.get('manifest.json')!);
    const sections = validateDocument(json.get('document.json')!);
    const warnings = checkAgreement(manifest, sections);
    const entries: DocumentEntries = { manifest, sections, warnings, binaryEntries: binaryEntries! };
    if (providers === null) return entries;
    for (const warning of warnings) logger.warn(warning);

    const ordered = await handOutSections(logger, providers, sections);

    const registered = new Set(ordered.map((provider) => provider.getPluginName()));
    const unrestored = new Set<string>();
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
      supervisor.postMessageOrThrow({ type: 'ACK' });
      await sleep(0);
    }
    const first = [...unrestored][0];
    if (first !== undefined) {
      throw new Error(
        `${TAG} Plugin files present for ${first} but plugin does not implement restoreFromBinaryFiles/restoreBinaryFile`,
      );
    }
    return entries;
  } finally {
    stall.dispose();
    supervisor.dispose();
    deps.reportLoadBytes(0);
  }
}
