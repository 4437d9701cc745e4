import { test } from 'node:test';
import assert from 'node:assert/strict';
import type { KeyPayload, Modifiers } from '../system-input-manager/api.ts';
import type { ShortcutBinding } from './api.ts';
import { formatShortcut, matchesBinding, ShortcutService } from './shortcut-service.ts';

const mods = (...held: Array<keyof Modifiers>): Modifiers => ({
  shift: held.includes('shift'),
  alt: held.includes('alt'),
  ctrl: held.includes('ctrl'),
  meta: held.includes('meta'),
  space: held.includes('space'),
});
const palette: ShortcutBinding = { key: 'p', modifiers: ['ctrl', 'shift'] };

test('binding matching: layout-independent codes, the Mac rule and Space held', () => {
  const cases: Array<[string, ShortcutBinding, string, string, Modifiers, boolean, boolean]> = [
    ['plain ctrl+shift+p', palette, 'P', 'KeyP', mods('ctrl', 'shift'), false, true],
    ['another layout, same physical key', palette, 'з', 'KeyP', mods('ctrl', 'shift'), false, true],
    ['space held', palette, 'P', 'KeyP', mods('ctrl', 'shift', 'space'), false, false],
    ['shift missing', palette, 'p', 'KeyP', mods('ctrl'), false, false],
    ['alt extra', palette, 'P', 'KeyP', mods('ctrl', 'shift', 'alt'), false, false],
    ['command for ctrl on a Mac', palette, 'P', 'KeyP', mods('meta', 'shift'), true, true],
    ['command is not ctrl elsewhere', palette, 'P', 'KeyP', mods('meta', 'shift'), false, false],
    ['meta ignored outside a Mac', { key: 'k' }, 'k', 'KeyK', mods('meta'), false, true],
    ['meta blocks a plain binding on a Mac', { key: 'k' }, 'k', 'KeyK', mods('meta'), true, false],
    ['ctrl blocks a plain binding', { key: 'k' }, 'k', 'KeyK', mods('ctrl'), false, false],
    ['named keys', { key: 'Escape' }, 'Escape', 'Escape', mods(), false, true],
  ];
  for (const [name, binding, key, code, modifiers, isMac, expected] of cases)
    assert.equal(matchesBinding(binding, { key, code, modifiers }, isMac), expected, name);
  assert.equal(formatShortcut(palette), 'Ctrl+Shift+P');
  assert.equal(formatShortcut({ key: 'k', modifiers: ['meta', 'alt', 'ctrl'] }), 'Ctrl+Alt+Meta+K');
});

function fixture(enabled = true) {
  const log: string[] = [];
  const ran: string[] = [];
  const service = new ShortcutService({
    isMac: false,
    isEnabled: () => enabled,
    execute: async (id) => void ran.push(id),
    log: (m) => log.push(m),
    warn: (m) => log.push(`warn: ${m}`),
    error: (m) => log.push(`error: ${m}`),
  });
  return { service, log, ran };
}

// A key payload whose raw event reports its path and records what the service did to it.
function press(path: Array<Record<string, unknown>>, key = 'P', modifiers = mods('ctrl', 'shift')) {
  const elements = path.map((fields) => ({
    getAttribute: (name: string) => (fields[name] as string | undefined) ?? null,
    hasAttribute: (name: string) => name in fields,
    ...fields,
  }));
  const raw = {
    prevented: false,
    composedPath: () => elements,
    preventDefault() {
      this.prevented = true;
    },
    stopPropagation() {},
    ctrlKey: modifiers.ctrl,
    metaKey: modifiers.meta,
    altKey: modifiers.alt,
  };
  const payload = {
    key,
    code: 'KeyP',
    modifiers,
    repeat: false,
    surfaceId: null,
    rawEvent: raw,
  } as unknown as KeyPayload;
  return { payload, raw };
}

test('keys in text fields and open modals stay with the page; elsewhere the binding runs', () => {
  const { service, ran } = fixture();
  service.load([{ actionId: 'common.commandPalette.show', key: 'p', modifiers: ['ctrl', 'shift'] }]);
  for (const path of [
    [{ localName: 'input' }],
    [{ localName: 'span' }, { localName: 'tolva-input' }],
    [{ localName: 'button' }, { localName: 'tolva-modal', open: '' }],
  ]) {
    const { payload, raw } = press(path);
    service.handleKeyDown(payload);
    assert.equal(raw.prevented, false, path.map((e) => e.localName).join('>'));
  }
  const { payload, raw } = press([{ localName: 'div' }, { localName: 'tolva-modal' }]);
  service.handleKeyDown(payload);
  assert.equal(raw.prevented, true, 'a closed modal does not hold keys');
  assert.deepEqual(ran, ['common.commandPalette.show']);
});

test('a disabled command swallows its key without running', () => {
  const { service, ran } = fixture(false);
  service.load([{ actionId: 'a', key: 'p', modifiers: ['ctrl', 'shift'] }]);
  const { payload, raw } = press([{ localName: 'div' }]);
  service.handleKeyDown(payload);
  assert.deepEqual([raw.prevented, ran], [true, []]);
});

test('clipboard keys stay with a page that handles the clipboard itself', () => {
  const { service, ran } = fixture();
  service.load([{ actionId: 'copy', key: 'c', modifiers: ['ctrl'] }]);
  const inside = press([{ localName: 'div', 'data-native-clipboard-surface': '' }], 'c', mods('ctrl'));
  service.handleKeyDown(inside.payload);
  const outside = press([{ localName: 'div' }], 'c', mods('ctrl'));
  service.handleKeyDown(outside.payload);
  assert.deepEqual([inside.raw.prevented, outside.raw.prevented, ran], [false, true, ['copy']]);
});

test('setBinding reports a conflict, keeps both, and the first in map order wins', () => {
  const { service, log, ran } = fixture();
  service.load([
    { actionId: 'first', key: 'k', modifiers: ['ctrl'] },
    { actionId: 'second', key: 'j' },
  ]);
  service.setBinding('second', { key: 'K', modifiers: ['ctrl'] });
  assert.deepEqual(log.slice(1), [
    'warn: Shortcut conflict: Ctrl+K is already used by first',
    'Updated binding for second: Ctrl+K',
  ]);
  service.handleKeyDown(press([{ localName: 'div' }], 'k', mods('ctrl')).payload);
  assert.deepEqual(ran, ['first']);
  assert.equal(log[0], 'Loaded 2 shortcuts for 2 actions from manifests');
});
