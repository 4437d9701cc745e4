// Bindings of commands to keys, rebuilt from the shortcut catalog, and the dispatch of each
// input:key:down to the first matching binding.
import type { KeyPayload } from '../system-input-manager/api.ts';
import type { ShortcutBinding, ShortcutModifier, KeyboardShortcuts } from './api.ts';
import {
  documentHasDocumentClipboardRoot,
  eventInsideOpenModal,
  eventTargetsDocumentClipboardRoot,
  eventTargetsNativeClipboardSurface,
  eventTargetsTextEntrySurface,
  isNativeClipboardShortcut,
} from './key-targets.ts';

const MODIFIER_ORDER: ReadonlyArray<[ShortcutModifier, string]> = [
  ['ctrl', 'Ctrl'],
  ['shift', 'Shift'],
  ['alt', 'Alt'],
  ['meta', 'Meta'],
];

export function formatShortcut(binding: ShortcutBinding): string {
  const held = new Set(binding.modifiers ?? []);
  return [
    ...MODIFIER_ORDER.filter(([name]) => held.has(name)).map(([, label]) => label),
    binding.key.toUpperCase(),
  ].join('+');
}

// Letter bindings match by physical key code too, so they work on any keyboard layout. On a
// Mac the Command key stands in for Ctrl.
export function matchesBinding(
  binding: ShortcutBinding,
  payload: Pick<KeyPayload, 'key' | 'code' | 'modifiers'>,
  isMac: boolean,
): boolean {
  const wanted = new Set(binding.modifiers ?? []);
  const { modifiers } = payload;
  const key = binding.key.toUpperCase();
  if (payload.key.toUpperCase() !== key && payload.code !== `Key${key}` && payload.code.toUpperCase() !== `KEY${key}`)
    return false;
  if (wanted.has('ctrl')) {
    if (!(modifiers.ctrl || (isMac && modifiers.meta))) return false;
  } else {
    if (modifiers.ctrl) return false;
    if (isMac && modifiers.meta && !wanted.has('meta')) return false;
  }
  if (modifiers.shift !== wanted.has('shift') || modifiers.alt !== wanted.has('alt')) return false;
  if (wanted.has('meta') && !modifiers.meta) return false;
  return !modifiers.space;
}

const sameBinding = (a: ShortcutBinding, b: ShortcutBinding) => {
  const set = (binding: ShortcutBinding) => [...new Set(binding.modifiers ?? [])].sort().join(',');
  return a.key.toLowerCase() === b.key.toLowerCase() && set(a) === set(b);
};

export interface ShortcutDeps {
  isMac: boolean;
  isEnabled(actionId: string): boolean;
  execute(actionId: string): Promise<unknown>;
  log(message: string): void;
  warn(message: string): void;
  error(message: string, error: unknown): void;
  document?: Document;
}

export class ShortcutService implements KeyboardShortcuts {
  private bindings = new Map<string, ShortcutBinding[]>();

  constructor(private readonly deps: ShortcutDeps) {}

  // Rebuilding discards bindings set through setBinding.
  load(entries: ReadonlyArray<{ actionId: string; key: string; modifiers?: string[] }>): void {
    const bindings = new Map<string, ShortcutBinding[]>();
    for (const { actionId, key, modifiers } of entries) {
      const binding: ShortcutBinding = modifiers ? { key, modifiers: modifiers as ShortcutModifier[] } : { key };
      bindings.set(actionId, [...(bindings.get(actionId) ?? []), binding]);
    }
    this.bindings = bindings;
    this.deps.log(`Loaded ${entries.length} shortcuts for ${bindings.size} actions from manifests`);
  }

  getShortcut(actionId: string): ShortcutBinding | undefined {
    return this.bindings.get(actionId)?.[0];
  }

  getBinding(actionId: string): ShortcutBinding | undefined {
    return this.getShortcut(actionId);
  }

  getAllShortcuts(): Map<string, ShortcutBinding> {
    const all = new Map<string, ShortcutBinding>();
    for (const [actionId, list] of this.bindings) if (list[0]) all.set(actionId, list[0]);
    return all;
  }

  // A conflict is reported; the other action keeps its binding.
  setBinding(actionId: string, binding: ShortcutBinding): void {
    const formatted = formatShortcut(binding);
    const owner = [...this.bindings].find(([, list]) => list.some((entry) => sameBinding(entry, binding)))?.[0];
    if (owner !== undefined && owner !== actionId)
      this.deps.warn(`Shortcut conflict: ${formatted} is already used by ${owner}`);
    this.bindings.set(actionId, [binding]);
    this.deps.log(`Updated binding for ${actionId}: ${formatted}`);
  }

  formatShortcut(binding: ShortcutBinding): string {
    return formatShortcut(binding);
  }

  handleKeyDown(payload: KeyPayload): void {
    const event = payload.rawEvent;
    if (eventTargetsTextEntrySurface(event) || eventInsideOpenModal(event)) return;
    if (
      isNativeClipboardShortcut(payload) &&
      (eventTargetsNativeClipboardSurface(event) ||
        eventTargetsDocumentClipboardRoot(event) ||
        documentHasDocumentClipboardRoot(this.deps.document))
    )
      return;
    for (const [actionId, list] of this.bindings) {
      if (!list.some((binding) => matchesBinding(binding, payload, this.deps.isMac))) continue;
      event.preventDefault();
      event.stopPropagation();
      if (!this.deps.isEnabled(actionId)) return;
      this.deps.execute(actionId).catch((error) => this.deps.error(`Error executing shortcut for ${actionId}:`, error));
      return;
    }
  }
}
