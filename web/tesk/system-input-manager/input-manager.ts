// Listens on the window, keeps the held modifiers and pressed pointers, and publishes the
// input:* topics. Space held is the temporary pan tool.
import type { EventBus, Topic } from '../system-events/api.ts';
import type { ActiveToolStateApi } from '../system-tesk-infrastructure/api.ts';
import {
  INPUT_DRAG_CANCEL,
  INPUT_DRAG_END,
  INPUT_DRAG_OVER,
  INPUT_DRAG_START,
  INPUT_KEY_DOWN,
  INPUT_KEY_UP,
  INPUT_POINTER_CANCEL,
  INPUT_POINTER_DOWN,
  INPUT_POINTER_HOVER,
  INPUT_POINTER_MOVE,
  INPUT_POINTER_UP,
  INPUT_SECONDARY_DOWN,
  INPUT_SECONDARY_MOVE,
  INPUT_SECONDARY_UP,
  INPUT_WHEEL_SCROLL,
  type DragPayload,
  type InputManager,
  type KeyPayload,
  type ModifierName,
  type Modifiers,
  type Point,
  type PointerPayload,
} from './api.ts';
import {
  cancelDefault,
  draggableOf,
  isInsideOverlay,
  pathHasInteractive,
  surfaceElementOf,
  surfaceIdOf,
} from './event-paths.ts';
import { pathEntersFormField } from '../../tolva/base/interactive-elements.ts';
import { pageKeysHeld } from '../../tolva/base/key-layers.ts';
import { FINGER_TAP, PEN_TAP, TapGuard } from './tap-guard.ts';

export const DRAG_THRESHOLD_PX = 5;

interface PointerRecord {
  position: Point;
  pointerType: string;
  surfaceId: string | null;
  surfaceElement: Element | null;
  button?: number;
}

interface DragState {
  phase: 'idle' | 'potential' | 'dragging';
  element: Element | null;
  pointerId: number;
  start: Point;
  current: Point;
  hit: Element | null;
}

const IDLE: DragState = { phase: 'idle', element: null, pointerId: -1, start: [0, 0], current: [0, 0], hit: null };

const MODIFIER_KEYS: Record<string, ModifierName> = { Shift: 'shift', Control: 'ctrl', Alt: 'alt', Meta: 'meta' };

const localPoint = (element: Element | null, x: number, y: number): Point | undefined => {
  if (!element) return undefined;
  const box = element.getBoundingClientRect();
  return [x - box.left, y - box.top];
};

type Listener = [type: string, handler: (event: never) => void, options: AddEventListenerOptions];

export class InputManagerImpl implements InputManager {
  private readonly modifiers: Modifiers = { shift: false, alt: false, ctrl: false, meta: false, space: false };
  private readonly pointers = new Map<number, PointerRecord>();
  private drag: DragState = IDLE;
  private readonly fingerTaps = new TapGuard(FINGER_TAP);
  private readonly penTaps = new TapGuard(PEN_TAP);
  private readonly listeners: Listener[];

  constructor(
    private readonly target: Pick<Window, 'addEventListener' | 'removeEventListener'>,
    private readonly events: EventBus,
    private readonly tools: ActiveToolStateApi,
    private readonly now: () => number = () => performance.now(),
  ) {
    const capture = { capture: true };
    const active = { passive: false };
    this.listeners = [
      ['pointerdown', (e: PointerEvent) => this.onPointerDown(e), capture],
      ['pointermove', (e: PointerEvent) => this.onPointerMove(e), capture],
      ['pointerup', (e: PointerEvent) => this.onPointerUp(e), capture],
      ['pointercancel', (e: PointerEvent) => this.onPointerCancel(e), capture],
      ['lostpointercapture', (e: PointerEvent) => this.onLostCapture(e), capture],
      ['keydown', (e: KeyboardEvent) => this.onKeyDown(e), {}],
      ['keyup', (e: KeyboardEvent) => this.onKeyUp(e), {}],
      ['wheel', (e: WheelEvent) => this.onWheel(e), active],
      ['blur', () => this.onBlur(), {}],
      // Browser gestures inside the application's overlays.
      ['gesturestart', (e: Event) => this.blockInOverlay(e), active],
      ['gesturechange', (e: Event) => this.blockInOverlay(e), active],
      ['gestureend', (e: Event) => this.blockInOverlay(e), active],
      ['dblclick', (e: Event) => this.blockInOverlay(e), capture],
      ['touchstart', (e: TouchEvent) => this.onMultiTouch(e), active],
      ['touchmove', (e: TouchEvent) => this.onMultiTouch(e), active],
      ['touchstart', (e: TouchEvent) => this.onTouchTap(e), { passive: false, capture: true }],
      ['pointerdown', (e: PointerEvent) => this.onPenTap(e), { passive: false, capture: true }],
      ['contextmenu', (e: Event) => this.onContextMenu(e), capture],
    ];
    for (const [type, handler, options] of this.listeners)
      target.addEventListener(type, handler as EventListener, options);
  }

  isModifierDown(name: ModifierName): boolean {
    return this.modifiers[name];
  }

  getActivePointerCount(): number {
    return this.pointers.size;
  }

  hasMultiplePointers(): boolean {
    return this.pointers.size > 1;
  }

  getActivePointerCountOnSurface(surfaceId: string | null): number {
    if (surfaceId === null) return 0;
    return [...this.pointers.values()].filter((p) => p.surfaceId === surfaceId).length;
  }

  getActiveTouchCountOnSurface(surfaceId: string | null): number {
    if (surfaceId === null) return 0;
    return [...this.pointers.values()].filter((p) => p.surfaceId === surfaceId && p.pointerType === 'touch').length;
  }

  destroy(): void {
    for (const [type, handler, options] of this.listeners)
      this.target.removeEventListener(type, handler as EventListener, options);
  }

  // ---- pointers ----------------------------------------------------------------------

  private pointerPayload(event: PointerEvent, record?: PointerRecord): PointerPayload {
    const path = event.composedPath();
    const surfaceElement = record ? record.surfaceElement : surfaceElementOf(path);
    const surfaceId = record ? record.surfaceId : surfaceIdOf(path);
    this.modifiers.shift = event.shiftKey;
    this.modifiers.ctrl = event.ctrlKey;
    this.modifiers.alt = event.altKey;
    this.modifiers.meta = event.metaKey;
    const payload: PointerPayload = {
      surfaceId,
      position: [event.clientX, event.clientY],
      pressure: event.pointerType === 'pen' ? event.pressure : 1,
      pointerType: event.pointerType,
      modifiers: { ...this.modifiers },
      rawEvent: event,
    };
    const local = localPoint(surfaceElement, event.clientX, event.clientY);
    if (local) payload.position_local = local;
    if (record?.button !== undefined) payload.button = record.button;
    return payload;
  }

  private dragPayload(event: PointerEvent): DragPayload {
    return {
      surfaceId: surfaceIdOf(event.composedPath()),
      position: [event.clientX, event.clientY],
      modifiers: { ...this.modifiers },
      rawEvent: event,
      element: this.drag.element as Element,
      pointerId: this.drag.pointerId,
    };
  }

  private publish<P>(topic: Topic<P>, payload: P): void {
    this.events.publish(topic, payload as never);
  }

  private onPointerDown(event: PointerEvent): void {
    const path = event.composedPath();
    const record: PointerRecord = {
      position: [event.clientX, event.clientY],
      pointerType: event.pointerType,
      surfaceId: surfaceIdOf(path),
      surfaceElement: surfaceElementOf(path),
    };
    if (event.pointerType === 'mouse' && event.button !== 0) {
      record.button = event.button;
      this.pointers.set(event.pointerId, record);
      this.publish(INPUT_SECONDARY_DOWN, this.pointerPayload(event, record));
      return;
    }
    const draggable = draggableOf(path);
    if (draggable) {
      const start: Point = [event.clientX, event.clientY];
      const hit = (path[0] as Element | undefined) ?? draggable;
      this.drag = { phase: 'potential', element: draggable, pointerId: event.pointerId, start, current: start, hit };
    }
    this.pointers.set(event.pointerId, record);
    this.publish(INPUT_POINTER_DOWN, this.pointerPayload(event, record));
  }

  private onPointerMove(event: PointerEvent): void {
    const drag = this.drag;
    if (drag.phase !== 'idle' && event.pointerId === drag.pointerId) {
      drag.current = [event.clientX, event.clientY];
      if (drag.phase === 'potential') {
        const distance = Math.hypot(drag.current[0] - drag.start[0], drag.current[1] - drag.start[1]);
        if (distance > DRAG_THRESHOLD_PX) {
          drag.phase = 'dragging';
          drag.hit?.setPointerCapture?.(event.pointerId);
          cancelDefault(event);
          this.publish(INPUT_DRAG_START, this.dragPayload(event));
          return;
        }
      } else {
        cancelDefault(event);
        const record = this.pointers.get(event.pointerId);
        if (record) record.position = drag.current;
        this.publish(INPUT_DRAG_OVER, this.dragPayload(event));
        return;
      }
    }
    const record = this.pointers.get(event.pointerId);
    if (!record) {
      this.publish(INPUT_POINTER_HOVER, this.pointerPayload(event));
      return;
    }
    const delta: Point = [event.clientX - record.position[0], event.clientY - record.position[1]];
    record.position = [event.clientX, event.clientY];
    const topic = record.button !== undefined ? INPUT_SECONDARY_MOVE : INPUT_POINTER_MOVE;
    this.publish(topic, { ...this.pointerPayload(event, record), delta });
  }

  private endDrag(event: PointerEvent, topic: Topic<DragPayload> | null): void {
    const drag = this.drag;
    if (drag.phase === 'dragging' && topic) this.publish(topic, this.dragPayload(event));
    if (drag.hit?.hasPointerCapture?.(drag.pointerId)) drag.hit.releasePointerCapture(drag.pointerId);
    this.drag = IDLE;
  }

  private onPointerUp(event: PointerEvent): void {
    if (this.drag.phase !== 'idle' && event.pointerId === this.drag.pointerId) this.endDrag(event, INPUT_DRAG_END);
    const record = this.pointers.get(event.pointerId);
    if (!record) return;
    this.pointers.delete(event.pointerId);
    this.publish(
      record.button !== undefined ? INPUT_SECONDARY_UP : INPUT_POINTER_UP,
      this.pointerPayload(event, record),
    );
  }

  // Listeners waiting for a release always get one, right after the cancel.
  private onPointerCancel(event: PointerEvent): void {
    if (this.drag.phase !== 'idle' && event.pointerId === this.drag.pointerId) this.endDrag(event, INPUT_DRAG_CANCEL);
    const record = this.pointers.get(event.pointerId);
    const payload = this.pointerPayload(event, record);
    this.pointers.delete(event.pointerId);
    this.publish(INPUT_POINTER_CANCEL, payload);
    this.publish(record?.button !== undefined ? INPUT_SECONDARY_UP : INPUT_POINTER_UP, payload);
  }

  private onLostCapture(event: PointerEvent): void {
    if (this.drag.phase === 'idle' || event.pointerId !== this.drag.pointerId) return;
    if (this.drag.phase === 'dragging') this.publish(INPUT_DRAG_CANCEL, this.dragPayload(event));
    this.drag = IDLE;
  }

  private onWheel(event: WheelEvent): void {
    // Ctrl with the wheel would zoom the page.
    if (event.ctrlKey) cancelDefault(event);
    const path = event.composedPath();
    const surface = surfaceElementOf(path);
    const payload = {
      surfaceId: surfaceIdOf(path),
      delta: event.deltaY,
      raw_position: [event.clientX, event.clientY] as Point,
      modifiers: { ...this.modifiers },
      rawEvent: event,
    };
    const local = localPoint(surface, event.clientX, event.clientY);
    this.publish(INPUT_WHEEL_SCROLL, local ? { ...payload, local_position: local } : payload);
  }

  // ---- keys --------------------------------------------------------------------------

  private keyPayload(event: KeyboardEvent): KeyPayload {
    return {
      key: event.key,
      code: event.code,
      modifiers: { ...this.modifiers },
      repeat: event.repeat,
      surfaceId: surfaceIdOf(event.composedPath()),
      rawEvent: event,
    };
  }

  private onKeyDown(event: KeyboardEvent): void {
    const modifier = MODIFIER_KEYS[event.key];
    if (modifier) this.modifiers[modifier] = true;
    // A space typed into a form field is text, not the pan key; under an open dialog it is the
    // dialog's.
    if (
      event.key === ' ' &&
      !this.modifiers.space &&
      !pathEntersFormField(event.composedPath()) &&
      !pageKeysHeld(this.target)
    ) {
      this.modifiers.space = true;
      if (!this.tools.isTextEditSessionActive?.()) this.tools.setOverrideTool('pan');
    }
    if ((event.ctrlKey || event.metaKey) && event.key.toLowerCase() === 't') cancelDefault(event);
    this.publish(INPUT_KEY_DOWN, this.keyPayload(event));
  }

  private onKeyUp(event: KeyboardEvent): void {
    const modifier = MODIFIER_KEYS[event.key];
    if (modifier) this.modifiers[modifier] = false;
    if (event.key === ' ') {
      this.modifiers.space = false;
      this.tools.setOverrideTool(null);
    }
    this.publish(INPUT_KEY_UP, this.keyPayload(event));
  }

  private onBlur(): void {
    const hadSpace = this.modifiers.space;
    for (const name of Object.keys(this.modifiers) as ModifierName[]) this.modifiers[name] = false;
    if (hadSpace) this.tools.setOverrideTool(null);
  }

  // ---- overlay gestures --------------------------------------------------------------

  private blockInOverlay(event: Event): void {
    if (isInsideOverlay(event.composedPath())) cancelDefault(event);
  }

  private onMultiTouch(event: TouchEvent): void {
    if (event.touches.length >= 2 && isInsideOverlay(event.composedPath())) cancelDefault(event);
  }

  private onTouchTap(event: TouchEvent): void {
    const path = event.composedPath();
    if (event.touches.length !== 1 || !isInsideOverlay(path)) return;
    if (pathHasInteractive(path)) return this.fingerTaps.clear();
    const touch = event.touches[0];
    if (touch && this.fingerTaps.tap(this.now(), touch.clientX, touch.clientY)) cancelDefault(event);
  }

  private onPenTap(event: PointerEvent): void {
    const path = event.composedPath();
    if (event.pointerType !== 'pen' || !isInsideOverlay(path)) return;
    if (pathHasInteractive(path)) return this.penTaps.clear();
    if (this.penTaps.tap(this.now(), event.clientX, event.clientY)) cancelDefault(event);
  }

  private onContextMenu(event: Event): void {
    if (!isInsideOverlay(event.composedPath())) return;
    cancelDefault(event);
    event.stopPropagation();
  }
}
