// tolva-tooltip: a short hint shown next to its host on hover, focus, click or on demand.
// The hint lives in a body-level portal; its text is bound as text. Hover never shows it on
// touch devices.
import { css, html, type PropertyValues } from 'lit';
import { customElement, property } from 'lit/decorators.js';
import { TolvaElement } from '../base/tolva-element.ts';
import { OverlayPortal } from '../base/overlay-portal.ts';
import { nextPageId } from '../base/page-ids.ts';
import {
  background,
  defineStyles,
  duration,
  easing,
  fontFamily,
  fontSize,
  lineHeight,
  radius,
  raw,
  shadow,
  spacing,
  text,
  zIndex,
} from '../tokens/index.ts';

export const tolvaTooltipStyles = defineStyles('tolva-tooltip', {
  background: background('secondary'),
  textColor: text('primary'),
  paddingY: spacing(4),
  paddingX: spacing(12),
  radius: radius(6),
  fontSize: fontSize(12),
  fontFamily: fontFamily('sans'),
  lineHeight: lineHeight(1.5),
  maxWidth: raw('200px'),
  zIndex: zIndex('tooltip'),
  shadow: shadow('md'),
  animationDuration: duration(150),
  easing: easing('default'),
  hideDelayDuration: raw('50'),
});

const TRANSFORMS: Readonly<Record<string, string>> = {
  top: 'translate(-50%, -100%)',
  bottom: 'translate(-50%, 0)',
  left: 'translate(-100%, -50%)',
  right: 'translate(0, -50%)',
};

export interface TooltipTipOptions {
  /** The element whose variables the tip takes (and whose tooltip z-index it uses). */
  host: HTMLElement;
  /** The box the tip is placed beside. */
  anchor: DOMRect;
  text: string;
  placement: string;
  offset: number;
  id: string;
}

/** The tooltip's box beside `anchor` in a body-level portal, styled from the tooltip's table;
 *  it takes no pointer events. The caller destroys the portal to hide it. */
export function openTooltipTip({ host, anchor, text, placement, offset, id }: TooltipTipOptions): OverlayPortal {
  const win = host.ownerDocument.defaultView ?? window;
  const cssProperty = (name: string) => getComputedStyle(host).getPropertyValue(name).trim();
  const anchorPoints: Record<string, [number, number]> = {
    top: [anchor.left + anchor.width / 2, anchor.top - offset],
    bottom: [anchor.left + anchor.width / 2, anchor.bottom + offset],
    left: [anchor.left - offset, anchor.top + anchor.height / 2],
    right: [anchor.right + offset, anchor.top + anchor.height / 2],
  };
  const side = anchorPoints[placement] ? placement : 'top';
  const [x, y] = anchorPoints[side]!;
  const own = Number.parseInt(cssProperty('--tolva-tooltip-z-index'), 10);
  const portal = new OverlayPortal({
    host,
    rootClassName: 'tolva-tooltip-portal-root',
    contentClassName: 'tolva-tooltip-portal-content',
    touchAction: 'none',
    resolveZIndex: () => (Number.isFinite(own) ? own : 9000),
  });
  const tip = portal.ensureContent();
  portal.syncHostCssVars('--tolva-');
  portal.setPosition(x, y);
  tip.textContent = text;
  tip.id = id;
  tip.setAttribute('role', 'tooltip');
  Object.assign(tip.style, {
    position: 'absolute',
    left: '0px',
    top: '0px',
    transform: TRANSFORMS[side],
    pointerEvents: 'none',
    whiteSpace: 'normal',
    overflowWrap: 'anywhere',
    width: 'max-content',
    maxWidth: 'var(--tolva-tooltip-max-width)',
    background: 'var(--tolva-tooltip-background)',
    color: 'var(--tolva-tooltip-text-color)',
    padding: 'var(--tolva-tooltip-padding-y) var(--tolva-tooltip-padding-x)',
    borderRadius: 'var(--tolva-tooltip-radius)',
    fontSize: 'var(--tolva-tooltip-font-size)',
    fontFamily: 'var(--tolva-tooltip-font-family)',
    lineHeight: 'var(--tolva-tooltip-line-height)',
    boxShadow: 'var(--tolva-tooltip-shadow)',
  });
  if (!win.matchMedia('(prefers-reduced-motion: reduce)').matches) {
    const durationMs = Number.parseInt(cssProperty('--tolva-tooltip-animation-duration'), 10);
    tip.animate(
      [
        { opacity: 0, transform: `${TRANSFORMS[side]} scale(0.95)` },
        { opacity: 1, transform: `${TRANSFORMS[side]} scale(1)` },
      ],
      {
        duration: Number.isFinite(durationMs) ? durationMs : 200,
        easing: cssProperty('--tolva-tooltip-easing') || 'ease-out',
      },
    );
  }
  return portal;
}

function hasTouch(win: Window): boolean {
  return 'ontouchstart' in win || win.navigator.maxTouchPoints > 0;
}

@customElement('tolva-tooltip')
export class TolvaTooltip extends TolvaElement {
  static override styles = [
    TolvaElement.styles,
    css`
      :host {
        display: inline-block;
      }
    `,
  ];

  @property() content = '';
  @property({ reflect: true }) placement: 'top' | 'bottom' | 'left' | 'right' = 'top';
  @property({ reflect: true }) trigger: 'hover' | 'focus' | 'click' | 'manual' = 'hover';
  @property({ type: Number }) delay = 500;
  @property({ type: Number }) offset = 8;
  @property({ type: Boolean, reflect: true }) open = false;
  private m_portal: OverlayPortal | undefined;
  private m_showTimer = 0;
  private m_hideTimer = 0;
  private m_unwire: (() => void) | undefined;
  private readonly m_tipId: string;

  constructor() {
    super();
    this.m_tipId = nextPageId(document, 'tolva-tooltip');
  }

  get visible(): boolean {
    return this.m_portal !== undefined;
  }

  override connectedCallback(): void {
    super.connectedCallback();
    this.m_unwire = this.wireTriggers();
  }

  override disconnectedCallback(): void {
    super.disconnectedCallback();
    this.m_unwire?.();
    this.m_unwire = undefined;
    this.hide();
  }

  protected override updated(changed: PropertyValues): void {
    if (changed.has('disabled') && this.disabled) this.hide();
    // A hint whose text changes while shown follows it; one left without text goes, never
    // lingering as an empty box.
    if (changed.has('content') && this.m_portal) {
      if (this.content.trim() === '') this.hide();
      else this.m_portal.ensureContent().textContent = this.content;
    }
    if (changed.has('open') && this.trigger === 'manual') {
      if (this.open) this.show();
      else this.hide();
    }
  }

  protected override render() {
    return html`<slot></slot>`;
  }

  show(): void {
    // Blank text (spaces only) shows nothing either: the tip would be an empty box.
    if (this.disabled || this.visible || this.content.trim() === '') return;
    const win = this.ownerDocument.defaultView ?? window;
    this.m_portal = openTooltipTip({
      host: this,
      anchor: this.getBoundingClientRect(),
      text: this.content,
      placement: this.placement,
      offset: this.offset,
      id: this.m_tipId,
    });
    this.setAttribute('aria-describedby', this.m_tipId);
    win.addEventListener('scroll', this.hideNow, true);
    win.addEventListener('resize', this.hideNow);
    this.emitEvent('tolva-tooltip-show', { content: this.content });
  }

  hide(): void {
    const win = this.ownerDocument.defaultView ?? window;
    win.clearTimeout(this.m_showTimer);
    win.clearTimeout(this.m_hideTimer);
    if (!this.m_portal) return;
    this.m_portal.destroy();
    this.m_portal = undefined;
    this.removeAttribute('aria-describedby');
    win.removeEventListener('scroll', this.hideNow, true);
    win.removeEventListener('resize', this.hideNow);
    this.emitEvent('tolva-tooltip-hide', { content: this.content });
  }

  private readonly hideNow = () => this.hide();

  private hideDelay(): number {
    const n = Number.parseInt(this.getCSSProperty('--tolva-tooltip-hide-delay-duration'), 10);
    return Number.isFinite(n) ? n : 100;
  }

  private showLater(): void {
    const win = this.ownerDocument.defaultView ?? window;
    win.clearTimeout(this.m_hideTimer);
    win.clearTimeout(this.m_showTimer);
    if (this.delay <= 0) this.show();
    else this.m_showTimer = win.setTimeout(() => this.show(), this.delay);
  }

  private hideLater(): void {
    const win = this.ownerDocument.defaultView ?? window;
    win.clearTimeout(this.m_showTimer);
    this.m_hideTimer = win.setTimeout(() => this.hide(), this.hideDelay());
  }

  // Wired once, when connected: a later change of trigger is not re-wired.
  private wireTriggers(): (() => void) | undefined {
    const win = this.ownerDocument.defaultView ?? window;
    if (this.disabled || this.trigger === 'manual') return undefined;
    const listeners: [EventTarget, string, EventListener][] = [];
    const on = (target: EventTarget, type: string, listener: EventListener) => {
      target.addEventListener(type, listener);
      listeners.push([target, type, listener]);
    };
    // A press on the host is the knitter acting on it: the hint goes at once (and one still
    // waiting never comes), so it never stays over what they reach for next. Escape puts it
    // away too.
    const dismissals = () => {
      on(this, 'pointerdown', () => this.hide());
      on(this, 'click', () => this.hide());
      on(this.ownerDocument, 'keydown', (event) => {
        if ((event as KeyboardEvent).key === 'Escape') this.hide();
      });
    };
    if (this.trigger === 'hover') {
      if (hasTouch(win)) return undefined;
      on(this, 'mouseenter', () => this.showLater());
      on(this, 'mouseleave', () => this.hideLater());
      on(this, 'focusin', () => this.showLater());
      on(this, 'focusout', () => this.hide());
      dismissals();
    } else if (this.trigger === 'focus') {
      on(this, 'focusin', () => this.showLater());
      on(this, 'focusout', () => this.hide());
      dismissals();
    } else if (this.trigger === 'click') {
      on(this, 'click', (event) => {
        event.stopPropagation();
        if (this.visible) this.hide();
        else this.show();
      });
      on(this.ownerDocument, 'click', (event) => {
        if (!event.composedPath().includes(this)) this.hide();
      });
    }
    return () => {
      for (const [target, type, listener] of listeners) target.removeEventListener(type, listener);
    };
  }
}

export function defineTolvaTooltip(registry: CustomElementRegistry = customElements): void {
  if (!registry.get('tolva-tooltip')) registry.define('tolva-tooltip', TolvaTooltip);
}

declare global {
  interface HTMLElementTagNameMap {
    'tolva-tooltip': TolvaTooltip;
  }
}
