// CURSOR_MANAGER@1: the one owner of the page's mouse cursor. Plug-ins push cursors under a
// source id (the newest wins), tools may have cursor policies that follow the held modifier
// keys, and named cursor images can be registered.
import { serviceToken } from '../kernel/service-token.ts';
import type { Modifiers } from '../system-input-manager/api.ts';

export interface CursorAsset {
  url: string;
  // The hot spot, in image pixels.
  x: number;
  y: number;
}

// A CSS cursor text ("crosshair"), a named asset, or an inline image; fallback defaults to
// "default".
export type CursorSpec = string | { asset: string; fallback?: string } | (CursorAsset & { fallback?: string });

export type CursorPolicy = (context: { modifiers: Modifiers }) => CursorSpec | null;

export interface CursorClaim {
  release(): void;
}

export interface CursorManager {
  set(sourceId: string, cursor: CursorSpec): void;
  clear(sourceId: string): void;
  claim(sourceId: string, cursor: CursorSpec): CursorClaim;
  setEnabled(enabled: boolean): void;
  registerPolicy(toolId: string, policy: CursorPolicy): () => void;
  registerAsset(name: string, asset: CursorAsset): void;
  unregisterAsset(name: string): void;
}

export const CURSOR_MANAGER = serviceToken<CursorManager>('CURSOR_MANAGER@1');
