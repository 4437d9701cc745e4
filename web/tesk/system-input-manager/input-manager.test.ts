import { test } from 'node:test';
import assert from 'node:assert/strict';
import type { EventBus } from '../system-events/api.ts';
import { ActiveToolState } from '../system-tesk-infrastructure/state-services.ts';
import { InputManagerImpl } from './input-manager.ts';
import { TapGuard, FINGER_TAP } from './tap-guard.ts';

// A window stand-in that keeps the listeners, and events as plain records.
function fixture() {
  const handlers = new Map<string, Array<(event: unknown) => void>>();
  const target = {
    addEventListener: (type: string, handler: (event: unknown) => void) =>
      handlers.set(type, [...(handlers.get(type) ?? []), handler]),
    removeEventListener: (type: string, handler: (event: unknown) => void) =>
      handlers.set(
        type,
        (handlers.get(type) ?? []).filter((h) => h !== handler),
      ),
  };
  const published: string[] = [];
  const events = { publish: (topic: { name: string }) => published.push(topic.name), subscribe: () => () => {} };
  const tools = new ActiveToolState();
  const manager = new InputManagerImpl(target as unknown as Window, events as unknown as EventBus, tools);
  const fire = (type: string, fields: Record<string, unknown>) => {
    const event = {
      composedPath: () => (fields.path as unknown[]) ?? [],
      preventDefault() {
        this.defaultPrevented = true;
      },
      stopPropagation() {},
      cancelable: true,
      defaultPrevented: false,
      ...fields,
    };
    for (const handler of handlers.get(type) ?? []) handler(event);
    return event;
  };
  return { manager, tools, published, fire, handlers };
}

const pointer = (pointerId: number, clientX: number, clientY: number, extra: Record<string, unknown> = {}) => ({
  pointerId,
  clientX,
  clientY,
  pointerType: 'mouse',
  button: 0,
  ...extra,
});

// An element on a path, answering what the path helpers ask.
const element = (localName: string, attributes: Record<string, string> = {}) => ({
  localName,
  getAttribute: (name: string) => attributes[name] ?? null,
  hasAttribute: (name: string) => name in attributes,
  getBoundingClientRect: () => ({ left: 0, top: 0 }),
  setPointerCapture() {},
  hasPointerCapture: () => false,
  releasePointerCapture() {},
});

test('Space switches to pan on the first press only and back on release or blur', () => {
  const { tools, fire } = fixture();
  const heard: string[] = [];
  tools.subscribe(() => heard.push(tools.getActiveTool()));
  fire('keydown', { key: ' ', code: 'Space', repeat: false });
  fire('keydown', { key: ' ', code: 'Space', repeat: true });
  assert.equal(tools.getActiveTool(), 'pan');
  fire('keyup', { key: ' ', code: 'Space' });
  fire('keydown', { key: ' ', code: 'Space' });
  fire('blur', {});
  fire('blur', {});
  assert.deepEqual(heard, ['pan', 'stitch-pen', 'pan', 'stitch-pen']);
});

test('a cancelled pointer publishes cancel then up; secondary buttons keep their own topics', () => {
  const { published, fire, manager } = fixture();
  fire('pointerdown', pointer(1, 10, 10));
  assert.equal(manager.getActivePointerCount(), 1);
  fire('pointercancel', pointer(1, 10, 10));
  fire('pointerdown', pointer(2, 0, 0, { button: 2 }));
  fire('pointermove', pointer(2, 3, 0, { button: 2 }));
  fire('pointerup', pointer(2, 3, 0, { button: 2 }));
  fire('pointermove', pointer(3, 1, 1));
  assert.deepEqual(published, [
    'input:pointer:down',
    'input:pointer:cancel',
    'input:pointer:up',
    'input:pointer:secondary:down',
    'input:pointer:secondary:move',
    'input:pointer:secondary:up',
    'input:pointer:hover',
  ]);
  assert.equal(manager.getActivePointerCount(), 0);
});

test('a drag starts past 5 px, never from a button inside the draggable', () => {
  const handle = element('div', { 'data-draggable': 'true', 'data-input-surface': 'pane-1' });
  const { published, fire, manager } = fixture();
  fire('pointerdown', pointer(1, 0, 0, { path: [handle] }));
  assert.equal(manager.getActivePointerCountOnSurface('pane-1'), 1);
  fire('pointermove', pointer(1, 3, 4));
  fire('pointermove', pointer(1, 3, 5));
  fire('pointermove', pointer(1, 9, 9));
  fire('pointerup', pointer(1, 9, 9));
  assert.deepEqual(published, [
    'input:pointer:down',
    'input:pointer:move',
    'input:drag:start',
    'input:drag:over',
    'input:drag:end',
    'input:pointer:up',
  ]);
  const other = fixture();
  other.fire('pointerdown', pointer(1, 0, 0, { path: [element('button'), handle] }));
  other.fire('pointermove', pointer(1, 30, 0));
  assert.ok(!other.published.includes('input:drag:start'));
});

test('ctrl+wheel never zooms, ctrl+t is cancelled, and destroy removes every listener', () => {
  const { fire, handlers, manager } = fixture();
  assert.equal(fire('wheel', { ctrlKey: true, deltaY: 1, clientX: 0, clientY: 0 }).defaultPrevented, true);
  assert.equal(fire('wheel', { ctrlKey: false, deltaY: 1, clientX: 0, clientY: 0 }).defaultPrevented, false);
  assert.equal(fire('keydown', { key: 'T', ctrlKey: true }).defaultPrevented, true);
  manager.destroy();
  assert.equal([...handlers.values()].flat().length, 0);
});

test('a third quick tap after a cancelled second counts as a first again', () => {
  const guard = new TapGuard(FINGER_TAP);
  assert.deepEqual(
    [guard.tap(0, 0, 0), guard.tap(300, 40, 20), guard.tap(400, 40, 20), guard.tap(900, 40, 20)],
    [false, true, false, false],
  );
});
