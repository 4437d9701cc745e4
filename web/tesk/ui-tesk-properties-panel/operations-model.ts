// The operations tab's decisions as plain data: the text of the target line, the stitches and
// yarns the replace popover offers and which new stitches it allows. No DOM; the element turns
// these into texts and buttons.
import { resolveStitch, type StitchDefinition, type StitchLibrary, type Yarn } from '../chart-model/api.ts';
import type { OpsScope } from '../system-tesk-infrastructure/api.ts';

export interface Size {
  readonly cols: number;
  readonly rows: number;
}

export interface TargetLineInput {
  readonly scope: OpsScope;
  /** The widest row's content and the row count, or null without a chart. */
  readonly chart: Size | null;
  readonly selection: Size | null;
  /** The part of the selection on the chart. */
  readonly onChart: Size | null;
  readonly clipboard: Size | null;
}

export interface TargetLine {
  readonly key: string;
  readonly params?: Readonly<Record<string, number>>;
  /** Shown muted: there is nothing to act on. */
  readonly muted: boolean;
}

const sameSize = (a: Size, b: Size) => a.cols === b.cols && a.rows === b.rows;

/** What the operations act on, as a text key and its numbers. */
export function targetLine(input: TargetLineInput): TargetLine {
  if (input.scope === 'chart') {
    return input.chart === null
      ? { key: 'tesk_props.ops.target_chart', muted: false }
      : { key: 'tesk_props.ops.target_chart_size', params: { ...input.chart }, muted: false };
  }
  if (input.scope === 'clipboard') {
    return input.clipboard === null
      ? { key: 'tesk_props.ops.target_clipboard_empty', muted: true }
      : { key: 'tesk_props.ops.target_clipboard', params: { ...input.clipboard }, muted: false };
  }
  const { selection, onChart } = input;
  if (selection === null) return { key: 'tesk_props.ops.target_nothing', muted: true };
  if (onChart === null) {
    return { key: 'tesk_props.ops.target_selection_none_on_chart', params: { ...selection }, muted: false };
  }
  if (sameSize(selection, onChart)) {
    return { key: 'tesk_props.ops.target_selection', params: { ...selection }, muted: false };
  }
  return {
    key: 'tesk_props.ops.target_selection_on_chart',
    params: { ...selection, chartCols: onChart.cols, chartRows: onChart.rows },
    muted: false,
  };
}

/** A stitch the target holds. One the library does not know (read from a file) is listed by its
 *  id and counts as one wide, as every chart reader counts it. */
export interface ReplaceCandidate {
  readonly id: string;
  readonly width: number;
  readonly definition: StitchDefinition | undefined;
}

export function stitchCandidates(stitchIds: readonly string[], library: StitchLibrary): ReplaceCandidate[] {
  return stitchIds.map((id) => {
    const definition = resolveStitch(id, library);
    return { id, width: Math.max(1, definition?.width ?? 1), definition };
  });
}

/** The remembered choice while it is still offered, else the first offer. */
export function chosenOrFirst<T>(offers: readonly T[], remembered: T | null, same = (a: T, b: T) => a === b): T | null {
  if (remembered !== null) {
    const found = offers.find((offer) => same(offer, remembered));
    if (found !== undefined) return found;
  }
  return offers[0] ?? null;
}

/** A stitch can replace another only at the same width, and never itself. */
export function canReplaceWith(from: ReplaceCandidate | null, to: Pick<StitchDefinition, 'id' | 'width'>): boolean {
  return from !== null && to.id !== from.id && Math.max(1, to.width) === from.width;
}

/** The target's yarns as palette yarns. */
export function yarnCandidates(yarnIds: readonly string[], palette: readonly Yarn[]): Yarn[] {
  return yarnIds.map((id) => {
    const yarn = palette.find((y) => y.id === id);
    if (yarn === undefined) throw new Error(`Replace: the target holds an unknown yarn "${id}"`);
    return yarn;
  });
}

/** Replacing a colour needs a yarn to replace and a new colour that differs from it. */
export function canReplaceColour(from: Pick<Yarn, 'color'> | null, toColor: string): boolean {
  return from !== null && from.color.toLowerCase() !== toColor.toLowerCase();
}

/** The shift amount typed so far: a whole number, else the previous amount. */
export function typedAmount(text: string, previous: number): number {
  const trimmed = text.trim();
  const value = trimmed === '' ? Number.NaN : Number(trimmed);
  return Number.isFinite(value) ? Math.trunc(value) : previous;
}

/** Page of the pattern grid that shows the pattern at this position. */
export function pageOfPosition(position: number, perPage: number): number {
  return Math.floor(position / perPage);
}
