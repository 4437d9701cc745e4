// What a file to open is refused for by its size alone, before a byte past its first two is
// read: an archive over the archive cap, a plain chart file over what the largest chart writes.
// Both the file chooser's File and a document the desktop shell hands over (whose bytes are
// still base64 text) are judged so before they are decoded or parsed.
import { isPlainChartFile } from '../chart-model/api.ts';
import {
  MAX_ARCHIVE_BYTES,
  MAX_PLAIN_CHART_BYTES,
  archiveTooLarge,
  plainChartTooLarge,
  type FileRefusedError,
} from '../workers/api.ts';

/** The refusal of a file of `size` bytes that begins with `head` (its first two bytes, or
 *  more), or null when its size is within what such a file can be. */
export function openSizeRefusal(size: number, head: Uint8Array): FileRefusedError | null {
  if (isPlainChartFile(head)) return size > MAX_PLAIN_CHART_BYTES ? plainChartTooLarge(size) : null;
  return size > MAX_ARCHIVE_BYTES ? archiveTooLarge() : null;
}
