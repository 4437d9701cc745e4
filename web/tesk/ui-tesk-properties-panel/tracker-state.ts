// The row tracker's stored settings and its navigation, as plain values and functions: what a
// step, a reset or a chart change makes of a position, given the row count and one row's
// physical width (repeats written out). Pure; the controller stores and announces the results.
import type { TrackerAxis } from './panel-seams.ts';

export interface TrackerPosition {
  readonly row: number;
  readonly groupPos: number;
  readonly stitchPos: number;
}

export interface TrackerSettings extends TrackerPosition {
  readonly enabled: boolean;
  readonly groupEnabled: boolean;
  readonly groupSize: number;
  readonly autoCamera: boolean;
  readonly rowColor: string;
  readonly stitchColor: string;
}

/** The setting key of each field. */
export const TRACKER_SETTING_KEYS: Readonly<Record<keyof TrackerSettings, string>> = Object.freeze({
  enabled: 'tesk-tracker-enabled',
  row: 'tesk-tracker-row',
  groupEnabled: 'tesk-tracker-group-enabled',
  groupSize: 'tesk-tracker-group-size',
  groupPos: 'tesk-tracker-group-pos',
  stitchPos: 'tesk-tracker-stitch-pos',
  autoCamera: 'tesk-tracker-auto-camera',
  rowColor: 'tesk-tracker-row-color',
  stitchColor: 'tesk-tracker-stitch-color',
});

export const GROUP_SIZE_MIN = 1;
export const GROUP_SIZE_MAX = 24;

export const TRACKER_DEFAULTS: TrackerSettings = Object.freeze({
  enabled: false,
  row: 0,
  groupEnabled: false,
  groupSize: 8,
  groupPos: 0,
  stitchPos: 0,
  autoCamera: true,
  rowColor: '#4caf50',
  stitchColor: '#4285f4',
});

const HEX_COLOR = /^#[0-9a-fA-F]{6}$/;
const WHOLE = /^\d+$/;

export function isHexColor(value: string): boolean {
  return HEX_COLOR.test(value);
}

export function clampGroupSize(size: number): number {
  return Math.min(GROUP_SIZE_MAX, Math.max(GROUP_SIZE_MIN, size));
}

/** A number field's text read as an integer and clamped to min..max, or null (ignored) when
 *  it is not a number. */
export function clampedIntegerFromText(text: string, min: number, max: number): number | null {
  const n = Number.parseInt(text.trim(), 10);
  return Number.isFinite(n) ? Math.min(max, Math.max(min, n)) : null;
}

/** Group size typed into the field. */
export function groupSizeFromText(text: string): number | null {
  return clampedIntegerFromText(text, GROUP_SIZE_MIN, GROUP_SIZE_MAX);
}

/**
 * The settings as stored. Only sound values come through: a position that is not a whole
 * number from 0 reads as 0, a group size that is not a whole number as 8 (a whole number
 * outside 1..24 is clamped), a colour other than "#rrggbb" as its default.
 */
export function readTrackerSettings(get: (key: string) => string | null): TrackerSettings {
  const k = TRACKER_SETTING_KEYS;
  const d = TRACKER_DEFAULTS;
  const whole = (key: string, fallback: number): number => {
    const text = get(key);
    if (text === null || !WHOLE.test(text)) return fallback;
    const n = Number(text);
    return Number.isSafeInteger(n) ? n : fallback;
  };
  const color = (key: string, fallback: string): string => {
    const text = get(key);
    return text !== null && isHexColor(text) ? text : fallback;
  };
  return {
    enabled: get(k.enabled) === 'true',
    row: whole(k.row, d.row),
    groupEnabled: get(k.groupEnabled) === 'true',
    groupSize: clampGroupSize(whole(k.groupSize, d.groupSize)),
    groupPos: whole(k.groupPos, d.groupPos),
    stitchPos: whole(k.stitchPos, d.stitchPos),
    autoCamera: get(k.autoCamera) !== 'false',
    rowColor: color(k.rowColor, d.rowColor),
    stitchColor: color(k.stitchColor, d.stitchColor),
  };
}

/** What navigation needs of the chart: its row count and one row's physical width. */
export interface TrackerChart {
  readonly rows: number;
  widthOf(row: number): number;
}

/** The group holding a position: [start, end) in stitches of the physical row. */
export function groupRange(groupPos: number, groupSize: number, width: number): { start: number; end: number } {
  const start = Math.floor(groupPos / groupSize) * groupSize;
  return { start, end: Math.min(width, start + groupSize) };
}

const lastStitch = (width: number): number => Math.max(0, width - 1);
const clampStitch = (pos: number, width: number): number => Math.min(lastStitch(width), Math.max(0, pos));

function nextRow(pos: TrackerPosition, chart: TrackerChart): TrackerPosition | null {
  if (pos.row >= chart.rows - 1) return null;
  return { row: pos.row + 1, groupPos: 0, stitchPos: 0 };
}

function previousRow(pos: TrackerPosition, chart: TrackerChart): TrackerPosition | null {
  if (pos.row <= 0) return null;
  const row = pos.row - 1;
  const last = lastStitch(chart.widthOf(row));
  return { row, groupPos: last, stitchPos: last };
}

/**
 * The position one row, group or stitch forward (dir above 0) or back; a group or stitch
 * step past either end of the row moves to the next or previous row. Null where nothing
 * moves: past either end of the chart.
 */
export function stepTracker(
  pos: TrackerPosition,
  groupSize: number,
  axis: TrackerAxis,
  dir: number,
  chart: TrackerChart,
): TrackerPosition | null {
  const forward = dir > 0;
  if (axis === 'row') return forward ? nextRow(pos, chart) : previousRow(pos, chart);
  const width = chart.widthOf(pos.row);
  if (axis === 'stitch') {
    if (forward) {
      if (pos.stitchPos >= width - 1) return nextRow(pos, chart);
      const stitch = clampStitch(pos.stitchPos + 1, width);
      return { row: pos.row, groupPos: stitch, stitchPos: stitch };
    }
    if (pos.stitchPos <= 0) return previousRow(pos, chart);
    const stitch = clampStitch(pos.stitchPos - 1, width);
    return { row: pos.row, groupPos: stitch, stitchPos: stitch };
  }
  const { start, end } = groupRange(pos.groupPos, groupSize, width);
  if (forward) {
    if (end >= width) return nextRow(pos, chart);
    const group = clampStitch(end, width);
    return { row: pos.row, groupPos: group, stitchPos: group };
  }
  if (start <= 0) return previousRow(pos, chart);
  const group = clampStitch(start - 1, width);
  return { row: pos.row, groupPos: group, stitchPos: group };
}

/** The position kept inside a changed chart: the last row at most, then the row's last stitch. */
export function clampTracker(pos: TrackerPosition, chart: TrackerChart): TrackerPosition {
  const row = Math.min(pos.row, Math.max(0, chart.rows - 1));
  const width = chart.widthOf(row);
  const fit = (p: number) => (p >= width ? lastStitch(width) : p);
  return { row, groupPos: fit(pos.groupPos), stitchPos: fit(pos.stitchPos) };
}
