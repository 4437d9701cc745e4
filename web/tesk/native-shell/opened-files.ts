// Documents that the operating system hands to the desktop app: the ones waiting since start
// (get_pending_files), then those each later `file-opened` event announces. The page takes
// every document through get_pending_files, also after an event, so the shell lets go of its
// copy once the page has it.
import { isDesktopShell, type PageGlobal } from './page-data.ts';
import { listenToShell, nativeInvoke, SHELL_NAME } from './shell-channel.ts';

export interface PendingFile {
  path: string;
  ext?: string;
  contents?: string | null;
  /** The bytes in base64; empty for a file the shell found to be no document from its first
   *  bytes and handed over unread, which is refused as an empty file is. */
  data: string;
}

function isPendingFile(value: unknown): value is PendingFile {
  return (
    typeof value === 'object' &&
    value !== null &&
    typeof (value as PendingFile).path === 'string' &&
    typeof (value as PendingFile).data === 'string'
  );
}

function pendingFiles(payload: unknown, source: string): PendingFile[] {
  if (!Array.isArray(payload) || !payload.every(isPendingFile)) {
    throw new Error(`native-shell: ${source} did not give a list of files`);
  }
  return payload;
}

export function fileNameFromPath(file: Pick<PendingFile, 'path'>): string {
  const name = file.path.split(/[/\\]/).pop() ?? '';
  if (name === '') throw new Error(`native-shell: no file name in ${file.path}`);
  return name;
}

type Base64Decoder = (text: string) => Uint8Array;

export function bytesFromBase64(file: Pick<PendingFile, 'data'>): Uint8Array {
  // Straight into bytes where the engine can, without a binary string as large as the file.
  const fromBase64 = (Uint8Array as unknown as { fromBase64?: Base64Decoder }).fromBase64;
  if (typeof fromBase64 === 'function') return fromBase64(file.data);
  const binary = atob(file.data);
  const bytes = new Uint8Array(binary.length);
  for (let index = 0; index < binary.length; index++) bytes[index] = binary.charCodeAt(index);
  return bytes;
}

// The same function under the name other parts of the client use.
export const pendingFileBytes = bytesFromBase64;

// The start of a file decoded to tell a document from anything else: a few kilobytes, never
// the file, so a file that is no document is refused before its bytes are decoded or kept.
// The shell judges the same 3072 bytes as it reads a file (document-starts.json holds both
// to one table of starts).
const HEAD_BASE64_CHARS = 4096;
const JSON_WHITE_SPACE = new Set([0x20, 0x09, 0x0a, 0x0d]);

/** Whether a handed-over file can begin a document: a .tesk archive (a ZIP, "PK") or a chart
 *  in plain JSON text ("{" after an optional byte-order mark and white space; a start of only
 *  white space cannot be told and passes). Only its first kilobytes are decoded. */
export function mayBeDocument(file: Pick<PendingFile, 'data'>): boolean {
  let head: string;
  try {
    head = atob(file.data.slice(0, HEAD_BASE64_CHARS));
  } catch {
    return false; // not base64: its bytes could not be read either
  }
  if (head.startsWith('PK')) return true;
  let at = head.startsWith('\xef\xbb\xbf') ? 3 : 0;
  while (at < head.length && JSON_WHITE_SPACE.has(head.charCodeAt(at))) at++;
  return at === head.length ? head.length > 0 : head[at] === '{';
}

export const notADocumentText = (name: string) =>
  `${name} is not a Tesk document: it is neither a chart archive nor a chart file.`;

/** A handed-over file as the File the page opens, or the error that refuses it, made before
 *  any of its bytes are decoded: a page File keeps its bytes in the web engine until it is
 *  collected, which a refused file need not wait for. */
export function openedFile(
  pending: Pick<PendingFile, 'path' | 'data'>,
): { ok: true; value: File } | { ok: false; error: Error } {
  const name = fileNameFromPath(pending);
  if (!mayBeDocument(pending)) return { ok: false, error: new Error(notADocumentText(name)) };
  return { ok: true, value: new File([bytesFromBase64(pending) as BlobPart], name) };
}

/** The byte length of a file from its base64 form, without decoding it. */
export function pendingFileSize(file: Pick<PendingFile, 'data'>): number {
  const padding = file.data.endsWith('==') ? 2 : file.data.endsWith('=') ? 1 : 0;
  return (file.data.length / 4) * 3 - padding;
}

// Files waiting at start are handled one after the other; files arriving later are started in
// arrival order without waiting. A failure to take later files goes to `onError`.
export async function listenForOpenedFiles(
  callback: (file: PendingFile) => unknown,
  page: PageGlobal = globalThis as PageGlobal,
  onError: (error: unknown) => void = (error) => console.error('[native-shell] Taking opened files failed:', error),
): Promise<() => void> {
  if (!isDesktopShell(page)) throw new Error(`native-shell: listenForOpenedFiles outside a ${SHELL_NAME} desktop app`);
  const invoke = await nativeInvoke(page);
  const take = async () => pendingFiles(await invoke('get_pending_files'), 'get_pending_files');
  // Each record leaves the list as its turn comes, so a document's text is let go of once
  // its file has started opening, not held until the last one is done.
  const waiting = await take();
  for (let file = waiting.shift(); file; file = waiting.shift()) await callback(file);
  // Events are taken in turn, so their files start in the order they arrived; an event whose
  // files an earlier take already got finds none.
  let taking = Promise.resolve();
  return listenToShell(
    'file-opened',
    () => {
      taking = taking
        .then(take)
        .then((files) => {
          for (let file = files.shift(); file; file = files.shift()) void callback(file);
        })
        .catch(onError);
    },
    page,
    'listenForOpenedFiles',
  );
}
