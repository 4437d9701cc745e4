// tolva-popover: a floating panel anchored to another element. While open, the popover's own
// children move into a body-level portal, so scrolling panels cannot clip them; they move
// back when it closes.
import { css, html, type PropertyValues } from 'lit';
import { customElement, property } from 'lit/decorators.js';
import { TolvaElement } from '../base/tolva-element.ts';
import { OverlayPortal } from '../base/overlay-portal.ts';
import { pushDismissLayer } from '../base/dismiss-stack.ts';
import { holdPageKeys } from '../base/key-layers.ts';
import { defineStyles, spacing, zIndex } from '../tokens/index.ts';
import { popoverPosition } from '../overlay/placement.ts';

export const tolvaPopoverStyles = defineStyles('tolva-popover', {
  paddingX: spacing(8),
  paddingY: spacing(8),
  zIndex: zIndex('popover'),
});

interface OpenState {
  portal: OverlayPortal;
  panel: HTMLDivElement;
  removeLayer: (() => void) | undefined;
  frame: number;
  releaseKeys: () => void;
}

@customElement('tolva-popover')
export class TolvaPopover extends TolvaElement {
  static override styles = [
    TolvaElement.styles,
    css`
      :host {
        display: none;
      }
      :host([open]) {
        display: contents;
      }
    `,
  ];

  @property({ type: Boolean, reflect: true }) open = false;
  @property({ attribute: false }) anchor: Element | null = null;
  @property({ reflect: true }) placement = 'bottom-start';
  @property({ type: Number }) offset = 4;
  @property({ type: Boolean, attribute: 'close-on-outside' }) closeOnOutside = true;
  @property({ type: Boolean, attribute: 'close-on-escape' }) closeOnEscape = true;
  private m_open: OpenState | undefined;

  show(): void {
    this.open = true;
  }

  hide(): void {
    if (!this.open) return;
    this.open = false;
    this.emitEvent('tolva-popover-hide');
  }

  // The panel in the portal while open, for callers that measure it.
  get panel(): HTMLDivElement | undefined {
    return this.m_open?.panel;
  }

  override disconnectedCallback(): void {
    super.disconnectedCallback();
    this.teardown();
  }

  protected override updated(changed: PropertyValues): void {
    if (changed.has('open')) {
      if (this.open) this.setup();
      else if (changed.get('open') === true) this.teardown();
    }
    if (this.open && (changed.has('anchor') || changed.has('placement') || changed.has('offset'))) {
      this.reposition();
    }
  }

  protected override render() {
    return html``;
  }

  private setup(): void {
    if (this.m_open) return;
    const win = this.ownerDocument.defaultView ?? window;
    const own = Number.parseInt(this.getCSSProperty('--tolva-popover-z-index'), 10);
    const portal = new OverlayPortal({
      host: this,
      rootClassName: 'tolva-popover-portal-root',
      contentClassName: 'tolva-popover-portal-panel',
      touchAction: 'none',
      resolveZIndex: () => (Number.isFinite(own) ? own : 300),
    });
    const panel = portal.ensureContent();
    portal.syncHostCssVars('--tolva-');
    const font = getComputedStyle(this);
    if (!font.fontFamily) throw new Error('[tolva-popover] Expected host font-family to resolve');
    Object.assign(panel.style, {
      pointerEvents: 'auto',
      background: 'var(--tolva-surface-glass-bg)',
      backdropFilter: 'var(--tolva-surface-glass-blur)',
      border: '1px solid var(--tolva-surface-glass-border-color)',
      borderRadius: 'var(--tolva-surface-glass-radius)',
      boxShadow: 'var(--tolva-surface-glass-shadow)',
      padding: 'var(--tolva-popover-padding-y) var(--tolva-popover-padding-x)',
      fontFamily: font.fontFamily,
      fontSize: font.fontSize,
      lineHeight: font.lineHeight,
      color: font.color,
    });
    panel.append(...Array.from(this.childNodes));
    this.anchor?.setAttribute('aria-expanded', 'true');
    this.anchor?.setAttribute('aria-haspopup', 'true');
    win.addEventListener('scroll', this.reposition, true);
    win.addEventListener('resize', this.reposition);
    if (this.closeOnEscape) win.addEventListener('keydown', this.onKey);
    const removeLayer = this.closeOnOutside
      ? pushDismissLayer(
          {
            contains: (path) => path.includes(panel) || (this.anchor !== null && path.includes(this.anchor)),
            onDismiss: () => this.hide(),
          },
          win,
        )
      : undefined;
    // The chart's keys wait while a popover is open, as under a dialog.
    const releaseKeys = holdPageKeys(this, win);
    this.m_open = { portal, panel, removeLayer, releaseKeys, frame: 0 };
    this.reposition();
    this.m_open.frame = win.requestAnimationFrame(() => this.reposition());
    this.emitEvent('tolva-popover-show');
  }

  private teardown(): void {
    const state = this.m_open;
    if (!state) return;
    this.m_open = undefined;
    const win = this.ownerDocument.defaultView ?? window;
    win.cancelAnimationFrame(state.frame);
    this.append(...Array.from(state.panel.childNodes));
    state.portal.destroy();
    this.anchor?.setAttribute('aria-expanded', 'false');
    win.removeEventListener('scroll', this.reposition, true);
    win.removeEventListener('resize', this.reposition);
    win.removeEventListener('keydown', this.onKey);
    state.removeLayer?.();
    state.releaseKeys();
  }

  private readonly onKey = (event: KeyboardEvent) => {
    if (event.key === 'Escape') this.hide();
  };

  private readonly reposition = () => {
    const state = this.m_open;
    const anchor = this.anchor;
    if (!state || !anchor) return;
    const win = this.ownerDocument.defaultView ?? window;
    const rect = anchor.getBoundingClientRect();
    const rtl = getComputedStyle(this).direction === 'rtl';
    const { x, y } = popoverPosition(
      rect,
      { width: state.panel.offsetWidth, height: state.panel.offsetHeight },
      this.placement,
      this.offset,
      rtl,
      { width: win.innerWidth, height: win.innerHeight },
    );
    state.portal.setPosition(x, y);
  };
}

export function defineTolvaPopover(registry: CustomElementRegistry = customElements): void {
  if (!registry.get('tolva-popover')) registry.define('tolva-popover', TolvaPopover);
}

declare global {
  interface HTMLElementTagNameMap {
    'tolva-popover': TolvaPopover;
  }
}
