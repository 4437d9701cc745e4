// KEYBOARD_SHORTCUTS@1: key bindings of commands, from the manifests' shortcut catalog.
import { serviceToken } from '../kernel/service-token.ts';

export type ShortcutModifier = 'ctrl' | 'shift' | 'alt' | 'meta';

export interface ShortcutBinding {
  key: string;
  modifiers?: ShortcutModifier[];
}

export interface KeyboardShortcuts {
  getShortcut(actionId: string): ShortcutBinding | undefined;
  getBinding(actionId: string): ShortcutBinding | undefined;
  getAllShortcuts(): Map<string, ShortcutBinding>;
  setBinding(actionId: string, binding: ShortcutBinding): void;
  formatShortcut(binding: ShortcutBinding): string;
}

export const KEYBOARD_SHORTCUTS = serviceToken<KeyboardShortcuts>('KEYBOARD_SHORTCUTS@1');
