// ui-component-pane: the wrapper of a floating pane. Its header row is the drag surface (an
// input surface of the input manager); dragging snaps the pane's edges to the rails of the
// viewport element, and the drag's start, course and end are published for the layout store
// and the rails. The wrapper also collapses, focuses and closes its pane.
import { LitElement, css, html, nothing, type PropertyValues } from 'lit';
import type { ServiceRegistry } from '../kernel/manifest.ts';
import { consumeRegistry } from '../kernel/registry-context.ts';
import { SYSTEM_CONFIG } from '../system-config/api.ts';
import { EVENTS, type EventBus, type Topic } from '../system-events/api.ts';
import { I18N, I18nController } from '../system-i18n/api.ts';
import {
  INPUT_POINTER_CANCEL,
  INPUT_POINTER_DOWN,
  INPUT_POINTER_MOVE,
  INPUT_POINTER_UP,
  type PointerPayload,
} from '../system-input-manager/api.ts';
import { LOGGER } from '../system-logger/api.ts';
import { LAYOUT_STORE } from '../store-layout-manager/api.ts';
import {
  UI_PANE_COLLAPSED_CHANGED,
  UI_PANE_DRAG_END,
  UI_PANE_DRAG_START,
  UI_PANE_DRAGGING,
  UI_PANE_FOCUSED,
  UI_PANE_MOVED,
  UI_REGISTRY,
  paneContainerOrigin,
  type PaneGeometry,
} from '../system-ui-registry/api.ts';
import { snapDraggedPane, type DragSnapState } from './pane-snapping.ts';
import { manifest } from './manifest.ts';

interface Drag {
  pointerId: number;
  grabX: number;
  grabY: number;
  snap: DragSnapState;
}

const px = (value: string | number) => `${value}px`;

export class UiComponentPane extends LitElement {
  static override properties = {
    header: { type: String },
    width: { type: String },
    height: { type: String },
    initialX: { type: Number, attribute: 'initial-x' },
    initialY: { type: Number, attribute: 'initial-y' },
    isCollapsed: { type: Boolean, attribute: 'collapsed', reflect: true },
    showCloseButton: { type: Boolean, attribute: 'show-close-button' },
    hideCloseButton: { type: Boolean, attribute: 'hide-close-button' },
    componentTag: { type: String, attribute: 'data-component-tag' },
    registry: { attribute: false },
  };

  static override styles = css`
    :host {
      position: absolute;
      display: flex;
      flex-direction: column;
      box-sizing: border-box;
      z-index: var(--pv-component-pane-host-z-index);
      background: var(--pane-bg, var(--pv-component-pane-pane-bg));
      backdrop-filter: var(--pane-backdrop, var(--pv-component-pane-pane-backdrop));
      border: var(--pane-border, var(--pv-component-pane-pane-border));
      border-radius: var(--pane-radius, 8px);
      box-shadow: var(--pane-shadow, var(--pv-component-pane-pane-shadow));
      color: var(--pv-component-pane-header-text-color);
      overflow: hidden;
      pointer-events: auto;
    }
    .header {
      display: flex;
      align-items: center;
      gap: 6px;
      padding: 4px 8px;
      cursor: grab;
      touch-action: none;
      user-select: none;
      -webkit-user-select: none;
      font-size: 13px;
      font-weight: 600;
    }
    :host([dragging]) .header {
      cursor: grabbing;
    }
    .collapse:hover {
      color: var(--pv-component-pane-collapse-hover-color);
    }
    .title {
      flex: 1;
      overflow: hidden;
      text-overflow: ellipsis;
      white-space: nowrap;
    }
    .close {
      all: unset;
      cursor: pointer;
      padding: 0 6px;
      border-radius: 4px;
      color: var(--pv-component-pane-close-button-color);
    }
    .close:hover {
      background: var(--pv-component-pane-close-button-hover-bg);
    }
    .handle {
      opacity: 0.7;
    }
    :host([dragging]) .handle {
      color: var(--pv-component-pane-drag-handle-active-color);
      opacity: 1;
    }
    .content {
      flex: 1;
      min-height: 0;
      overflow: auto;
    }
  `;

  header = 'Pane';
  width = '300';
  height = '500';
  initialX = 20;
  initialY = 20;
  isCollapsed = false;
  showCloseButton = true;
  hideCloseButton = false;
  componentTag = '';
  registry: ServiceRegistry | undefined;

  // The header's input-surface id, unique to this wrapper.
  private readonly surfaceId = `pane-${crypto.randomUUID()}`;
  private drag: Drag | null = null;
  private unsubscribers: Array<() => void> = [];
  private subscribedTo: EventBus | null = null;

  constructor() {
    super();
    consumeRegistry(this);
    // Redraws the labels when the language changes.
    new I18nController(this, () => this.registry);
    this.addEventListener('click', () => this.focusPane());
  }

  override disconnectedCallback(): void {
    super.disconnectedCallback();
    this.unsubscribe();
    this.drag = null;
  }

  override connectedCallback(): void {
    super.connectedCallback();
    this.subscribe();
  }

  protected override willUpdate(changed: PropertyValues<this>): void {
    if (changed.has('registry')) this.subscribe();
  }

  protected override updated(changed: PropertyValues<this>): void {
    if (!this.drag && (changed.has('initialX') || changed.has('initialY'))) {
      this.style.left = px(this.initialX);
      this.style.top = px(this.initialY);
    }
    this.style.width = px(Number.parseFloat(this.width) || 300);
    this.style.height = this.isCollapsed || this.height === 'auto' ? 'auto' : px(Number.parseFloat(this.height) || 500);
  }

  private subscribe(): void {
    const events = this.isConnected ? (this.registry?.tryConsume(EVENTS) ?? null) : null;
    if (events === this.subscribedTo) return;
    this.unsubscribe();
    if (!events) return;
    this.subscribedTo = events;
    this.unsubscribers = [
      events.subscribe(INPUT_POINTER_DOWN, (payload) => this.onPointerDown(payload)),
      events.subscribe(INPUT_POINTER_MOVE, (payload) => this.onPointerMove(payload)),
      events.subscribe(INPUT_POINTER_UP, (payload) => this.onPointerUp(payload)),
      events.subscribe(INPUT_POINTER_CANCEL, (payload) => this.onPointerUp(payload)),
    ];
  }

  private unsubscribe(): void {
    for (const unsubscribe of this.unsubscribers.splice(0)) unsubscribe();
    this.subscribedTo = null;
  }

  private publish<P>(topic: Topic<P>, payload: P): void {
    this.registry?.tryConsume(EVENTS)?.publish(topic, payload);
  }

  private text(key: string, header: string): string {
    const i18n = this.registry?.tryConsume(I18N);
    if (i18n?.hasKey(key) || i18n?.hasKey(key, 'en')) return i18n.t(key, { header });
    return (manifest.i18n?.en?.[key] ?? key).replace('{header}', header);
  }

  // Raises the pane to the top of the stack.
  private focusPane(): void {
    const ui = this.registry?.tryConsume(UI_REGISTRY);
    if (!ui || !this.componentTag) return;
    this.style.zIndex = String(ui.focusPane(this.componentTag));
    this.publish(UI_PANE_FOCUSED, { tag: this.componentTag });
  }

  private isControl(event: Event): boolean {
    return event
      .composedPath()
      .some((target) => target instanceof Element && (target.matches('.collapse') || target.matches('.close')));
  }

  private viewportRect(): DOMRect {
    const tag = this.registry?.getConfig().viewportElementTag;
    const viewport = tag ? this.registry?.tryConsume(UI_REGISTRY)?.getComponentInstance(tag) : undefined;
    if (!viewport) throw new Error(`[ui-component-pane] missing viewport rect for '${this.componentTag}'`);
    return viewport.getBoundingClientRect();
  }

  private geometry(viewport: DOMRect): PaneGeometry {
    const rect = this.getBoundingClientRect();
    return {
      tag: this.componentTag,
      x: rect.left - viewport.left,
      y: rect.top - viewport.top,
      w: rect.width,
      h: rect.height,
    };
  }

  private onPointerDown(payload: PointerPayload): void {
    if (payload.surfaceId !== this.surfaceId || this.drag) return;
    const event = payload.rawEvent;
    if (this.isControl(event)) return;
    const viewport = this.viewportRect();
    this.focusPane();
    event.preventDefault();
    event.stopPropagation();
    const rect = this.getBoundingClientRect();
    this.drag = {
      pointerId: event.pointerId,
      grabX: event.clientX - rect.left,
      grabY: event.clientY - rect.top,
      snap: { h: null, v: null },
    };
    this.style.userSelect = 'none';
    this.toggleAttribute('dragging', true);
    this.publish(UI_PANE_DRAG_START, this.geometry(viewport));
  }

  private onPointerMove(payload: PointerPayload): void {
    const drag = this.drag;
    const event = payload.rawEvent;
    if (!drag || event.pointerId !== drag.pointerId) return;
    const layout = this.registry?.tryConsume(SYSTEM_CONFIG)?.getState().uiLayout;
    if (!layout) throw new Error('[ui-component-pane] missing uiLayout config');
    if (!this.offsetParent) throw new Error('[ui-component-pane] missing offsetParent');
    const viewport = this.viewportRect();
    const rect = this.getBoundingClientRect();
    const snapped = snapDraggedPane(
      drag.snap,
      { x: event.clientX - drag.grabX, y: event.clientY - drag.grabY, w: rect.width, h: rect.height },
      viewport,
      layout.railOffsetPx,
      { enter: layout.snapEnterPx, exit: layout.snapExitPx },
    );
    drag.snap = snapped.state;
    const origin = paneContainerOrigin(this);
    this.style.left = px(snapped.x - origin.left);
    this.style.top = px(snapped.y - origin.top);
    this.publish(UI_PANE_DRAGGING, this.geometry(viewport));
  }

  private onPointerUp(payload: PointerPayload): void {
    const drag = this.drag;
    if (!drag || payload.rawEvent.pointerId !== drag.pointerId) return;
    this.drag = null;
    this.style.userSelect = '';
    this.toggleAttribute('dragging', false);
    this.publish(UI_PANE_DRAG_END, this.geometry(this.viewportRect()));
    // The layout store may have moved the pane on the drop; report where it is now.
    this.publish(UI_PANE_MOVED, {
      tag: this.componentTag,
      x: Number.parseFloat(this.style.left) || 0,
      y: Number.parseFloat(this.style.top) || 0,
    });
  }

  private onToggle(event: Event): void {
    event.stopPropagation();
    this.isCollapsed = !this.isCollapsed;
    this.publish(UI_PANE_COLLAPSED_CHANGED, { tag: this.componentTag, collapsed: this.isCollapsed });
  }

  // Asks the content whether it may close, then hides the pane through the layout store.
  private onClose(event: Event): void {
    event.stopPropagation();
    const content = this.firstElementChild ?? this;
    const tag = this.componentTag;
    const allowed = content.dispatchEvent(
      new CustomEvent('before-pane-close', {
        detail: { componentTag: tag },
        bubbles: true,
        composed: true,
        cancelable: true,
      }),
    );
    if (!allowed) return;
    const store = this.registry?.tryConsume(LAYOUT_STORE);
    const pane = store?.getState().panes.find((entry) => entry.tag === tag);
    if (!store || !pane) {
      this.registry
        ?.tryConsume(LOGGER)
        ?.getLogger(manifest.name)
        .warn(`Pane close: no layout pane found for tag ${tag}`);
      return;
    }
    store.togglePane(pane.key, false);
    content.dispatchEvent(
      new CustomEvent('pane-closed', {
        detail: { componentTag: tag, paneKey: pane.key },
        bubbles: true,
        composed: true,
      }),
    );
  }

  protected override render() {
    const showClose = this.showCloseButton && !this.hideCloseButton;
    return html`<div class="header" data-input-surface=${this.surfaceId}>
        <tolva-icon-toggle
          class="collapse"
          size="sm"
          icon-on="chevron_right"
          icon-off="chevron_down"
          label-on=${this.text('ui_component_pane.expand', this.header)}
          label-off=${this.text('ui_component_pane.collapse', this.header)}
          .toggled=${this.isCollapsed}
          @tolva-icon-toggle-change=${this.onToggle}
        ></tolva-icon-toggle>
        <span class="title">${this.header}</span>
        ${showClose
          ? html`<button
              class="close"
              type="button"
              aria-label=${this.text('ui_component_pane.close', this.header)}
              @click=${this.onClose}
            >
              ✕
            </button>`
          : nothing}
        <span class="handle" aria-hidden="true">☰</span>
      </div>
      ${this.isCollapsed ? nothing : html`<div class="content"><slot></slot></div>`}`;
  }
}

export function defineUiComponentPane(registry: CustomElementRegistry = customElements): void {
  if (!registry.get('ui-component-pane')) registry.define('ui-component-pane', UiComponentPane);
}
