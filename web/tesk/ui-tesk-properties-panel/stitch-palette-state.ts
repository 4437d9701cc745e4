// State of the palette and operations tab that lives as long as the panel does, not as long as
// one tab's element: the frame creates a tab's element each time the tab opens, so the chosen
// category, the cable builder and the popovers' choices are kept on the panel element. An
// element shown outside a panel keeps them itself.
import { DEFAULT_CABLE_BUILDER, type CableBuilder } from './cable-builder-model.ts';
import { PANEL_TAG } from './panel-seams.ts';
import type { PaletteGroupId } from './stitch-palette-model.ts';

/** The panel element that holds `from`, across shadow roots; `from` itself when there is none. */
function panelHolder(from: Element): object {
  let node: Node | null = from;
  while (node !== null) {
    if (node instanceof Element && node.localName === PANEL_TAG) return node;
    node = node instanceof ShadowRoot ? node.host : node.parentNode;
  }
  return from;
}

/** The value kept under key on the panel holding `from`, made on first use. */
export function panelLifetime<T extends object>(from: Element, key: symbol, make: () => T): T {
  const holder = panelHolder(from) as Record<symbol, T | undefined>;
  const existing = holder[key];
  if (existing !== undefined) return existing;
  const made = make();
  holder[key] = made;
  return made;
}

export interface StitchPaletteState {
  /** The highlighted stitch; "no-stitch" for the empty stitch. */
  activeStitch: string;
  group: PaletteGroupId | string;
  builder: CableBuilder;
  useCustomCable: boolean;
}

const PALETTE_STATE = Symbol.for('tesk.properties-panel.stitch-palette');

export function stitchPaletteState(from: Element): StitchPaletteState {
  return panelLifetime(from, PALETTE_STATE, () => ({
    activeStitch: 'knit',
    group: 'recent',
    builder: DEFAULT_CABLE_BUILDER,
    useCustomCable: false,
  }));
}
