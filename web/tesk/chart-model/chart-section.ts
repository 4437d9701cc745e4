// The chart's document section: the codec the chart state writes and reads its record with,
// the section adapter the serialization manager drives, and the reading of plain-JSON chart
// files (every chart file before the archive format). Page thread only.
import { captureCellsInSlices } from './chart-capture-slices.ts';
import { readChartBytes } from './chart-file-bytes.ts';
import { checkChartFile } from './chart-file-check.ts';
import { recordOverCodes } from './chart-file-rows.ts';
import { scanChartText } from './chart-file-scan.ts';
import {
  CHART_SECTION_NAME,
  CHART_SECTION_PRIORITY,
  CHART_SECTION_VERSION,
  ChartFileError,
  isRecord,
  type ChartFileResult,
  type ChartFileV5,
} from './chart-file-format.ts';
import { deserializeChart, type ChartReadOptions } from './chart-file-read.ts';
import { serializeChart, serializeChartJson, serializeChartJsonParts } from './chart-file-write.ts';
import type { JsonPart } from './cell-rows-json.ts';
import type { ChartSectionCodec, TeskChartStateImpl } from './chart-state.ts';

/** The codec to hand to the chart state as its `section` option. */
export function createChartSectionCodec(options: ChartReadOptions = {}): ChartSectionCodec {
  const now = options.now ?? (() => new Date());
  return {
    serialize: (chart) => serializeChart(chart, now()),
    serializeJson: (chart) => serializeChartJson(chart, now()),
    serializeJsonParts: (chart) => serializeChartJsonParts(chart, now()),
    deserialize: (chart, data) => deserializeChart(chart, data, options),
  };
}

/** One entry of document.json. */
export interface SerializedSection {
  readonly pluginName: string;
  readonly version: string;
  readonly data: unknown;
}

export interface SectionBinaryFile {
  readonly filename: string;
  readonly data: ArrayBuffer;
}

/** A section provider as the serialization manager drives it. */
export interface SerializablePlugin {
  getPluginName(): string;
  getSerializationPriority(): number;
  serialize(): Promise<{ serializedData: SerializedSection; binaryFiles?: SectionBinaryFile[] }>;
  serializeJson?(): Promise<SerializedSectionJson>;
  serializeJsonParts?(yieldNow?: () => Promise<void>): Promise<SerializedSectionJsonParts>;
  prepareJsonParts?(yieldNow: () => Promise<void>): Promise<void>;
  deserialize(data: unknown): Promise<void>;
}

/** A section whose data comes as its JSON text. */
export interface SerializedSectionJson {
  readonly pluginName: string;
  readonly version: string;
  readonly dataJson: string;
}

/** A section whose data comes as JSON parts, some written in a worker. */
export interface SerializedSectionJsonParts {
  readonly pluginName: string;
  readonly version: string;
  readonly dataParts: JsonPart[];
}

/** The manager hands a provider its whole document entry; a bare record is taken as well. */
function sectionData(data: unknown): unknown {
  return isRecord(data) && data.pluginName === CHART_SECTION_NAME && 'data' in data ? data.data : data;
}

/** The chart state's section adapter: "TESK_CHART_STATE@1", priority 80, no binary files. */
export function chartSerializer(chart: TeskChartStateImpl): SerializablePlugin {
  return {
    getPluginName: () => CHART_SECTION_NAME,
    getSerializationPriority: () => CHART_SECTION_PRIORITY,
    serialize: async () => ({
      serializedData: { pluginName: CHART_SECTION_NAME, version: CHART_SECTION_VERSION, data: chart.serialize() },
    }),
    serializeJson: async () => ({
      pluginName: CHART_SECTION_NAME,
      version: CHART_SECTION_VERSION,
      dataJson: chart.serializeJson(),
    }),
    serializeJsonParts: async (yieldNow) => {
      // A large chart's cells are captured over several tasks first; the parts are then made
      // in one task from that capture, so the section is the chart of one moment.
      if (yieldNow) await captureCellsInSlices(chart, yieldNow);
      return { pluginName: CHART_SECTION_NAME, version: CHART_SECTION_VERSION, dataParts: chart.serializeJsonParts() };
    },
    prepareJsonParts: (yieldNow) => captureCellsInSlices(chart, yieldNow),
    deserialize: async (data) => {
      chart.deserialize(sectionData(data));
    },
  };
}

/** A chart file is plain JSON when it does not begin with the ZIP signature "PK". */
export function isPlainChartFile(bytes: Uint8Array): boolean {
  return !(bytes.length >= 2 && bytes[0] === 0x50 && bytes[1] === 0x4b);
}

export const UNREADABLE_CHART_TEXT = 'The chart file is not UTF-8 JSON text.';

const REPLACEMENT_CHARACTER = '\ufffd';

/** UTF-8 bytes as text; raises for bytes that are not UTF-8. The replacing decoder is much
 *  faster than the strict one on large texts, and its text holds no replacement character
 *  unless the bytes were wrong or wrote one themselves: only then does the strict one judge. */
export function decodeUtf8Strictly(bytes: Uint8Array): string {
  const text = new TextDecoder('utf-8', { ignoreBOM: true }).decode(bytes);
  if (!text.includes(REPLACEMENT_CHARACTER)) return text;
  return new TextDecoder('utf-8', { fatal: true, ignoreBOM: true }).decode(bytes);
}

/** A plain chart file's bytes as a checked version 5 record: UTF-8 (a leading byte-order mark
 *  dropped), parsed as JSON, migrated and checked. A file the byte reader reads gives a record
 *  whose rows are kept as codes until asked for; any other is decoded and parsed as text. */
export function readPlainChartFile(bytes: Uint8Array, options: ChartReadOptions = {}): ChartFileResult<ChartFileV5> {
  const checkOptions = options.warn === undefined ? {} : { warn: options.warn };
  const read = readChartBytes(bytes);
  if (read !== undefined) {
    const checked = checkChartFile({ ...read.head, [read.listKey]: read.rows }, checkOptions);
    return checked.ok ? { ok: true, value: recordOverCodes(checked.value) } : checked;
  }
  let parsed: unknown;
  try {
    const text = decodeUtf8Strictly(bytes);
    parsed = scanChartText(text) ?? JSON.parse(text.charCodeAt(0) === 0xfeff ? text.slice(1) : text);
  } catch {
    return { ok: false, error: new ChartFileError(UNREADABLE_CHART_TEXT) };
  }
  return checkChartFile(parsed, checkOptions);
}
