// What other folders may use of the page's bridge to its host: page data and host tests, the
// desktop shell's command call, external links, saving files, opened documents, the starter
// and the start errors on the splash.
export { pageData, isDesktopShell, isNativeSimTarget, isDevHost } from './page-data.ts';
import { isNativeSimTarget as isNativeSimTargetOf } from './page-data.ts';
export { nativeInvoke } from './shell-channel.ts';
export { openExternalUrl, openLinkExternally } from './external-links.ts';
export { saveBlobAs, saveBytesAs, timestampedFileName, SaveInProgressError } from './save-file.ts';
export {
  listenForOpenedFiles,
  fileNameFromPath,
  bytesFromBase64,
  pendingFileBytes,
  openedFile,
  pendingFileSize,
} from './opened-files.ts';
export type { HandedFile, PendingFile } from './opened-files.ts';
export { showStartError, kernelStartErrorText } from './start-error.ts';

// The native simulation client, loaded only on a native simulation target; null elsewhere.
export async function loadNativeSim(
  page: import('./page-data.ts').PageGlobal = globalThis as import('./page-data.ts').PageGlobal,
): Promise<typeof import('./native-sim.ts') | null> {
  if (!isNativeSimTargetOf(page)) return null;
  return await import('./native-sim.ts');
}

// The native simulation client for a caller that needs one: refused on a page that is no
// native simulation target.
export async function nativeSimClient(
  page: import('./page-data.ts').PageGlobal = globalThis as import('./page-data.ts').PageGlobal,
): Promise<typeof import('./native-sim.ts')> {
  const client = await loadNativeSim(page);
  if (!client) throw new Error('The native simulation client is not available on this page.');
  return client;
}
