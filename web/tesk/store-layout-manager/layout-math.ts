// The layout's arithmetic, free of the page: validating a stored state, the next stacking
// number, snapping a dropped pane onto the rails, following anchored edges and clamping a pane
// into the viewport. Positions here are relative to the viewport's top left corner.
import type { LayoutPane, LayoutState, PaneAnchors } from './api.ts';

export interface Size {
  width: number;
  height: number;
}

export interface PaneBox {
  x: number;
  y: number;
  w: number;
  h: number;
}

export function emptyLayoutState(): LayoutState {
  return { meta: { version: 1 }, panes: [], overlays: [], policy: { clampToViewport: true } };
}

const isRecord = (value: unknown): value is Record<string, unknown> =>
  typeof value === 'object' && value !== null && !Array.isArray(value);
const isFiniteNumber = (value: unknown): value is number => typeof value === 'number' && Number.isFinite(value);

function isPane(value: unknown): value is LayoutPane {
  if (!isRecord(value)) return false;
  const { key, tag, visible, x, y, z, collapsed, width, height, anchors, attrs } = value;
  return (
    typeof key === 'string' &&
    typeof tag === 'string' &&
    typeof visible === 'boolean' &&
    typeof collapsed === 'boolean' &&
    isFiniteNumber(x) &&
    isFiniteNumber(y) &&
    isFiniteNumber(z) &&
    (width === undefined || isFiniteNumber(width)) &&
    (height === undefined || isFiniteNumber(height)) &&
    (anchors === undefined || isRecord(anchors)) &&
    (attrs === undefined || (isRecord(attrs) && Object.values(attrs).every((text) => typeof text === 'string')))
  );
}

// Checks a state read from outside and returns a copy of it; the store never keeps the
// caller's object. A pane that could not be shown (no key, no tag, a position that is no
// number) makes the whole state invalid rather than crash the page later.
export function validateLayoutState(value: unknown): LayoutState {
  if (!isRecord(value) || !isRecord(value.meta) || value.meta.version !== 1) {
    throw new Error('[layout] invalid layout state (version)');
  }
  if (!Array.isArray(value.panes) || !Array.isArray(value.overlays)) {
    throw new Error('[layout] invalid layout state (arrays)');
  }
  value.panes.forEach((pane, index) => {
    if (!isPane(pane)) throw new Error(`[layout] invalid layout state (pane ${index})`);
  });
  const copy = structuredClone(value) as unknown as LayoutState;
  const clamp = isRecord(value.policy) ? value.policy.clampToViewport !== false : true;
  return { meta: { version: 1 }, panes: copy.panes, overlays: copy.overlays, policy: { clampToViewport: clamp } };
}

// One more than the highest stacking number of the visible panes, or 1 when none is visible.
export function nextZ(panes: readonly LayoutPane[]): number {
  return panes.filter((pane) => pane.visible).reduce((top, pane) => Math.max(top, pane.z + 1), 1);
}

export interface DropResult {
  x: number;
  y: number;
  anchors?: PaneAnchors;
}

// A pane dropped within `snap` of a rail lands on it and is anchored to that side; the nearer
// rail wins, the left (top) one on a tie. A side that did not snap keeps the dropped position.
export function snapDrop(box: PaneBox, viewport: Size, rail: number, snap: number): DropResult {
  const horizontal = snapAxisOnDrop(box.x, box.w, viewport.width, rail, snap);
  const vertical = snapAxisOnDrop(box.y, box.h, viewport.height, rail, snap);
  const anchors: PaneAnchors = {};
  if (horizontal.side) anchors.sideH = horizontal.side === 'start' ? 'left' : 'right';
  if (vertical.side) anchors.sideV = vertical.side === 'start' ? 'top' : 'bottom';
  const result: DropResult = { x: horizontal.position, y: vertical.position };
  if (anchors.sideH || anchors.sideV) result.anchors = anchors;
  return result;
}

function snapAxisOnDrop(position: number, size: number, extent: number, rail: number, snap: number) {
  const start = Math.abs(position - rail);
  const end = Math.abs(extent - (position + size) - rail);
  if (Math.min(start, end) > snap) return { position, side: null };
  return start <= end
    ? { position: rail, side: 'start' as const }
    : { position: Math.max(rail, extent - rail - size), side: 'end' as const };
}

// Where an anchored pane belongs: on the rail of each anchored side; an unanchored axis keeps
// its position.
export function anchoredPosition(box: PaneBox, anchors: PaneAnchors, viewport: Size, rail: number) {
  const x =
    anchors.sideH === 'left' ? rail : anchors.sideH === 'right' ? Math.max(rail, viewport.width - rail - box.w) : box.x;
  const y =
    anchors.sideV === 'top'
      ? rail
      : anchors.sideV === 'bottom'
        ? Math.max(rail, viewport.height - rail - box.h)
        : box.y;
  return { x, y };
}

// The margin to clamp with: a given number (whole, at least 0), else the configured one.
export function clampMargin(given: number | undefined, configured: number): number {
  return given !== undefined && Number.isFinite(given) ? Math.max(0, Math.trunc(given)) : configured;
}

// Keeps a pane `margin` away from every edge; `label` names it in the error of a pane that
// cannot fit at all.
export function clampIntoViewport(box: PaneBox, viewport: Size, margin: number, label: string) {
  const maxX = viewport.width - margin - box.w;
  const maxY = viewport.height - margin - box.h;
  if (maxX < margin || maxY < margin) {
    throw new Error(
      `[layout] pane too large to fit viewport: ${label} ${box.w}x${box.h} in ${viewport.width}x${viewport.height}`,
    );
  }
  return { x: Math.min(maxX, Math.max(margin, box.x)), y: Math.min(maxY, Math.max(margin, box.y)) };
}
