// tolva-badge and tolva-progress: a small label and a bar, circle or ring of progress.
import { css, html, nothing, svg, type PropertyValues } from 'lit';
import { customElement, property } from 'lit/decorators.js';
import { TolvaElement } from '../base/tolva-element.ts';
import { defineStyles, fontSize, spacing } from '../tokens/index.ts';
import { sizeVariableRules, type ControlSize } from './shared.ts';

export const tolvaBadgeStyles = defineStyles('tolva-badge', {
  smPaddingY: spacing(4),
  smPaddingX: spacing(8),
  smFontSize: fontSize(11),
  mdPaddingY: spacing(6),
  mdPaddingX: spacing(10),
  mdFontSize: fontSize(12),
  lgPaddingY: spacing(8),
  lgPaddingX: spacing(12),
  lgFontSize: fontSize(13),
  xlPaddingY: spacing(12),
  xlPaddingX: spacing(16),
  xlFontSize: fontSize(14),
});

export class TolvaBadge extends TolvaElement {
  static override styles = [
    TolvaElement.styles,
    sizeVariableRules(tolvaBadgeStyles, { '--_py': 'PaddingY', '--_px': 'PaddingX', '--_font': 'FontSize' }, 'sm'),
    css`
      :host {
        display: inline-flex;
      }
      .badge {
        display: inline-flex;
        align-items: center;
        gap: 4px;
        padding: var(--_py) var(--_px);
        font-size: var(--_font);
        letter-spacing: 0.025em;
        border-radius: 6px;
        border: 1px solid var(--tolva-control-default-border-color);
        background: var(--tolva-control-hover-bg);
        --tolva-icon-size: 1em;
      }
      :host([pill]) .badge {
        border-radius: 9999px;
      }
      :host([variant='success']) .badge,
      :host([variant='warning']) .badge,
      :host([variant='error']) .badge {
        background: var(--_state);
        border-color: var(--_state);
        color: var(--tolva-alert-dialog-icon-text);
      }
      :host([variant='success']) {
        --_state: var(--tolva-alert-dialog-success);
      }
      :host([variant='warning']) {
        --_state: var(--tolva-alert-dialog-warning);
      }
      :host([variant='error']) {
        --_state: var(--tolva-alert-dialog-error);
      }
      :host([variant='info']) .badge {
        background: color-mix(in srgb, var(--tolva-alert-dialog-info) 15%, transparent);
        color: var(--tolva-alert-dialog-info);
        border-color: var(--tolva-alert-dialog-info);
      }
      :host([variant='accent']) .badge {
        background: color-mix(in srgb, var(--tolva-button-primary-default-bg) 20%, transparent);
        border-color: var(--tolva-button-primary-default-bg);
      }
      :host([variant='premium']) .badge {
        background: linear-gradient(135deg, #f59e0b, #eab308);
        color: #111827;
        border-color: #f59e0b;
      }
      :host([outlined]) .badge {
        background: transparent;
      }
    `,
  ];

  @property({ reflect: true }) size: ControlSize = 'sm';
  @property() label = '';
  @property({ reflect: true }) variant = 'default';
  @property() icon = '';
  @property({ attribute: 'icon-position' }) iconPosition: 'start' | 'end' = 'start';
  @property({ type: Boolean, reflect: true }) pill = false;
  @property({ type: Boolean, reflect: true }) outlined = false;

  protected override render() {
    const icon = this.icon ? html`<tolva-icon icon=${this.icon} label=${this.label}></tolva-icon>` : nothing;
    return html`<span class="badge"
      >${this.iconPosition === 'end' ? nothing : icon}<span>${this.label}</span>${this.iconPosition === 'end'
        ? icon
        : nothing}</span
    >`;
  }
}

export const tolvaProgressStyles = defineStyles('tolva-progress', {
  smBarHeight: spacing(6),
  smCircleSize: spacing(32),
  mdBarHeight: spacing(8),
  mdCircleSize: spacing(48),
  lgBarHeight: spacing(12),
  lgCircleSize: spacing(64),
  xlBarHeight: spacing(16),
  xlCircleSize: spacing(80),
});

@customElement('tolva-progress')
export class TolvaProgress extends TolvaElement {
  static override styles = [
    TolvaElement.styles,
    sizeVariableRules(tolvaProgressStyles, { '--_bar': 'BarHeight', '--_circle': 'CircleSize' }),
    css`
      :host {
        display: block;
      }
      .labels {
        display: flex;
        justify-content: space-between;
        font-size: 12px;
        margin-bottom: 4px;
      }
      .bar {
        position: relative;
        height: var(--_bar);
        border-radius: 9999px;
        overflow: hidden;
        background: var(--tolva-control-hover-bg);
      }
      .fill {
        height: 100%;
        border-radius: inherit;
        background: var(--tolva-button-primary-default-bg);
        transition: width 300ms ease-out;
      }
      :host([indeterminate]) .fill {
        width: 30%;
        animation: tolva-progress-slide 2000ms ease-in-out infinite;
      }
      @keyframes tolva-progress-slide {
        from {
          transform: translateX(calc(-100% * var(--tolva-inline-sign, 1)));
        }
        to {
          transform: translateX(calc(300% * var(--tolva-inline-sign, 1)));
        }
      }
      .circle {
        position: relative;
        width: var(--_circle);
        height: var(--_circle);
      }
      .circle svg {
        transform: rotate(-90deg);
      }
      .track {
        stroke: var(--tolva-control-hover-bg);
        fill: none;
      }
      .arc {
        stroke: var(--tolva-button-primary-default-bg);
        fill: none;
        stroke-linecap: round;
        transition: stroke-dashoffset 300ms ease-out;
      }
      :host([indeterminate]) .circle svg {
        animation: tolva-progress-turn 1500ms linear infinite;
      }
      :host([indeterminate]) .arc {
        stroke-dasharray: 25 200;
      }
      @keyframes tolva-progress-turn {
        to {
          transform: rotate(270deg);
        }
      }
      .middle {
        position: absolute;
        inset: 0;
        display: flex;
        align-items: center;
        justify-content: center;
        font-size: 12px;
      }
      @media (prefers-reduced-motion: reduce) {
        .fill,
        .circle svg {
          animation: none !important;
        }
      }
    `,
  ];

  @property({ reflect: true }) size: ControlSize = 'md';
  @property({ type: Number }) value = 0;
  @property({ reflect: true }) variant: 'bar' | 'circle' | 'ring' = 'bar';
  @property() label = '';
  @property({ type: Boolean, attribute: 'show-value' }) showValue = false;
  @property({ type: Boolean, reflect: true }) indeterminate = false;
  private m_previous = 0;

  private get shown(): number {
    return Math.min(100, Math.max(0, Number.isFinite(this.value) ? this.value : 0));
  }

  protected override updated(changed: PropertyValues): void {
    if (!changed.has('value')) return;
    if (this.m_previous < 100 && this.value >= 100) this.emitEvent('tolva-progress-complete', { value: this.value });
    this.m_previous = this.value;
  }

  protected override render() {
    const percent = `${Math.round(this.shown)}%`;
    const aria = {
      role: 'progressbar',
      now: this.indeterminate ? nothing : this.shown,
      label: this.label || 'Progress',
    };
    const labels =
      this.label || this.showValue
        ? html`<div class="labels">
            <span>${this.label}</span>${this.showValue && !this.indeterminate ? html`<span>${percent}</span>` : nothing}
          </div>`
        : nothing;
    if (this.variant === 'circle' || this.variant === 'ring') {
      const strokeWidth = this.variant === 'ring' ? 8 : 12;
      const r = (100 - strokeWidth) / 2;
      const c = 2 * Math.PI * r;
      const offset = this.indeterminate ? 0 : c - (this.shown / 100) * c;
      return html`<div
        class="circle"
        role=${aria.role}
        aria-valuemin="0"
        aria-valuemax="100"
        aria-valuenow=${aria.now}
        aria-label=${aria.label}
      >
        <svg viewBox="0 0 100 100" width="100%" height="100%">
          ${svg`<circle class="track" cx="50" cy="50" r=${r} stroke-width=${strokeWidth}></circle>
          <circle class="arc" cx="50" cy="50" r=${r} stroke-width=${strokeWidth} stroke-dasharray="${c} ${c}" stroke-dashoffset=${offset}></circle>`}
        </svg>
        ${this.variant === 'circle' && this.showValue && !this.indeterminate
          ? html`<span class="middle">${percent}</span>`
          : nothing}
      </div>`;
    }
    return html`${labels}
      <div
        class="bar"
        role=${aria.role}
        aria-valuemin="0"
        aria-valuemax="100"
        aria-valuenow=${aria.now}
        aria-label=${aria.label}
      >
        <div class="fill" style="width: ${this.indeterminate ? 30 : this.shown}%"></div>
      </div>`;
  }
}

export function defineTolvaBadge(registry: CustomElementRegistry = customElements): void {
  if (!registry.get('tolva-badge')) registry.define('tolva-badge', TolvaBadge);
}
export function defineTolvaProgress(registry: CustomElementRegistry = customElements): void {
  if (!registry.get('tolva-progress')) registry.define('tolva-progress', TolvaProgress);
}

declare global {
  interface HTMLElementTagNameMap {
    'tolva-badge': TolvaBadge;
    'tolva-progress': TolvaProgress;
  }
}
