// Cables: any crossing of 1..8 stitches over 1..8 stitches, named by its id text
// ("2/2 LC", "2/1 RPC", "2/2 LC kppk"). The id is the whole description, so a cable needs no
// table entry: its definition, instructions and crossing map are derived from the span.
import type { CableContent, CableCrossingColumn, CableHand, CableSpan, StitchDefinition } from './stitch-types.ts';

const MAX_CABLE_SIDE = 8;
const CABLE_ID_PATTERN = /^(\d+)\/(\d+)\s+(LPC|RPC|LC|RC)(?:\s+([kp]+))?$/;

function isSideCount(n: unknown): boolean {
  return typeof n === 'number' && Number.isInteger(n) && n >= 1 && n <= MAX_CABLE_SIDE;
}

/** Raises the first failed check of a span; returns nothing when it is valid. */
export function validateCableSpan(span: CableSpan): void {
  if (!isSideCount(span.left)) throw new Error(`CableSpan.left must be 1..8, got ${String(span.left)}`);
  if (!isSideCount(span.right)) throw new Error(`CableSpan.right must be 1..8, got ${String(span.right)}`);
  if (span.hand !== 'LC' && span.hand !== 'RC') {
    throw new Error(`CableSpan.hand must be LC or RC, got ${String(span.hand)}`);
  }
  if (span.rightContent !== 'knit' && span.rightContent !== 'purl') {
    throw new Error(`CableSpan.rightContent must be knit or purl, got ${String(span.rightContent)}`);
  }
  if (span.content !== undefined) {
    const width = span.left + span.right;
    if (!Array.isArray(span.content) || span.content.length !== width) {
      const length = Array.isArray(span.content) ? span.content.length : String(span.content);
      throw new Error(`CableSpan.content must have one entry per column (${width}), got ${length}`);
    }
    for (const entry of span.content) {
      if (entry !== 'knit' && entry !== 'purl') {
        throw new Error(`CableSpan.content entries must be knit or purl, got ${String(entry)}`);
      }
    }
  }
}

export function cableWidth(span: CableSpan): number {
  return span.left + span.right;
}

/** LC: `left` knit columns then `right` background columns; RC: background first. */
function defaultContent(span: CableSpan): CableContent[] {
  const knit: CableContent[] = new Array<CableContent>(span.left).fill('knit');
  const background: CableContent[] = new Array<CableContent>(span.right).fill(span.rightContent);
  return span.hand === 'LC' ? [...knit, ...background] : [...background, ...knit];
}

function sameContent(a: readonly CableContent[], b: readonly CableContent[]): boolean {
  return a.length === b.length && a.every((entry, i) => entry === b[i]);
}

/** The span with `content` dropped when it only restates the default. */
function withoutDefaultContent(span: CableSpan): CableSpan {
  if (span.content === undefined || !sameContent(span.content, defaultContent(span))) return span;
  const { content: _dropped, ...rest } = span;
  return rest;
}

function allContent(span: CableSpan): readonly CableContent[] {
  return span.content ?? defaultContent(span);
}

/** Content ("knit" or "purl") of one column, counted from the cable's left edge. */
export function cableColumnContent(span: CableSpan, column: number): CableContent {
  const content = allContent(span);
  if (!Number.isInteger(column) || column < 0 || column >= content.length) {
    throw new Error(`cable column ${column} out of range for ${cableId(span)}`);
  }
  return content[column]!;
}

/** "<left>/<right> <LC|RC|LPC|RPC>", plus one k/p letter per column when the content is not
 *  the default. */
export function cableId(span: CableSpan): string {
  const purl = span.rightContent === 'purl';
  const label = span.hand === 'LC' ? (purl ? 'LPC' : 'LC') : purl ? 'RPC' : 'RC';
  const base = `${span.left}/${span.right} ${label}`;
  const normal = withoutDefaultContent(span);
  if (normal.content === undefined) return base;
  return `${base} ${normal.content.map((c) => (c === 'knit' ? 'k' : 'p')).join('')}`;
}

/**
 * Reads a cable id. Text that is not cable-shaped gives null; cable-shaped text with bad
 * counts ("9/1 RC") raises the span's validation error. Readers that walk a chart should use
 * `tryParseCableId`, which never raises.
 */
export function parseCableId(text: string): CableSpan | null {
  if (typeof text !== 'string') return null;
  const match = CABLE_ID_PATTERN.exec(text.trim());
  if (match === null) return null;
  const label = match[3]!;
  const letters = match[4];
  const span: CableSpan = {
    left: Number(match[1]),
    right: Number(match[2]),
    hand: label === 'LC' || label === 'LPC' ? 'LC' : 'RC',
    rightContent: label === 'LPC' || label === 'RPC' ? 'purl' : 'knit',
    ...(letters === undefined ? {} : { content: [...letters].map((l): CableContent => (l === 'k' ? 'knit' : 'purl')) }),
  };
  validateCableSpan(span);
  return withoutDefaultContent(span);
}

/** `parseCableId` for readers: an impossible cable reads as no cable instead of raising. */
export function tryParseCableId(text: string): CableSpan | null {
  try {
    return parseCableId(text);
  } catch {
    return null;
  }
}

/** Each maximal run of equal content as "k<n>" or "p<n>", joined by ", ". */
function runList(content: readonly CableContent[]): string {
  const runs: string[] = [];
  let i = 0;
  while (i < content.length) {
    let j = i;
    while (j < content.length && content[j] === content[i]) j++;
    runs.push(`${content[i] === 'knit' ? 'k' : 'p'}${j - i}`);
    i = j;
  }
  return runs.join(', ');
}

function rsInstruction(span: CableSpan): string {
  const content = allContent(span);
  const width = cableWidth(span);
  if (span.hand === 'LC') {
    const knitGroup = content.slice(0, span.left);
    const background = content.slice(span.left, width);
    return `slip ${span.left} to CN, hold front, ${runList(background)}, ${runList(knitGroup)} from CN`;
  }
  const knitGroup = content.slice(span.right, width);
  const background = content.slice(0, span.right);
  return `slip ${span.right} to CN, hold back, ${runList(knitGroup)}, ${runList(background)} from CN`;
}

function wsInstruction(span: CableSpan): string {
  return span.hand === 'LC'
    ? `slip ${span.right} to CN, hold front, work ${span.left} as charted, work ${span.right} from CN`
    : `slip ${span.left} to CN, hold back, work ${span.right} as charted, work ${span.left} from CN`;
}

function otherHand(hand: CableHand): CableHand {
  return hand === 'LC' ? 'RC' : 'LC';
}

/** The stitch definition of a cable; the span is validated first. */
export function cableStitchDefinition(span: CableSpan): StitchDefinition {
  validateCableSpan(span);
  const normal = withoutDefaultContent(span);
  const id = cableId(normal);
  const width = cableWidth(normal);
  const suffix = normal.content !== undefined ? ' (mixed)' : normal.rightContent === 'purl' ? ' (travel)' : '';
  const mirror: CableSpan = {
    ...normal,
    hand: otherHand(normal.hand),
    ...(normal.content === undefined ? {} : { content: [...normal.content].reverse() }),
  };
  const twin: CableSpan = { ...normal, left: normal.right, right: normal.left };
  return Object.freeze({
    id,
    name: `Cable ${id}${suffix}`,
    abbreviation: id,
    symbol: normal.hand === 'LC' ? '⟋' : '⟍',
    category: 'cable',
    stitchesConsumed: width,
    stitchesProduced: width,
    width,
    mirrorStitch: cableId(mirror),
    wrongSideStitch: cableId(twin),
    rsInstruction: rsInstruction(normal),
    wsInstruction: wsInstruction(normal),
    maxYarnOversBelow: 0,
  });
}

/** Which input column each output column carries, and which strand crosses in front. */
export function cableCrossing(span: CableSpan): CableCrossingColumn[] {
  validateCableSpan(span);
  const { left, right } = span;
  const content = allContent(span);
  const columns: CableCrossingColumn[] = [];
  for (let n = 0; n < left + right; n++) {
    let inputPortLocal: number;
    let front: boolean;
    if (span.hand === 'LC') {
      front = n < left;
      inputPortLocal = front ? right + n : n - left;
    } else {
      front = n >= right;
      inputPortLocal = front ? n - right : left + n;
    }
    columns.push({
      contentStitchId: content[n]!,
      inputPortLocal,
      depthSign: front ? 1 : -1,
      travel: front ? right : left,
    });
  }
  return columns;
}

/** The built-in cables in library order. */
export const BUILTIN_CABLE_SPANS: readonly CableSpan[] = Object.freeze([
  ...(['1/1', '2/2', '2/1', '1/2', '3/1', '1/3', '3/3', '4/4'] as const).flatMap((counts) =>
    (['RC', 'LC'] as const).map((hand) => spanOf(counts, hand, 'knit')),
  ),
  ...(['2/1', '1/2'] as const).flatMap((counts) => (['RC', 'LC'] as const).map((hand) => spanOf(counts, hand, 'purl'))),
]);

function spanOf(counts: string, hand: CableHand, rightContent: CableContent): CableSpan {
  const [left, right] = counts.split('/').map(Number) as [number, number];
  return { left, right, hand, rightContent };
}

export const BUILTIN_CABLES: readonly StitchDefinition[] = Object.freeze(
  BUILTIN_CABLE_SPANS.map(cableStitchDefinition),
);
