// Sorts the canvas's pointer events into tool input and pinches. Mouse and pen go straight to
// the tool; one finger is held back until it travels far enough to be a drag (or lifts as a
// tap), and a second finger turns the touch into a pinch that zooms and pans the view.

/** The slop a held finger must pass, in client px, before it drives the tool. */
export const TOUCH_SLOP = 8;

export interface PointerSample {
  readonly pointerId: number;
  readonly pointerType: string;
  readonly isPrimary: boolean;
  readonly clientX: number;
  readonly clientY: number;
}

export interface PinchUpdate {
  /** New spread / old spread, or null when either spread is below 1 px. */
  scale: number | null;
  anchor: { x: number; y: number };
  dx: number;
  dy: number;
}

export interface ArbiterTarget<E extends PointerSample> {
  toolDown(event: E): void;
  toolMove(event: E): void;
  toolUp(event: E): void;
  toolCancel(event: E): void;
  /** A stroke, drag, pan or zoom drag is running. */
  isBusy(): boolean;
  abortInteraction(): void;
  localPoint(event: E): { x: number; y: number };
  pinchStart(): void;
  pinchUpdate(update: PinchUpdate): void;
  pinchEnd(durationMs: number): void;
}

interface Pinch {
  mid: { x: number; y: number };
  spread: number;
  startTime: number;
}

export class TouchGestureArbiter<E extends PointerSample> {
  readonly touches = new Map<number, { x: number; y: number }>();
  held: E | null = null;
  owner: number | null = null;
  pinch: Pinch | null = null;

  constructor(
    private readonly target: ArbiterTarget<E>,
    private readonly now: () => number = () => performance.now(),
  ) {}

  down(event: E): void {
    if (event.pointerType !== 'touch') {
      if (this.owner === null) this.reset();
      this.target.toolDown(event);
      return;
    }
    if (event.isPrimary) this.forget();
    if (this.target.isBusy() && this.owner === null) return;
    this.touches.set(event.pointerId, this.target.localPoint(event));
    if (this.pinch !== null) {
      this.rebasePinch();
    } else if (this.touches.size === 1) {
      this.held = event;
    } else if (this.touches.size >= 2) {
      this.startPinch();
    }
  }

  move(event: E): void {
    if (event.pointerType !== 'touch') {
      this.target.toolMove(event);
      return;
    }
    if (!this.touches.has(event.pointerId)) return;
    this.touches.set(event.pointerId, this.target.localPoint(event));
    if (this.pinch !== null) {
      this.updatePinch();
      return;
    }
    const held = this.held;
    if (held !== null && held.pointerId === event.pointerId) {
      if (Math.hypot(event.clientX - held.clientX, event.clientY - held.clientY) < TOUCH_SLOP) return;
      this.held = null;
      this.owner = event.pointerId;
      this.target.toolDown(held);
      this.target.toolMove(event);
      return;
    }
    if (this.owner === event.pointerId) this.target.toolMove(event);
  }

  up(event: E): void {
    if (event.pointerType !== 'touch') {
      this.target.toolUp(event);
      return;
    }
    this.lift(event, false);
  }

  cancel(event: E): void {
    if (event.pointerType !== 'touch') {
      this.target.toolCancel(event);
      return;
    }
    this.lift(event, true);
  }

  /** Forgets every finger, aborting the tool when a finger drove it. */
  reset(): void {
    this.forget();
  }

  private lift(event: E, cancelled: boolean): void {
    if (!this.touches.delete(event.pointerId)) return;
    const held = this.held;
    if (held !== null && held.pointerId === event.pointerId) {
      this.held = null;
      if (!cancelled) {
        this.target.toolDown(held);
        this.target.toolUp(event);
      }
    } else if (this.owner === event.pointerId) {
      this.owner = null;
      if (cancelled) this.target.toolCancel(event);
      else this.target.toolUp(event);
    }
    if (this.pinch !== null) {
      if (this.touches.size < 2) this.endPinch();
      else this.rebasePinch();
    }
  }

  private forget(): void {
    if (this.owner !== null) this.target.abortInteraction();
    this.touches.clear();
    this.held = null;
    this.owner = null;
    this.pinch = null;
  }

  private geometry(): { mid: { x: number; y: number }; spread: number } {
    const points = [...this.touches.values()];
    const a = points[0];
    const b = points[1];
    if (a === undefined || b === undefined) throw new Error('A pinch needs two tracked fingers');
    return { mid: { x: (a.x + b.x) / 2, y: (a.y + b.y) / 2 }, spread: Math.hypot(b.x - a.x, b.y - a.y) };
  }

  private startPinch(): void {
    this.held = null;
    if (this.owner !== null) {
      this.owner = null;
      this.target.abortInteraction();
    }
    this.pinch = { ...this.geometry(), startTime: this.now() };
    this.target.pinchStart();
  }

  private rebasePinch(): void {
    if (this.pinch === null) throw new Error('No pinch to rebase');
    this.pinch = { ...this.geometry(), startTime: this.pinch.startTime };
  }

  private updatePinch(): void {
    const pinch = this.pinch;
    if (pinch === null) throw new Error('No pinch to update');
    const next = this.geometry();
    this.target.pinchUpdate({
      scale: pinch.spread >= 1 && next.spread >= 1 ? next.spread / pinch.spread : null,
      anchor: pinch.mid,
      dx: next.mid.x - pinch.mid.x,
      dy: next.mid.y - pinch.mid.y,
    });
    this.pinch = { ...next, startTime: pinch.startTime };
  }

  private endPinch(): void {
    const pinch = this.pinch;
    if (pinch === null) throw new Error('No pinch to end');
    this.pinch = null;
    this.target.pinchEnd(Math.round(this.now() - pinch.startTime));
  }
}
