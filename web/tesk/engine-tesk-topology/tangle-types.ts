// Records of the tangle machinery: a sketch of the yarn inside one stitch cell, the crossings
// found in it, its canonical form and the template derived from it. Plain data only.

export type ReachSide = 'left' | 'right';
export type TurnKind = 'upL' | 'upR' | 'downL' | 'downR';

export interface NestedLoops {
  readonly below?: readonly number[];
  readonly above?: readonly number[];
  readonly reach?: readonly ReachSide[];
}

export interface Strand {
  readonly id: string;
  readonly from: string;
  readonly to: string;
  readonly points: readonly (readonly [number, number])[];
}

export interface OverRule {
  readonly a: string;
  readonly b: string;
  readonly index: number;
  readonly over: 'a' | 'b';
}

export interface TangleTemplate {
  readonly consumes: number;
  readonly produces: number;
  readonly strands: readonly Strand[];
  readonly overs: readonly OverRule[];
  readonly bar?: boolean;
  readonly reach?: ReachSide | 'both';
  readonly yarnless?: boolean;
  readonly terminal?: 'L' | 'R';
  readonly apex?: boolean;
  readonly apexDouble?: boolean;
  readonly lead?: true | ReachSide;
  readonly nested?: true | 'below' | 'above' | NestedLoops;
  readonly wraps?: boolean;
  readonly wrapped?: number;
  readonly turn?: TurnKind;
  readonly passes?: number;
  readonly portAt?: Readonly<Record<string, number>>;
  readonly zHalfWidth?: number;
  readonly crossingClearance?: number;
  readonly doubledOffset?: number;
  readonly ribbons?: Readonly<Record<string, string>>;
  readonly loopsPerCell?: number;
}

export type Edge = 'left' | 'right' | 'bottom' | 'top';

export interface PortLocation {
  readonly edge: Edge;
  readonly edgeIndex: number;
  readonly param: number;
}

export interface ControlPoint {
  readonly u: number;
  readonly v: number;
  readonly z: number;
}

export interface TemplateSegment {
  readonly start: PortLocation;
  readonly end: PortLocation;
  readonly controlPoints: readonly ControlPoint[];
}

export interface YarnTemplate {
  readonly segments: readonly TemplateSegment[];
}

export interface SketchStyle {
  readonly rowHeight: number;
  readonly crossingClearance: number;
  readonly zHalfWidth: number;
}

export type StyleOverride = Partial<SketchStyle>;

export const DEFAULT_STYLE: SketchStyle = Object.freeze({ rowHeight: 0.75, crossingClearance: 1.5, zHalfWidth: 0.18 });

export type Point2 = readonly [number, number];

export interface Crossing {
  readonly u: number;
  readonly v: number;
  readonly aStrand: number;
  readonly bStrand: number;
  readonly aArc: number;
  readonly bArc: number;
  readonly aAt: number;
  readonly bAt: number;
  readonly aDir: Point2;
  readonly bDir: Point2;
}

export interface SignedCrossing extends Crossing {
  readonly overIsA: boolean;
  readonly sign: 1 | -1;
  /** Rank among the crossings of its strand pair. */
  readonly index: number;
}

export interface CanonicalPass {
  readonly x: number;
  readonly over: boolean;
}

export interface CanonicalStrand {
  readonly id: string;
  readonly from: string;
  readonly to: string;
  readonly passes: readonly CanonicalPass[];
}

export interface CanonicalTangle {
  readonly consumes: number;
  readonly produces: number;
  readonly strands: readonly CanonicalStrand[];
  readonly signs: readonly number[];
}

/** A bind-off loop's piece of yarn added to a neighbouring stitch's sketch. */
export interface ReachFragment {
  readonly loopsPerCell: number;
  readonly strands: readonly Strand[];
  /** Rules whose `a` names a port of the host; the composer puts the host strand there. */
  readonly overs: readonly OverRule[];
}
