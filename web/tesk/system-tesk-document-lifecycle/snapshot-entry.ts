// The whole-document undo entry: an EngineSnapshotCommand over the document before and after an
// open or a reset. Undo writes the state before back, redo the state after. Each side is the
// chart's compact capture and the other sections' JSON text, so making the entry encodes no
// chart text on the page thread; the history service packs a side into one buffer (the
// capture's arrays copied once, as they are) and compresses it in its worker.
import { captureBytes, capturesEqual, packCapture, unpackCapture } from '../chart-model/api.ts';
import { EngineSnapshotCommand } from '../system-edit-history/api.ts';
import type { DocumentState, SnapshotEntryFactory } from './document-lifecycle.ts';

const PACK_MAGIC = 0x54445331; // "TDS1"
const HEAD_BYTES = 8;
const encoder = new TextEncoder();
const decoder = new TextDecoder('utf-8', { fatal: true });

const align4 = (n: number) => (n + 3) & ~3;

/** One buffer: magic, the text's byte length, the text (UTF-8, padded to 4), the packed
 *  capture, which is written in place after them. */
export function packDocumentState(state: DocumentState): ArrayBuffer {
  const text = encoder.encode(state.sectionsText);
  const buffer = packCapture(state.chart, align4(HEAD_BYTES + text.byteLength));
  const head = new DataView(buffer);
  head.setUint32(0, PACK_MAGIC, true);
  head.setUint32(4, text.byteLength, true);
  new Uint8Array(buffer).set(text, HEAD_BYTES);
  return buffer;
}

export function unpackDocumentState(buffer: ArrayBuffer): DocumentState {
  const head = new DataView(buffer);
  if (buffer.byteLength < HEAD_BYTES || head.getUint32(0, true) !== PACK_MAGIC) {
    throw new Error('The undo copy of the document is not readable.');
  }
  const textBytes = head.getUint32(4, true);
  const chartAt = align4(HEAD_BYTES + textBytes);
  if (chartAt > buffer.byteLength) throw new Error('The undo copy of the document is cut short.');
  return {
    sectionsText: decoder.decode(new Uint8Array(buffer, HEAD_BYTES, textBytes)),
    chart: unpackCapture(buffer, chartAt),
  };
}

export const documentSnapshotEntry: SnapshotEntryFactory = (label, before, after, restore) =>
  new EngineSnapshotCommand<DocumentState>(label, before, after, {
    // The lifecycle takes both states itself; the entry never captures.
    capture: () => after,
    restore,
    isEqual: (a, b) => a.sectionsText === b.sectionsText && capturesEqual(a.chart, b.chart),
    estimateBytes: (state) => captureBytes(state.chart) + 2 * state.sectionsText.length,
    toBuffer: packDocumentState,
    fromBuffer: unpackDocumentState,
  });
