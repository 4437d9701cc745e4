// tesk-instructions-modal: a live preview of the chart's written instructions under a style
// the user picks from presets and switches, with export as text or PDF and copy. The dialog
// paints its frame (and a note that the instructions are being written) first and fills the
// preview after that paint; a long chart is written in slices between which the page answers,
// and a fill superseded by a newer style or chart change stops at its next slice. A failed save is shown as a
// notification even when the dialog has closed by then.
import { LitElement, css, html, nothing, type TemplateResult } from 'lit';
import { INSTRUCTION_PRESETS, writeInstructionsInSlices, type InstructionStyle } from '../chart-instructions/api.ts';
import type { ChartStateReader } from '../chart-model/api.ts';
import type { ServiceRegistry } from '../kernel/manifest.ts';
import { LatestCall } from '../kernel/latest-call.ts';
import { consumeRegistry } from '../kernel/registry-context.ts';
import { requestModalClose } from '../modal-service/api.ts';
import { saveBlobAs, timestampedFileName } from '../native-shell/api.ts';
import { SERVICE_NOTIFICATIONS } from '../service-notifications/api.ts';
import { TESK_CHART_READER } from '../store-chart-state/api.ts';
import { I18nController } from '../system-i18n/api.ts';
import { LOGGER } from '../system-logger/api.ts';
import { defineTeskSection } from '../ui-section/api.ts';
import { instructionsPdf } from './instructions-pdf.ts';
import { activePreset, initialRules, linesWithin, previewText, problemRowCount } from './instructions-rules.ts';

// The plug-in's name (its manifest's), which its logger goes by. Written here so that the
// dialog's code, loaded apart from the start, does not take the manifest and its texts along.
const PLUGIN_NAME = '@tesk/ui-tesk-instructions-modal';

type Choice<K extends keyof InstructionStyle> = ReadonlyArray<readonly [InstructionStyle[K], string]>;

const HEADER_CHOICES: Choice<'headerStyle'> = [
  ['row-side', 'tesk_instructions.header.row_side'],
  ['row', 'tesk_instructions.header.row'],
  ['number', 'tesk_instructions.header.number'],
];
const ROUND_CHOICES: Choice<'roundLabel'> = [
  ['round', 'tesk_instructions.round_label.round'],
  ['rnd', 'tesk_instructions.round_label.rnd'],
];
const SYNTAX_CHOICES: Choice<'repeatSyntax'> = [
  ['asterisk', 'tesk_instructions.syntax.asterisk'],
  ['bracket', 'tesk_instructions.syntax.bracket'],
];
const COUNT_CHOICES: Choice<'stitchCounts'> = [
  ['none', 'tesk_instructions.stitch_counts.none'],
  ['always', 'tesk_instructions.stitch_counts.always'],
  ['on-change', 'tesk_instructions.stitch_counts.on_change'],
];
const STITCH_SWITCHES: ReadonlyArray<readonly [keyof InstructionStyle, string]> = [
  ['fusePlain', 'tesk_instructions.fuse_plain'],
  ['groupCompound', 'tesk_instructions.group_compound'],
  ['wholeRowShorthand', 'tesk_instructions.whole_row_shorthand'],
  ['castOnProse', 'tesk_instructions.cast_on_prose'],
  ['longhand', 'tesk_instructions.longhand'],
  ['capitalize', 'tesk_instructions.capitalize'],
];

type ChartState = ChartStateReader;

/** Characters of the preview put in the page at a time: several screens of text. */
const PREVIEW_CHUNK_CHARS = 60_000;

const lineTexts = (lines: readonly unknown[]) => lines.map((line) => (line as { text: string }).text);

/** Resolves in the first task after the next frame's paint: a frame callback runs before the
 *  paint, a task it queues after. */
function afterNextPaint(): Promise<void> {
  return new Promise((resolve) => requestAnimationFrame(() => setTimeout(resolve, 0)));
}

/** Hands the thread back to the page: input and frames run before the next slice. A message
 *  task is not clamped the way nested timeouts are. */
function yieldToPage(): Promise<void> {
  const scheduler = (globalThis as { scheduler?: { yield?: () => Promise<void> } }).scheduler;
  if (typeof scheduler?.yield === 'function') return scheduler.yield();
  return new Promise((resolve) => {
    const channel = new MessageChannel();
    channel.port1.onmessage = () => {
      channel.port1.close();
      resolve();
    };
    channel.port2.postMessage(null);
  });
}

export class TeskInstructionsModal extends LitElement {
  static override properties = {
    registry: { attribute: false },
    rules: { state: true },
    copied: { state: true },
    previewLines: { state: true },
    shownLines: { state: true },
    copyError: { state: true },
  };

  static override styles = css`
    .layout {
      box-sizing: border-box;
      display: grid;
      grid-template-columns: 1fr 260px;
      gap: var(--tolva-space-4, 16px);
      width: min(calc(82 * var(--tolva-vw, 1vw)), 900px);
      height: min(calc(64 * var(--tolva-vh, 1vh)), 720px);
    }
    .pane {
      position: relative;
      display: grid;
      grid-template-rows: minmax(0, 1fr);
      min-width: 0;
      min-height: 0;
    }
    .writing {
      position: absolute;
      top: var(--tolva-space-2, 8px);
      inset-inline-end: var(--tolva-space-4, 16px);
      padding: var(--tolva-space-1, 4px) var(--tolva-space-2, 8px);
      border-radius: var(--tolva-radius-sm, 4px);
      font-size: var(--tolva-text-xs, 12px);
      background: var(--tolva-surface-glass-bg, rgba(17, 24, 39, 0.8));
      color: var(--tolva-text-primary, inherit);
      box-shadow: 0 1px 4px rgba(0, 0, 0, 0.25);
    }
    .preview {
      margin: 0;
      padding: var(--tolva-space-3, 12px);
      overflow: auto;
      white-space: pre-wrap;
      overflow-wrap: anywhere;
      /* Instructions are written in English: each line runs the way its own text does, also
         on a right-to-left page. */
      unicode-bidi: plaintext;
      text-align: start;
      font-family: ui-monospace, 'DejaVu Sans Mono', monospace;
      font-size: 12px;
      line-height: 1.5;
      border-radius: var(--tolva-radius-sm, 4px);
      border: 1px solid var(--tesk-properties-panel-section-divider, rgba(128, 128, 128, 0.3));
    }
    .settings {
      display: flex;
      flex-direction: column;
      gap: var(--tolva-space-3, 12px);
      overflow-y: auto;
      min-height: 0;
    }
    .group-title {
      font-size: var(--tolva-text-xs, 12px);
      font-weight: 600;
      opacity: 0.75;
      margin-bottom: var(--tolva-space-1, 4px);
    }
    .choices {
      display: flex;
      flex-wrap: wrap;
      gap: var(--tolva-space-1, 4px);
    }
    .switches {
      display: flex;
      flex-direction: column;
      gap: var(--tolva-space-2, 8px);
    }
    .problems,
    .error {
      font-size: var(--tolva-text-xs, 12px);
      color: var(--tesk-save-modal-error-text, #ef4444);
    }
    .actions {
      display: flex;
      flex-wrap: wrap;
      gap: var(--tolva-space-2, 8px);
      justify-content: flex-end;
      margin: var(--tolva-space-3, 12px) var(--tolva-space-4, 16px) var(--tolva-space-4, 16px);
    }
    @media (max-width: 768px) {
      .layout {
        grid-template-columns: 1fr;
        grid-template-rows: 1fr auto;
      }
    }
  `;

  declare registry: ServiceRegistry | undefined;
  declare rules: InstructionStyle;
  declare copied: boolean;
  /** The preview's lines, of which the first `shownLines` are in the page: a long chart's
   *  text is megabytes, which the page would lay out at every switch. More are added as the
   *  preview is scrolled towards its end. */
  declare previewLines: readonly string[];
  declare shownLines: number;
  /** Characters the preview holds at least; grows as it is scrolled, kept across fills. */
  private shownChars = PREVIEW_CHUNK_CHARS;
  declare copyError: string;
  readonly i18n = new I18nController(this, () => this.registry);
  private chart: ChartState | null = null;
  private unsubscribeChart: (() => void) | null = null;
  /** The preview fill; a newer style or chart change supersedes it. */
  private readonly fill = new LatestCall(this);
  private filledFor = '';

  constructor() {
    super();
    this.rules = initialRules();
    this.copied = false;
    this.previewLines = [];
    this.shownLines = 0;
    this.copyError = '';
    consumeRegistry(this);
    defineTeskSection();
  }

  override disconnectedCallback(): void {
    super.disconnectedCallback();
    this.unsubscribeChart?.();
    this.unsubscribeChart = null;
    this.chart = null;
  }

  protected override willUpdate(): void {
    if (this.registry && !this.chart) {
      this.chart = this.registry.tryConsume(TESK_CHART_READER);
      this.unsubscribeChart = this.chart?.subscribe(() => this.scheduleFill()) ?? null;
    }
  }

  protected override updated(): void {
    // The preview follows the rules and the chart; each change asks for one fill.
    const key = `${this.chart?.revision}:${JSON.stringify(this.rules)}`;
    if (this.chart && key !== this.filledFor) this.scheduleFill();
  }

  protected override firstUpdated(): void {
    this.renderRoot.querySelector('tolva-modal')?.trapFocus();
  }

  // Once the next frame has painted, so the dialog (or the switch just pressed) and the note
  // that the instructions are being written show before a long chart is written out.
  private scheduleFill(): void {
    const chart = this.chart;
    if (!chart) return;
    const rules = this.rules;
    this.filledFor = `${chart.revision}:${JSON.stringify(rules)}`;
    this.fill
      .run(async (call) => {
        await afterNextPaint();
        if (!call.current()) return null;
        const lines = await writeInstructionsInSlices(chart, rules, { pause: yieldToPage, signal: call.signal });
        return lines === null ? null : lineTexts(lines);
      })
      .then(
        (outcome) => {
          if (outcome.stale || outcome.value === null) return;
          this.previewLines = outcome.value;
          this.shownLines = linesWithin(outcome.value, this.shownChars);
        },
        (error: unknown) =>
          this.registry?.tryConsume(LOGGER)?.getLogger(PLUGIN_NAME).error('Writing the instructions failed:', error),
      );
  }

  /** Near the end of what is shown, the next lines join it. */
  private readonly onPreviewScroll = (event: Event) => {
    const pre = event.currentTarget as HTMLElement;
    if (this.shownLines >= this.previewLines.length) return;
    if (pre.scrollTop + 3 * pre.clientHeight < pre.scrollHeight) return;
    this.shownChars += PREVIEW_CHUNK_CHARS;
    this.shownLines = linesWithin(this.previewLines, this.shownChars);
  };

  /** The lines of the current rules, now (exports do not wait for the preview). */
  private currentText(): string {
    return this.chart ? previewText(this.chart.generateInstructions(this.rules)) : '';
  }

  private setRule<K extends keyof InstructionStyle>(key: K, value: InstructionStyle[K]): void {
    this.rules = { ...this.rules, [key]: value };
    this.copied = false;
    this.copyError = '';
  }

  private applyPreset(style: InstructionStyle): void {
    this.rules = { ...style };
    this.copied = false;
    this.copyError = '';
  }

  handleClose(): void {
    requestModalClose(this);
  }

  exportTxt(): void {
    const blob = new Blob([this.currentText()], { type: 'text/plain' });
    this.save(blob, timestampedFileName('tesk', 'txt'));
  }

  exportPdf(): void {
    const lines = this.chart
      ? this.chart.generateInstructions(this.rules).map((l) => (l as { text: string }).text)
      : [];
    const blob = new Blob([instructionsPdf(lines) as BlobPart], { type: 'application/pdf' });
    this.save(blob, timestampedFileName('tesk', 'pdf'));
  }

  // The dialog closes at once; a failure arrives later as a notification with the bridge's
  // message, as the file commands report theirs.
  private save(blob: Blob, fileName: string): void {
    const registry = this.registry;
    const t = (key: string, params?: Record<string, unknown>) => this.i18n.t(key, params);
    saveBlobAs(blob, fileName).catch((error: unknown) => {
      const reason = error instanceof Error ? error.message : String(error);
      registry?.tryConsume(LOGGER)?.getLogger(PLUGIN_NAME).error('Saving the instructions failed:', error);
      registry
        ?.tryConsume(SERVICE_NOTIFICATIONS)
        ?.error(t('tesk_instructions.save_failed', { reason }), { duration: 6000 });
    });
    this.handleClose();
  }

  async copy(): Promise<void> {
    const text = this.currentText();
    const rules = this.rules;
    try {
      await navigator.clipboard.writeText(text);
      if (this.rules === rules) this.copied = true;
    } catch (error) {
      const message = error instanceof Error ? error.message : String(error);
      this.registry?.tryConsume(LOGGER)?.getLogger(PLUGIN_NAME).warn('Copying the instructions failed:', error);
      this.copyError = this.i18n.t('tesk_instructions.copy_failed', { message });
    }
  }

  private choice<K extends keyof InstructionStyle>(key: K, options: Choice<K>, disabled = false): TemplateResult {
    return html`<div class="choices">
      ${options.map(
        ([value, label]) =>
          html`<tolva-button
            size="xs"
            variant="secondary"
            label=${this.i18n.t(label)}
            ?toggled=${this.rules[key] === value}
            ?disabled=${disabled}
            @tolva-button-click=${() => this.setRule(key, value)}
          ></tolva-button>`,
      )}
    </div>`;
  }

  private switch(key: keyof InstructionStyle, label: string, disabled = false): TemplateResult {
    return html`<tolva-checkbox
      size="sm"
      label=${this.i18n.t(label)}
      ?toggled=${this.rules[key] === true}
      ?disabled=${disabled}
      @tolva-checkbox-change=${(event: CustomEvent<{ toggled: boolean }>) =>
        this.setRule(key, event.detail.toggled as never)}
    ></tolva-checkbox>`;
  }

  private renderSettings(chart: ChartState | null): TemplateResult {
    const t = (key: string) => this.i18n.t(key);
    const active = activePreset(this.rules);
    const round = chart?.knittingMode === 'round';
    const problems = chart ? problemRowCount(chart.chartProblems()) : 0;
    return html`<div class="settings">
      <div>
        <div class="group-title">${t('tesk_instructions.group.preset')}</div>
        <div class="choices">
          ${INSTRUCTION_PRESETS.map(
            (preset) =>
              html`<tolva-button
                size="xs"
                variant="secondary"
                data-preset=${preset.id}
                label=${t(`tesk_instructions.preset.${preset.id}`)}
                ?toggled=${active === preset.id}
                @tolva-button-click=${() => this.applyPreset(preset.style)}
              ></tolva-button>`,
          )}
        </div>
      </div>
      <div>
        <div class="group-title">${t('tesk_instructions.group.header')}</div>
        ${round ? this.choice('roundLabel', ROUND_CHOICES) : this.choice('headerStyle', HEADER_CHOICES)}
      </div>
      <tesk-section
        section-id="tesk-instructions-repeats"
        section-title=${t('tesk_instructions.section.repeats')}
        default-open="false"
      >
        <div class="switches">
          ${this.switch('detectRepeats', 'tesk_instructions.factor_repeats')}
          ${this.choice('repeatSyntax', SYNTAX_CHOICES, !this.rules.detectRepeats)}
          ${this.switch(
            'toLastStitches',
            'tesk_instructions.to_last_stitches',
            !(this.rules.detectRepeats && this.rules.repeatSyntax === 'asterisk'),
          )}
          ${this.switch('collapseRows', 'tesk_instructions.collapse_rows')}
        </div>
      </tesk-section>
      <tesk-section
        section-id="tesk-instructions-stitches"
        section-title=${t('tesk_instructions.section.stitches')}
        default-open="false"
      >
        <div class="switches">
          ${STITCH_SWITCHES.map(([key, label]) => this.switch(key, label))}
          <div class="group-title">${t('tesk_instructions.stitch_counts')}</div>
          ${this.choice('stitchCounts', COUNT_CHOICES)}
        </div>
      </tesk-section>
      ${problems > 0
        ? html`<div class="problems">${this.i18n.tPlural('tesk_instructions.problem_rows', problems)}</div>`
        : nothing}
    </div>`;
  }

  protected override render() {
    if (!this.registry) return nothing;
    const t = (key: string) => this.i18n.t(key);
    const chart = this.chart;
    const writing = chart !== null && this.fill.status === 'pending';
    const busy = writing ? 'true' : 'false';
    const shown = chart ? this.previewLines.slice(0, this.shownLines).join('\n') : '';
    return html`<tolva-modal
      open
      glass
      close-on-backdrop
      header-icon="text"
      header-title=${t('tesk_instructions.title')}
      @tolva-modal-close=${() => this.handleClose()}
    >
      <div class="layout">
        <div class="pane">
          <pre class="preview" tabindex="0" aria-busy=${busy} @scroll=${this.onPreviewScroll}>${shown}</pre>
          ${writing ? html`<div class="writing" role="status">${t('tesk_instructions.writing')}</div>` : nothing}
        </div>
        ${this.renderSettings(chart)}
      </div>
      ${this.copyError ? html`<div class="error" role="alert">${this.copyError}</div>` : nothing}
      <div class="actions">
        <tolva-button
          size="sm"
          variant="secondary"
          label=${t('tesk_instructions.cancel')}
          @tolva-button-click=${() => this.handleClose()}
        ></tolva-button>
        <tolva-button
          size="sm"
          variant="secondary"
          icon="copy"
          label=${this.copied ? t('tesk_instructions.copied') : t('tesk_instructions.copy')}
          ?disabled=${!chart}
          @tolva-button-click=${() => void this.copy()}
        ></tolva-button>
        <tolva-button
          size="sm"
          variant="secondary"
          icon="download"
          label=${t('tesk_instructions.export_txt')}
          ?disabled=${!chart}
          @tolva-button-click=${() => this.exportTxt()}
        ></tolva-button>
        <tolva-button
          size="sm"
          variant="primary"
          icon="download"
          label=${t('tesk_instructions.export_pdf')}
          ?disabled=${!chart}
          @tolva-button-click=${() => this.exportPdf()}
        ></tolva-button>
      </div>
    </tolva-modal>`;
  }
}
