// tolva-dialog: the card layout of a dialog (header with title and close button, scrolling
// content, actions at the end), and the three ready-made dialogs built on it: alert,
// confirm and prompt. Each ready-made dialog answers with its resolve event only; whoever
// opened it closes it.
import { css, html, nothing, type PropertyValues } from 'lit';
import { customElement, property, query, state } from 'lit/decorators.js';
import { TolvaElement } from '../base/tolva-element.ts';
import { nextPageId } from '../base/page-ids.ts';
import { defineStyles, fontSize, fontWeight, radius, semantic, spacing, text } from '../tokens/index.ts';
import type { TolvaInput } from './tolva-input.ts';
import { varsOf } from './shared.ts';

export const tolvaDialogStyles = defineStyles('tolva-dialog', {
  headerPaddingX: spacing(16),
  headerPaddingTop: spacing(16),
  headerPaddingBottom: spacing(12),
  titleFontSize: fontSize(13),
  titleFontWeight: fontWeight('medium'),
  titleColor: text('primary'),
  closeSize: spacing(24),
  closeRadius: radius(6),
  closeColor: text('secondary'),
  contentPadding: spacing(16),
  actionsGap: spacing(12),
  actionsPaddingTop: spacing(12),
  actionsPaddingX: spacing(16),
});
const v = varsOf(tolvaDialogStyles);

export const tolvaAlertDialogStyles = defineStyles('tolva-alert-dialog', {
  info: semantic('state.info'),
  warning: semantic('state.warning'),
  error: semantic('state.error'),
  success: semantic('state.success'),
  iconText: text('negative'),
});

const DIALOG_WIDTHS = { small: 400, medium: 500, large: 700 } as const;

@customElement('tolva-dialog')
export class TolvaDialog extends TolvaElement {
  static override styles = [
    TolvaElement.styles,
    css`
      :host {
        display: flex;
        flex-direction: column;
        min-width: min(320px, 100%);
        max-width: 100%;
        max-height: 100%;
        background: var(--tolva-surface-primary-bg);
        border: 1px solid var(--tolva-surface-primary-border-color);
        border-radius: var(--tolva-surface-primary-radius);
        box-shadow: var(--tolva-surface-primary-shadow);
      }
      header {
        display: none;
        align-items: center;
        gap: 8px;
        padding: ${v('headerPaddingTop')} ${v('headerPaddingX')} ${v('headerPaddingBottom')};
      }
      header.titled,
      header.closable {
        display: flex;
      }
      .title {
        flex: 1;
        font-size: ${v('titleFontSize')};
        font-weight: ${v('titleFontWeight')};
        color: ${v('titleColor')};
      }
      .close {
        all: unset;
        display: inline-flex;
        align-items: center;
        justify-content: center;
        width: ${v('closeSize')};
        height: ${v('closeSize')};
        border-radius: ${v('closeRadius')};
        color: ${v('closeColor')};
        cursor: pointer;
      }
      .close:hover {
        background: rgba(127, 127, 127, 0.1);
        color: var(--tolva-element-text-color);
      }
      .close:active {
        transform: translateY(1px);
      }
      .close:focus-visible {
        outline: 2px solid var(--tolva-element-focus-ring);
      }
      .content {
        flex: 1;
        overflow: auto;
        padding: ${v('contentPadding')};
      }
      .actions {
        display: none;
        justify-content: flex-end;
        gap: ${v('actionsGap')};
        padding: ${v('actionsPaddingTop')} ${v('actionsPaddingX')} ${v('actionsPaddingX')};
      }
      .actions.filled {
        display: flex;
      }
    `,
  ];

  @property() override title = '';
  @property({ reflect: true }) size: 'small' | 'medium' | 'large' | 'auto' = 'medium';
  @property({
    attribute: 'show-close',
    converter: { fromAttribute: (value: string | null) => value !== 'false' },
  })
  showClose = true;
  @state() private m_slottedTitle = false;
  @state() private m_hasActions = false;

  override connectedCallback(): void {
    super.connectedCallback();
    if (!this.id) this.id = nextPageId(this.ownerDocument, 'tolva-dialog');
  }

  protected override willUpdate(): void {
    const width = this.size === 'auto' ? undefined : (DIALOG_WIDTHS[this.size] ?? DIALOG_WIDTHS.medium);
    this.style.width = width === undefined ? 'auto' : `${width}px`;
  }

  protected override render() {
    const titled = this.title !== '' || this.m_slottedTitle;
    return html`<header class="${titled ? 'titled' : ''} ${this.showClose ? 'closable' : ''}">
        <div class="title">
          <slot name="title" @slotchange=${this.onTitleSlot}>${this.title}</slot>
        </div>
        ${this.showClose
          ? html`<button class="close" type="button" aria-label="Close dialog" @click=${this.onClose}>
              <svg width="16" height="16" viewBox="0 0 16 16" aria-hidden="true">
                <path d="M4 4l8 8M12 4l-8 8" stroke="currentColor" stroke-width="1.5" stroke-linecap="round" />
              </svg>
            </button>`
          : nothing}
      </header>
      <div class="content">
        <slot name="content"><slot></slot></slot>
      </div>
      <div class="actions ${this.m_hasActions ? 'filled' : ''}">
        <slot name="actions" @slotchange=${this.onActionsSlot}></slot>
      </div>`;
  }

  private onTitleSlot(event: Event): void {
    this.m_slottedTitle = (event.target as HTMLSlotElement).assignedNodes().length > 0;
  }

  private onActionsSlot(event: Event): void {
    this.m_hasActions = (event.target as HTMLSlotElement).assignedElements().length > 0;
  }

  private onClose(): void {
    this.emitEvent('tolva-dialog-close');
  }
}

const messageStyles = css`
  .message {
    font-size: 13px;
    line-height: 1.75;
    white-space: pre-wrap;
    overflow-wrap: anywhere;
  }
  .row {
    display: flex;
    gap: 12px;
    align-items: flex-start;
  }
  .badge {
    flex-shrink: 0;
    display: inline-flex;
    align-items: center;
    justify-content: center;
    width: 24px;
    height: 24px;
    border-radius: 50%;
    font-weight: 600;
    color: var(--tolva-alert-dialog-icon-text, #ffffff);
    background: var(--_state);
  }
`;

const ALERT_BADGES: Readonly<Record<string, { glyph: string; state: string }>> = {
  info: { glyph: 'i', state: 'info' },
  warning: { glyph: '!', state: 'warning' },
  error: { glyph: '×', state: 'error' },
  success: { glyph: '✓', state: 'success' },
};

@customElement('tolva-alert-dialog')
export class TolvaAlertDialog extends TolvaElement {
  static override styles = [TolvaElement.styles, messageStyles];

  @property() message = '';
  @property() override title = 'Alert';
  @property({ attribute: 'ok-text' }) okText = 'OK';
  @property() variant = 'info';

  protected override render() {
    const badge = ALERT_BADGES[this.variant] ?? ALERT_BADGES.info!;
    return html`<tolva-dialog size="small" .title=${this.title} @tolva-dialog-close=${this.answer}>
      <div class="row">
        <span class="badge" style="--_state: var(--tolva-alert-dialog-${badge.state})" aria-hidden="true"
          >${badge.glyph}</span
        >
        <p class="message">${this.message}</p>
      </div>
      <tolva-button
        slot="actions"
        size="sm"
        variant="primary"
        .label=${this.okText}
        @tolva-button-click=${this.answer}
      ></tolva-button>
    </tolva-dialog>`;
  }

  private readonly answer = (event: Event) => {
    event.stopPropagation();
    this.emitEvent('tolva-alert-dialog-resolve');
  };
}

@customElement('tolva-confirm-dialog')
export class TolvaConfirmDialog extends TolvaElement {
  static override styles = [TolvaElement.styles, messageStyles];

  @property() message = '';
  @property() override title = 'Confirm';
  @property({ attribute: 'cancel-text' }) cancelText = 'Cancel';
  @property({ attribute: 'confirm-text' }) confirmText = 'OK';
  @property() variant: 'default' | 'danger' = 'default';

  protected override render() {
    return html`<tolva-dialog size="small" .title=${this.title} @tolva-dialog-close=${() => this.answer(false)}>
      <p class="message">${this.message}</p>
      <tolva-button
        slot="actions"
        size="sm"
        variant="ghost"
        .label=${this.cancelText}
        @tolva-button-click=${() => this.answer(false)}
      ></tolva-button>
      <tolva-button
        slot="actions"
        size="sm"
        variant=${this.variant === 'danger' ? 'danger' : 'primary'}
        .label=${this.confirmText}
        @tolva-button-click=${() => this.answer(true)}
      ></tolva-button>
    </tolva-dialog>`;
  }

  private answer(confirmed: boolean): void {
    this.emitEvent('tolva-confirm-dialog-resolve', { confirmed });
  }
}

@customElement('tolva-prompt-dialog')
export class TolvaPromptDialog extends TolvaElement {
  static override styles = [
    TolvaElement.styles,
    messageStyles,
    css`
      .body {
        display: flex;
        flex-direction: column;
        gap: 12px;
      }
      tolva-input {
        width: 100%;
      }
    `,
  ];

  @property() message = '';
  @property() placeholder = '';
  @property() value = '';
  @property({ attribute: 'cancel-text' }) cancelText = 'Cancel';
  @property({ attribute: 'confirm-text' }) confirmText = 'OK';
  @state() private m_text = '';
  @query('tolva-input') private m_input!: TolvaInput | null;

  protected override willUpdate(changed: PropertyValues): void {
    if (changed.has('value')) this.m_text = this.value;
  }

  protected override firstUpdated(): void {
    requestAnimationFrame(() => {
      this.m_input?.focus();
      this.m_input?.select();
    });
  }

  protected override render() {
    return html`<tolva-dialog size="small" title="Input Required" @tolva-dialog-close=${() => this.answer(null)}>
      <div class="body">
        ${this.message ? html`<p class="message">${this.message}</p>` : nothing}
        <tolva-input
          .value=${this.value}
          .placeholder=${this.placeholder}
          @tolva-input-input=${(event: CustomEvent<{ value: string }>) => (this.m_text = event.detail.value)}
          @tolva-input-change=${(event: CustomEvent<{ value: string }>) => (this.m_text = event.detail.value)}
          @keydown=${this.onKeyDown}
        ></tolva-input>
      </div>
      <tolva-button
        slot="actions"
        size="sm"
        variant="ghost"
        .label=${this.cancelText}
        @tolva-button-click=${() => this.answer(null)}
      ></tolva-button>
      <tolva-button
        slot="actions"
        size="sm"
        variant="primary"
        .label=${this.confirmText}
        ?disabled=${this.m_text === ''}
        @tolva-button-click=${() => this.answer(this.m_text)}
      ></tolva-button>
    </tolva-dialog>`;
  }

  private onKeyDown(event: KeyboardEvent): void {
    if (event.key === 'Enter') {
      event.preventDefault();
      this.answer(this.m_text);
    } else if (event.key === 'Escape') {
      event.preventDefault();
      this.answer(null);
    }
  }

  private answer(value: string | null): void {
    this.emitEvent('tolva-prompt-dialog-resolve', { value });
  }
}

export function defineTolvaDialog(registry: CustomElementRegistry = customElements): void {
  if (!registry.get('tolva-dialog')) registry.define('tolva-dialog', TolvaDialog);
}
export function defineTolvaAlertDialog(registry: CustomElementRegistry = customElements): void {
  if (!registry.get('tolva-alert-dialog')) registry.define('tolva-alert-dialog', TolvaAlertDialog);
}
export function defineTolvaConfirmDialog(registry: CustomElementRegistry = customElements): void {
  if (!registry.get('tolva-confirm-dialog')) registry.define('tolva-confirm-dialog', TolvaConfirmDialog);
}
export function defineTolvaPromptDialog(registry: CustomElementRegistry = customElements): void {
  if (!registry.get('tolva-prompt-dialog')) registry.define('tolva-prompt-dialog', TolvaPromptDialog);
}

declare global {
  interface HTMLElementTagNameMap {
    'tolva-dialog': TolvaDialog;
    'tolva-alert-dialog': TolvaAlertDialog;
    'tolva-confirm-dialog': TolvaConfirmDialog;
    'tolva-prompt-dialog': TolvaPromptDialog;
  }
}
