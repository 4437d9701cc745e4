// The entries of the kernel's four catalogs as manifests contribute them, and how a raw list
// becomes entries. Items that are not objects are skipped.
import { optionalNumber, rawEntries, textMembers, withoutUndefined } from './contribution-entries.ts';

export interface ShortcutContribution {
  actionId: string;
  key: string;
  modifiers?: string[];
}

export interface CursorPolicyContribution {
  toolId: string;
  cursor: unknown;
}

export interface SerializerContribution {
  id: unknown;
  kind: unknown;
  [field: string]: unknown;
}

export interface PaneAnchors {
  sideH?: 'left' | 'right';
  sideV?: 'top' | 'bottom';
}

export interface PaneDefault {
  key: string;
  tag: string;
  x: number;
  y: number;
  width?: number;
  height?: number;
  collapsed: boolean;
  header?: string;
  headerKey?: string;
  showCloseButton: boolean;
  defaultVisible: boolean;
  attrs?: Record<string, unknown>;
  anchors?: PaneAnchors;
}

// Only text modifiers are kept; an empty list becomes absent.
export function normalizeShortcuts(raw: unknown): ShortcutContribution[] {
  return rawEntries(raw).map((entry) => {
    const modifiers = Array.isArray(entry.modifiers)
      ? entry.modifiers.filter((m): m is string => typeof m === 'string')
      : [];
    return withoutUndefined({
      actionId: String(entry.actionId),
      key: String(entry.key),
      modifiers: modifiers.length > 0 ? modifiers : undefined,
    });
  });
}

export function normalizeCursorPolicies(raw: unknown): CursorPolicyContribution[] {
  return rawEntries(raw).map((entry) => ({ toolId: String(entry.toolId), cursor: entry.cursor }));
}

// Every field is kept as it stands.
export function normalizeSerializers(raw: unknown): SerializerContribution[] {
  return rawEntries(raw).map((entry) => ({ ...entry, id: entry.id, kind: entry.kind }));
}

function normalizeAnchors(value: unknown): PaneAnchors | undefined {
  if (typeof value !== 'object' || value === null) return undefined;
  const { sideH, sideV } = value as { sideH?: unknown; sideV?: unknown };
  const anchors: PaneAnchors = {};
  if (sideH === 'left' || sideH === 'right') anchors.sideH = sideH;
  if (sideV === 'top' || sideV === 'bottom') anchors.sideV = sideV;
  return anchors.sideH || anchors.sideV ? anchors : undefined;
}

export function normalizePanes(raw: unknown): PaneDefault[] {
  return rawEntries(raw).map((entry) =>
    withoutUndefined({
      key: String(entry.key),
      tag: String(entry.tag),
      x: optionalNumber(entry.x) ?? 0,
      y: optionalNumber(entry.y) ?? 0,
      width: optionalNumber(entry.width),
      height: optionalNumber(entry.height),
      collapsed: entry.collapsed === true,
      ...textMembers(entry, ['header', 'headerKey'] as const),
      showCloseButton: entry.showCloseButton === true,
      defaultVisible: entry.defaultVisible === true,
      attrs:
        typeof entry.attrs === 'object' && entry.attrs !== null ? (entry.attrs as Record<string, unknown>) : undefined,
      anchors: normalizeAnchors(entry.anchors),
    }),
  );
}
