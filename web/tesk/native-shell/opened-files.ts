// Documents that the operating system hands to the desktop app: the ones waiting since start
// (get_pending_files), then each later `file-opened` event.
import { isDesktopShell, type PageGlobal } from './page-data.ts';
import { listenToShell, nativeInvoke, SHELL_NAME } from './shell-channel.ts';

export interface PendingFile {
  path: string;
  ext?: string;
  contents?: string | null;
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

export function bytesFromBase64(file: Pick<PendingFile, 'data'>): Uint8Array {
  const binary = atob(file.data);
  const bytes = new Uint8Array(binary.length);
  for (let index = 0; index < binary.length; index++) bytes[index] = binary.charCodeAt(index);
  return bytes;
}

// The same function under the name other parts of the client use.
export const pendingFileBytes = bytesFromBase64;

// Files waiting at start are handled one after the other; files arriving later are started in
// arrival order without waiting.
export async function listenForOpenedFiles(
  callback: (file: PendingFile) => unknown,
  page: PageGlobal = globalThis as PageGlobal,
): Promise<() => void> {
  if (!isDesktopShell(page)) throw new Error(`native-shell: listenForOpenedFiles outside a ${SHELL_NAME} desktop app`);
  const invoke = await nativeInvoke(page);
  for (const file of pendingFiles(await invoke('get_pending_files'), 'get_pending_files')) await callback(file);
  return listenToShell(
    'file-opened',
    (payload) => {
      for (const file of pendingFiles(payload, 'file-opened')) void callback(file);
    },
    page,
    'listenForOpenedFiles',
  );
}
