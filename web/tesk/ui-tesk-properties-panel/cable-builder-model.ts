// The cable builder's state and its edits, as plain values: group sizes 1..8, the cross hand,
// the right group's content and per-column knit or purl kept only where it differs from the
// default. The cable id text and its rules belong to the chart model; this only edits.
import { cableColumnContent, cableId, type CableContent, type CableHand, type CableSpan } from '../chart-model/api.ts';

export const CABLE_SIDE_MAX = 8;

export interface CableBuilder {
  readonly left: number;
  readonly right: number;
  readonly hand: CableHand;
  readonly rightContent: CableContent;
  /** One entry per column, or null for the default content. */
  readonly content: readonly CableContent[] | null;
}

export const DEFAULT_CABLE_BUILDER: CableBuilder = Object.freeze({
  left: 2,
  right: 2,
  hand: 'LC',
  rightContent: 'knit',
  content: null,
});

/** The columns' content without per-column edits (the chart model's default for the span). */
export function defaultColumns(
  builder: Pick<CableBuilder, 'left' | 'right' | 'hand' | 'rightContent'>,
): CableContent[] {
  const { left, right, hand, rightContent } = builder;
  return Array.from({ length: left + right }, (_, i) => cableColumnContent({ left, right, hand, rightContent }, i));
}

export function builderColumns(builder: CableBuilder): readonly CableContent[] {
  return builder.content ?? defaultColumns(builder);
}

export function builderSpan(builder: CableBuilder): CableSpan {
  const { left, right, hand, rightContent, content } = builder;
  return content === null ? { left, right, hand, rightContent } : { left, right, hand, rightContent, content };
}

export function builderCableId(builder: CableBuilder): string {
  return cableId(builderSpan(builder));
}

/** A preset copied into the builder; its own column content is dropped. */
export function builderFromSpan(span: CableSpan): CableBuilder {
  return { left: span.left, right: span.right, hand: span.hand, rightContent: span.rightContent, content: null };
}

/**
 * A typed group size: read as a whole number and clamped to 1..8, clearing the column content;
 * null when the text is no number (the edit is ignored).
 */
export function withSize(builder: CableBuilder, side: 'left' | 'right', text: string): CableBuilder | null {
  const trimmed = text.trim();
  const value = trimmed === '' ? Number.NaN : Number(trimmed);
  if (Number.isNaN(value)) return null;
  const size = Math.min(CABLE_SIDE_MAX, Math.max(1, Math.trunc(value)));
  return { ...builder, [side]: size, content: null };
}

/** Flips the right group between knit and purl; the column content stays as it is. */
export function withRightContentFlipped(builder: CableBuilder): CableBuilder {
  return { ...builder, rightContent: builder.rightContent === 'knit' ? 'purl' : 'knit' };
}

export function withHandFlipped(builder: CableBuilder): CableBuilder {
  return { ...builder, hand: builder.hand === 'LC' ? 'RC' : 'LC' };
}

/** Flips one column (0-based); content equal to the default everywhere is dropped. */
export function withColumnFlipped(builder: CableBuilder, column: number): CableBuilder {
  const columns = [...builderColumns(builder)];
  const current = columns[column];
  if (current === undefined) throw new Error(`cable builder: column ${column} out of range`);
  columns[column] = current === 'knit' ? 'purl' : 'knit';
  const defaults = defaultColumns(builder);
  const isDefault = columns.every((entry, i) => entry === defaults[i]);
  return { ...builder, content: isDefault ? null : columns };
}
