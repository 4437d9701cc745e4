// tesk-reset-modal: asks before the chart is replaced by a new default one. Confirming runs
// tesk.chart.reset, which the user can undo; every other way out leaves the chart alone.
import { css, html, nothing } from 'lit';
import { requestModalClose } from '../modal-service/api.ts';
import { SYSTEM_COMMANDS, type CommandRegistry } from '../system-command-registry/api.ts';
import { I18nAwareElement } from '../system-i18n/api.ts';

export class TeskResetModal extends I18nAwareElement {
  static override styles = [
    I18nAwareElement.styles,
    css`
      .body {
        width: 416px;
        max-width: calc(85 * var(--tolva-vw, 1vw));
      }
      p {
        margin: 0 0 var(--tolva-space-4, 16px);
        font-size: var(--tolva-text-sm, 13px);
        line-height: 1.5;
        white-space: normal;
        color: var(--tesk-properties-panel-panel-text-muted, rgba(255, 255, 255, 0.6));
      }
      .buttons {
        display: grid;
        grid-template-columns: 1fr 1fr;
        gap: var(--tolva-space-2, 8px);
      }
    `,
  ];

  private commands: CommandRegistry | null = null;

  protected override updated(): void {
    if (this.registry && !this.commands) this.commands = this.registry.consume(SYSTEM_COMMANDS);
  }

  protected override firstUpdated(): void {
    this.renderRoot.querySelector('tolva-modal')?.trapFocus();
  }

  close(): void {
    requestModalClose(this);
  }

  execute(): void {
    // The reset reports its own failure; the dialog does not wait for it.
    void this.commands?.executeCommand('tesk.chart.reset').catch(() => undefined);
    this.close();
  }

  protected override render() {
    if (!this.hasI18n) return nothing;
    return html`<tolva-modal
      open
      glass
      close-on-backdrop
      header-icon="warning"
      header-title=${this.t('tesk_reset.title')}
      @tolva-modal-close=${() => this.close()}
    >
      <div class="body">
        <p>${this.t('tesk_reset.prose')}</p>
        <div class="buttons">
          <tolva-button
            size="sm"
            full-width
            variant="secondary"
            label=${this.t('tesk_reset.cancel')}
            @tolva-button-click=${() => this.close()}
          ></tolva-button>
          <tolva-button
            size="sm"
            full-width
            variant="danger"
            label=${this.t('tesk_reset.confirm')}
            @tolva-button-click=${() => this.execute()}
          ></tolva-button>
        </div>
      </div>
    </tolva-modal>`;
  }
}
