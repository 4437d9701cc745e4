// tolva-snackbar: the column of notifications in the top inline-end corner. It shows what
// its owner adds and removes; a dismissal only tells the owner ("tolva-snackbar-dismiss").
import { css, html, nothing } from 'lit';
import { customElement, state } from 'lit/decorators.js';
import { repeat } from 'lit/directives/repeat.js';
import { TolvaElement } from '../base/tolva-element.ts';
import { defineStyles, duration, fontSize, radius, raw, semantic, spacing, zIndex } from '../tokens/index.ts';
import { varsOf } from './shared.ts';

export interface SnackbarNotification {
  id: string;
  type: 'info' | 'success' | 'warning' | 'error';
  message: string;
  progress?: number;
  progressLabel?: string;
  options?: {
    action?: { label: string; callback: () => void };
    dismissible?: boolean;
  };
}

export const SNACKBAR_REMOVAL_MS = 300;

export const tolvaSnackbarStyles = defineStyles('tolva-snackbar', {
  maxWidth: raw('400px'),
  edgeOffset: spacing(16),
  zIndex: zIndex('toast'),
  gap: spacing(8),
  paddingY: spacing(12),
  paddingX: spacing(16),
  stripeWidth: spacing(4),
  fontSize: fontSize(13),
  slideDuration: duration(150),
  iconSize: spacing(16),
  buttonHeight: spacing(32),
  buttonRadius: radius(6),
  buttonFontSize: fontSize(12),
  progressHeight: spacing(4),
  progressDuration: duration(100),
  stateInfo: semantic('state.info'),
  stateSuccess: semantic('state.success'),
  stateWarning: semantic('state.warning'),
  stateError: semantic('state.error'),
});
const v = varsOf(tolvaSnackbarStyles);

const ICONS: Readonly<Record<string, string>> = {
  info: 'info',
  success: 'check_circle',
  warning: 'warning',
  error: 'error',
};

@customElement('tolva-snackbar')
export class TolvaSnackbar extends TolvaElement {
  static override styles = [
    TolvaElement.styles,
    css`
      :host {
        position: fixed;
        top: ${v('edgeOffset')};
        inset-inline-end: ${v('edgeOffset')};
        z-index: ${v('zIndex')};
        display: flex;
        flex-direction: column;
        gap: ${v('gap')};
        /* Of the window (the fixed host's box), never 100vw: see window-units.ts. */
        width: min(${v('maxWidth')}, calc(100% - 2 * ${v('edgeOffset')}));
        pointer-events: none;
      }
      .note {
        --_state: var(--tolva-snackbar-state-info);
        position: relative;
        display: flex;
        flex-direction: column;
        gap: 8px;
        padding: ${v('paddingY')} ${v('paddingX')};
        padding-inline-start: calc(${v('paddingX')} + ${v('stripeWidth')});
        font-size: ${v('fontSize')};
        background: var(--tolva-surface-glass-bg);
        border: 1px solid var(--tolva-surface-glass-border-color);
        border-radius: var(--tolva-surface-glass-radius);
        box-shadow: var(--tolva-surface-glass-shadow);
        backdrop-filter: var(--tolva-surface-glass-blur);
        pointer-events: auto;
        overflow: hidden;
        opacity: 0;
        transform: translateX(calc(120% * var(--tolva-inline-sign, 1)));
        transition:
          transform ${v('slideDuration')} ease-out,
          opacity ${v('slideDuration')} ease-out;
      }
      .note.visible {
        opacity: 1;
        transform: none;
      }
      .note::before {
        content: '';
        position: absolute;
        inset-block: 0;
        inset-inline-start: 0;
        width: ${v('stripeWidth')};
        background: var(--_state);
      }
      .note.success {
        --_state: var(--tolva-snackbar-state-success);
      }
      .note.warning {
        --_state: var(--tolva-snackbar-state-warning);
      }
      .note.error {
        --_state: var(--tolva-snackbar-state-error);
      }
      .note.info {
        --_state: var(--tolva-snackbar-state-info);
      }
      .line {
        display: flex;
        align-items: flex-start;
        gap: 8px;
      }
      .line tolva-icon {
        --tolva-icon-size: ${v('iconSize')};
        --tolva-icon-color: var(--_state);
      }
      .message {
        flex: 1;
        overflow-wrap: anywhere;
        white-space: pre-wrap;
      }
      .buttons {
        display: flex;
        justify-content: flex-end;
        gap: 8px;
      }
      .progress-label {
        opacity: 0.7;
        font-size: 12px;
      }
      .bar {
        height: ${v('progressHeight')};
        border-radius: 9999px;
        background: color-mix(in srgb, currentColor 20%, transparent);
        overflow: hidden;
      }
      .fill {
        height: 100%;
        background: var(--_state);
        transition: width ${v('progressDuration')} linear;
      }
      @media (prefers-reduced-motion: reduce) {
        .note,
        .fill {
          transition-duration: 0.01ms;
        }
      }
    `,
  ];

  @state() private notifications: SnackbarNotification[] = [];
  @state() private visibleNotifications = new Set<string>();

  override connectedCallback(): void {
    super.connectedCallback();
    this.setAttribute('role', 'status');
    this.setAttribute('aria-live', 'polite');
  }

  addNotification(notification: SnackbarNotification): void {
    this.notifications = [...this.notifications, notification];
    const win = this.ownerDocument.defaultView ?? window;
    win.requestAnimationFrame(() => {
      if (!this.notifications.some((n) => n.id === notification.id)) return;
      this.visibleNotifications = new Set(this.visibleNotifications).add(notification.id);
    });
  }

  removeNotification(id: string): void {
    const visible = new Set(this.visibleNotifications);
    visible.delete(id);
    this.visibleNotifications = visible;
    const win = this.ownerDocument.defaultView ?? window;
    win.setTimeout(() => {
      this.notifications = this.notifications.filter((n) => n.id !== id || this.visibleNotifications.has(id));
    }, SNACKBAR_REMOVAL_MS);
  }

  updateNotification(notification: SnackbarNotification): void {
    if (!this.notifications.some((n) => n.id === notification.id)) return;
    this.notifications = this.notifications.map((n) => (n.id === notification.id ? notification : n));
  }

  clearAllNotifications(): void {
    this.visibleNotifications = new Set();
    const win = this.ownerDocument.defaultView ?? window;
    win.setTimeout(() => {
      this.notifications = this.notifications.filter((n) => this.visibleNotifications.has(n.id));
    }, SNACKBAR_REMOVAL_MS);
  }

  protected override render() {
    return repeat(
      this.notifications,
      (n) => n.id,
      (n) => this.renderNotification(n),
    );
  }

  private renderNotification(n: SnackbarNotification) {
    const type = ICONS[n.type] ? n.type : 'info';
    const action = n.options?.action;
    const dismissible = n.options?.dismissible !== false;
    return html`<div class="note ${type} ${this.visibleNotifications.has(n.id) ? 'visible' : ''}" data-id=${n.id}>
      <div class="line">
        <tolva-icon icon=${ICONS[type]!}></tolva-icon>
        <span class="message">${n.message}</span>
      </div>
      ${n.progress !== undefined
        ? html`<div class="progress">
            ${n.progressLabel ? html`<div class="progress-label">${n.progressLabel}</div>` : nothing}
            <div class="bar">
              <div class="fill" style="width: ${Math.min(100, Math.max(0, Number(n.progress) || 0))}%"></div>
            </div>
          </div>`
        : nothing}
      ${action || dismissible
        ? html`<div class="buttons">
            ${action
              ? html`<tolva-button
                  size="sm"
                  variant="ghost"
                  .label=${action.label}
                  @tolva-button-click=${() => {
                    action.callback();
                    this.dismiss(n.id);
                  }}
                ></tolva-button>`
              : nothing}
            ${dismissible
              ? html`<tolva-button
                  size="sm"
                  variant="ghost"
                  label="Dismiss"
                  @tolva-button-click=${() => this.dismiss(n.id)}
                ></tolva-button>`
              : nothing}
          </div>`
        : nothing}
    </div>`;
  }

  private dismiss(id: string): void {
    this.emitEvent('tolva-snackbar-dismiss', { id });
  }
}

export function defineTolvaSnackbar(registry: CustomElementRegistry = customElements): void {
  if (!registry.get('tolva-snackbar')) registry.define('tolva-snackbar', TolvaSnackbar);
}

declare global {
  interface HTMLElementTagNameMap {
    'tolva-snackbar': TolvaSnackbar;
  }
}
