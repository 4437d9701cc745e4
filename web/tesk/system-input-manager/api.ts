// INPUT_MANAGER@1 and the input:* topics: the window's raw input as normalized payloads.
import { serviceToken } from '../kernel/service-token.ts';
import { topic } from '../system-events/api.ts';

export type ModifierName = 'shift' | 'alt' | 'ctrl' | 'meta' | 'space';
export type Modifiers = Record<ModifierName, boolean>;
export type Point = [number, number];

export interface PointerPayload {
  surfaceId: string | null;
  position: Point;
  position_local?: Point;
  pressure: number;
  pointerType: string;
  modifiers: Modifiers;
  rawEvent: PointerEvent;
  delta?: Point;
  button?: number;
}

export interface DragPayload {
  surfaceId: string | null;
  position: Point;
  modifiers: Modifiers;
  rawEvent: PointerEvent;
  element: Element;
  pointerId: number;
}

export interface WheelPayload {
  surfaceId: string | null;
  delta: number;
  raw_position: Point;
  local_position?: Point;
  modifiers: Modifiers;
  rawEvent: WheelEvent;
}

export interface KeyPayload {
  key: string;
  code: string;
  modifiers: Modifiers;
  repeat: boolean;
  surfaceId: string | null;
  rawEvent: KeyboardEvent;
}

export interface InputManager {
  isModifierDown(name: ModifierName): boolean;
  getActivePointerCount(): number;
  hasMultiplePointers(): boolean;
  getActivePointerCountOnSurface(surfaceId: string | null): number;
  getActiveTouchCountOnSurface(surfaceId: string | null): number;
  destroy(): void;
}

export const INPUT_MANAGER = serviceToken<InputManager>('INPUT_MANAGER@1');

export const INPUT_POINTER_DOWN = topic<PointerPayload>('input:pointer:down');
export const INPUT_POINTER_MOVE = topic<PointerPayload>('input:pointer:move');
export const INPUT_POINTER_UP = topic<PointerPayload>('input:pointer:up');
export const INPUT_POINTER_CANCEL = topic<PointerPayload>('input:pointer:cancel');
export const INPUT_POINTER_HOVER = topic<PointerPayload>('input:pointer:hover');
export const INPUT_SECONDARY_DOWN = topic<PointerPayload>('input:pointer:secondary:down');
export const INPUT_SECONDARY_MOVE = topic<PointerPayload>('input:pointer:secondary:move');
export const INPUT_SECONDARY_UP = topic<PointerPayload>('input:pointer:secondary:up');
export const INPUT_DRAG_START = topic<DragPayload>('input:drag:start');
export const INPUT_DRAG_OVER = topic<DragPayload>('input:drag:over');
export const INPUT_DRAG_END = topic<DragPayload>('input:drag:end');
export const INPUT_DRAG_CANCEL = topic<DragPayload>('input:drag:cancel');
export const INPUT_WHEEL_SCROLL = topic<WheelPayload>('input:wheel:scroll');
export const INPUT_KEY_DOWN = topic<KeyPayload>('input:key:down');
export const INPUT_KEY_UP = topic<KeyPayload>('input:key:up');
