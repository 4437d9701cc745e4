// tolva-numeric-keypad: the on-screen number pad of numeric fields on touch-first devices.
// It edits a buffer by the rules of keypad-buffer.ts and answers with "keypad-commit" or
// "keypad-cancel"; its owner removes it.
import { css, html } from 'lit';
import { property, state } from 'lit/decorators.js';
import { TolvaElement } from '../base/tolva-element.ts';
import { pushDismissLayer } from '../base/dismiss-stack.ts';
import { commitText, displayText, pressKey, stepBuffer, type KeypadKey } from '../numeric/keypad-buffer.ts';

const BUFFER_KEYS = new Set(['0', '1', '2', '3', '4', '5', '6', '7', '8', '9', '.', '-', 'Backspace']);

export class TolvaNumericKeypad extends TolvaElement {
  static override styles = [
    TolvaElement.styles,
    css`
      .backdrop {
        position: fixed;
        inset: 0;
        background: rgba(0, 0, 0, 0.6);
        backdrop-filter: blur(4px);
      }
      .panel {
        position: fixed;
        left: 50%;
        top: 50%;
        transform: translate(-50%, -50%);
        /* Of the window (the fixed panel's box), never 100vw: viewport units in a shadow tree
           stay at the window's first size in the desktop's webview (see window-units.ts). */
        width: min(380px, calc(100% - 32px));
        display: flex;
        flex-direction: column;
        gap: 12px;
        padding: 16px;
        background: var(--tolva-surface-primary-bg);
        border: 1px solid var(--tolva-surface-primary-border-color);
        border-radius: var(--tolva-surface-primary-radius);
        box-shadow: var(--tolva-surface-primary-shadow);
        color: var(--tolva-element-text-color);
      }
      header {
        display: flex;
        align-items: center;
        justify-content: space-between;
        font-weight: 500;
      }
      .display {
        display: flex;
        align-items: baseline;
        justify-content: flex-end;
        gap: 4px;
        direction: ltr;
        font-size: 28px;
        font-variant-numeric: tabular-nums;
      }
      .caret {
        width: 2px;
        height: 28px;
        align-self: center;
        background: currentColor;
        animation: tolva-caret 1.1s steps(1) infinite;
      }
      @keyframes tolva-caret {
        50% {
          opacity: 0.12;
        }
      }
      @media (prefers-reduced-motion: reduce) {
        .caret {
          animation: none;
        }
      }
      .suffix {
        font-size: 16px;
        opacity: 0.7;
      }
      .grid {
        display: grid;
        grid-template-columns: repeat(3, 1fr);
        gap: 8px;
        direction: ltr;
      }
      .actions {
        display: grid;
        grid-template-columns: 1fr 2fr;
        gap: 8px;
      }
    `,
  ];

  @property() value = '';
  @property() label = '';
  @property() suffix = '';
  @property() min = '';
  @property() max = '';
  @property() step = '';
  @state() private m_buffer = '';
  private m_removeLayer: (() => void) | undefined;

  get buffer(): string {
    return this.m_buffer;
  }

  override connectedCallback(): void {
    super.connectedCallback();
    this.m_buffer = this.value;
    const win = this.ownerDocument.defaultView ?? window;
    win.addEventListener('keydown', this.onKeyDown, true);
    this.m_removeLayer = pushDismissLayer(
      { contains: (path) => path.includes(this), onDismiss: () => this.cancel() },
      win,
    );
  }

  override disconnectedCallback(): void {
    super.disconnectedCallback();
    (this.ownerDocument.defaultView ?? window).removeEventListener('keydown', this.onKeyDown, true);
    this.m_removeLayer?.();
    this.m_removeLayer = undefined;
  }

  press(key: KeypadKey): void {
    this.m_buffer = pressKey(this.m_buffer, key);
  }

  stepBy(direction: 1 | -1): void {
    this.m_buffer = stepBuffer(this.m_buffer, this.value, direction, this);
  }

  commit(): void {
    const text = commitText(this.m_buffer, this);
    if (text === undefined) this.cancel();
    else this.emitEvent('keypad-commit', { value: text });
  }

  cancel(): void {
    this.emitEvent('keypad-cancel');
  }

  private readonly onKeyDown = (event: KeyboardEvent) => {
    const key = event.key;
    if (BUFFER_KEYS.has(key)) this.press(key as KeypadKey);
    else if (key === 'Enter') this.commit();
    else if (key === 'Escape') this.cancel();
    else if (key === 'ArrowUp') this.stepBy(1);
    else if (key === 'ArrowDown') this.stepBy(-1);
    else return;
    event.preventDefault();
    event.stopPropagation();
  };

  protected override render() {
    const key = (label: string, press: () => void, aria = label) =>
      html`<tolva-button
        size="lg"
        variant="secondary"
        full-width
        label=${label}
        aria-label=${aria}
        @tolva-button-click=${press}
      ></tolva-button>`;
    const digit = (d: KeypadKey) => key(d, () => this.press(d));
    return html`<div class="backdrop" @click=${() => this.cancel()}></div>
      <div class="panel" role="dialog" aria-modal="true" aria-label=${this.label || 'Numeric entry'}>
        <header>
          <span>${this.label || 'Enter value'}</span>
          <tolva-icon-button
            icon="close"
            label="Cancel"
            size="sm"
            @tolva-icon-button-click=${() => this.cancel()}
          ></tolva-icon-button>
        </header>
        <div class="display" data-testid="display">
          <span class="digits">${displayText(this.m_buffer)}</span><span class="caret"></span>${this.suffix
            ? html`<span class="suffix">${this.suffix}</span>`
            : ''}
        </div>
        <div class="grid">
          ${(['7', '8', '9', '4', '5', '6', '1', '2', '3'] as KeypadKey[]).map(digit)}
          ${key('±', () => this.press('-'))} ${digit('0')} ${digit('.')}
        </div>
        <div class="actions">
          ${key('⌫', () => this.press('Backspace'), 'Backspace')}
          <tolva-button
            size="lg"
            variant="primary"
            full-width
            label="Done"
            @tolva-button-click=${() => this.commit()}
          ></tolva-button>
        </div>
      </div>`;
  }
}

export function defineTolvaNumericKeypad(registry: CustomElementRegistry = customElements): void {
  if (!registry.get('tolva-numeric-keypad')) registry.define('tolva-numeric-keypad', TolvaNumericKeypad);
}

declare global {
  interface HTMLElementTagNameMap {
    'tolva-numeric-keypad': TolvaNumericKeypad;
  }
}
