// Saving data under a name the user confirms: on the desktop, the local server's /save-file
// route shows the native save dialog; in a plain browser the data becomes a download.
// The returned promise settles when the save is handed over (or fails); callers may await it
// to report a failure, or leave it to the page's global error handling.
//
// The shell serves saves only to its own page: each request carries the secret of this run,
// which the page asks the shell for through the command channel. It serves one save at a
// time and answers 409 to another meanwhile.
import { isDesktopShell, type PageGlobal } from './page-data.ts';
import { nativeInvoke } from './shell-channel.ts';

export const SAVE_SECRET_FIELD = 'x-tesk-save-secret';

// A save refused because the native save dialog of another one is still open.
export class SaveInProgressError extends Error {
  constructor() {
    super('A save is already in progress.');
    this.name = 'SaveInProgressError';
  }
}

export const DOWNLOAD_URL_LIFETIME_MS = 60000;
const BASE64_SLICE = 32768;

export interface SavePage extends PageGlobal {
  location: { origin: string; hostname: string };
  fetch: typeof fetch;
  document: Document;
  URL: { createObjectURL(blob: Blob): string; revokeObjectURL(url: string): void };
  setTimeout: (callback: () => void, ms: number) => unknown;
}

export async function blobToBase64(blob: Blob): Promise<string> {
  const bytes = new Uint8Array(await blob.arrayBuffer());
  let binary = '';
  for (let start = 0; start < bytes.length; start += BASE64_SLICE) {
    binary += String.fromCharCode(...bytes.subarray(start, start + BASE64_SLICE));
  }
  const base64 = btoa(binary);
  if (base64 === '') throw new Error('Failed to convert blob to base64');
  return base64;
}

export async function saveBlobAs(
  blob: Blob,
  fileName: string,
  page: SavePage = globalThis as unknown as SavePage,
): Promise<void> {
  if (isDesktopShell(page)) {
    const data = await blobToBase64(blob);
    const secret = await (await nativeInvoke(page))('get_save_secret');
    if (typeof secret !== 'string') throw new Error('Save failed: the shell gave no save secret');
    const response = await page.fetch(`${page.location.origin}/save-file`, {
      method: 'POST',
      headers: { 'content-type': 'application/json', [SAVE_SECRET_FIELD]: secret },
      body: JSON.stringify({ filename: fileName, data }),
    });
    // A cancelled dialog also answers 200; the body is not read.
    if (response.status === 409) throw new SaveInProgressError();
    if (!response.ok) throw new Error(`Save failed: ${response.status}`);
    return;
  }
  const url = page.URL.createObjectURL(blob);
  const link = page.document.createElement('a');
  link.href = url;
  link.download = fileName;
  link.rel = 'noopener';
  link.style.display = 'none';
  page.document.body.append(link);
  link.click();
  link.remove();
  page.setTimeout(() => page.URL.revokeObjectURL(url), DOWNLOAD_URL_LIFETIME_MS);
}

export function saveBytesAs(data: Uint8Array | ArrayBuffer | Blob, fileName: string, page?: SavePage): Promise<void> {
  const blob =
    data instanceof Blob
      ? new Blob([data], { type: 'application/octet-stream' })
      : new Blob([data as BlobPart], { type: 'application/octet-stream' });
  return saveBlobAs(blob, fileName, page);
}

// "<prefix>_<UTC time to the second, with ':' and '.' as '-'>.<extension>"
export function timestampedFileName(prefix: string, extension: string, now: Date = new Date()): string {
  return `${prefix}_${now.toISOString().replace(/[:.]/g, '-').slice(0, 19)}.${extension}`;
}
