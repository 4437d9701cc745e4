// Which toolbar action a key press asks for. Pure, so the order of the rules can be read and
// tested apart from the element.
import { pathEntersFormField } from '../../tolva/base/interactive-elements.ts';

export const TOOL_KEYS: Readonly<Record<string, string>> = {
  v: 'select',
  s: 'stamp',
  b: 'stitch-pen',
  n: 'color-pen',
  e: 'erase',
  r: 'repeat-bracket',
  h: 'pan',
  z: 'zoom',
};

export interface KeyPress {
  key: string;
  ctrlKey: boolean;
  metaKey: boolean;
  altKey: boolean;
  shiftKey: boolean;
  /** The composed path, first target first. */
  path: readonly EventTarget[];
}

export type KeyAction =
  | { kind: 'abort' }
  | { kind: 'command'; id: string; preventAlways?: boolean }
  | { kind: 'space' }
  | { kind: 'tool'; tool: string }
  | null;

function tagOf(target: EventTarget): string {
  return (target as Element).localName ?? '';
}

/** A key typed into a form field (a select included), or one whose path passes through an
 *  open dialog, is not ours. */
export function isForeignKey(path: readonly EventTarget[]): boolean {
  if (pathEntersFormField(path)) return true;
  return path.some((target) => tagOf(target) === 'tolva-modal' && (target as Element).hasAttribute('open'));
}

export function keyAction(press: KeyPress, canvas: { interacting: boolean; hasSelection: boolean }): KeyAction {
  if (isForeignKey(press.path)) return null;
  const key = press.key;
  if (key === 'Escape') {
    if (canvas.interacting) return { kind: 'abort' };
    return { kind: 'command', id: canvas.hasSelection ? 'tesk.selection.deselect' : 'tesk.clipboard.clear' };
  }
  if (canvas.interacting) return null;
  const lower = key.toLowerCase();
  const mod = press.ctrlKey || press.metaKey;
  if (key === 'Delete' || key === 'Backspace') return { kind: 'command', id: 'tesk.selection.clear' };
  if (mod && lower === 'a') return { kind: 'command', id: 'tesk.selection.all', preventAlways: true };
  if (mod && lower === 'c') return { kind: 'command', id: 'tesk.selection.copy' };
  if (mod && lower === 'x') return { kind: 'command', id: 'tesk.selection.cut' };
  if (!mod && !press.altKey && lower === 'd') return { kind: 'command', id: 'tesk.selection.deselect' };
  if (!mod && !press.altKey && lower === 'f') return { kind: 'command', id: 'tesk.selection.fillStitch' };
  if (key === ' ') return { kind: 'space' };
  if (mod && lower === 'z') {
    return { kind: 'command', id: press.shiftKey ? 'tesk.history.redo' : 'tesk.history.undo', preventAlways: true };
  }
  if (mod || press.altKey) return null;
  const tool = TOOL_KEYS[lower];
  return tool === undefined ? null : { kind: 'tool', tool };
}
