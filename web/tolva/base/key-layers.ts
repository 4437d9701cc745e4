// Layers that hold the page's keys while they are open: a dialog, a popover, a palette. While
// one is open no key acts on what lies beneath it, wherever the focus happens to be (on the
// layer's own field, on a button of it, or still on the page's body because nothing inside took
// it). The layer's own keys (typing in its fields, Escape, Tab, Enter) are the layer's business
// and are not touched here: the page's key handlers ask `pageKeysHeld` and stand aside.
//
// One set per window (a Symbol.for key), shared by every bundle that draws layers in it.

const LAYERS_KEY = Symbol.for('tolva.key-layers');
type WindowWithLayers = { [LAYERS_KEY]?: Set<Element> };

function layersOf(win: object): Set<Element> {
  const holder = win as WindowWithLayers;
  return (holder[LAYERS_KEY] ??= new Set());
}

/** Holds the page's keys while `layer` is open; the answer lets go (twice is harmless). */
export function holdPageKeys(layer: Element, win: object = window): () => void {
  const layers = layersOf(win);
  layers.add(layer);
  return () => layers.delete(layer);
}

/** True while an open layer in the window holds the keys. A layer that left the document
 *  without letting go holds nothing. */
export function pageKeysHeld(win: object | null | undefined = globalThis.window): boolean {
  if (win === null || win === undefined) return false;
  for (const layer of layersOf(win)) if (layer.isConnected) return true;
  return false;
}

/** Keeps a layer's hold in step with whether it is open and in the document. */
export class KeyHold {
  private m_release: (() => void) | null = null;

  constructor(private readonly m_layer: Element) {}

  sync(open: boolean): void {
    const win = this.m_layer.ownerDocument.defaultView;
    if (open && this.m_layer.isConnected && win) this.m_release ??= holdPageKeys(this.m_layer, win);
    else this.release();
  }

  release(): void {
    this.m_release?.();
    this.m_release = null;
  }
}
