// ui-layout-rails: four guide lines just inside the viewport element's edges, shown while a
// pane is dragged; the sides the pane is within snapping reach of are highlighted. The element
// covers the window and never takes the pointer.
import { LitElement, css, html, type PropertyValues } from 'lit';
import { classMap } from 'lit/directives/class-map.js';
import { styleMap } from 'lit/directives/style-map.js';
import type { ServiceRegistry } from '../kernel/manifest.ts';
import { consumeRegistry } from '../kernel/registry-context.ts';
import { SYSTEM_CONFIG } from '../system-config/api.ts';
import { VIEWPORT_DIMS_STATE } from '../system-tesk-infrastructure/api.ts';
import { UI_REGISTRY, type PaneGeometry } from '../system-ui-registry/api.ts';

export const RAILS_TAG = 'ui-layout-rails';

type Side = 'top' | 'bottom' | 'left' | 'right';
const SIDES: readonly Side[] = ['top', 'bottom', 'left', 'right'];

interface RailFrame {
  left: number;
  top: number;
  width: number;
  height: number;
}

// The sides a dragged pane (relative to the frame) is within `reach` of.
export function railsInReach(pane: PaneGeometry, frame: RailFrame, reach: number): Set<Side> {
  const distances: Record<Side, number> = {
    left: pane.x,
    right: frame.width - (pane.x + pane.w),
    top: pane.y,
    bottom: frame.height - (pane.y + pane.h),
  };
  return new Set(SIDES.filter((side) => distances[side] <= reach));
}

export class UiLayoutRails extends LitElement {
  static override properties = {
    registry: { attribute: false },
    visible: { state: true },
    highlighted: { state: true },
    frame: { state: true },
  };

  static override styles = css`
    :host {
      position: fixed;
      inset: 0;
      pointer-events: none;
      z-index: 1;
      direction: ltr;
      display: block;
    }
    .frame {
      position: absolute;
    }
    .rail {
      position: absolute;
      opacity: 0;
      background: var(--pv-layout-rails-rail-bg);
      transition:
        background 120ms ease-out,
        opacity 120ms ease-out;
    }
    .visible .rail {
      opacity: 1;
    }
    .rail.highlighted {
      background: var(--pv-layout-rails-rail-highlight-bg);
    }
  `;

  registry: ServiceRegistry | undefined;
  visible = false;
  highlighted = new Set<Side>();
  frame: RailFrame = { left: 0, top: 0, width: 0, height: 0 };
  private unsubscribeDims: (() => void) | null = null;

  constructor() {
    super();
    consumeRegistry(this);
    this.addEventListener('rails-drag-start', () => {
      this.measure();
      this.visible = true;
      this.highlighted = new Set();
    });
    this.addEventListener('rails-dragging', (event) => {
      const pane = (event as CustomEvent<PaneGeometry>).detail;
      this.highlighted = railsInReach(pane, this.frame, this.layout().snapEnterPx);
    });
    this.addEventListener('rails-drag-end', () => {
      this.visible = false;
      this.highlighted = new Set();
    });
  }

  override connectedCallback(): void {
    super.connectedCallback();
    this.measure();
  }

  override disconnectedCallback(): void {
    super.disconnectedCallback();
    this.unsubscribeDims?.();
    this.unsubscribeDims = null;
  }

  protected override willUpdate(changed: PropertyValues<this>): void {
    if (!changed.has('registry')) return;
    this.unsubscribeDims?.();
    this.unsubscribeDims = this.registry?.tryConsume(VIEWPORT_DIMS_STATE)?.subscribe(() => this.measure()) ?? null;
    this.measure();
  }

  private layout() {
    return this.registry?.tryConsume(SYSTEM_CONFIG)?.getState().uiLayout ?? { railOffsetPx: 12, snapEnterPx: 24 };
  }

  // The viewport element's box less its borders; the window when the page names none.
  private measure(): void {
    const tag = this.registry?.getConfig().viewportElementTag;
    const viewport = tag ? this.registry?.tryConsume(UI_REGISTRY)?.getComponentInstance(tag) : undefined;
    if (!viewport) {
      this.frame = { left: 0, top: 0, width: window.innerWidth, height: window.innerHeight };
      return;
    }
    const rect = viewport.getBoundingClientRect();
    this.frame = {
      left: rect.left + viewport.clientLeft,
      top: rect.top + viewport.clientTop,
      width: viewport.clientWidth,
      height: viewport.clientHeight,
    };
  }

  protected override render() {
    const inset = this.layout().railOffsetPx;
    const thin = 2;
    const { left, top, width, height } = this.frame;
    const rails: Record<Side, Record<string, string>> = {
      top: { left: `${inset}px`, right: `${inset}px`, top: `${inset}px`, height: `${thin}px` },
      bottom: { left: `${inset}px`, right: `${inset}px`, bottom: `${inset}px`, height: `${thin}px` },
      left: { top: `${inset}px`, bottom: `${inset}px`, left: `${inset}px`, width: `${thin}px` },
      right: { top: `${inset}px`, bottom: `${inset}px`, right: `${inset}px`, width: `${thin}px` },
    };
    return html`<div
      class=${classMap({ frame: true, visible: this.visible })}
      style=${styleMap({ left: `${left}px`, top: `${top}px`, width: `${width}px`, height: `${height}px` })}
    >
      ${SIDES.map(
        (side) =>
          html`<div
            class=${classMap({ rail: true, highlighted: this.highlighted.has(side) })}
            data-side=${side}
            style=${styleMap(rails[side])}
          ></div>`,
      )}
    </div>`;
  }
}

export function defineUiLayoutRails(registry: CustomElementRegistry = customElements): void {
  if (!registry.get(RAILS_TAG)) registry.define(RAILS_TAG, UiLayoutRails);
}
