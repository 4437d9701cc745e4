// The root element of the page. It hands the registry to every element below it through the
// "service-registry" context and renders the foreground-layer contributions of the UI
// registry in their order, one element per contribution, kept while the contribution stays.
import { ContextProvider } from '@lit/context';
import { LitElement, css, html, type PropertyValues } from 'lit';
import { repeat } from 'lit/directives/repeat.js';
import { installWindowUnits } from '../../tolva/base/window-units.ts';
import { startTitleHints } from '../../tolva/overlay/title-hints.ts';
import { isDesktopShell } from '../native-shell/api.ts';
import type { ServiceRegistry } from '../kernel/manifest.ts';
import { registryContext } from '../kernel/registry-context.ts';
import { EVENTS } from '../system-events/api.ts';
import {
  UI_REGISTRY,
  UI_REGISTRY_ADDED,
  UI_REGISTRY_REMOVED,
  type UiContribution,
  type UiRegistry,
} from '../system-ui-registry/api.ts';

export const CONTRIBUTION_POINTS = Object.freeze(['background-layer', 'foreground-layer'] as const);
const RENDERED_POINT = 'foreground-layer';

const contributionKey = (contribution: UiContribution) => `${contribution.point}:${contribution.componentTag}`;

export class TeskApp extends LitElement {
  static override properties = {
    registry: { attribute: false },
    contributions: { state: true },
  };

  static override styles = css`
    :host {
      display: flex;
      /* The window's size through the design system's window units, never viewport units,
         which the desktop's webview leaves at the first size in a shadow tree. */
      width: calc(100 * var(--tolva-vw, 1vw));
      height: calc(100 * var(--tolva-vh, 1dvh));
      overflow: hidden;
      touch-action: none;
      background: var(--tesk-app-page-bg, #ffffff);
      color: var(--tesk-app-page-text, #ffffff);
      font-family:
        system-ui,
        -apple-system,
        sans-serif;
      --tolva-text-xs: 12px;
    }
  `;

  registry?: ServiceRegistry;
  contributions = new Map<string, UiContribution[]>();

  private readonly provider = new ContextProvider(this, { context: registryContext });
  private initialized = false;
  private ui: UiRegistry | null = null;
  private unsubscribers: Array<() => void> = [];
  private readonly elements = new Map<string, Element>();
  private stopTitleHints: (() => void) | undefined;

  override willUpdate(changed: PropertyValues<this>): void {
    if (changed.has('registry')) this.provider.setValue(this.registry);
    if (!this.initialized && this.registry) {
      this.initialized = true;
      // The UI registry is optional while the page has only some of its plug-ins.
      this.ui = this.registry.tryConsume(UI_REGISTRY);
      const events = this.registry.tryConsume(EVENTS);
      if (events) {
        const reread = () => this.readContributions();
        this.unsubscribers = [
          events.subscribe(UI_REGISTRY_ADDED, reread),
          events.subscribe(UI_REGISTRY_REMOVED, reread),
        ];
      }
      this.readContributions();
    }
  }

  override connectedCallback(): void {
    super.connectedCallback();
    // What every element of the page sizes itself by the window with.
    if (this.ownerDocument.defaultView) installWindowUnits(this.ownerDocument.defaultView);
    // The desktop's webview draws no tooltips (its own covered the page and took the next
    // click): the page draws the titles' hints. A browser draws them itself.
    if (isDesktopShell()) this.stopTitleHints = startTitleHints(this.ownerDocument);
  }

  override disconnectedCallback(): void {
    super.disconnectedCallback();
    this.stopTitleHints?.();
    this.stopTitleHints = undefined;
    for (const unsubscribe of this.unsubscribers) unsubscribe();
    this.unsubscribers = [];
  }

  private readContributions(): void {
    const ui = this.ui;
    if (!ui) return;
    const next = new Map<string, UiContribution[]>();
    for (const point of CONTRIBUTION_POINTS) next.set(point, ui.getContributionsFor(point));
    const listed = new Set([...next.values()].flat().map(contributionKey));
    for (const [key, element] of this.elements) {
      if (listed.has(key)) continue;
      ui.unregisterComponentInstance(element.localName);
      this.elements.delete(key);
    }
    this.contributions = next;
  }

  // The node rendered for a contribution: its element, or the wrapper holding it when the
  // contribution names one (floating panes). The element is registered once it is in place.
  private elementFor(contribution: UiContribution): Element {
    const key = contributionKey(contribution);
    let element = this.elements.get(key);
    if (!element) {
      element = document.createElement(contribution.componentTag);
      for (const [name, value] of Object.entries(contribution.componentAttributes ?? {}))
        element.setAttribute(name, value);
      if (contribution.wrapperTag) {
        const wrapper = document.createElement(contribution.wrapperTag);
        for (const [name, value] of Object.entries(contribution.wrapperAttributes ?? {}))
          wrapper.setAttribute(name, value);
        wrapper.setAttribute('data-component-tag', contribution.componentTag);
        wrapper.append(element);
      }
      this.elements.set(key, element);
      this.ui?.registerComponentInstance(contribution.componentTag, element);
    }
    return contribution.wrapperTag && element.parentElement ? element.parentElement : element;
  }

  override render() {
    const list = this.contributions.get(RENDERED_POINT) ?? [];
    return html`${repeat(list, contributionKey, (contribution) => this.elementFor(contribution))}`;
  }
}

export function defineTeskApp(registry: CustomElementRegistry = customElements): void {
  if (!registry.get('tesk-app')) registry.define('tesk-app', TeskApp);
}
