// The chart's persistent record (version 5) and the errors of reading one. A chart file is
// the data of the chart's document section, and also the whole content of the plain-JSON
// chart files of earlier versions (1 to 4), which are migrated to this record.
import type { Gauge, KnittingMode, RoundForm } from './chart-types.ts';
import type { YarnModel } from './yarn-model.ts';

/** {} for no stitch, {"c": [anchorCol, anchorRow]} for a continuation, {"s": id, "y": yarnId}
 *  for a stitch. Files are read leniently: any other object is no stitch. */
export type FileCell =
  | Record<string, never>
  | { readonly c: readonly [number, number] }
  | { readonly s: string; readonly y: string };

export interface ChartFileMeta {
  readonly title: string;
  readonly createdAt: string;
  readonly updatedAt: string;
}

export interface ChartFileYarn {
  readonly id: string;
  readonly name: string;
  /** As stored: any value; the reader makes it a colour. */
  readonly color: unknown;
  readonly model: YarnModel;
}

export interface ChartFileRepeatGroup {
  readonly id: string;
  readonly rows: Readonly<Record<string, { readonly startCol: number; readonly endCol: number }>>;
  readonly repeatCount: number;
}

/** Fields in the order they are written. */
export interface ChartFileV5 {
  readonly version: 5;
  readonly meta: ChartFileMeta;
  readonly thumbnail?: unknown;
  readonly customStitches?: unknown;
  readonly castOnWidth: number;
  readonly gauge: Gauge;
  readonly rows: readonly (readonly FileCell[])[];
  readonly yarns: readonly ChartFileYarn[];
  readonly repeatGroups: readonly ChartFileRepeatGroup[];
  readonly knittingMode: KnittingMode;
  readonly roundForm?: RoundForm;
}

export const CHART_SECTION_NAME = 'TESK_CHART_STATE@1';
export const CHART_SECTION_VERSION = '1.0.0';
export const CHART_SECTION_PRIORITY = 80;

export const INVALID_CHART_DATA = 'Invalid Tesk chart data';
export const MISSING_VERSION = 'Invalid Tesk file: missing version';

export type ChartFileErrorKind = 'invalid' | 'unsupported-version';

/** A chart file that cannot be read; the message is the sentence shown or logged. */
export class ChartFileError extends Error {
  readonly kind: ChartFileErrorKind;

  constructor(message: string, kind: ChartFileErrorKind = 'invalid') {
    super(message);
    this.name = 'ChartFileError';
    this.kind = kind;
  }
}

/** A format version this version does not read; the open command tells the user the chart
 *  was saved by a newer version. */
export class UnsupportedChartVersionError extends ChartFileError {
  constructor(version: unknown) {
    super(`Unsupported file format version: ${String(version)}`, 'unsupported-version');
    this.name = 'UnsupportedChartVersionError';
  }
}

export type ChartFileResult<T> =
  | { readonly ok: true; readonly value: T }
  | { readonly ok: false; readonly error: ChartFileError };

export function fileOk<T>(value: T): ChartFileResult<T> {
  return { ok: true, value };
}

export function fileError<T>(message: string): ChartFileResult<T> {
  return { ok: false, error: new ChartFileError(message) };
}

export function isRecord(value: unknown): value is Record<string, unknown> {
  return typeof value === 'object' && value !== null && !Array.isArray(value);
}

export function hasOwn(record: object, key: string): boolean {
  return Object.prototype.hasOwnProperty.call(record, key);
}
