// The wording choices of written instructions, and the three named presets.

export type HeaderStyle = 'row-side' | 'row' | 'number';
export type RoundLabel = 'round' | 'rnd';
export type RepeatSyntax = 'asterisk' | 'bracket';
export type StitchCountStyle = 'always' | 'on-change' | 'none';

export interface InstructionStyle {
  /** Flat row headers "Row 3 (WS)", "Row 3" or "3". */
  readonly headerStyle: HeaderStyle;
  /** Round headers "Round 3" or "Rnd 3", and the join wording of the cast-on line. */
  readonly roundLabel: RoundLabel;
  /** A run of one knit or purl becomes one count ("k6"). */
  readonly fusePlain: boolean;
  /** A run of any other stitch becomes "[ssk] 3 times". */
  readonly groupCompound: boolean;
  /** Factor the longest repeated sequence of a row. */
  readonly detectRepeats: boolean;
  readonly repeatSyntax: RepeatSyntax;
  /** Asterisk repeats may end "to last 3 sts". */
  readonly toLastStitches: boolean;
  /** Identical rows merge into ranges or "Repeat Rows" lines. */
  readonly collapseRows: boolean;
  /** A row of only knit (or only purl) is written "knit" ("purl"). */
  readonly wholeRowShorthand: boolean;
  /** The " (24 sts)" suffix of a row. */
  readonly stitchCounts: StitchCountStyle;
  /** A cast-on line, and cast-on or bind-off rows in prose. */
  readonly castOnProse: boolean;
  /** Stitches by their instruction text instead of their abbreviation. */
  readonly longhand: boolean;
  /** Upper-case first letter of a row body and of the cast-on line. */
  readonly capitalize: boolean;
}

export type InstructionPresetId = 'standard' | 'compact' | 'raw';

export interface InstructionPreset {
  readonly id: InstructionPresetId;
  readonly label: string;
  readonly style: InstructionStyle;
}

export const STANDARD_STYLE: InstructionStyle = Object.freeze({
  headerStyle: 'row-side',
  roundLabel: 'round',
  fusePlain: true,
  groupCompound: true,
  detectRepeats: true,
  repeatSyntax: 'asterisk',
  toLastStitches: true,
  collapseRows: true,
  wholeRowShorthand: true,
  stitchCounts: 'always',
  castOnProse: true,
  longhand: false,
  capitalize: false,
});

export const COMPACT_STYLE: InstructionStyle = Object.freeze({ ...STANDARD_STYLE, stitchCounts: 'on-change' });

export const RAW_STYLE: InstructionStyle = Object.freeze({
  headerStyle: 'row-side',
  roundLabel: 'round',
  fusePlain: true,
  groupCompound: false,
  detectRepeats: false,
  repeatSyntax: 'bracket',
  toLastStitches: false,
  collapseRows: false,
  wholeRowShorthand: false,
  stitchCounts: 'none',
  castOnProse: false,
  longhand: false,
  capitalize: false,
});

export const INSTRUCTION_PRESETS: readonly InstructionPreset[] = Object.freeze([
  Object.freeze({ id: 'standard', label: 'Standard', style: STANDARD_STYLE }),
  Object.freeze({ id: 'compact', label: 'Compact', style: COMPACT_STYLE }),
  Object.freeze({ id: 'raw', label: 'Raw', style: RAW_STYLE }),
]);

/** A key that tells two styles apart by value, for caches. */
export function styleKey(style: InstructionStyle): string {
  return [
    style.headerStyle,
    style.roundLabel,
    style.fusePlain,
    style.groupCompound,
    style.detectRepeats,
    style.repeatSyntax,
    style.toLastStitches,
    style.collapseRows,
    style.wholeRowShorthand,
    style.stitchCounts,
    style.castOnProse,
    style.longhand,
    style.capitalize,
  ].join('|');
}
