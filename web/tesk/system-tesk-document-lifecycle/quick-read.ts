// The quick reader, the first step of every load: a plain chart file (JSON, any version) or a
// .tesk archive whose two JSON entries are read through the capped archive reader and whose
// chart and simulation sections are checked before anything is replaced. Pure; any thread.
import {
  CHART_SECTION_NAME,
  checkChartFile,
  isPlainChartFile,
  readPlainChartFile,
  type ChartFileV5,
} from '../chart-model/api.ts';
import { SIM_SECTION_NAME, readSimSection } from '../store-tesk-sim/api.ts';
import { readDocumentEntries, type SerializedSection } from '../system-serialization/api.ts';
import { ARCHIVE_TOO_LARGE_MESSAGE, MAX_ARCHIVE_BYTES } from '../workers/api.ts';

export type QuickReadResult =
  | { kind: 'legacy'; chart: ChartFileV5 }
  | { kind: 'archive'; chart: ChartFileV5; sections: Map<string, SerializedSection>; binaryEntries: boolean };

export const MISSING_ENTRIES_TEXT = 'Invalid Tesk archive: missing manifest.json or document.json';
export const NO_CHART_TEXT = 'This archive does not contain a Tesk chart';

export interface QuickReadOptions {
  warn?: (message: string) => void;
}

/** Checks the size before reading: a file over the archive cap is refused unread. */
export async function readFileBytes(file: Blob): Promise<Uint8Array> {
  if (file.size > MAX_ARCHIVE_BYTES) throw new Error(ARCHIVE_TOO_LARGE_MESSAGE);
  return new Uint8Array(await file.arrayBuffer());
}

export function quickRead(bytes: Uint8Array, options: QuickReadOptions = {}): QuickReadResult {
  const warn = options.warn ?? (() => undefined);
  if (isPlainChartFile(bytes)) {
    const read = readPlainChartFile(bytes, { warn });
    if (!read.ok) throw read.error;
    return { kind: 'legacy', chart: read.value };
  }
  const entries = readDocumentEntries(bytes);
  if (entries === null) throw new Error(MISSING_ENTRIES_TEXT);
  for (const warning of entries.warnings) warn(warning);
  const chartSection = entries.sections.get(CHART_SECTION_NAME);
  if (chartSection === undefined) throw new Error(NO_CHART_TEXT);
  const chart = checkChartFile(chartSection.data, { warn });
  if (!chart.ok) throw chart.error;
  const simSection = entries.sections.get(SIM_SECTION_NAME);
  if (simSection !== undefined) readSimSection(simSection.data);
  return { kind: 'archive', chart: chart.value, sections: entries.sections, binaryEntries: entries.binaryEntries };
}
