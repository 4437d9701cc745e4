// tolva-toggle: an on/off switch built on the plain reactive element (not TolvaElement), for
// the core-components plug-in to define. Its colours come from the table "pv-tolva-toggle",
// which the theme engine registers.
import { css, html, LitElement, nothing, unsafeCSS } from 'lit';
import { property, state } from 'lit/decorators.js';
import { background, border, defineStyles, semantic, text } from '../tokens/index.ts';

export const pvTolvaToggleStyles = defineStyles('pv-tolva-toggle', {
  trackBg: background({ type: 'solid', color: 'background.secondary', opacity: 0.5 }),
  trackBorder: border('secondary'),
  trackCheckedBg: semantic('background.accent.color'),
  trackHoverBg: background('secondary'),
  trackHoverBorder: border('primary'),
  trackCheckedHoverBg: semantic('background.accent.color'),
  focusRingColor: semantic('background.accent.color'),
  labelColor: text('secondary'),
});

const v = (key: keyof typeof pvTolvaToggleStyles.vars) => unsafeCSS(`var(${pvTolvaToggleStyles.vars[key]})`);

export class TolvaToggle extends LitElement {
  static override styles = css`
    :host {
      display: inline-flex;
      --track-width: calc(var(--tolva-space-8, 32px) + var(--tolva-space-3, 12px));
      --track-height: var(--tolva-space-6, 24px);
      --thumb-margin: var(--tolva-space-0-5, 2px);
      --thumb-size: calc(var(--track-height) - 2 * var(--thumb-margin) - 2px);
    }
    :host([disabled]) {
      pointer-events: none;
      opacity: 0.5;
    }
    label {
      display: inline-flex;
      align-items: center;
      gap: var(--tolva-space-2, 8px);
      cursor: pointer;
    }
    input {
      position: absolute;
      width: 1px;
      height: 1px;
      margin: -1px;
      overflow: hidden;
      clip: rect(0, 0, 0, 0);
      white-space: nowrap;
      border: 0;
    }
    .track {
      position: relative;
      box-sizing: border-box;
      width: var(--track-width);
      height: var(--track-height);
      border-radius: 9999px;
      background: ${v('trackBg')};
      border: ${v('trackBorder')};
      transition: background-color 200ms cubic-bezier(0.4, 0, 0.2, 1);
    }
    label:hover .track {
      background: ${v('trackHoverBg')};
      border: ${v('trackHoverBorder')};
    }
    :host([toggled]) .track {
      background: ${v('trackCheckedBg')};
    }
    :host([toggled]) label:hover .track {
      background: ${v('trackCheckedHoverBg')};
    }
    .focused .track {
      outline: 2px solid ${v('focusRingColor')};
      outline-offset: 2px;
    }
    .thumb {
      position: absolute;
      top: var(--thumb-margin);
      inset-inline-start: var(--thumb-margin);
      width: var(--thumb-size);
      height: var(--thumb-size);
      border-radius: 50%;
      background: #ffffff;
      transition: transform 200ms cubic-bezier(0.4, 0, 0.2, 1);
    }
    :host([toggled]) .thumb {
      transform: translateX(
        calc((var(--track-width) - 2px - var(--thumb-size) - 2 * var(--thumb-margin)) * var(--tolva-inline-sign, 1))
      );
    }
    label:active .thumb {
      scale: 0.95;
    }
    .text {
      color: ${v('labelColor')};
    }
  `;

  @property({ type: Boolean, reflect: true }) toggled = false;
  @property({ type: Boolean, reflect: true }) disabled = false;
  @property() label = '';
  @property() name = '';
  @state() private m_focused = false;

  protected override render() {
    return html`<label class=${this.m_focused ? 'focused' : ''}>
      <input
        type="checkbox"
        role="switch"
        aria-checked=${this.toggled ? 'true' : 'false'}
        name=${this.name || nothing}
        .checked=${this.toggled}
        ?disabled=${this.disabled}
        @change=${this.onChange}
        @keydown=${this.onKeyDown}
        @focus=${() => (this.m_focused = true)}
        @blur=${() => (this.m_focused = false)}
      /><span class="track"><span class="thumb"></span></span>${this.label
        ? html`<span class="text">${this.label}</span>`
        : nothing}
    </label>`;
  }

  private onChange(event: Event): void {
    event.stopPropagation();
    this.flip();
  }

  private onKeyDown(event: KeyboardEvent): void {
    if (event.key !== ' ' && event.key !== 'Enter') return;
    event.preventDefault();
    this.flip();
  }

  private flip(): void {
    const input = this.renderRoot.querySelector('input');
    if (this.disabled) {
      if (input) input.checked = this.toggled;
      return;
    }
    this.toggled = !this.toggled;
    if (input) input.checked = this.toggled;
    const init = { bubbles: true, composed: true };
    this.dispatchEvent(new CustomEvent('tolva-toggle-change', { ...init, detail: { toggled: this.toggled } }));
    this.dispatchEvent(new Event('change', init));
  }
}

export function defineTolvaToggle(registry: CustomElementRegistry = customElements): void {
  if (!registry.get('tolva-toggle')) registry.define('tolva-toggle', TolvaToggle);
}

declare global {
  interface HTMLElementTagNameMap {
    'tolva-toggle': TolvaToggle;
  }
}
