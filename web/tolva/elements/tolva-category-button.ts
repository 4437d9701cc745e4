// tolva-category-button: a tool category with optional sub-tools, activated by pointer only.
// Held for 300 ms it sends a long press; releasing always sends the click.
import { css, html, nothing } from 'lit';
import { customElement, property } from 'lit/decorators.js';
import { TolvaElement } from '../base/tolva-element.ts';
import { defineStyles, iconSize, radius, spacing } from '../tokens/index.ts';
import { buttonColorRules, sizeVariableRules, swallowClicksWhile, type ControlSize } from './shared.ts';

export const LONG_PRESS_MS = 300;

export const tolvaCategoryButtonStyles = defineStyles('tolva-category-button', {
  smHeight: spacing(24),
  smIconSize: iconSize(14),
  smRadius: radius(4),
  mdHeight: spacing(28),
  mdIconSize: iconSize(16),
  mdRadius: radius(6),
  lgHeight: spacing(36),
  lgIconSize: iconSize(20),
  lgRadius: radius(8),
  xlHeight: spacing(44),
  xlIconSize: iconSize(24),
  xlRadius: radius(12),
  indicatorSize: spacing(4),
  indicatorInset: spacing(2),
});

@customElement('tolva-category-button')
export class TolvaCategoryButton extends TolvaElement {
  static override styles = [
    TolvaElement.styles,
    sizeVariableRules(
      tolvaCategoryButtonStyles,
      { '--_height': 'Height', '--_icon': 'IconSize', '--_radius': 'Radius' },
      'sm',
    ),
    css`
      :host {
        display: inline-flex;
      }
      :host([full-width]) {
        display: flex;
        width: 100%;
      }
      button {
        all: unset;
        box-sizing: border-box;
        position: relative;
        display: inline-flex;
        align-items: center;
        justify-content: center;
        width: 100%;
        min-width: var(--_height);
        height: var(--_height);
        border: 1px solid transparent;
        border-radius: var(--_radius);
        cursor: pointer;
        touch-action: none;
        --tolva-icon-size: var(--_icon);
      }
      button.pressing {
        transform: translateY(1px);
      }
      button:focus-visible {
        outline: 2px solid var(--tolva-element-focus-ring);
        outline-offset: 2px;
      }
      .subtools {
        position: absolute;
        bottom: var(--tolva-category-button-indicator-inset);
        inset-inline-end: var(--tolva-category-button-indicator-inset);
        width: 0;
        height: 0;
        border-style: solid;
        border-width: 0 0 var(--tolva-category-button-indicator-size) var(--tolva-category-button-indicator-size);
        border-color: transparent transparent var(--tolva-element-text-color) transparent;
        opacity: 0.7;
        transform: var(--tolva-logical-rotation);
      }
      :host([toggled]) .subtools {
        opacity: 1;
      }
      :host([disabled]) .subtools {
        opacity: 0.2;
      }
    `,
    buttonColorRules('button'),
  ];

  @property({ reflect: true }) size: ControlSize = 'sm';
  @property({ reflect: true }) variant = 'action';
  @property({ type: Boolean, reflect: true, attribute: 'full-width' }) fullWidth = false;
  @property() icon = 'settings';
  @property() label = '';
  @property() value = '';
  @property({ type: Boolean, reflect: true }) toggled = false;
  @property({ type: Boolean, reflect: true }) active = false;
  @property({ type: Boolean, reflect: true, attribute: 'has-subtools' }) hasSubtools = false;
  private m_pressing = false;
  private m_timer = 0;

  constructor() {
    super();
    swallowClicksWhile(this, () => this.disabled);
  }

  override disconnectedCallback(): void {
    super.disconnectedCallback();
    this.clearPress();
  }

  private get detail() {
    return { value: this.value, icon: this.icon, label: this.label };
  }

  private clearPress(): void {
    this.m_pressing = false;
    (this.ownerDocument.defaultView ?? window).clearTimeout(this.m_timer);
    this.requestUpdate();
  }

  private onPointerDown(event: PointerEvent): void {
    if (this.disabled) return;
    event.preventDefault();
    this.m_pressing = true;
    this.requestUpdate();
    if (this.hasSubtools) {
      this.m_timer = (this.ownerDocument.defaultView ?? window).setTimeout(() => {
        this.m_pressing = false;
        this.requestUpdate();
        this.emitEvent('tolva-category-longpress', { ...this.detail, element: this });
      }, LONG_PRESS_MS);
    }
  }

  private onPointerUp(event: PointerEvent): void {
    if (this.disabled) return;
    event.preventDefault();
    this.clearPress();
    this.emitEvent('tolva-category-click', this.detail);
  }

  protected override render() {
    return html`<button
      type="button"
      class=${this.m_pressing ? 'pressing' : ''}
      aria-label=${this.label || nothing}
      aria-pressed=${this.toggled ? 'true' : 'false'}
      ?disabled=${this.disabled}
      @pointerdown=${this.onPointerDown}
      @pointerup=${this.onPointerUp}
      @pointerleave=${() => this.clearPress()}
    >
      <tolva-icon icon=${this.icon}></tolva-icon>
      ${this.hasSubtools ? html`<span class="subtools" aria-hidden="true"></span>` : nothing}
    </button>`;
  }
}

export function defineTolvaCategoryButton(registry: CustomElementRegistry = customElements): void {
  if (!registry.get('tolva-category-button')) registry.define('tolva-category-button', TolvaCategoryButton);
}

declare global {
  interface HTMLElementTagNameMap {
    'tolva-category-button': TolvaCategoryButton;
  }
}
