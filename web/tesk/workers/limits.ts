// Limits on archives read from outside: an opened document is untrusted input.
export const MAX_ARCHIVE_BYTES = 512 * 1024 * 1024;
export const MAX_ENTRY_BYTES = 256 * 1024 * 1024;

export const ARCHIVE_TOO_LARGE_MESSAGE =
  'The file is larger than 512 MiB, which is more than any document holds; it was not opened.';

export function entryTooLargeMessage(name: string): string {
  return `The archive entry "${name}" unpacks to more than 256 MiB, which is more than any document holds; the file was not opened.`;
}
