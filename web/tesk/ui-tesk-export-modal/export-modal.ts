// tesk-export-modal: the chart export dialog. The user picks PNG, SVG or PDF and the few
// options each has, sees the finished file as a preview, reads notes on its size and problems,
// and exports. Previews never run in a frame of the page's origin: the image and the pages
// are painted on canvases at the size shown, in slices (preview-pipeline.ts); a small SVG page is
// an <img> of the file's blob URL (an SVG image runs no script). Document previews are rebuilt
// once per burst of changes, and only the newest is shown.
import { LitElement, html, nothing, type PropertyValues } from 'lit';
import { guard } from 'lit/directives/guard.js';
import {
  labelFontMeasure,
  rasterSize,
  type ChartLayoutSummary,
  type ChartRenderModel,
  type GridTicks,
  type TextMeasure,
} from '../chart-export/api.ts';
import type { ServiceRegistry } from '../kernel/manifest.ts';
import { LatestCall } from '../kernel/latest-call.ts';
import { consumeRegistry } from '../kernel/registry-context.ts';
import { requestModalClose } from '../modal-service/api.ts';
import { saveBlobAs } from '../native-shell/api.ts';
import { SERVICE_NOTIFICATIONS } from '../service-notifications/api.ts';
import { SymbolCache, readSymbolStyle } from '../stitch-symbols/api.ts';
import { TESK_CHART_READER } from '../store-chart-state/api.ts';
import { TESK_USER_PREFS, type TeskUserPrefs } from '../store-user-prefs/api.ts';
import { I18nController } from '../system-i18n/api.ts';
import {
  EXPORT_FILES,
  buildLayout,
  buildPdfBytes,
  buildPngBlob,
  buildSvgBlob,
  layoutSummary,
  type ExportInputs,
  type OnePageLayout,
} from './export-files.ts';
import {
  RASTER_CAP_MEGAPIXELS,
  cellRange,
  checkAspect,
  checkLayout,
  checkOrientation,
  checkPageSize,
  checkResolution,
  clampCellMm,
  defaultSettings,
  documentNote,
  effectiveScale,
  estimatedSize,
  exportFormat,
  gaugeIsSet,
  isCapped,
  tiledAvailable,
  type ExportFormat,
  type ExportSettings,
} from './export-settings.ts';
import { pageExportTools, type PageExportTools } from './export-tools.ts';
import { pageSliceClock, type PreviewProgress } from './page-preview.ts';
import {
  buildDocPreview,
  paintPngPreview,
  pngBytesPerPixel,
  type DocPreview,
  type PreviewJob,
} from './preview-pipeline.ts';
import { exportModalStyles, settingsRowStyles } from './styles.ts';

type ChartState = ExportInputs['chart'] & { chartProblems?(): readonly { row: number }[] };

/** The one-page document of one set of options: its summary, and its model while kept. */
interface LayoutEntry {
  readonly key: string;
  readonly summary: ChartLayoutSummary;
  model: ChartRenderModel | null;
}

/** The widest a document page is painted, in CSS pixels; a narrower pane paints narrower. */
const PAGE_PREVIEW_MAX_WIDTH = 520;

/** Runs of consecutive problems on one row. */
export function problemRowRuns(problems: readonly { row: number }[]): number {
  let runs = 0;
  problems.forEach((problem, i) => {
    if (i === 0 || problems[i - 1]!.row !== problem.row) runs++;
  });
  return runs;
}

export class TeskExportModal extends LitElement {
  static override properties = {
    registry: { attribute: false },
    format: { type: String },
    settings: { state: true },
    docPreview: { state: true },
    exporting: { state: true },
    previewBytesPerPixel: { state: true },
    fontSettled: { state: true },
    previewError: { state: true },
    docProgress: { state: true },
    pngPreview: { state: true },
  };
  static override styles = [settingsRowStyles, exportModalStyles];

  declare registry: ServiceRegistry | undefined;
  declare format: string;
  declare settings: ExportSettings;
  declare docPreview: DocPreview | null;
  declare exporting: boolean;
  declare previewBytesPerPixel: number | null;
  declare fontSettled: boolean;
  declare previewError: string;
  /** How far the preview being built has come; null when none is being built. */
  declare docProgress: PreviewProgress | null;
  declare pngPreview: HTMLCanvasElement | null;

  readonly i18n = new I18nController(this, () => this.registry);
  /** Document previews built since the dialog opened (one per burst of changes). */
  docBuildCount = 0;
  /** Milliseconds the last document preview took to build its file, and then to show it. */
  lastPreviewTimings = { buildMs: 0, showMs: 0 };
  /** The PNG preview with its size estimate, and the document preview: the newest of each
   *  is shown. */
  private readonly pngPreviewCall = new LatestCall(this);
  private readonly docPreviewCall = new LatestCall(this);
  private docRebuildScheduled = false;
  private chart: ChartState | null = null;
  private prefs: TeskUserPrefs | null = null;
  private measure: TextMeasure | undefined;
  private readonly symbols = new SymbolCache();
  private tools: PageExportTools | null = null;
  // The one-page document of the current options: its summary, and its model only while the
  // one-page document is what the dialog shows or exports (PNG, or one page).
  private layoutCache: LayoutEntry | null = null;

  constructor() {
    super();
    this.format = 'png';
    this.settings = defaultSettings('png');
    this.docPreview = null;
    this.exporting = false;
    this.previewBytesPerPixel = null;
    this.fontSettled = false;
    this.previewError = '';
    this.docProgress = null;
    this.pngPreview = null;
    consumeRegistry(this);
  }

  override connectedCallback(): void {
    super.connectedCallback();
    this.chart = null;
    this.prefs = null;
    this.layoutCache = null;
  }

  override disconnectedCallback(): void {
    super.disconnectedCallback();
    this.revokePreview();
  }

  // ---- derived values ----

  gridTicks(): GridTicks {
    const prefs = this.prefs;
    return { interval: prefs?.majorGridInterval ?? 4, majorLines: prefs?.majorGridLines ?? true };
  }

  private inputs(): ExportInputs | null {
    if (this.chart === null) return null;
    return {
      chart: this.chart,
      artwork: (id, style) => this.symbols.lookup(id, style),
      symbolStyle: readSymbolStyle(),
      gridTicks: this.gridTicks(),
      ...(this.measure ? { measureText: this.measure } : {}),
    };
  }

  private layoutEntry(inputs: ExportInputs): LayoutEntry {
    const { includeKey, symbolsOnly, aspect } = this.settings;
    const key = JSON.stringify([
      includeKey,
      symbolsOnly,
      aspect,
      inputs.symbolStyle,
      inputs.gridTicks,
      this.measure !== undefined,
      (this.chart as { revision?: number }).revision ?? 0,
    ]);
    if (this.layoutCache?.key !== key)
      this.layoutCache = { key, summary: layoutSummary(inputs, this.settings), model: null };
    return this.layoutCache;
  }

  /** The one-page document's size and missing artwork; kept while the options and chart stay. */
  layoutSummary(): ChartLayoutSummary | null {
    const inputs = this.inputs();
    return inputs === null ? null : this.layoutEntry(inputs).summary;
  }

  /** The one-page model of the current options, kept while it is the document shown. */
  buildLayout(): ChartRenderModel | null {
    const inputs = this.inputs();
    if (inputs === null) return null;
    const entry = this.layoutEntry(inputs);
    const model = entry.model ?? buildLayout(inputs, this.settings);
    entry.model = this.showsOnePage() ? model : null;
    return model;
  }

  private showsOnePage(): boolean {
    return this.settings.format === 'png' || this.settings.pageLayout === 'single';
  }

  private onePage(): OnePageLayout | null {
    const summary = this.layoutSummary();
    if (summary === null) return null;
    return {
      summary,
      model: () => {
        const model = this.buildLayout();
        if (model === null) throw new Error('tesk-export-modal: chart state not available');
        return model;
      },
    };
  }

  gaugeIsSet(): boolean {
    return this.chart !== null && gaugeIsSet(this.chart);
  }

  cellRange() {
    return this.chart === null ? null : cellRange(this.chart, this.settings, this.gridTicks());
  }

  private tiledIsAvailable(layout: ChartLayoutSummary | null): boolean {
    return (
      this.chart !== null && layout !== null && tiledAvailable(this.chart, layout.missingArtwork, this.cellRange())
    );
  }

  // ---- reactions ----

  protected override willUpdate(changed: PropertyValues<this>): void {
    if (changed.has('format')) {
      const format = exportFormat(this.format);
      if (format !== this.settings.format) this.settings = { ...this.settings, format };
    }
    if (this.chart === null || !changed.has('settings')) return;
    // A new page size, orientation or aspect brings the cell size into its new range before
    // anything is computed with it; a chart that cannot tile falls back to one page.
    const range = this.cellRange();
    const cellMm = clampCellMm(this.settings.cellMm, range);
    if (cellMm !== this.settings.cellMm) this.settings = { ...this.settings, cellMm };
    if (this.settings.pageLayout === 'tiled' && !this.tiledIsAvailable(this.layoutSummary())) {
      this.settings = { ...this.settings, pageLayout: 'single' };
    }
    // A tiled document is built tile by tile: the one-page model is not kept beside it.
    if (this.layoutCache !== null && !this.showsOnePage()) this.layoutCache.model = null;
  }

  protected override updated(changed: PropertyValues<this>): void {
    if (this.registry && this.chart === null) {
      this.takeServices(this.registry);
      return;
    }
    if (!this.fontSettled) return;
    const previous = changed.get('settings') as ExportSettings | undefined;
    const first = changed.has('fontSettled');
    if (this.settings.format === 'png') {
      const redraw =
        first ||
        previous === undefined ||
        previous.format !== 'png' ||
        previous.includeKey !== this.settings.includeKey ||
        previous.symbolsOnly !== this.settings.symbolsOnly ||
        previous.aspect !== this.settings.aspect;
      if (redraw && (first || changed.has('settings'))) this.drawPreview();
      return;
    }
    if (first || (previous !== undefined && documentChanged(previous, this.settings))) this.scheduleDocPreview();
  }

  private takeServices(registry: ServiceRegistry): void {
    this.chart = registry.consume(TESK_CHART_READER) as ChartState;
    this.prefs = registry.consume(TESK_USER_PREFS);
    this.tools = pageExportTools();
    // Key texts are measured with the label font; the first preview waits for it.
    this.tools.fonts
      .loadLabelFont()
      .then((font) => (this.measure = labelFontMeasure(font.font)))
      .catch((error: unknown) => console.warn('[tesk-export-modal] label font unavailable:', error))
      .finally(() => {
        this.layoutCache = null;
        this.settings = { ...this.settings };
        this.fontSettled = true;
      });
    this.requestUpdate();
  }

  // ---- previews ----

  drawPreview(): void {
    void this.buildPngPreview();
  }

  private previewJob(): PreviewJob | null {
    const inputs = this.inputs();
    const layout = this.onePage();
    if (inputs === null || layout === null || this.tools === null) return null;
    return {
      inputs,
      settings: this.settings,
      layout,
      painter: this.tools.painter,
      doc: this.ownerDocument,
      clock: pageSliceClock(window),
      onProgress: (progress) => (this.docProgress = progress),
    };
  }

  /** The PNG preview, then its size estimate (dropped once a newer preview has started). */
  private async buildPngPreview(): Promise<void> {
    const job = this.previewJob();
    if (job === null) return;
    this.previewBytesPerPixel = null;
    const showsPng = () => this.settings.format === 'png';
    try {
      const outcome = await this.pngPreviewCall.run((call) => paintPngPreview(job, () => call.current() && showsPng()));
      if (outcome.stale || outcome.value === null) return;
      const shown = outcome.value;
      const callId = this.pngPreviewCall.callId;
      this.docProgress = null;
      this.pngPreview = shown;
      this.previewError = '';
      const bytesPerPixel = await pngBytesPerPixel(shown);
      if (bytesPerPixel !== null && callId === this.pngPreviewCall.callId) this.previewBytesPerPixel = bytesPerPixel;
    } catch (error) {
      if (!showsPng()) return;
      this.docProgress = null;
      this.previewFailed(error);
    }
  }

  scheduleDocPreview(): void {
    if (this.docRebuildScheduled) return;
    this.docRebuildScheduled = true;
    setTimeout(() => {
      this.docRebuildScheduled = false;
      if (this.isConnected && this.settings.format !== 'png') void this.rebuildDocPreview();
    }, 0);
  }

  async rebuildDocPreview(): Promise<void> {
    const job = this.previewJob();
    if (job === null) return;
    this.docBuildCount++;
    const started = performance.now();
    const cssWidth = this.pagePreviewWidth();
    try {
      const outcome = await this.docPreviewCall.run((call) =>
        buildDocPreview(
          {
            ...job,
            cssWidth,
            show: (preview, built, first) => {
              if (first) this.showDocPreview(preview, started, built);
              else this.docPreview = preview;
            },
          },
          call,
        ),
      );
      if (!outcome.stale && outcome.value) this.docProgress = null;
    } catch (error) {
      this.docProgress = null;
      this.previewFailed(error);
    }
  }

  private showDocPreview(preview: DocPreview, started: number, built: number): void {
    this.lastPreviewTimings = { buildMs: built - started, showMs: performance.now() - built };
    this.revokePreview();
    this.docPreview = preview;
    this.previewError = '';
  }

  /** The previous preview stays; a sentence in the page's language says this one failed. */
  private previewFailed(error: unknown): void {
    this.previewError = this.i18n.t('tesk_export.error.preview');
    console.error('[tesk-export-modal] preview failed:', error);
  }

  /** The width a page is painted at: the preview pane's, up to the widest. */
  private pagePreviewWidth(): number {
    const pane = this.renderRoot.querySelector<HTMLElement>('.preview');
    if (pane === null || pane.clientWidth === 0) return PAGE_PREVIEW_MAX_WIDTH;
    const style = getComputedStyle(pane);
    const inner = pane.clientWidth - parseFloat(style.paddingLeft) - parseFloat(style.paddingRight);
    return Math.max(120, Math.min(PAGE_PREVIEW_MAX_WIDTH, Math.floor(inner)));
  }

  private revokePreview(): void {
    if (this.docPreview?.kind === 'svg') URL.revokeObjectURL(this.docPreview.url);
  }

  // ---- export ----

  async handleExport(): Promise<void> {
    if (this.exporting) return;
    const inputs = this.inputs();
    const layout = this.onePage();
    if (inputs === null || layout === null || this.tools === null) {
      console.error('[tesk-export-modal] export failed: tesk-export-modal: chart state not available');
      this.notifyError(this.i18n.t('tesk_export.error.export', { format: this.settings.format.toUpperCase() }));
      return;
    }
    // Set before anything is awaited: a second click finds the dialog exporting.
    this.exporting = true;
    const settings = this.settings;
    const file = EXPORT_FILES[settings.format];
    const tools = this.tools;
    try {
      let blob: Blob;
      try {
        if (settings.format === 'png') blob = await buildPngBlob(tools.painter, layout.model(), settings);
        else if (settings.format === 'svg')
          blob = new Blob([buildSvgBlob(inputs, settings, layout)], { type: file.type });
        else
          blob = new Blob([(await buildPdfBytes(inputs, settings, layout, tools.pdf)) as BlobPart], {
            type: file.type,
          });
      } catch (error) {
        // A builder's message is for developers; the person reads what happened.
        console.error('[tesk-export-modal] export failed:', error);
        this.notifyError(this.i18n.t('tesk_export.error.export', { format: settings.format.toUpperCase() }));
        return;
      }
      // The dialog closes once the file was handed over; a refused save keeps it open and
      // shows the bridge's own sentence.
      await saveBlobAs(blob, file.name);
      this.handleClose();
    } catch (error) {
      console.error('[tesk-export-modal] save failed:', error);
      this.notifyError(messageOf(error));
    } finally {
      this.exporting = false;
    }
  }

  handleExportPng(): Promise<void> {
    return this.handleExport();
  }
  handleExportSvg(): Promise<void> {
    return this.handleExport();
  }
  handleExportPdf(): Promise<void> {
    return this.handleExport();
  }

  handleClose(): void {
    requestModalClose(this);
  }

  private notifyError(message: string): void {
    try {
      this.registry?.consume(SERVICE_NOTIFICATIONS).error(message, { duration: 6000 });
    } catch (error) {
      console.error('[tesk-export-modal] could not show the error:', message, error);
    }
  }

  private change(patch: Partial<ExportSettings>): void {
    this.settings = { ...this.settings, ...patch };
  }

  // ---- rendering ----

  private oneDecimal = (value: number) =>
    this.i18n.formatNumber(value, { minimumFractionDigits: 1, maximumFractionDigits: 1 });

  formatEstimatedSize(pixels: number): string {
    if (this.previewBytesPerPixel === null) throw new Error('tesk-export-modal: no size estimate yet');
    const text = estimatedSize(this.previewBytesPerPixel, pixels, this.oneDecimal);
    return this.i18n.t(text.key, text.params);
  }

  renderProblemWarning() {
    const runs = problemRowRuns(this.chart?.chartProblems?.() ?? []);
    if (runs === 0) return nothing;
    return html`<div class="warning problems">${this.i18n.tPlural('tesk_export.problem_rows', runs)}</div>`;
  }

  protected override render() {
    if (!this.registry) return html``;
    const layout = this.chart === null ? null : this.layoutSummary();
    const s = this.settings;
    const format = s.format;
    const missing = layout?.missingArtwork ?? [];
    const showResolution = format === 'png' || (format === 'pdf' && missing.length > 0 && s.pageLayout === 'single');
    // The settings column, top to bottom: one template per section. It is written again only
    // when what it shows can have changed, not on each step of a preview being painted.
    const ticks = this.gridTicks();
    const i18n = this.i18n.require();
    const inputs = [
      s,
      layout,
      this.exporting,
      this.previewBytesPerPixel,
      this.chart,
      (this.chart as { revision?: number } | null)?.revision,
      ticks.interval,
      ticks.majorLines,
      i18n.getLocale(),
      i18n.t('tesk_export.title'),
    ];
    const sections = guard(inputs, () => [
      this.renderFormatGroup(),
      this.renderChartGroup(),
      format === 'png' ? nothing : this.renderPageGroup(layout, this.tiledIsAvailable(layout)),
      showResolution ? this.renderResolution(layout) : nothing,
      this.renderMissingWarning(missing),
      this.renderProblemWarning(),
      this.renderActions(layout),
    ]);
    return html`<tolva-modal
      open
      glass
      close-on-backdrop
      header-icon="image"
      header-title=${this.i18n.t('tesk_export.title')}
      @tolva-modal-close=${() => this.handleClose()}
    >
      <div class="body">
        <div class="preview ${format !== 'png' && s.pageLayout === 'tiled' ? 'tiled' : ''}">
          ${this.renderPreview(format)}
        </div>
        <div class="settings">${sections}</div>
      </div>
    </tolva-modal>`;
  }

  private renderFormatGroup() {
    const format = this.settings.format;
    return html`<div class="group">
      <div class="group-title">${this.i18n.t('tesk_export.group.format')}</div>
      <div class="formats">
        ${(['png', 'svg', 'pdf'] as const).map(
          (f) =>
            html`<tolva-button
              data-format=${f}
              size="sm"
              variant="secondary"
              label=${f.toUpperCase()}
              ?toggled=${f === format}
              @tolva-button-click=${() => this.change({ format: f })}
            ></tolva-button>`,
        )}
      </div>
    </div>`;
  }

  /** Key, ink and cells: what the chart's picture holds, the same for every format. */
  private renderChartGroup() {
    const t = (key: string) => this.i18n.t(key);
    const s = this.settings;
    return html`<div class="group chart-grid">
      ${selectRow(
        t('tesk_export.label.stitch_key'),
        s.includeKey ? 'included' : 'excluded',
        [
          { value: 'included', label: t('tesk_export.option.key_included') },
          { value: 'excluded', label: t('tesk_export.option.key_excluded') },
        ],
        (v) => this.change({ includeKey: v === 'included' }),
        'key',
      )}
      ${selectRow(
        t('tesk_export.label.ink'),
        s.symbolsOnly ? 'symbols' : 'color',
        [
          { value: 'color', label: t('tesk_export.option.ink_color') },
          { value: 'symbols', label: t('tesk_export.option.ink_symbols') },
        ],
        (v) => this.change({ symbolsOnly: v === 'symbols' }),
        'ink',
      )}
      ${selectRow(
        t('tesk_export.label.cells'),
        s.aspect,
        [
          { value: 'square', label: t('tesk_export.option.cells_square') },
          { value: 'gauge', label: t('tesk_export.option.cells_gauge'), disabled: !this.gaugeIsSet() },
        ],
        (v) => this.change({ aspect: checkAspect(v) }),
        'cells',
      )}
      ${this.gaugeIsSet() ? nothing : html`<div class="readout wide">${t('tesk_export.hint.gauge_needed')}</div>`}
    </div>`;
  }

  private renderMissingWarning(missing: readonly string[]) {
    if (missing.length === 0) return nothing;
    return html`<div class="warning missing">
      ${this.i18n.tPlural('tesk_export.warn.missing_artwork', missing.length, { stitches: missing.join(', ') })}
    </div>`;
  }

  private renderActions(layout: ChartLayoutSummary | null) {
    const t = (key: string, params?: Record<string, unknown>) => this.i18n.t(key, params);
    return html`<div class="actions">
      <tolva-button
        class="export"
        variant="primary"
        full-width
        label=${this.exporting
          ? t('tesk_export.action.exporting')
          : t('tesk_export.action.export', { format: this.settings.format.toUpperCase() })}
        ?disabled=${this.exporting || layout === null}
        @tolva-button-click=${() => void this.handleExport()}
      ></tolva-button>
      <tolva-button
        class="cancel"
        variant="secondary"
        full-width
        label=${t('tesk_export.action.cancel')}
        @tolva-button-click=${() => this.handleClose()}
      ></tolva-button>
    </div>`;
  }

  private renderPreview(format: ExportFormat) {
    const error = this.previewError ? html`<div class="warning preview-error">${this.previewError}</div>` : nothing;
    const progress = this.renderProgress();
    if (format === 'png') return html`${this.pngPreview ?? nothing}${progress}${error}`;
    const preview = this.docPreview;
    if (preview === null) return html`${progress}${error}`;
    if (preview.kind === 'svg')
      return html`<img
          class="document"
          alt=${this.i18n.t('tesk_export.preview.document')}
          src=${preview.url}
        />${progress}${error}`;
    const more =
      preview.pageCount > preview.canvases.length && this.docProgress === null
        ? html`<div class="readout more-pages">
            ${this.i18n.t('tesk_export.preview.first_pages', {
              shown: preview.canvases.length,
              total: preview.pageCount,
            })}
          </div>`
        : nothing;
    return html`${preview.canvases}${more}${progress}${error}`;
  }

  /** While a preview is built: how far it has come (pages, and the page being painted). */
  private renderProgress() {
    const progress = this.docProgress;
    const waiting = this.settings.format === 'png' ? this.pngPreview === null : this.docPreview === null;
    if (progress === null && !waiting) return nothing;
    const total = progress?.pageCount ?? 1;
    const value = progress === null ? 0 : (progress.pagesDone + progress.pageFraction) / Math.max(1, total);
    const text =
      progress !== null && total > 1
        ? this.i18n.t('tesk_export.preview.progress', { done: Math.min(total, progress.pagesDone + 1), total })
        : this.i18n.t('tesk_export.preview.building');
    return html`<div class="readout building" role="status">
      <span>${text}</span>
      <progress max="1" .value=${value}></progress>
    </div>`;
  }

  private renderPageGroup(layout: ChartLayoutSummary | null, tiledOk: boolean) {
    const t = (key: string, params?: Record<string, unknown>) => this.i18n.t(key, params);
    const s = this.settings;
    const range = this.cellRange();
    let note = '';
    if (layout !== null && this.chart !== null) {
      try {
        const text = documentNote(this.chart, layout, s, this.gridTicks(), this.oneDecimal);
        note = t(text.key, text.params);
      } catch (error) {
        note = messageOf(error);
      }
    }
    return html`<div class="group chart-grid">
      <div class="group-title wide">${t('tesk_export.group.settings', { format: s.format.toUpperCase() })}</div>
      ${selectRow(
        t('tesk_export.label.page'),
        s.pageSizeId,
        [
          { value: 'letter', label: t('tesk_export.page_size.letter') },
          { value: 'a4', label: t('tesk_export.page_size.a4') },
        ],
        (v) => this.change({ pageSizeId: checkPageSize(v) }),
        'page',
      )}
      ${selectRow(
        t('tesk_export.label.orientation'),
        s.orientation,
        [
          { value: 'portrait', label: t('tesk_export.option.portrait') },
          { value: 'landscape', label: t('tesk_export.option.landscape') },
        ],
        (v) => this.change({ orientation: checkOrientation(v) }),
        'orientation',
      )}
      ${selectRow(
        t('tesk_export.label.layout'),
        s.pageLayout,
        [
          { value: 'single', label: t('tesk_export.option.layout_single') },
          { value: 'tiled', label: t('tesk_export.option.layout_tiled'), disabled: !tiledOk },
        ],
        (v) => this.change({ pageLayout: checkLayout(v) }),
        'layout',
      )}
      ${s.pageLayout === 'tiled' && range !== null
        ? html`<div class="chart-row">
            <span class="prop-label"><span class="label-text">${t('tesk_export.label.cell_mm')}</span></span>
            <tolva-slider
              data-setting="cell-mm"
              size="sm"
              show-value
              .min=${range.min}
              .max=${range.max}
              .step=${0.5}
              .value=${s.cellMm}
              @tolva-slider-input=${(e: CustomEvent<{ value: number }>) => this.change({ cellMm: e.detail.value })}
            ></tolva-slider>
          </div>`
        : nothing}
      <div class="readout wide doc-note">${note}</div>
    </div>`;
  }

  private renderResolution(layout: ChartLayoutSummary | null) {
    const t = (key: string, params?: Record<string, unknown>) => this.i18n.t(key, params);
    const s = this.settings;
    let readout = '';
    let capped: string | typeof nothing = nothing;
    if (layout !== null) {
      const scale = effectiveScale(layout, s.resolution);
      const size = rasterSize(layout, scale);
      if (s.format === 'pdf') readout = t('tesk_export.readout.pdf_raster', { width: size.width, height: size.height });
      else if (this.previewBytesPerPixel === null)
        readout = t('tesk_export.readout.png_size', { width: size.width, height: size.height });
      else
        readout = t('tesk_export.readout.png_size_estimate', {
          width: size.width,
          height: size.height,
          size: this.formatEstimatedSize(size.width * size.height),
        });
      if (isCapped(layout, s.resolution))
        capped = t('tesk_export.warn.capped', { scale: this.oneDecimal(scale), megapixels: RASTER_CAP_MEGAPIXELS });
    }
    return html`<div class="group chart-grid">
      ${s.format === 'png'
        ? html`<div class="group-title wide">${t('tesk_export.group.settings', { format: 'PNG' })}</div>`
        : nothing}
      ${selectRow(
        t('tesk_export.label.resolution'),
        s.resolution,
        [
          { value: 'low', label: t('tesk_export.resolution.low') },
          { value: 'standard', label: t('tesk_export.resolution.standard') },
          { value: 'high', label: t('tesk_export.resolution.high') },
        ],
        (v) => this.change({ resolution: checkResolution(v) }),
        'resolution',
      )}
      <div class="readout wide resolution-readout">${readout}</div>
      ${capped === nothing ? nothing : html`<div class="warning wide capped">${capped}</div>`}
    </div>`;
  }
}

/** One labelled select of the settings grid; `name` marks it for tests and styles. */
function selectRow(
  label: string,
  value: string,
  options: { value: string; label: string; disabled?: boolean }[],
  onChange: (value: string) => void,
  name: string,
) {
  return html`<div class="chart-row">
    <span class="prop-label"><span class="label-text">${label}</span></span>
    <tolva-select
      data-setting=${name}
      .value=${value}
      .options=${options}
      @tolva-select-change=${(e: CustomEvent<{ value: string }>) => onChange(e.detail.value)}
    ></tolva-select>
  </div>`;
}

function documentChanged(a: ExportSettings, b: ExportSettings): boolean {
  return (
    a.format !== b.format ||
    a.pageSizeId !== b.pageSizeId ||
    a.orientation !== b.orientation ||
    a.pageLayout !== b.pageLayout ||
    a.cellMm !== b.cellMm ||
    a.includeKey !== b.includeKey ||
    a.resolution !== b.resolution ||
    a.symbolsOnly !== b.symbolsOnly ||
    a.aspect !== b.aspect
  );
}

function messageOf(error: unknown): string {
  return error instanceof Error ? error.message : String(error);
}
