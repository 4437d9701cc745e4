// writeDocument: streams a collected document into the ZIP save worker, keeping at most the
// device class's budget of bytes handed over and not yet consumed, and answers the archive.
import { WorkerSupervisor, type SaveReply } from '../workers/api.ts';
import type { CollectedDocument } from './api.ts';
import {
  BUDGET_WAKE_MS,
  CLASS_LIMITS,
  POLL_MS,
  PipelineSignal,
  StallWatch,
  WORKER_START_MS,
  sleep,
  type PipelineDeps,
} from './pipeline-support.ts';

const LABEL = 'system-serialization-save-worker';

export async function writeArchive(deps: PipelineDeps, collected: CollectedDocument): Promise<Blob> {
  const { logger } = deps;
  const now = deps.now ?? (() => Date.now());
  logger.log('Starting document serialization');
  const profile = deps.profile();
  const { budget, filesPerYield } = CLASS_LIMITS[profile.perfDeviceClass];
  const level = profile.zipTileCompressionLevel;
  if (!Number.isInteger(level) || level < 0 || level > 9)
    throw new Error(`Invalid zipTileCompressionLevel ${String(level)}`);
  const totalFiles = 2 + collected.binaryFiles.length;
  const signal = new PipelineSignal();
  const chunks: Uint8Array[] = [];
  let inFlight = 0;
  let zipBytes = 0;
  let added = 0;
  let final = false;
  let sending = false;
  let lastProgressLog = 0;
  const stall = new StallWatch(now, (phase) => `ZIP worker stopped responding during ${phase}`, deps.watchVisibility);
  const progress = (what: string) => {
    if (now() - lastProgressLog < 1000) return;
    lastProgressLog = now();
    logger.debug(
      `Save pipeline (${what}): inFlightBytes=${inFlight} zipBytes=${zipBytes} files=${added}/${totalFiles}`,
    );
  };
  const onMessage = (raw: unknown) => {
    const message = raw as SaveReply;
    stall.heard();
    switch (message.type) {
      case 'CHUNK':
        chunks.push(message.chunk);
        zipBytes += message.chunk.byteLength;
        return progress('chunk');
      case 'CONSUMED': {
        if (!Number.isFinite(message.bytes) || message.bytes < 0) {
          throw new Error(`ZIP worker CONSUMED invariant: invalid bytes ${String(message.bytes)}`);
        }
        inFlight -= message.bytes;
        if (inFlight < 0) throw new Error(`ZIP worker CONSUMED invariant: inFlightBytes underflow (${inFlight})`);
        signal.wake();
        return progress('consumed');
      }
      case 'PROGRESS':
      case 'FINALIZING':
        return;
      case 'FINAL':
        final = true;
        return signal.wake();
      case 'ERROR':
        return signal.fail(new Error(message.message || 'zip worker error'));
      default:
        throw new Error(`ZIP worker: unknown message type ${String((message as { type?: unknown }).type)}`);
    }
  };
  const supervisor = new WorkerSupervisor({
    label: LABEL,
    createWorker: deps.createSaveWorker,
    initMessageFactory: () => ({ type: 'INIT', tileLevel: level }),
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
    onCrash: (error) => signal.fail(new Error(`ZIP worker crashed: ${error.message}`)),
    reportInternalError: (message, error) => logger.error(message, error),
  });

  const waitForBudget = async (bytes: number) => {
    if (!Number.isFinite(bytes) || bytes < 0)
      throw new Error(`waitForBudget invariant: invalid bytes ${String(bytes)}`);
    while (inFlight + bytes > budget && !(bytes > budget && inFlight === 0)) {
      signal.throwIfFailed();
      stall.check('compression backpressure');
      await signal.wait(BUDGET_WAKE_MS);
    }
    signal.throwIfFailed();
  };
  const addFile = async (name: string, data: ArrayBuffer) => {
    await waitForBudget(data.byteLength);
    if (!sending) {
      sending = true;
      stall.heard();
    }
    inFlight += data.byteLength;
    supervisor.postMessageOrThrow({ type: 'ADD', name, buffer: data, kind: name.endsWith('.json') ? 'json' : 'tile' }, [
      data,
    ]);
    added += 1;
    if (added % filesPerYield === 0) {
      await sleep(0);
      signal.throwIfFailed();
      stall.check('compression');
    }
  };

  try {
    await supervisor.ensureReady();
    for (const file of collected.binaryFiles) {
      if (!(file.data instanceof ArrayBuffer)) {
        throw new Error(
          `addBufferedFile(${file.filename}): the data must be its whole buffer, which is transferred to the ZIP worker`,
        );
      }
      await addFile(file.filename, file.data);
    }
    await addFile('manifest.json', new TextEncoder().encode(collected.manifestJson).buffer as ArrayBuffer);
    await addFile('document.json', new TextEncoder().encode(collected.documentJson).buffer as ArrayBuffer);
    supervisor.postMessageOrThrow({ type: 'END' });
    while (!final) {
      signal.throwIfFailed();
      stall.check('finalization');
      await signal.wait(POLL_MS);
    }
    signal.throwIfFailed();
    return new Blob(chunks as BlobPart[], { type: 'application/zip' });
  } finally {
    stall.dispose();
    supervisor.dispose();
  }
}
