// tesk-save-modal: the chart-file dialog. It does nothing itself: every button runs a file
// command. Save keeps the dialog open (save, then export from the same dialog); Load closes
// it once a file was opened; every other action closes it before its command runs, so a
// dialog it hands over to is never shown on top of this one.
import { LitElement, css, html } from 'lit';
import type { ServiceRegistry } from '../kernel/manifest.ts';
import { consumeRegistry } from '../kernel/registry-context.ts';
import { requestModalClose } from '../modal-service/api.ts';
import { SYSTEM_COMMANDS, type CommandRegistry } from '../system-command-registry/api.ts';
import { I18nController } from '../system-i18n/api.ts';
import { defineStyles, text } from '../../tolva/tokens/index.ts';

/** The dialog's style table: --tesk-save-modal-section-title-text and -action-description-text. */
export const saveModalStyles = defineStyles('tesk-save-modal', {
  sectionTitleText: text('secondary'),
  actionDescriptionText: text('secondary'),
});

interface SaveAction {
  label: string;
  description: string;
  icon: string;
  run(modal: TeskSaveModal): void;
}

interface SaveSection {
  title: string;
  actions: readonly SaveAction[];
}

const SECTIONS: readonly SaveSection[] = [
  {
    title: 'tesk_save.section.project',
    actions: [
      {
        label: 'tesk_save.new_chart',
        description: 'tesk_save.new_chart_desc',
        icon: 'add',
        run: (m) => m.handleNewChart(),
      },
      {
        label: 'tesk_save.load_chart',
        description: 'tesk_save.load_chart_desc',
        icon: 'file_upload',
        run: (m) => void m.handleLoad(),
      },
      {
        label: 'tesk_save.save_chart',
        description: 'tesk_save.save_chart_desc',
        icon: 'save',
        run: (m) => m.handleSave(),
      },
    ],
  },
  {
    title: 'tesk_save.section.import',
    actions: [
      {
        label: 'tesk_save.import_instructions',
        description: 'tesk_save.import_instructions_desc',
        icon: 'edit',
        run: (m) => m.handleImportInstructions(),
      },
    ],
  },
  {
    title: 'tesk_save.section.export',
    actions: [
      {
        label: 'tesk_save.export_text',
        description: 'tesk_save.export_text_desc',
        icon: 'text',
        run: (m) => m.handleExportText(),
      },
      {
        label: 'tesk_save.export_image',
        description: 'tesk_save.export_image_desc',
        icon: 'image',
        run: (m) => m.handleExportImage(),
      },
      {
        label: 'tesk_save.export_pdf',
        description: 'tesk_save.export_pdf_desc',
        icon: 'download',
        run: (m) => m.handleExportChartPdf(),
      },
    ],
  },
];

export class TeskSaveModal extends LitElement {
  static override properties = { registry: { attribute: false } };

  static override styles = css`
    .content {
      display: flex;
      flex-direction: column;
      gap: var(--tolva-space-6, 24px);
      min-width: 350px;
      max-width: 420px;
    }
    h3 {
      margin: 0 0 var(--tolva-space-2, 8px);
      font-size: var(--tolva-text-xs, 12px);
      font-weight: 600;
      text-transform: uppercase;
      letter-spacing: 0.05em;
      color: var(--tesk-save-modal-section-title-text, rgba(255, 255, 255, 0.5));
    }
    .grid {
      display: grid;
      grid-template-columns: 1fr 1fr;
      column-gap: var(--tolva-space-2, 8px);
      row-gap: var(--tolva-space-1, 4px);
    }
    .action {
      display: flex;
      flex-direction: column;
      gap: 2px;
      min-width: 0;
    }
    /* A section's only action takes the whole row: its label has room in every language. */
    .action:only-child {
      grid-column: 1 / -1;
    }
    .description {
      font-size: var(--tolva-text-xs, 12px);
      text-align: center;
      color: var(--tesk-save-modal-action-description-text, rgba(255, 255, 255, 0.4));
    }
  `;

  declare registry: ServiceRegistry | undefined;
  readonly i18n = new I18nController(this, () => this.registry);
  private commands: CommandRegistry | null = null;

  constructor() {
    super();
    consumeRegistry(this);
  }

  protected override updated(): void {
    if (this.registry && !this.commands) this.commands = this.registry.consume(SYSTEM_COMMANDS);
  }

  protected override firstUpdated(): void {
    this.renderRoot.querySelector('tolva-modal')?.trapFocus();
  }

  handleClose(): void {
    requestModalClose(this);
  }

  handleSave(): void {
    if (!this.commands) throw new Error('Save commands not initialized');
    void this.commands.executeCommand('tesk.file.save').catch(() => undefined);
  }

  async handleLoad(): Promise<void> {
    if (!this.commands) throw new Error('Load commands not initialized');
    const opened = await this.commands.executeCommand('tesk.file.openPicker');
    if (opened === true) this.handleClose();
  }

  handleNewChart(): void {
    this.closeThenRun('tesk.chart.resetConfirm');
  }

  handleImportInstructions(): void {
    this.closeThenRun('tesk.file.importModal');
  }

  handleExportText(): void {
    this.closeThenRun('tesk.file.exportText');
  }

  handleExportImage(): void {
    this.closeThenRun('tesk.file.exportModal');
  }

  handleExportChartPdf(): void {
    this.closeThenRun('tesk.file.exportModal', 'pdf');
  }

  private closeThenRun(commandId: string, argument?: unknown): void {
    this.handleClose();
    // The command reports its own failure; the dialog is gone by now.
    void this.commands?.executeCommand(commandId, argument).catch(() => undefined);
  }

  protected override render() {
    if (!this.registry) return html``;
    const t = (key: string) => this.i18n.t(key);
    return html`<tolva-modal
      open
      glass
      close-on-backdrop
      header-icon="save"
      header-title=${t('tesk_save.title')}
      @tolva-modal-close=${() => this.handleClose()}
    >
      <div class="content">
        ${SECTIONS.map(
          (section) =>
            html`<section>
              <h3>${t(section.title)}</h3>
              <div class="grid">
                ${section.actions.map(
                  (action) =>
                    html`<div class="action">
                      <tolva-button
                        variant="secondary"
                        full-width
                        icon=${action.icon}
                        label=${t(action.label)}
                        @tolva-button-click=${() => action.run(this)}
                      ></tolva-button>
                      <span class="description">${t(action.description)}</span>
                    </div>`,
                )}
              </div>
            </section>`,
        )}
      </div>
    </tolva-modal>`;
  }
}
