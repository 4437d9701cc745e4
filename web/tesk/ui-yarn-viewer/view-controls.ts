// Mouse, wheel, touch and keyboard input of the 3-D view, turned into camera moves. Mouse
// moves and releases are watched on the window so a drag may leave the canvas; touches count
// only when they start on the canvas. Non-finite deltas never reach the camera.
import type { OrbitCamera } from './orbit-camera.ts';

export interface ControlHost {
  camera: OrbitCamera;
  cameraChanged(changed: boolean): void;
  resetCamera(): void;
}

type TouchMode = 'none' | 'orbit' | 'multi';

// Keyboard steps, in the pixels of the mouse rates.
const KEY_ORBIT_PX = 20;
const KEY_PAN_PX = 20;
const KEY_ZOOM = 1.1;

function wrapAngle(a: number): number {
  while (a > Math.PI) a -= 2 * Math.PI;
  while (a < -Math.PI) a += 2 * Math.PI;
  return a;
}

export class ViewControls {
  private dragging = false;
  private panning = false;
  private lastX = 0;
  private lastY = 0;
  private touchMode: TouchMode = 'none';
  private lastPinch = 0;
  private lastTwist = 0;
  private lastMid: [number, number] = [0, 0];
  private readonly stops: (() => void)[] = [];
  // Fingers that went down on the canvas; window listeners see their targets retargeted to
  // the page's outer element, so fingers are told apart by identifier.
  private readonly fingers = new Set<number>();

  constructor(
    private readonly target: HTMLElement,
    private readonly host: ControlHost,
    private readonly page: Window = window,
  ) {
    const on = <K extends keyof HTMLElementEventMap>(
      el: HTMLElement | Window,
      type: K,
      fn: (e: HTMLElementEventMap[K]) => void,
      options?: AddEventListenerOptions,
    ) => {
      el.addEventListener(type, fn as EventListener, options);
      this.stops.push(() => el.removeEventListener(type, fn as EventListener, options));
    };
    on(target, 'mousedown', (e) => this.mouseDown(e));
    on(page, 'mousemove', (e) => this.mouseMove(e));
    on(page, 'mouseup', () => (this.dragging = this.panning = false));
    on(target, 'contextmenu', (e) => e.preventDefault());
    on(target, 'wheel', (e) => this.wheel(e), { passive: false });
    on(target, 'touchstart', (e) => this.touches(e, true), { passive: false });
    on(page, 'touchmove', (e) => this.touchMove(e), { passive: false });
    on(page, 'touchend', (e) => this.touches(e, false));
    on(page, 'touchcancel', (e) => this.touches(e, false));
    on(target, 'keydown', (e) => this.key(e));
  }

  dispose(): void {
    for (const stop of this.stops.splice(0)) stop();
  }

  private mouseDown(e: MouseEvent): void {
    this.target.focus({ preventScroll: true });
    if (e.button === 0) this.dragging = true;
    else if (e.button === 1 || e.button === 2) {
      this.panning = true;
      e.preventDefault();
    } else return;
    this.lastX = e.clientX;
    this.lastY = e.clientY;
  }

  private mouseMove(e: MouseEvent): void {
    if (!this.dragging && !this.panning) return;
    const dx = e.clientX - this.lastX;
    const dy = e.clientY - this.lastY;
    this.lastX = e.clientX;
    this.lastY = e.clientY;
    const { camera } = this.host;
    this.host.cameraChanged(this.dragging ? camera.orbit(dx, dy) : camera.pan(dx, dy));
  }

  private wheel(e: WheelEvent): void {
    e.preventDefault();
    const lines = e.deltaMode === 1 ? 16 : e.deltaMode === 2 ? 400 : 1;
    this.host.cameraChanged(this.host.camera.wheel(e.deltaY * lines));
  }

  // A change in the number of fingers re-reads them without moving the camera.
  private touches(e: TouchEvent, started: boolean): void {
    if (started) {
      e.preventDefault();
      for (const t of Array.from(e.changedTouches)) this.fingers.add(t.identifier);
    } else {
      for (const t of Array.from(e.changedTouches)) this.fingers.delete(t.identifier);
    }
    if (!started && this.touchMode === 'none') return;
    const list = this.ownTouches(e);
    if (list.length === 0) {
      this.touchMode = 'none';
      return;
    }
    if (list.length === 1) {
      this.touchMode = 'orbit';
      this.lastX = list[0]!.clientX;
      this.lastY = list[0]!.clientY;
      return;
    }
    this.touchMode = 'multi';
    const [a, b] = [list[0]!, list[1]!];
    this.lastMid = [(a.clientX + b.clientX) / 2, (a.clientY + b.clientY) / 2];
    this.lastPinch = Math.hypot(b.clientX - a.clientX, b.clientY - a.clientY);
    this.lastTwist = Math.atan2(b.clientY - a.clientY, b.clientX - a.clientX);
  }

  private touchMove(e: TouchEvent): void {
    if (this.touchMode === 'none') return;
    e.preventDefault();
    const list = this.ownTouches(e);
    const { camera } = this.host;
    if (this.touchMode === 'orbit' && list.length >= 1) {
      const t = list[0]!;
      const changed = camera.orbit(t.clientX - this.lastX, t.clientY - this.lastY);
      this.lastX = t.clientX;
      this.lastY = t.clientY;
      this.host.cameraChanged(changed);
      return;
    }
    if (this.touchMode !== 'multi' || list.length < 2) return;
    const [a, b] = [list[0]!, list[1]!];
    const mid: [number, number] = [(a.clientX + b.clientX) / 2, (a.clientY + b.clientY) / 2];
    const pinch = Math.hypot(b.clientX - a.clientX, b.clientY - a.clientY);
    const twist = Math.atan2(b.clientY - a.clientY, b.clientX - a.clientX);
    let changed = camera.pan(mid[0] - this.lastMid[0], mid[1] - this.lastMid[1]);
    if (this.lastPinch > 0 && pinch > 0) changed = camera.zoomByFactor(this.lastPinch / pinch) || changed;
    changed = camera.twist(wrapAngle(twist - this.lastTwist)) || changed;
    this.lastMid = mid;
    this.lastPinch = pinch;
    this.lastTwist = twist;
    this.host.cameraChanged(changed);
  }

  private ownTouches(e: TouchEvent): Touch[] {
    return Array.from(e.touches).filter((t) => this.fingers.has(t.identifier));
  }

  private key(e: KeyboardEvent): void {
    const { camera } = this.host;
    const step = (x: number, y: number) =>
      e.shiftKey ? camera.pan(x * KEY_PAN_PX, y * KEY_PAN_PX) : camera.orbit(x * KEY_ORBIT_PX, y * KEY_ORBIT_PX);
    let changed: boolean;
    switch (e.key) {
      case 'ArrowLeft':
        changed = step(-1, 0);
        break;
      case 'ArrowRight':
        changed = step(1, 0);
        break;
      case 'ArrowUp':
        changed = step(0, -1);
        break;
      case 'ArrowDown':
        changed = step(0, 1);
        break;
      case '+':
      case '=':
        changed = camera.zoomByFactor(1 / KEY_ZOOM);
        break;
      case '-':
      case '_':
        changed = camera.zoomByFactor(KEY_ZOOM);
        break;
      case 'Home':
      case '0':
        this.host.resetCamera();
        e.preventDefault();
        return;
      default:
        return;
    }
    e.preventDefault();
    this.host.cameraChanged(changed);
  }
}
