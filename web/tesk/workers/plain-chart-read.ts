// A plain chart file (the JSON of earlier versions) read in the unzip worker: its bytes were
// bounded as they arrived (CHART_FILE_BOUNDS), and here they are decoded, parsed, migrated and
// checked by the chart's own reader, whose messages a refusal keeps. The chart comes back as a
// capture where the worker can make one (chart-section-capture.ts), else as the checked record
// with plain rows, for the page to read; the page never parses the file.
import {
  readPlainChartFile,
  type ChartCapture,
  type ChartFileErrorKind,
  type ChartFileV5,
} from '../chart-model/api.ts';
import { captureChartRecord } from './chart-section-capture.ts';

export type PlainChartRead =
  | {
      readonly ok: true;
      readonly capture: ChartCapture | null;
      /** The checked record, when there is no capture. */
      readonly record: ChartFileV5 | null;
      /** What the reader warned of, for the page to log. */
      readonly warnings: string[];
    }
  | { readonly ok: false; readonly message: string; readonly kind: ChartFileErrorKind };

export function readPlainChart(bytes: Uint8Array): PlainChartRead {
  const warnings: string[] = [];
  const read = readPlainChartFile(bytes, { warn: (message) => warnings.push(message) });
  if (!read.ok) return { ok: false, message: read.error.message, kind: read.error.kind };
  const capture = captureChartRecord(read.value);
  if (capture !== null) return { ok: true, capture, record: null, warnings };
  // A record over coded rows makes its rows on first read; the copy posted holds them plainly.
  const record = { ...read.value, rows: read.value.rows } as ChartFileV5;
  return { ok: true, capture: null, record, warnings };
}
