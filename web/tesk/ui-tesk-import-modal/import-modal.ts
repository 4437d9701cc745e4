// tesk-import-modal: pasted written instructions, parsed into rows, a stitch count and a row
// repeat chosen, then written into the chart by tesk.chart.importInstructions (one undo
// step). Every failure is shown in the dialog and the pasted text stays; pasted text, and
// warnings quoting it, are bound as text only.
import { LitElement, css, html, nothing } from 'lit';
import { MAX_TEXT_LENGTH, type ImportWarning, type ParseResult } from '../chart-instructions/api.ts';
import type { ChartStateReader } from '../chart-model/api.ts';
import type { ServiceRegistry } from '../kernel/manifest.ts';
import { consumeRegistry } from '../kernel/registry-context.ts';
import { requestModalClose } from '../modal-service/api.ts';
import { TESK_CHART_READER } from '../store-chart-state/api.ts';
import { SYSTEM_COMMANDS, type CommandRegistry } from '../system-command-registry/api.ts';
import { DIALOG_SERVICE } from '../tolva-core-components/api.ts';
import { I18nController, type TranslationParams } from '../system-i18n/api.ts';
import { LOGGER } from '../system-logger/api.ts';
import { TESK_CHART_CANVAS } from '../ui-chart-canvas/api.ts';
import { background, defineStyles, semantic, text } from '../../tolva/tokens/index.ts';
import { importMode, importRows, offeredCounts, preselectedCount, ROW_REPEATS } from './import-plan.ts';
import { importWarningText } from './import-warnings.ts';
import { ParseClient } from './parse-client.ts';
import { startModuleWorker } from '../workers/api.ts';

// The plug-in's name (its manifest's), which its logger goes by. Written here so that the
// dialog's code, loaded apart from the start, does not take the manifest and its texts along.
const PLUGIN_NAME = '@tesk/ui-tesk-import-modal';

export const IMPORT_COMMAND = 'tesk.chart.importInstructions';
/** Warnings of an import listed one by one in its alert; the rest are counted. */
export const ALERT_WARNING_LINES = 40;

const solid = (path: string, opacity: number) => background({ type: 'solid', color: semantic(path), opacity });

export const importModalStyles = defineStyles('tesk-import-modal', {
  sectionTitleText: text('secondary'),
  labelText: text('secondary'),
  inputText: text('primary'),
  inputBg: solid('background.primary.color', 0.15),
  inputBorder: semantic('border.primary'),
  inputFocusBorderColor: semantic('border.secondary'),
  btnSelectedBorderColor: semantic('state.info'),
  btnSelectedBg: solid('state.info', 0.15),
  btnSuggestedBorderColor: semantic('state.success'),
  formulaText: text('secondary'),
});

interface ErrorText {
  key: string;
  params?: TranslationParams;
}

export class TeskImportModal extends LitElement {
  static override properties = {
    registry: { attribute: false },
    instructionText: { state: true },
    parseResult: { state: true },
    parseError: { state: true },
    selectedStitchCount: { state: true },
    selectedRowRepeat: { state: true },
    inTheRound: { state: true },
    pasteRefused: { state: true },
    parsing: { state: true },
  };

  static override styles = css`
    .body {
      display: flex;
      flex-direction: column;
      gap: var(--tolva-space-3, 12px);
      box-sizing: border-box;
      /* The card stays inside the window; a long parse result scrolls. */
      max-height: calc(100 * var(--tolva-vh, 1vh) - 170px);
      overflow-y: auto;
      min-width: min(450px, calc(90 * var(--tolva-vw, 1vw)));
      max-width: 560px;
      font-size: var(--tolva-text-sm, 13px);
    }
    .disclaimer,
    .hint,
    .formula {
      margin: 0;
      font-size: var(--tolva-text-xs, 12px);
      color: var(--tesk-import-modal-label-text, inherit);
      opacity: 0.85;
    }
    h3 {
      margin: 0 0 var(--tolva-space-1, 4px);
      font-size: var(--tolva-text-xs, 12px);
      font-weight: 600;
      text-transform: uppercase;
      letter-spacing: 0.05em;
      color: var(--tesk-import-modal-section-title-text, inherit);
    }
    textarea {
      box-sizing: border-box;
      width: 100%;
      min-height: 200px;
      max-height: 400px;
      resize: vertical;
      padding: var(--tolva-space-2, 8px);
      font-family: ui-monospace, 'DejaVu Sans Mono', monospace;
      font-size: 12px;
      color: var(--tesk-import-modal-input-text, inherit);
      background: var(--tesk-import-modal-input-bg, transparent);
      border: 1px solid var(--tesk-import-modal-input-border, rgba(128, 128, 128, 0.4));
      border-radius: var(--tolva-radius-sm, 4px);
    }
    textarea:focus {
      outline: none;
      border-color: var(--tesk-import-modal-input-focus-border-color, #4a90e2);
    }
    .not-read {
      color: var(--tolva-state-warning, #d97706);
      font-size: var(--tolva-text-xs, 12px);
    }
    .error {
      color: var(--tesk-save-modal-error-text, #ef4444);
      font-size: var(--tolva-text-xs, 12px);
      white-space: pre-wrap;
    }
    ul {
      margin: var(--tolva-space-1, 4px) 0 0;
      padding-inline-start: 1.2em;
      max-height: 120px;
      overflow-y: auto;
      font-size: var(--tolva-text-xs, 12px);
    }
    .counts {
      display: flex;
      flex-wrap: wrap;
      gap: var(--tolva-space-1, 4px);
      margin-top: var(--tolva-space-1, 4px);
    }
    .counts tolva-button.suggested {
      outline: 1px solid var(--tesk-import-modal-btn-suggested-border-color, #22c55e);
      border-radius: var(--tolva-radius-sm, 4px);
    }
    .buttons {
      display: flex;
      justify-content: flex-end;
      gap: var(--tolva-space-2, 8px);
    }
  `;

  declare registry: ServiceRegistry | undefined;
  declare instructionText: string;
  declare parseResult: ParseResult | null;
  declare parseError: ErrorText | null;
  declare selectedStitchCount: number | null;
  declare selectedRowRepeat: number;
  declare inTheRound: boolean;
  /** A paste or drop was refused for passing the importer's limit. */
  declare pasteRefused: boolean;
  /** A parse is under way in the parser's worker. */
  declare parsing: boolean;
  readonly i18n = new I18nController(this, () => this.registry);
  private chart: ChartStateReader | null = null;
  private commands: CommandRegistry | null = null;
  private unsubscribeCommands: (() => void) | null = null;
  private parser: ParseClient | null = null;
  // The parse whose answer the dialog waits for; typing or a newer parse moves it on.
  private parseCall = 0;

  constructor() {
    super();
    this.reset();
    consumeRegistry(this);
  }

  private reset(): void {
    this.instructionText = '';
    this.parseResult = null;
    this.parseError = null;
    this.selectedStitchCount = null;
    this.selectedRowRepeat = 1;
    this.inTheRound = false;
    this.pasteRefused = false;
    this.parsing = false;
    this.parseCall++;
  }

  protected override willUpdate(): void {
    if (!this.registry || this.commands) return;
    this.chart = this.registry.tryConsume(TESK_CHART_READER);
    this.commands = this.registry.consume(SYSTEM_COMMANDS);
    this.unsubscribeCommands = this.commands.subscribe(() => this.requestUpdate());
  }

  override disconnectedCallback(): void {
    super.disconnectedCallback();
    this.unsubscribeCommands?.();
    this.unsubscribeCommands = null;
    this.commands = null;
    this.parser?.dispose();
    this.parser = null;
  }

  protected override firstUpdated(): void {
    this.renderRoot.querySelector('tolva-modal')?.trapFocus();
  }

  private logger() {
    return this.registry?.tryConsume(LOGGER)?.getLogger(PLUGIN_NAME) ?? null;
  }

  handleClose(): void {
    this.reset();
    requestModalClose(this);
  }

  /** Refuses a paste or drop that would take the text past what the importer reads, before
   *  the text area takes it in: laying out tens of megabytes freezes the page for seconds,
   *  only for the parse to refuse them. Typing is held there by the area's own maxlength. */
  private refuseOversized(event: Event, incoming: string): void {
    const area = event.target as HTMLTextAreaElement;
    const replaced = Math.abs(area.selectionEnd - area.selectionStart);
    if (area.value.length - replaced + incoming.length <= MAX_TEXT_LENGTH) return;
    event.preventDefault();
    this.pasteRefused = true;
  }

  private onInput(event: Event): void {
    this.pasteRefused = false;
    this.parsing = false;
    this.parseCall++;
    this.instructionText = (event.target as HTMLTextAreaElement).value;
    this.parseResult = null;
    this.parseError = null;
    this.selectedStitchCount = null;
    this.selectedRowRepeat = 1;
  }

  async parse(): Promise<void> {
    if (!/\S/.test(this.instructionText)) return;
    const call = ++this.parseCall;
    this.parsing = true;
    this.parser ??= new ParseClient(
      () => startModuleWorker('instructions-parse-worker'),
      (reason) => this.logger()?.warn('The instructions are read on the page: no parser worker.', reason),
    );
    const outcome = await this.parser.parse(this.instructionText);
    // Typed over, parsed again or closed meanwhile: this answer is for a text no longer shown.
    if (call !== this.parseCall) return;
    this.parsing = false;
    if (outcome.ok) {
      this.parseError = null;
      this.parseResult = outcome.result;
      this.selectedStitchCount = preselectedCount(outcome.result);
      return;
    }
    this.parseResult = null;
    if ('key' in outcome) {
      this.parseError = { key: outcome.key };
      return;
    }
    // Not the importer's own refusal: a fault, kept in the log and shown, never thrown away.
    this.logger()?.error('Parsing the pasted instructions failed:', outcome.message);
    this.parseError = { key: 'tesk_import.error.parse_failed', params: { message: outcome.message } };
  }

  private importEnabled(): boolean {
    return this.commands?.getState(IMPORT_COMMAND).isEnabled ?? false;
  }

  async import(): Promise<void> {
    const result = this.parseResult;
    const count = this.selectedStitchCount;
    const chart = this.chart;
    const commands = this.commands;
    if (!result || count === null || !chart || !commands) throw new Error('Import state not ready');
    if (!this.importEnabled()) return;
    const rows = importRows(result.rows, this.selectedRowRepeat);
    if (!rows.ok) {
      this.parseError = {
        key: this.inTheRound ? 'tesk_import.error.too_many_rounds' : 'tesk_import.error.too_many_rows',
        params: { max: rows.max, count: rows.count },
      };
      return;
    }
    let warnings: ImportWarning[];
    try {
      warnings = ((await commands.executeCommand(IMPORT_COMMAND, {
        rows: rows.rows,
        stitchCount: count,
        knittingMode: importMode(this.inTheRound, chart.knittingMode),
      })) ?? []) as ImportWarning[];
    } catch (error) {
      const message = error instanceof Error ? error.message : String(error);
      this.parseError = { key: 'tesk_import.error.failed', params: { message } };
      return;
    }
    if (warnings.length > 0) {
      // The design system's alert, not the browser's: it blocks nothing and follows the theme.
      // It outlives this dialog, which closes below.
      // A chart of thousands of problem rows would make a message no one reads and a dialog
      // that takes long to lay out: the first ones, then how many more.
      const lines = warnings.slice(0, ALERT_WARNING_LINES).map((warning) => this.warningText(warning));
      if (warnings.length > ALERT_WARNING_LINES)
        lines.push(this.i18n.t('tesk_import.warn.more_warnings', { count: warnings.length - ALERT_WARNING_LINES }));
      const dialogs = this.registry?.tryConsume(DIALOG_SERVICE) ?? null;
      if (dialogs === null) this.logger()?.warn('Import warnings not shown: no dialog service.', lines);
      void dialogs?.alert({
        title: this.i18n.t('tesk_import.title'),
        message: this.i18n.t('tesk_import.alert.warnings', { warnings: lines.join('\n') }),
        variant: 'warning',
        okText: this.i18n.t('tesk_import.close_warnings'),
      });
    }
    this.registry?.tryConsume(TESK_CHART_CANVAS)?.element()?.resetView();
    this.handleClose();
  }

  private warningText(warning: ImportWarning): string {
    return importWarningText(warning, {
      round: this.inTheRound,
      chartMode: this.chart?.knittingMode ?? 'flat-rs-start',
      stitchLibrary: this.chart?.stitchLibrary ?? new Map(),
      i18n: this.i18n,
    });
  }

  private renderResults(result: ParseResult) {
    const t = (key: string, params?: TranslationParams) => this.i18n.t(key, params);
    const plural = (key: string, count: number) => this.i18n.tPlural(key, count, { count });
    const round = this.inTheRound;
    const { fixedStitches, repeatUnitStitches, validCounts, suggestedCount } = result.repeatAnalysis;
    const offered = offeredCounts(result);
    const rowCount = result.rows.length;
    return html`<section class="results">
      <div>${plural(round ? 'tesk_import.rounds_parsed' : 'tesk_import.rows_parsed', rowCount)}</div>
      ${result.linesNotRead > 0
        ? html`<div class="not-read" data-summary="lines-not-read">
            ${t('tesk_import.summary.lines_not_read', { count: result.linesNotRead })}
          </div>`
        : nothing}
      ${result.emptyRows > 0
        ? html`<div class="not-read" data-summary="empty-rows">
            ${t(round ? 'tesk_import.summary.empty_rounds' : 'tesk_import.summary.empty_rows', {
              count: result.emptyRows,
            })}
          </div>`
        : nothing}
      ${result.errors.length > 0
        ? html`<div class="warnings">
            ${plural('tesk_import.warnings', result.errors.length)}
            <ul>
              ${result.errors.map((warning) => html`<li>${this.warningText(warning)}</li>`)}
            </ul>
          </div>`
        : nothing}
      <h3>${t('tesk_import.section.stitch_count')}</h3>
      ${repeatUnitStitches > 0
        ? html`<p class="formula">${t('tesk_import.formula', { fixed: fixedStitches, unit: repeatUnitStitches })}</p>`
        : nothing}
      ${validCounts.length > 1
        ? html`<div>${t(round ? 'tesk_import.select_stitch_count_round' : 'tesk_import.select_stitch_count')}</div>
            <div class="counts">
              ${offered.map(
                (count) =>
                  html`<tolva-button
                    size="xs"
                    variant="secondary"
                    class=${count === suggestedCount ? 'suggested' : ''}
                    data-count=${count}
                    label=${this.i18n.formatNumber(count)}
                    ?toggled=${count === this.selectedStitchCount}
                    @tolva-button-click=${() => (this.selectedStitchCount = count)}
                  ></tolva-button>`,
              )}
            </div>`
        : html`<div class="single-count">${plural('tesk_import.stitch_count', validCounts[0] ?? suggestedCount)}</div>`}
      <h3>${t('tesk_import.section.row_repeat')}</h3>
      <div class="counts">
        ${ROW_REPEATS.map(
          (n) =>
            html`<tolva-button
              size="xs"
              variant="secondary"
              data-repeat=${n}
              label=${t('tesk_import.row_repeat_option', { n })}
              ?toggled=${n === this.selectedRowRepeat}
              @tolva-button-click=${() => (this.selectedRowRepeat = n)}
            ></tolva-button>`,
        )}
      </div>
      <div>
        ${plural(round ? 'tesk_import.total_rounds' : 'tesk_import.total_rows', rowCount * this.selectedRowRepeat)}
      </div>
    </section>`;
  }

  protected override render() {
    if (!this.registry) return nothing;
    const t = (key: string, params?: TranslationParams) => this.i18n.t(key, params);
    const result = this.parseResult;
    const blank = !/\S/.test(this.instructionText);
    return html`<tolva-modal
      open
      glass
      close-on-backdrop
      header-icon="edit"
      header-title=${t('tesk_import.title')}
      @tolva-modal-close=${() => this.handleClose()}
    >
      <div class="body">
        <p class="disclaimer">${t('tesk_import.disclaimer')}</p>
        <section>
          <h3>${t('tesk_import.section.written')}</h3>
          <!-- No value binding: writing a pasted text of thousands of rows back on every key
               costs a frame; the dialog is discarded on close, so the area never needs clearing.
               Pasted instructions are English and run left to right, also on a right-to-left
               page: set once for the area, not found line by line (unicode-bidi: plaintext),
               which doubles what the engine spends laying out a pasted text of long rows. -->
          <textarea
            dir="ltr"
            spellcheck="false"
            aria-label=${t('tesk_import.section.written')}
            placeholder=${t('tesk_import.placeholder')}
            maxlength=${MAX_TEXT_LENGTH}
            @paste=${(event: ClipboardEvent) =>
              this.refuseOversized(event, event.clipboardData?.getData('text/plain') ?? '')}
            @drop=${(event: DragEvent) => this.refuseOversized(event, event.dataTransfer?.getData('text/plain') ?? '')}
            @input=${(event: Event) => this.onInput(event)}
          ></textarea>
        </section>
        ${this.pasteRefused
          ? html`<div class="error" role="alert" data-refused="paste">
              ${t('tesk_import.error.paste_too_long', { max: '2 MiB' })}
            </div>`
          : nothing}
        ${this.parseError
          ? html`<div class="error" role="alert">${t(this.parseError.key, this.parseError.params)}</div>`
          : nothing}
        <div>
          <tolva-checkbox
            size="sm"
            label=${t('tesk_import.in_the_round')}
            ?toggled=${this.inTheRound}
            @tolva-checkbox-change=${(event: CustomEvent<{ toggled: boolean }>) =>
              (this.inTheRound = event.detail.toggled)}
          ></tolva-checkbox>
          <p class="hint">${t(this.inTheRound ? 'tesk_import.round_hint' : 'tesk_import.flat_hint')}</p>
        </div>
        ${result ? this.renderResults(result) : nothing}
        <div class="buttons">
          ${result
            ? html`<tolva-button
                  size="sm"
                  variant="secondary"
                  label=${t('tesk_import.parse_again')}
                  ?disabled=${blank || this.parsing}
                  @tolva-button-click=${() => void this.parse()}
                ></tolva-button>
                <tolva-button
                  size="sm"
                  variant="primary"
                  label=${t('tesk_import.import')}
                  ?disabled=${this.selectedStitchCount === null || !this.chart || !this.importEnabled()}
                  @tolva-button-click=${() => void this.import()}
                ></tolva-button>`
            : html`<tolva-button
                  size="sm"
                  variant="secondary"
                  label=${t('tesk_import.cancel')}
                  @tolva-button-click=${() => this.handleClose()}
                ></tolva-button>
                <tolva-button
                  size="sm"
                  variant="primary"
                  label=${t('tesk_import.parse')}
                  ?disabled=${blank || this.parsing}
                  ?loading=${this.parsing}
                  @tolva-button-click=${() => void this.parse()}
                ></tolva-button>`}
        </div>
      </div>
    </tolva-modal>`;
  }
}
