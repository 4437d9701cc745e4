// Normalises what a manifest contributes to the shared catalogs and registries. Keys other
// than the ones below are ignored; malformed entries (not objects) are skipped.
export interface OverlayContribution {
  id: string;
  tag: string;
  order?: number;
}

export interface ToolContribution {
  id: string;
  commandId?: string;
  label?: string;
  labelKey?: string;
  icon?: unknown;
  category?: unknown;
  order?: number;
  tooltip?: string;
  tooltipKey?: string;
}

export interface ActionContribution {
  id: string;
  title?: string;
  titleKey?: string;
  category?: string;
  categoryKey?: string;
  when?: string;
  icon?: string;
  tooltip?: string;
  tooltipKey?: string;
}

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

export interface NormalizedContributions {
  overlays: OverlayContribution[];
  tools: ToolContribution[];
  actions: ActionContribution[];
  shortcuts: ShortcutContribution[];
  cursorPolicies: CursorPolicyContribution[];
  serializers: SerializerContribution[];
  panes: PaneDefault[];
}

type Entry = Record<string, unknown>;

function entries(list: unknown): Entry[] {
  return Array.isArray(list) ? list.filter((item): item is Entry => typeof item === 'object' && item !== null) : [];
}

function nested(contributes: Record<string, unknown> | undefined, outer: string, inner: string): unknown {
  const group = contributes?.[outer];
  return typeof group === 'object' && group !== null ? (group as Record<string, unknown>)[inner] : undefined;
}

// Copies the named members whose values are texts; other values are dropped.
function texts<T extends string>(entry: Entry, names: readonly T[]): Partial<Record<T, string>> {
  const out: Partial<Record<T, string>> = {};
  for (const name of names) if (typeof entry[name] === 'string') out[name] = entry[name] as string;
  return out;
}

function optionalNumber(value: unknown): number | undefined {
  return typeof value === 'number' ? value : undefined;
}

function withoutUndefined<T extends object>(value: T): T {
  for (const key of Object.keys(value) as Array<keyof T>) if (value[key] === undefined) delete value[key];
  return value;
}

export function normalizeOverlays(contributes?: Record<string, unknown>): OverlayContribution[] {
  return entries(nested(contributes, 'ui', 'overlays'))
    .filter((entry) => typeof entry.id === 'string' && typeof entry.tag === 'string')
    .map((entry) =>
      withoutUndefined({ id: entry.id as string, tag: entry.tag as string, order: optionalNumber(entry.order) }),
    );
}

export function normalizeTools(contributes?: Record<string, unknown>): ToolContribution[] {
  return entries(contributes?.tools).map((entry) => {
    const id = String(entry.id);
    if (typeof entry.label !== 'string' && typeof entry.labelKey !== 'string') {
      throw new Error(`Tool "${id}" must declare either "label" or "labelKey"`);
    }
    return withoutUndefined({
      id,
      ...texts(entry, ['commandId', 'label', 'labelKey', 'tooltip', 'tooltipKey'] as const),
      icon: entry.icon,
      category: entry.category,
      order: optionalNumber(entry.order),
    });
  });
}

export function normalizeActions(contributes?: Record<string, unknown>): ActionContribution[] {
  return entries(contributes?.actions)
    .filter((entry) => typeof entry.id === 'string')
    .map((entry) => ({
      id: entry.id as string,
      ...texts(entry, [
        'title',
        'titleKey',
        'category',
        'categoryKey',
        'when',
        'icon',
        'tooltip',
        'tooltipKey',
      ] as const),
    }));
}

export function normalizeShortcuts(contributes?: Record<string, unknown>): ShortcutContribution[] {
  return entries(contributes?.shortcuts).map((entry) => {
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

export function normalizeCursorPolicies(contributes?: Record<string, unknown>): CursorPolicyContribution[] {
  return entries(contributes?.cursorPolicies).map((entry) => ({ toolId: String(entry.toolId), cursor: entry.cursor }));
}

export function normalizeSerializers(contributes?: Record<string, unknown>): SerializerContribution[] {
  return entries(contributes?.serializers).map((entry) => ({ ...entry, id: entry.id, kind: entry.kind }));
}

function normalizeAnchors(value: unknown): PaneAnchors | undefined {
  if (typeof value !== 'object' || value === null) return undefined;
  const { sideH, sideV } = value as { sideH?: unknown; sideV?: unknown };
  const anchors: PaneAnchors = {};
  if (sideH === 'left' || sideH === 'right') anchors.sideH = sideH;
  if (sideV === 'top' || sideV === 'bottom') anchors.sideV = sideV;
  return anchors.sideH || anchors.sideV ? anchors : undefined;
}

export function normalizePanes(contributes?: Record<string, unknown>): PaneDefault[] {
  return entries(nested(contributes, 'layoutDefaults', 'panes')).map((entry) =>
    withoutUndefined({
      key: String(entry.key),
      tag: String(entry.tag),
      x: optionalNumber(entry.x) ?? 0,
      y: optionalNumber(entry.y) ?? 0,
      width: optionalNumber(entry.width),
      height: optionalNumber(entry.height),
      collapsed: entry.collapsed === true,
      ...texts(entry, ['header', 'headerKey'] as const),
      showCloseButton: entry.showCloseButton === true,
      defaultVisible: entry.defaultVisible === true,
      attrs:
        typeof entry.attrs === 'object' && entry.attrs !== null ? (entry.attrs as Record<string, unknown>) : undefined,
      anchors: normalizeAnchors(entry.anchors),
    }),
  );
}

export function normalizeContributions(contributes?: Record<string, unknown>): NormalizedContributions {
  return {
    overlays: normalizeOverlays(contributes),
    tools: normalizeTools(contributes),
    actions: normalizeActions(contributes),
    shortcuts: normalizeShortcuts(contributes),
    cursorPolicies: normalizeCursorPolicies(contributes),
    serializers: normalizeSerializers(contributes),
    panes: normalizePanes(contributes),
  };
}
