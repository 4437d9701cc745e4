// Documents that the operating system hands to the desktop app: the ones waiting since start
// (get_pending_files), then those each later `file-opened` event announces. The page takes
// every document through get_pending_files, also after an event, so the shell lets go of its
// copy once the page has it. A large document comes in parts, a few megabytes of base64 an
// answer, each decoded as it comes: no answer the page parses, and no step it takes, costs in
// proportion to the whole document.
import { isDesktopShell, type PageGlobal } from './page-data.ts';
import { listenToShell, nativeInvoke, SHELL_NAME } from './shell-channel.ts';

export interface PendingFile {
  path: string;
  ext?: string;
  contents?: string | null;
  /** The bytes in base64 (this part of them, with `more`); empty for a file the shell found to
   *  be no document from its first bytes and handed over unread, which is refused as an empty
   *  file is. */
  data: string;
  /** The next record goes on with this file's bytes. */
  more?: boolean;
}

/** A handed-over file once all its parts have come. */
export interface HandedFile {
  path: string;
  /** Its length in bytes. */
  size: number;
  /** Its first bytes (up to HEAD_BYTES of them), which tell what it can be. */
  head: Uint8Array;
  /** Its bytes, or null when they were not kept: it could be no document from its first bytes
   *  (mayBeginDocument), or the caller's `keep` let it go. */
  bytes: Blob | null;
}

function isPendingFile(value: unknown): value is PendingFile {
  return (
    typeof value === 'object' &&
    value !== null &&
    typeof (value as PendingFile).path === 'string' &&
    typeof (value as PendingFile).data === 'string' &&
    ((value as PendingFile).more === undefined || typeof (value as PendingFile).more === 'boolean')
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

// The start of a file that tells a document from anything else: a few kilobytes, never the
// file. The shell judges the same 3072 bytes as it reads a file (document-starts.json holds
// both to one table of starts).
export const HEAD_BYTES = 3072;
const HEAD_BASE64_CHARS = (HEAD_BYTES / 3) * 4;
const JSON_WHITE_SPACE = new Set([0x20, 0x09, 0x0a, 0x0d]);

/** Whether a file whose first bytes (up to HEAD_BYTES of them) are `head` can be a document:
 *  a .tesk archive (a ZIP, "PK") or a chart in plain JSON text ("{" after an optional
 *  byte-order mark and white space; a start of only white space cannot be told and passes). */
export function mayBeginDocument(head: Uint8Array): boolean {
  head = head.subarray(0, HEAD_BYTES);
  if (head[0] === 0x50 && head[1] === 0x4b) return true;
  let at = head[0] === 0xef && head[1] === 0xbb && head[2] === 0xbf ? 3 : 0;
  while (at < head.length && JSON_WHITE_SPACE.has(head[at]!)) at++;
  return at === head.length ? head.length > 0 : head[at] === 0x7b;
}

/** mayBeginDocument of a record's data, of which only the first kilobytes are decoded. */
export function mayBeDocument(file: Pick<PendingFile, 'data'>): boolean {
  try {
    return mayBeginDocument(bytesFromBase64({ data: file.data.slice(0, HEAD_BASE64_CHARS) }));
  } catch {
    return false; // not base64: its bytes could not be read either
  }
}

export const notADocumentText = (name: string) =>
  `${name} is not a Tesk document: it is neither a chart archive nor a chart file.`;

/** A handed-over file as the File the page opens, or the error that refuses it: one whose bytes
 *  were not kept for being no document. */
export function openedFile(handed: HandedFile): { ok: true; value: File } | { ok: false; error: Error } {
  const name = fileNameFromPath(handed);
  if (handed.bytes === null || !mayBeginDocument(handed.head))
    return { ok: false, error: new Error(notADocumentText(name)) };
  return { ok: true, value: new File([handed.bytes], name) };
}

/** The byte length of a file from its base64 form, without decoding it. */
export function pendingFileSize(file: Pick<PendingFile, 'data'>): number {
  const padding = file.data.endsWith('==') ? 2 : file.data.endsWith('=') ? 1 : 0;
  return (file.data.length / 4) * 3 - padding;
}

/** Whether to keep decoding a handed-over file that begins with `head` and holds at least
 *  `size` bytes (those come so far): false lets its bytes go, and the rest of it is taken
 *  without being decoded. */
export type KeepBytes = (head: Uint8Array, size: number) => boolean;

// The page's next task: what comes after runs once the page has handled its input and frames.
const nextTask = () => new Promise<void>((resolve) => setTimeout(resolve, 0));

// One handed-over file as its records come: each part decoded in a task of its own, while the
// file may still be kept.
class HandedFileParts {
  private readonly parts: Uint8Array[] = [];
  private size = 0;
  private head: Uint8Array = new Uint8Array(0);
  private started = false;
  private kept = true;

  constructor(
    readonly path: string,
    private readonly keep: KeepBytes,
  ) {}

  async add(record: PendingFile): Promise<void> {
    const first = !this.started;
    this.started = true;
    const size = pendingFileSize(record);
    if (first) this.head = bytesFromBase64({ data: record.data.slice(0, HEAD_BASE64_CHARS) });
    this.kept &&= (!first || mayBeginDocument(this.head)) && this.keep(this.head, this.size + size);
    this.size += size;
    if (!this.kept) {
      this.parts.length = 0;
      return;
    }
    await nextTask();
    this.parts.push(bytesFromBase64(record));
  }

  async done(): Promise<HandedFile> {
    let bytes: Blob | null = null;
    if (this.kept) {
      await nextTask();
      bytes = new Blob(this.parts.splice(0) as BlobPart[]);
    }
    return { path: this.path, size: this.size, head: this.head, bytes };
  }
}

// Every handed-over file is handled one after the other, each once the one before it has
// opened or been refused, so the page holds one document's bytes at a time. The shell answers
// a take with the documents that fit a few megabytes of base64, or the next part of a larger
// one. Files waiting at start are handled before listening begins; an event takes until the
// shell has none left. A failure of a take, or of one file's callback, goes to `onError`; the
// files after it are still handled. `keep` may let a file's bytes go before all have come.
export async function listenForOpenedFiles(
  callback: (file: HandedFile) => unknown,
  page: PageGlobal = globalThis as PageGlobal,
  onError: (error: unknown) => void = (error) => console.error('[native-shell] Taking opened files failed:', error),
  keep: KeepBytes = () => true,
): Promise<() => void> {
  if (!isDesktopShell(page)) throw new Error(`native-shell: listenForOpenedFiles outside a ${SHELL_NAME} desktop app`);
  const invoke = await nativeInvoke(page);
  const take = async () => pendingFiles(await invoke('get_pending_files'), 'get_pending_files');
  let current: HandedFileParts | null = null;
  // The shell gave a file's first parts and then none, or another file: what came is let go.
  const leftUnfinished = () => {
    onError(new Error(`native-shell: get_pending_files left ${current?.path} unfinished`));
    current = null;
  };
  const takeAll = async () => {
    for (let records = await take(); records.length > 0; records = await take()) {
      // Each record leaves the list as its turn comes, so its text is let go of once decoded.
      for (let record = records.shift(); record; record = records.shift()) {
        if (current !== null && current.path !== record.path) leftUnfinished();
        current ??= new HandedFileParts(record.path, keep);
        try {
          await current.add(record);
          if (record.more === true) continue;
          const handed = await current.done();
          current = null;
          await callback(handed);
        } catch (error) {
          // A record that is no base64 ends its file: the rest of it, if any, is refused as a
          // file of its own.
          current = null;
          onError(error);
        }
      }
    }
    if (current !== null) leftUnfinished();
  };
  await takeAll();
  // Events are taken in turn; an event whose files an earlier take already got finds none.
  let taking = Promise.resolve();
  return listenToShell(
    'file-opened',
    () => {
      taking = taking.then(takeAll).catch(onError);
    },
    page,
    'listenForOpenedFiles',
  );
}
