// The vocabulary of a chart: what a stitch id means. Plain records only; the data and the
// functions live in builtin-stitches.ts, cables.ts and stitch-library.ts.

export type StitchCategory = 'basic' | 'decrease' | 'increase' | 'twisted' | 'turn' | 'cable';

export interface StitchDefinition {
  readonly id: string;
  readonly name: string;
  readonly abbreviation: string;
  readonly symbol: string;
  readonly category: StitchCategory;
  /** Loops of the previous row that the stitch works. */
  readonly stitchesConsumed: number;
  /** Loops it leaves for the next row. */
  readonly stitchesProduced: number;
  /** Chart cells it covers: the head plus width - 1 continuation cells to its right. */
  readonly width: number;
  readonly mirrorStitch: string | null;
  readonly wrongSideStitch: string | null;
  readonly rsInstruction: string;
  readonly wsInstruction: string;
  readonly laysYarnOver?: true;
  readonly brioche?: true;
  /** The plain stitch a brioche stitch amounts to when its loops carry no yarn over. */
  readonly plainStitch?: string;
  /** Most yarn overs a loop it works may carry; absent means 2. */
  readonly maxYarnOversBelow?: 0 | 1;
  readonly carriesLoop?: true;
  readonly marker?: true;
}

/** One stitch library: id to definition, in iteration order (built-ins first). */
export type StitchLibrary = Map<string, StitchDefinition>;

export type CableHand = 'LC' | 'RC';
export type CableContent = 'knit' | 'purl';

export interface CableSpan {
  readonly left: number;
  readonly right: number;
  readonly hand: CableHand;
  readonly rightContent: CableContent;
  /** One entry per column, only when it differs from the default content. */
  readonly content?: readonly CableContent[];
}

/** One output column of a cable, for the knitting topology. */
export interface CableCrossingColumn {
  readonly contentStitchId: CableContent;
  /** The input column (from the cable's left edge) whose loop this column carries. */
  readonly inputPortLocal: number;
  /** +1 for the strand crossing in front, -1 for the one behind. */
  readonly depthSign: 1 | -1;
  /** How many columns the strand moves. */
  readonly travel: number;
}

/** The id that names an empty cell where a stitch id is expected. Never a library entry. */
export const NO_STITCH = 'no-stitch';

/** Translation lookup with `{param}` placeholders, as the page's translation service offers. */
export type Translate = (key: string, params?: Record<string, string | number>) => string;
