// Outside-press dismissal for stacked overlays: only the top layer is asked, so a dropdown
// inside a popover closes first and the popover stays open.

export interface DismissLayer {
  // True when the event's composed path is inside the layer (or its anchor).
  contains(eventPath: EventTarget[]): boolean;
  onDismiss(): void;
}

export class DismissStack {
  private readonly m_layers: DismissLayer[] = [];
  private readonly m_onPointerDown = (event: Event) => {
    const top = this.m_layers[this.m_layers.length - 1];
    if (top && !top.contains(event.composedPath())) top.onDismiss();
  };

  constructor(private readonly m_window: Window) {}

  // Adds a layer on top; the answer removes it wherever it then stands.
  push(layer: DismissLayer): () => void {
    if (this.m_layers.length === 0) this.m_window.addEventListener('pointerdown', this.m_onPointerDown, true);
    this.m_layers.push(layer);
    return () => {
      const index = this.m_layers.indexOf(layer);
      if (index < 0) return;
      this.m_layers.splice(index, 1);
      if (this.m_layers.length === 0) this.m_window.removeEventListener('pointerdown', this.m_onPointerDown, true);
    };
  }

  get size(): number {
    return this.m_layers.length;
  }
}

// Layers of every element of a window share one stack, so the stack belongs to the window.
const STACK_KEY = Symbol.for('tolva.dismiss-stack');
type WindowWithStack = Window & { [STACK_KEY]?: DismissStack };

export function dismissStackOf(win: Window): DismissStack {
  const holder = win as WindowWithStack;
  holder[STACK_KEY] ??= new DismissStack(win);
  return holder[STACK_KEY];
}

export function pushDismissLayer(layer: DismissLayer, win: Window = window): () => void {
  return dismissStackOf(win).push(layer);
}
