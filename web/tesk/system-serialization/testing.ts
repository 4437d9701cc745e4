// For other folders' Node tests: the first check of an open as the page runs it, with the unzip
// worker's real session behind an in-process worker.
import type { PlatformProfile } from '../system-platform-profile/api.ts';
import { loopbackSaveWorker, loopbackUnzipWorker } from '../workers/testing/loopback-worker.ts';
import type { DocumentEntries } from './document-entries.ts';
import { readArchiveDocument } from './load-pipeline.ts';

const profile = { perfDeviceClass: 'desktop', zipTileCompressionLevel: 3, tileRestoreBatchSize: 2 } as PlatformProfile;
const quiet = { log: () => {}, debug: () => {}, warn: () => {}, error: () => {} };

export function readDocumentEntries(file: Blob, captureSection?: string): Promise<DocumentEntries | null> {
  return readArchiveDocument(
    {
      logger: quiet as never,
      profile: () => profile,
      createSaveWorker: loopbackSaveWorker,
      createUnzipWorker: () => loopbackUnzipWorker(),
      reportLoadBytes: () => {},
    },
    file instanceof File ? file : new File([file], 'document.tesk'),
    undefined,
    captureSection,
  );
}
