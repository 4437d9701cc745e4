// For other folders' Node tests: the first check of an open as the page runs it, with the unzip
// worker's real session behind an in-process worker.
import type { PlatformProfile } from '../system-platform-profile/api.ts';
import { loopbackSaveWorker, loopbackUnzipWorker } from '../workers/testing/loopback-worker.ts';
import type { DocumentEntries, PlainChartDocument } from './document-entries.ts';
import { readArchiveDocument, readPlainChartDocument } from './load-pipeline.ts';

const profile = { perfDeviceClass: 'desktop', zipTileCompressionLevel: 3, tileRestoreBatchSize: 2 } as PlatformProfile;
const quiet = { log: () => {}, debug: () => {}, warn: () => {}, error: () => {} };

const deps = {
  logger: quiet as never,
  profile: () => profile,
  createSaveWorker: loopbackSaveWorker,
  createUnzipWorker: () => loopbackUnzipWorker(),
  reportLoadBytes: () => {},
};

export function readDocumentEntries(file: Blob, captureSection?: string): Promise<DocumentEntries | null> {
  return readArchiveDocument(
    deps,
    file instanceof File ? file : new File([file], 'document.tesk'),
    undefined,
    captureSection,
  );
}

export function readPlainChart(file: Blob): Promise<PlainChartDocument> {
  return readPlainChartDocument(deps, file instanceof File ? file : new File([file], 'chart.json'));
}
