// Records of a yarn composition: what it takes, the spans it cuts the chains into and what it
// hands back. Shared by the phases of the composition; plain data only.
import type { MeshFace } from './mesh-types.ts';
import type { PointChain } from './point-chain.ts';
import type { ReachComposer } from './reach-composite.ts';
import type { ScratchBuffers } from './scratch-buffers.ts';
import type { PassContinuation } from './stitch-passes.ts';
import type { TemplateStore } from './template-store.ts';

export interface YarnSpan {
  readonly faceIdx: number;
  readonly stitchId: string;
  readonly heightScale: number;
  readonly selvedgeTurn: boolean;
  readonly courseSkip: boolean;
  readonly connector: boolean;
  readonly drawnLength: number;
  readonly chordLength: number;
  readonly rowMin: number;
  readonly rowMax: number;
  readonly cableTravel?: number;
  readonly consumedBy?: string;
  readonly underYarnOver?: boolean;
  readonly faceParts?: number;
  sharesWith?: readonly YarnSpan[];
}

export type Mutable<T> = { -readonly [K in keyof T]: T[K] };

export interface TurningSettings {
  readonly arcOffsetMultiplier: number;
  readonly ghostExtendFactor: number;
  readonly controlPoints: readonly { readonly t: number; readonly offsetMultiplier: number; readonly z: number }[];
}

export const DEFAULT_TURNING: TurningSettings = Object.freeze({
  arcOffsetMultiplier: 8,
  ghostExtendFactor: 0.3,
  controlPoints: Object.freeze([Object.freeze({ t: 0.5, offsetMultiplier: 3, z: 0 })]),
});

export interface ComposeInput {
  readonly faces: readonly MeshFace[];
  readonly positions: ArrayLike<number>;
  readonly yarnRadius: number;
  readonly store: TemplateStore;
  readonly composer: ReachComposer;
  readonly seamWrap: boolean;
  readonly continuations: readonly PassContinuation[];
  readonly turning?: TurningSettings;
  /** Working memory to reuse; the chains returned then stay valid only until its next use. */
  readonly scratch?: ScratchBuffers;
}

export interface Composition {
  readonly chains: PointChain[];
  readonly spans: YarnSpan[];
  /** Per span: "{chain}:{row}", or a key of its own for turns and skips. */
  readonly groupKeys: string[];
}
