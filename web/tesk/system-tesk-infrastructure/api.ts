// The tool and view state services shared by the platform and the knitting plug-ins. None of
// them keeps its values: every page start begins with the defaults.
import { serviceToken } from '../kernel/service-token.ts';
import type { StateStore } from '../kernel/state-store.ts';

export interface CursorTarget {
  setCursor(cursor: string): void;
}

export type Unsubscribe = () => void;

export interface ActiveToolStateApi {
  readonly tool: string;
  setOverrideTool(tool: string | null): void;
  getOverrideTool(): string | null;
  getActiveTool(): string;
  subscribe(listener: () => void): Unsubscribe;
  // Present when a text edit session can be open; Space then types instead of panning.
  isTextEditSessionActive?(): boolean;
}

export interface ViewportDims {
  width: number;
  height: number;
  aspectRatio: number;
}

export interface ViewportDimsApi extends Pick<StateStore<ViewportDims>, 'getState' | 'subscribe'> {
  setDimensions(width: number, height: number): void;
}

export type OpsScope = 'selection' | 'chart' | 'clipboard';
export type OpsAffect = 'both' | 'stitches' | 'colors';

export interface OpsModeApi {
  readonly scope: OpsScope;
  readonly affect: OpsAffect;
  setScope(scope: OpsScope): void;
  setAffect(affect: OpsAffect): void;
  subscribe(listener: () => void): Unsubscribe;
}

export type PenMode = 'replace' | 'insert';
export type EraseMode = 'clear' | 'remove';
export type EraseTarget = 'both' | 'stitches' | 'colors';

export interface ToolModesApi {
  readonly penMode: PenMode;
  readonly eraseMode: EraseMode;
  readonly eraseTarget: EraseTarget;
  readonly repeatX: number;
  readonly repeatY: number;
  setPenMode(mode: PenMode): void;
  setEraseMode(mode: EraseMode): void;
  setEraseTarget(target: EraseTarget): void;
  setRepeatX(n: number): void;
  setRepeatY(n: number): void;
  subscribe(listener: () => void): Unsubscribe;
}

export const CURSOR_TARGET = serviceToken<CursorTarget>('CURSOR_TARGET@1');
export const ACTIVE_TOOL_STATE = serviceToken<ActiveToolStateApi>('ACTIVE_TOOL_STATE@1');
export const VIEWPORT_DIMS_STATE = serviceToken<ViewportDimsApi>('VIEWPORT_DIMS_STATE@1');
export const TESK_OPS_MODE = serviceToken<OpsModeApi>('TESK_OPS_MODE@1');
export const TESK_TOOL_MODES = serviceToken<ToolModesApi>('TESK_TOOL_MODES@1');
