// The UI registry: contributions per point kept sorted by order (equal orders keep their
// registration order), the mounted element of each tag, and the pane stack.
import type { EventBus } from '../system-events/api.ts';
import {
  FOREGROUND_LAYER,
  PANE_WRAPPER_TAG,
  PANE_Z_BASE,
  UI_COMPONENT_MOUNTED,
  UI_COMPONENT_UNMOUNTED,
  UI_REGISTRY_ADDED,
  UI_REGISTRY_REMOVED,
  type PaneRegistration,
  type UiContribution,
  type UiRegistry,
} from './api.ts';

export interface UiRegistryDeps {
  events: EventBus;
  warn(message: string): void;
  // The pane style declarations of a tag ("a: b; c: d"), from the theme engine when present.
  paneStyles(tag: string): string;
}

const orderOf = (contribution: UiContribution) => contribution.order ?? 0;
const isPane = (contribution: UiContribution) => contribution.wrapperTag === PANE_WRAPPER_TAG;

// "a: b; c: d" into [property, value] pairs, split at the first colon of each declaration.
export function parseDeclarations(text: string): Array<[string, string]> {
  return text
    .split(';')
    .map((part) => {
      const colon = part.indexOf(':');
      return colon < 0 ? null : ([part.slice(0, colon).trim(), part.slice(colon + 1).trim()] as [string, string]);
    })
    .filter((pair): pair is [string, string] => pair !== null && pair[0] !== '');
}

export class UiRegistryImpl implements UiRegistry {
  private readonly points = new Map<string, UiContribution[]>();
  private readonly instances = new Map<string, Element>();
  private readonly overlays = new Map<string, UiContribution>();
  private readonly panes = new Map<string, UiContribution>();
  private paneStack: string[] = [];
  private stackSeeded = false;

  constructor(private readonly deps: UiRegistryDeps) {}

  register(contribution: UiContribution): void {
    const list = [...(this.points.get(contribution.point) ?? []), contribution];
    // Array sort is stable, so equal orders stay in registration order.
    list.sort((a, b) => orderOf(a) - orderOf(b));
    this.points.set(contribution.point, list);
    if (isPane(contribution)) {
      this.seedStack();
      if (!this.paneStack.includes(contribution.componentTag)) this.paneStack.push(contribution.componentTag);
      this.applyStack();
    }
    this.deps.events.publish(UI_REGISTRY_ADDED, { point: contribution.point });
  }

  unregister(contribution: UiContribution): void {
    const { point, componentTag } = contribution;
    const list = this.points.get(point);
    if (!list) {
      this.deps.warn(`attempted to unregister from point '${point}', but the point was not found`);
      return;
    }
    const kept = list.filter((entry) => entry.componentTag !== componentTag);
    if (kept.length === list.length) {
      this.deps.warn(`attempted to unregister component '${componentTag}', but it was not found at point '${point}'`);
      return;
    }
    this.points.set(point, kept);
    if (list.some((entry) => entry.componentTag === componentTag && isPane(entry))) {
      this.paneStack = this.paneStack.filter((tag) => tag !== componentTag);
      this.applyStack();
    }
    this.deps.events.publish(UI_REGISTRY_REMOVED, { point });
  }

  getContributionsFor(point: string): UiContribution[] {
    return [...(this.points.get(point) ?? [])];
  }

  registerComponentInstance(tag: string, element: Element): void {
    this.instances.set(tag, element);
    this.seedStack();
    if (this.paneStack.includes(tag)) this.applyStack();
    this.deps.events.publish(UI_COMPONENT_MOUNTED, { tag });
  }

  unregisterComponentInstance(tag: string): void {
    this.instances.delete(tag);
    this.deps.events.publish(UI_COMPONENT_UNMOUNTED, { tag });
  }

  getComponentInstance(tag: string): Element | undefined {
    return this.instances.get(tag);
  }

  registerOverlay({ id, tag, order }: { id: string; tag: string; order?: number }): void {
    if (this.overlays.has(id)) return;
    const contribution: UiContribution = { point: FOREGROUND_LAYER, componentTag: tag, order: order ?? 0 };
    this.overlays.set(id, contribution);
    this.register(contribution);
  }

  unregisterOverlay(id: string): void {
    const contribution = this.overlays.get(id);
    if (!contribution) return;
    this.overlays.delete(id);
    this.unregister(contribution);
  }

  registerPane(pane: PaneRegistration): void {
    if (this.panes.has(pane.id)) return;
    const wrapperAttributes: Record<string, string> = {};
    const given: Array<[string, unknown]> = [
      ['header', pane.header],
      ['width', pane.width],
      ['height', pane.height],
      ['initial-x', pane.initialX],
      ['initial-y', pane.initialY],
    ];
    for (const [name, value] of given) if (value !== undefined) wrapperAttributes[name] = String(value);
    Object.assign(wrapperAttributes, pane.attrs ?? {});
    const styles = this.deps.paneStyles(pane.tag);
    if (styles) {
      const existing = wrapperAttributes.style;
      wrapperAttributes.style = existing ? `${existing}; ${styles}` : styles;
    }
    const contribution: UiContribution = {
      point: FOREGROUND_LAYER,
      componentTag: pane.tag,
      order: pane.order ?? 0,
      wrapperTag: PANE_WRAPPER_TAG,
      wrapperAttributes,
    };
    this.panes.set(pane.id, contribution);
    this.register(contribution);
  }

  unregisterPane(id: string): void {
    const contribution = this.panes.get(id);
    if (!contribution) return;
    this.panes.delete(id);
    this.unregister(contribution);
  }

  focusPane(tag: string): number {
    this.seedStack();
    this.paneStack = [...this.paneStack.filter((entry) => entry !== tag), tag];
    this.applyStack();
    return PANE_Z_BASE + this.paneStack.length - 1;
  }

  setPaneStack(tags: readonly string[]): void {
    this.stackSeeded = true;
    this.paneStack = [...tags];
    this.applyStack();
  }

  getPaneStack(): string[] {
    return [...this.paneStack];
  }

  // Sets every mounted pane wrapper's inline style from the theme's pane styles of its tag.
  applyPaneStyles(): void {
    for (const tag of this.paneStack) {
      const wrapper = this.wrapperOf(tag);
      if (!wrapper) continue;
      for (const [property, value] of parseDeclarations(this.deps.paneStyles(tag)))
        wrapper.style.setProperty(property, value);
    }
  }

  private seedStack(): void {
    if (this.stackSeeded) return;
    this.stackSeeded = true;
    this.paneStack = this.getContributionsFor(FOREGROUND_LAYER)
      .filter(isPane)
      .map((entry) => entry.componentTag);
  }

  private applyStack(): void {
    this.paneStack.forEach((tag, index) => {
      const wrapper = this.wrapperOf(tag);
      if (wrapper) wrapper.style.zIndex = String(PANE_Z_BASE + index);
    });
  }

  private wrapperOf(tag: string): (Element & ElementCSSInlineStyle) | null {
    const parent = this.instances.get(tag)?.parentElement;
    return parent && parent.localName === PANE_WRAPPER_TAG ? (parent as Element & ElementCSSInlineStyle) : null;
  }
}
