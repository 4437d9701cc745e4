// Where floating panels go: the popover's placements in both writing directions with the
// window clamp, and the select list's effective side. Pure functions over rectangles.

export interface Rect {
  left: number;
  top: number;
  right: number;
  bottom: number;
}

export const WINDOW_MARGIN = 8;

export type PopoverPlacement =
  | 'bottom-start'
  | 'bottom-end'
  | 'top-start'
  | 'top-end'
  | 'right-start'
  | 'right-end'
  | 'left-start';

// The panel's top-left corner for a placement, kept 8 px inside the window (right and
// bottom edges first, then left and top). It never flips to the other side.
export function popoverPosition(
  anchor: Rect,
  panel: { width: number; height: number },
  placement: string,
  offset: number,
  rtl: boolean,
  viewport: { width: number; height: number },
): { x: number; y: number } {
  const { width: w, height: h } = panel;
  const startX = rtl ? anchor.right - w : anchor.left;
  const endX = rtl ? anchor.left : anchor.right - w;
  const beforeX = rtl ? anchor.right + offset : anchor.left - w - offset;
  const afterX = rtl ? anchor.left - w - offset : anchor.right + offset;
  const positions: Record<string, [number, number]> = {
    'bottom-start': [startX, anchor.bottom + offset],
    'bottom-end': [endX, anchor.bottom + offset],
    'top-start': [startX, anchor.top - h - offset],
    'top-end': [endX, anchor.top - h - offset],
    'right-start': [afterX, anchor.top],
    'right-end': [afterX, anchor.bottom - h],
    'left-start': [beforeX, anchor.top],
  };
  let [x, y] = positions[placement] ?? positions['bottom-start']!;
  x = Math.min(x, viewport.width - WINDOW_MARGIN - w);
  y = Math.min(y, viewport.height - WINDOW_MARGIN - h);
  x = Math.max(x, WINDOW_MARGIN);
  y = Math.max(y, WINDOW_MARGIN);
  return { x, y };
}

// The side a select list opens on: the asked side unless the list does not fit there and
// the other side has more room.
export function effectiveListPlacement(
  asked: 'top' | 'bottom',
  trigger: Pick<Rect, 'top' | 'bottom'>,
  listHeight: number,
  gap: number,
  viewportHeight: number,
): 'top' | 'bottom' {
  const below = viewportHeight - WINDOW_MARGIN - trigger.bottom - gap;
  const above = trigger.top - gap - WINDOW_MARGIN;
  if (asked === 'top') return listHeight > above && below > above ? 'bottom' : 'top';
  return listHeight > below && above > below ? 'top' : 'bottom';
}

// The portaled select list's corner: the trigger's left edge and the side's y, both kept
// 8 px inside the window.
export function selectListPosition(
  trigger: Rect,
  panelHeight: number,
  side: 'top' | 'bottom',
  gap: number,
  viewport: { width: number; height: number },
): { x: number; y: number } {
  const width = trigger.right - trigger.left;
  const clamp = (n: number, low: number, high: number) => Math.min(Math.max(n, low), Math.max(low, high));
  const x = clamp(trigger.left, WINDOW_MARGIN, viewport.width - WINDOW_MARGIN - width);
  const y0 = side === 'top' ? trigger.top - panelHeight - gap : trigger.bottom + gap;
  return { x, y: clamp(y0, WINDOW_MARGIN, viewport.height - WINDOW_MARGIN - panelHeight) };
}

// ---- select list helpers --------------------------------------------------------------

export interface SelectOption {
  value: string;
  label: string;
  group?: string;
  disabled?: boolean;
}

// The options whose label holds the query (both lower-cased), with their indexes.
export function filterOptions(options: readonly SelectOption[], query: string, searchable: boolean): number[] {
  const q = query.toLowerCase();
  const all = options.map((_, i) => i);
  if (!searchable || q === '') return all;
  return all.filter((i) => options[i]!.label.toLowerCase().includes(q));
}

export function navigableIndexes(options: readonly SelectOption[], filtered: readonly number[]): number[] {
  return filtered.filter((i) => !options[i]!.disabled);
}

// One step among the navigable indexes, clamped at both ends; from none, down goes to the
// first and up to the last.
export function moveHighlight(current: number, navigable: readonly number[], direction: 1 | -1): number {
  if (navigable.length === 0) return -1;
  const at = navigable.indexOf(current);
  if (at < 0) return direction > 0 ? navigable[0]! : navigable[navigable.length - 1]!;
  return navigable[Math.min(navigable.length - 1, Math.max(0, at + direction))]!;
}

// Groups in the order of their first option; options keep their order.
export function groupOptions(options: readonly SelectOption[], indexes: readonly number[]) {
  const groups = new Map<string, number[]>();
  for (const i of indexes) {
    const name = options[i]!.group ?? '';
    const list = groups.get(name) ?? [];
    list.push(i);
    groups.set(name, list);
  }
  return [...groups].map(([name, members]) => ({ name, members }));
}
