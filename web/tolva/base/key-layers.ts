// Layers that hold the page's keys while they are open: a dialog, a popover, a palette. While
// one is open no key acts on what lies beneath it, wherever the focus happens to be (on the
// layer's own field, on a button of it, or still on the page's body because nothing inside took
// it). The layer's own keys (typing in its fields, Escape, Tab, Enter) are the layer's business
// and are not touched here: the page's key handlers ask `pageKeysHeld` and stand aside.
//
// A modal layer (a dialog, the palette) also keeps the browser's own answer to a key from
// reaching beneath it: a key whose target lies outside every open layer (the focus left on a
// control behind, or on the body, where Space and the arrows scroll the box last clicked) does
// nothing, and Tab from there moves into the topmost modal layer.
//
// One set per window (a Symbol.for key), shared by every bundle that draws layers in it.

const LAYERS_KEY = Symbol.for('tolva.key-layers');
interface Layers {
  held: Map<Element, { modal: boolean }>;
  guarded: boolean;
}
type WindowWithLayers = { [LAYERS_KEY]?: Layers };

function layersOf(win: object): Layers {
  const holder = win as WindowWithLayers;
  return (holder[LAYERS_KEY] ??= { held: new Map(), guarded: false });
}

/** Holds the page's keys while `layer` is open; the answer lets go (twice is harmless). */
export function holdPageKeys(layer: Element, win: object = window, options: { modal?: boolean } = {}): () => void {
  const layers = layersOf(win);
  layers.held.set(layer, { modal: options.modal === true });
  if (options.modal === true) guardKeysBeneath(win, layers);
  return () => layers.held.delete(layer);
}

/** True while an open layer in the window holds the keys. A layer that left the document
 *  without letting go holds nothing. */
export function pageKeysHeld(win: object | null | undefined = globalThis.window): boolean {
  if (win === null || win === undefined) return false;
  for (const layer of layersOf(win).held.keys()) if (layer.isConnected) return true;
  return false;
}

// Copying text the knitter selected in a dialog stays possible with the focus anywhere.
const isCopy = (event: KeyboardEvent) => (event.ctrlKey || event.metaKey) && event.key.toLowerCase() === 'c';

// Listens once per window, last in the window's bubbling phase: the page's handlers have had
// the key (and stood aside), and only its default action is cancelled.
function guardKeysBeneath(win: object, layers: Layers): void {
  if (layers.guarded || typeof (win as Window).addEventListener !== 'function') return;
  layers.guarded = true;
  const onKey = (event: KeyboardEvent) => {
    const open = [...layers.held].filter(([layer]) => layer.isConnected);
    const topModal = open.filter(([, { modal }]) => modal).at(-1)?.[0];
    if (topModal === undefined || event.defaultPrevented || isCopy(event)) return;
    const path = event.composedPath();
    const inside = path.some(
      (target) =>
        (target instanceof Element && layers.held.has(target)) ||
        (typeof (target as Element).hasAttribute === 'function' &&
          (target as Element).hasAttribute('data-pv-overlay-root')),
    );
    if (inside) return;
    event.preventDefault();
    if (event.type === 'keydown' && event.key === 'Tab') focusInto(topModal);
  };
  (win as Window).addEventListener('keydown', onKey);
  (win as Window).addEventListener('keypress', onKey);
}

// The layer's first focusable control (a design-system element lists its own), else the layer.
function focusInto(layer: Element): void {
  const listed = (layer as Element & { focusableElements?: () => HTMLElement[] }).focusableElements?.();
  const first = listed?.[0];
  if (first) first.focus();
  else if (layer instanceof HTMLElement) layer.focus();
}

/** Keeps a layer's hold in step with whether it is open and in the document. */
export class KeyHold {
  private m_release: (() => void) | null = null;

  constructor(
    private readonly m_layer: Element,
    private readonly m_options: { modal?: boolean } = {},
  ) {}

  sync(open: boolean): void {
    const win = this.m_layer.ownerDocument.defaultView;
    if (open && this.m_layer.isConnected && win) this.m_release ??= holdPageKeys(this.m_layer, win, this.m_options);
    else this.release();
  }

  release(): void {
    this.m_release?.();
    this.m_release = null;
  }
}
