// tesk-pattern-library-modal: the stitch pattern library. The user browses the built-in and
// custom patterns by category, looks at one in detail, fills the selection with it or loads
// it into the stamp (both commands of the selection), and manages the custom patterns:
// rename, delete (after a confirmation: library deletes cannot be undone), import a set,
// export the set, and recover patterns from an earlier document or set. Refused files and
// failed writes show on one line under the buttons. Pattern names and file names are outside
// texts and are bound as text only.
import { html, nothing, type PropertyValues, type TemplateResult } from 'lit';
import { styleMap } from 'lit/directives/style-map.js';
import type { ChartStateReader } from '../chart-model/api.ts';
import { requestModalClose } from '../modal-service/api.ts';
import { saveBytesAs, timestampedFileName } from '../native-shell/api.ts';
import { renderPatternGrid, renderPatternPreview } from '../pattern-previews/api.ts';
import { SERVICE_NOTIFICATIONS } from '../service-notifications/api.ts';
import { patternDisplayName, type StitchPattern } from '../stitch-patterns/api.ts';
import { readSymbolStyle, type SymbolStyle } from '../stitch-symbols/api.ts';
import { TESK_CHART_READER } from '../store-chart-state/api.ts';
import {
  TESK_PATTERN_LIBRARY,
  containerSectionsReader,
  readPatternSetFile,
  type TeskPatternLibrary,
} from '../store-pattern-library/api.ts';
import { SYSTEM_COMMANDS, type CommandRegistry } from '../system-command-registry/api.ts';
import { listenWindowEvent, SYMBOL_STYLE_CHANGED } from '../system-events/api.ts';
import { I18nAwareElement } from '../system-i18n/api.ts';
import { SERIALIZATION_MANAGER } from '../system-serialization/api.ts';
import { DIALOG_SERVICE } from '../tolva-core-components/api.ts';
import type { TolvaModal } from '../../tolva/elements/tolva-modal.ts';
import { TESK_PATTERN_LIBRARY_MODAL } from './api.ts';
import {
  LIBRARY_CATEGORIES,
  PATTERNS_PER_PAGE,
  RECOVERY_ROW_STRIDE,
  authorText,
  blockSize,
  checkAll,
  checkAllState,
  checkOne,
  placeOf,
  recoveryFile,
  recoveryWindow,
  startRecovery,
  stitchNames,
  visiblePatterns,
  type LibraryCategory,
  type PatternRecovery,
  type TextRef,
} from './pattern-browser.ts';
import {
  EXPORT_FILE_EXTENSION,
  EXPORT_FILE_PREFIX,
  chooseFile,
  exportText,
  RECOVERY_UNREADABLE,
  importRefusal,
  recoveryRefusal,
  writeRefusal,
} from './pattern-files.ts';
import { patternModalStyles } from './styles.ts';

const FILL = 'tesk.selection.fillPattern';
const STAMP = 'tesk.selection.stampPattern';

export class TeskPatternLibraryModal extends I18nAwareElement {
  static override properties = {
    ...I18nAwareElement.properties,
    page: { state: true },
    category: { state: true },
    selectedId: { state: true },
    renamingId: { state: true },
    renameValue: { state: true },
    symbolStyle: { state: true },
    recovery: { state: true },
    recoveryError: { state: true },
    recoveryRows: { state: true },
  };

  static override styles = [I18nAwareElement.styles, patternModalStyles];

  declare page: number;
  declare category: LibraryCategory;
  declare selectedId: string | null;
  declare renamingId: string | null;
  declare renameValue: string;
  declare symbolStyle: SymbolStyle;
  declare recovery: PatternRecovery | null;
  /** The line under the buttons: a refused file or a failed write, as its text reference. */
  declare recoveryError: TextRef | null;
  /** The recovery rows drawn, [first, end): those in view of the list and a few around. */
  declare recoveryRows: [number, number];

  private library: TeskPatternLibrary | null = null;
  private chart: ChartStateReader | null = null;
  private commands: CommandRegistry | null = null;
  private unsubscribers: (() => void)[] = [];
  private focusTaken = false;

  constructor() {
    super();
    this.page = 0;
    this.category = 'all';
    this.selectedId = null;
    this.renamingId = null;
    this.renameValue = '';
    this.symbolStyle = readSymbolStyle();
    this.recovery = null;
    this.recoveryError = null;
    this.recoveryRows = [0, 0];
  }

  override connectedCallback(): void {
    super.connectedCallback();
    this.stopSymbolStyle = listenWindowEvent(window, SYMBOL_STYLE_CHANGED, this.onSymbolStyle);
  }

  override disconnectedCallback(): void {
    super.disconnectedCallback();
    this.stopSymbolStyle?.();
    this.stopSymbolStyle = null;
    for (const unsubscribe of this.unsubscribers) unsubscribe();
    this.unsubscribers = [];
    this.library = null;
    this.chart = null;
    this.commands = null;
  }

  private stopSymbolStyle: (() => void) | null = null;
  private readonly onSymbolStyle = (change: { style: SymbolStyle } | undefined) => {
    const style: unknown = change?.style;
    if (style === 'classic' || style === 'v2') this.symbolStyle = style;
  };

  protected override updated(changed: PropertyValues<this>): void {
    this.keepFocus(changed);
    this.takeServices();
  }

  // The focus goes into the dialog once it is drawn, into the recovery dialog while that is
  // open, and back into the main one when it goes.
  private keepFocus(changed: PropertyValues<this>): void {
    const main = this.renderRoot.querySelector<TolvaModal>('tolva-modal.main');
    if (main === null) return;
    if (!this.focusTaken) {
      this.focusTaken = true;
      main.trapFocus();
    }
    if (!changed.has('recovery') || ((changed.get('recovery') ?? null) === null) === (this.recovery === null)) return;
    if (this.recovery !== null) this.renderRoot.querySelector<TolvaModal>('tolva-modal.recovery')?.trapFocus();
    else main.trapFocus();
  }

  private takeServices(): void {
    if (!this.registry || this.library) return;
    const library = this.registry.consume(TESK_PATTERN_LIBRARY);
    this.library = library;
    this.chart = this.registry.consume(TESK_CHART_READER);
    this.commands = this.registry.consume(SYSTEM_COMMANDS);
    this.unsubscribers.push(
      this.commands.subscribe(() => this.requestUpdate()),
      library.subscribe(() => this.requestUpdate()),
    );
    const openOn = this.registry.consume(TESK_PATTERN_LIBRARY_MODAL).openOn;
    if (openOn !== undefined && openOn !== null) {
      try {
        this.openOnPattern(openOn);
      } catch (error) {
        // An id the library does not know: the dialog stays on "all", page 0.
        console.warn('tesk pattern library: cannot open on the pattern', error);
      }
    }
    this.requestUpdate();
  }

  close(): void {
    requestModalClose(this);
  }

  openOnPattern(id: string): void {
    if (this.library === null) throw new Error('Pattern library not initialized');
    const place = placeOf(this.library, id);
    this.category = place.category;
    this.page = place.page;
    this.selectedId = place.selectedId;
  }

  selectCategory(category: LibraryCategory): void {
    this.category = category;
    this.page = 0;
    this.selectedId = null;
    this.renamingId = null;
  }

  // ---- library operations ----

  private requireLibrary(): TeskPatternLibrary {
    if (this.library === null) throw new Error('Pattern library not available');
    return this.library;
  }

  private selectedPattern(): StitchPattern | null {
    if (this.selectedId === null || this.library === null) return null;
    return this.library.all().find((pattern) => pattern.id === this.selectedId) ?? null;
  }

  private selectedCustom(): StitchPattern | null {
    const pattern = this.selectedPattern();
    return pattern !== null && !this.library!.isBuiltIn(pattern.id) ? pattern : null;
  }

  beginRename(): void {
    const pattern = this.selectedCustom();
    if (pattern === null) return;
    this.renamingId = pattern.id;
    this.renameValue = pattern.name;
    this.recoveryError = null;
  }

  async commitRename(): Promise<void> {
    const id = this.renamingId;
    if (id === null) return;
    const name = this.renameValue.trim();
    if (name === '') return;
    const library = this.requireLibrary();
    try {
      const pattern = library.get(id);
      await library.save({ id, name, block: pattern.block.map((row) => [...row]) });
    } catch (error) {
      // Refused: the rename stays open with the reason under it.
      this.recoveryError = writeRefusal('tesk_pattern.error.rename', error);
      return;
    }
    if (this.renamingId === id) this.renamingId = null;
    this.recoveryError = null;
  }

  async deleteSelected(): Promise<void> {
    const pattern = this.selectedCustom();
    if (pattern === null || this.registry === undefined) return;
    const library = this.requireLibrary();
    const confirmed = await this.registry.consume(DIALOG_SERVICE).confirm({
      title: this.t('tesk_pattern.delete_confirm.title'),
      message: this.t('tesk_pattern.delete_confirm.message', { name: pattern.name }),
      confirmText: this.t('tesk_pattern.delete'),
      cancelText: this.t('tesk_pattern.cancel'),
      variant: 'danger',
    });
    if (!confirmed) return;
    try {
      await library.remove(pattern.id);
    } catch (error) {
      this.recoveryError = writeRefusal('tesk_pattern.error.delete', error);
      return;
    }
    this.recoveryError = null;
    if (this.selectedId === pattern.id) this.selectedId = null;
    if (this.renamingId === pattern.id) this.renamingId = null;
  }

  async importCustomSet(): Promise<void> {
    const library = this.requireLibrary();
    const file = await chooseFile();
    if (file === null) return;
    this.recoveryError = null;
    try {
      await library.import(await readPatternSetFile(file, this.sectionsReader()));
    } catch (error) {
      this.recoveryError = importRefusal(error);
    }
  }

  exportCustomSet(): void {
    const text = exportText(this.requireLibrary().export());
    const name = timestampedFileName(EXPORT_FILE_PREFIX, EXPORT_FILE_EXTENSION);
    const registry = this.registry;
    const message = (reason: string) => this.t('tesk_pattern.error.export', { reason });
    // The save is not awaited; a failure still reaches the user, even after the dialog closed.
    saveBytesAs(new TextEncoder().encode(text), name).catch((error: unknown) => {
      const reason = error instanceof Error ? error.message : String(error);
      registry?.tryConsume(SERVICE_NOTIFICATIONS)?.error(message(reason), { duration: 6000 });
    });
  }

  async recoverFromProject(): Promise<void> {
    this.requireLibrary();
    const file = await chooseFile('.tesk,.set.tesk');
    if (file === null) return;
    await this.recoverFrom(file);
  }

  async recoverFrom(file: File): Promise<void> {
    const library = this.requireLibrary();
    this.recoveryError = null;
    try {
      const set = await readPatternSetFile(file, this.sectionsReader());
      this.recovery = startRecovery(file.name, set.patterns, (p) => library.status(p));
      // Until the list is laid out, the window's height stands for its view.
      this.recoveryRows = recoveryWindow(0, window.innerHeight, this.recovery.patterns.length);
    } catch (error) {
      const refusal = recoveryRefusal(error);
      if (refusal.key === RECOVERY_UNREADABLE)
        console.warn('tesk pattern recovery: file not readable as a pattern set', error);
      this.recoveryError = refusal;
    }
  }

  async commitRecovery(): Promise<void> {
    const recovery = this.recovery;
    if (recovery === null) throw new Error('No recovery in progress');
    const library = this.requireLibrary();
    try {
      await library.import(recoveryFile(recovery));
    } catch (error) {
      this.recoveryError = importRefusal(error);
    }
    this.recovery = null;
    this.selectCategory('custom');
  }

  private sectionsReader() {
    return containerSectionsReader(this.registry!.consume(SERIALIZATION_MANAGER));
  }

  private runPatternCommand(id: typeof FILL | typeof STAMP, pattern: StitchPattern): void {
    const commands = this.commands;
    if (commands === null || !commands.getState(id).isEnabled) return;
    const registry = this.registry;
    commands.executeCommand(id, { patternId: pattern.id }).catch((error: unknown) => {
      const message = error instanceof Error ? error.message : String(error);
      registry?.tryConsume(SERVICE_NOTIFICATIONS)?.error(message, { duration: 6000 });
    });
    this.close();
  }

  // ---- rendering ----

  private text(ref: TextRef): string {
    if (ref.key === 'tesk_pattern.author.builtin_category' && ref.params?.['category'] !== undefined) {
      return this.t(ref.key, { category: this.t(`tesk_pattern.category.${ref.params['category']}`) });
    }
    return this.t(ref.key, ref.params);
  }

  private readonly nameOf = (pattern: StitchPattern) => patternDisplayName(pattern, (key) => this.t(key));

  private enabled(id: string): boolean {
    return this.commands?.getState(id).isEnabled ?? false;
  }

  protected override render() {
    if (!this.hasI18n) return nothing;
    return html`<tolva-modal
        class="main"
        open
        glass
        close-on-backdrop
        header-title=${this.t('tesk_pattern.title')}
        @tolva-modal-close=${(event: Event) => {
          if (event.target === event.currentTarget) this.close();
        }}
      >
        <div class="frame">
          <div class="nav">${this.renderCategories()} ${this.renderActions()}</div>
          <div class="grid-column">${this.library ? this.renderGrid(this.library) : nothing}</div>
          <div class="info">${this.renderInfo()}</div>
        </div>
      </tolva-modal>
      ${this.recovery ? this.renderRecovery(this.recovery) : nothing}`;
  }

  private renderCategories(): TemplateResult {
    return html`<div class="categories" role="tablist">
      ${LIBRARY_CATEGORIES.map(
        (category) =>
          html`<button
            type="button"
            class="category"
            role="tab"
            aria-selected=${category === this.category ? 'true' : 'false'}
            ?data-active=${category === this.category}
            @click=${() => this.selectCategory(category)}
          >
            ${this.t(`tesk_pattern.category.${category}`)}
          </button>`,
      )}
    </div>`;
  }

  private renderActions(): TemplateResult {
    const error = this.recoveryError ? html`<div class="error-line">${this.text(this.recoveryError)}</div>` : nothing;
    if (this.renamingId !== null) {
      return html`<div class="actions">
        <tolva-input
          class="rename-field"
          size="sm"
          .value=${this.renameValue}
          placeholder=${this.t('tesk_pattern.rename_placeholder')}
          @tolva-input-input=${(event: CustomEvent<{ value: string }>) => (this.renameValue = event.detail.value)}
          @keydown=${(event: KeyboardEvent) => {
            if (event.key === 'Enter') void this.commitRename();
          }}
        ></tolva-input>
        <div class="pair">
          <tolva-button
            size="sm"
            variant="secondary"
            full-width
            label=${this.t('tesk_pattern.cancel')}
            @tolva-button-click=${() => (this.renamingId = null)}
          ></tolva-button>
          <tolva-button
            size="sm"
            variant="primary"
            full-width
            label=${this.t('tesk_pattern.save')}
            @tolva-button-click=${() => void this.commitRename()}
          ></tolva-button>
        </div>
        ${error}
      </div>`;
    }
    const custom = this.selectedCustom() !== null;
    const button = (label: string, variant: string, run: () => void, disabled = false) =>
      html`<tolva-button
        size="sm"
        variant=${variant}
        full-width
        label=${this.t(label)}
        ?disabled=${disabled}
        @tolva-button-click=${run}
      ></tolva-button>`;
    return html`<div class="actions">
      ${button('tesk_pattern.rename', 'primary', () => this.beginRename(), !custom)}
      ${button('tesk_pattern.delete', 'primary', () => void this.deleteSelected(), !custom)}
      ${button('tesk_pattern.import_set', 'secondary', () => void this.importCustomSet())}
      ${button('tesk_pattern.export_set', 'secondary', () => this.exportCustomSet())}
      ${button('tesk_pattern.recover', 'secondary', () => void this.recoverFromProject())} ${error}
    </div>`;
  }

  private renderGrid(library: TeskPatternLibrary): TemplateResult {
    return renderPatternGrid({
      patterns: visiblePatterns(library, this.category),
      page: this.page,
      selectedId: this.selectedId,
      perPage: PATTERNS_PER_PAGE,
      isBuiltIn: (id) => library.isBuiltIn(id),
      style: this.symbolStyle,
      nameOf: this.nameOf,
      onPick: (pattern) => {
        this.selectedId = pattern.id;
        this.renamingId = null;
      },
      onPage: (page) => (this.page = page),
      labels: {
        custom: this.t('tesk_pattern.browser.custom'),
        firstPage: this.t('tesk_pattern.browser.first_page'),
        previousPage: this.t('tesk_pattern.browser.previous_page'),
        nextPage: this.t('tesk_pattern.browser.next_page'),
        lastPage: this.t('tesk_pattern.browser.last_page'),
      },
    });
  }

  private renderInfo(): TemplateResult {
    const pattern = this.selectedPattern();
    if (pattern === null || this.library === null) {
      return html`<p class="info-empty">${this.t('tesk_pattern.info_empty')}</p>`;
    }
    const size = blockSize(pattern.block);
    const names = this.chart
      ? stitchNames(pattern.block, this.chart.stitchLibrary, (key, params) => this.t(key, params))
      : [];
    const fillState = this.commands?.getState(FILL);
    const fact = (label: string, value: string) =>
      html`<div class="fact">
        <div class="fact-label">${this.t(label)}</div>
        <div class="fact-value">${value}</div>
      </div>`;
    return html`<div class="preview">${renderPatternPreview(pattern, 16, 24, this.symbolStyle)}</div>
      <div class="info-title">${this.nameOf(pattern)}</div>
      ${fact('tesk_pattern.label.author', this.text(authorText(pattern, this.library.isBuiltIn(pattern.id))))}
      ${fact('tesk_pattern.label.size', this.t('tesk_pattern.size', { width: size.width, height: size.height }))}
      ${fact('tesk_pattern.label.stitches', names.join(', '))}
      <div class="info-buttons">
        <tolva-button
          size="sm"
          variant="primary"
          full-width
          label=${this.t('tesk_pattern.copy_to_stamp')}
          ?disabled=${!this.enabled(STAMP)}
          @tolva-button-click=${() => this.runPatternCommand(STAMP, pattern)}
        ></tolva-button>
        <tolva-button
          size="sm"
          variant="primary"
          full-width
          label=${this.t('tesk_pattern.fill')}
          ?disabled=${!fillState?.isEnabled}
          @tolva-button-click=${() => this.runPatternCommand(FILL, pattern)}
        ></tolva-button>
        ${fillState && !fillState.isEnabled && fillState.disabledReason
          ? html`<div class="disabled-reason">${fillState.disabledReason}</div>`
          : nothing}
      </div>`;
  }

  private renderRecovery(recovery: PatternRecovery): TemplateResult {
    const library = this.requireLibrary();
    const statusOf = (pattern: StitchPattern) => library.status(pattern);
    const all = checkAllState(recovery, statusOf);
    return html`<tolva-modal
      open
      glass
      close-on-backdrop
      class="recovery"
      header-title=${this.t('tesk_pattern.recover.title')}
      @tolva-modal-close=${(event: Event) => {
        if (event.target === event.currentTarget) this.recovery = null;
      }}
    >
      <div class="recovery-body">
        <div class="recovery-source">${this.t('tesk_pattern.recover.source', { file: recovery.fileName })}</div>
        ${recovery.patterns.length === 0
          ? html`<p class="recovery-empty">${this.t('tesk_pattern.recover.empty')}</p>`
          : this.renderRecoveryList(recovery)}
        <div class="recovery-footer">
          <tolva-checkbox
            size="sm"
            label=${this.t('tesk_pattern.recover.check_all')}
            ?toggled=${all.toggled}
            ?disabled=${all.disabled}
            @tolva-checkbox-change=${(event: CustomEvent<{ toggled: boolean }>) =>
              (this.recovery = checkAll(recovery, statusOf, event.detail.toggled))}
          ></tolva-checkbox>
          <span class="grow"></span>
          <tolva-button
            size="sm"
            variant="secondary"
            label=${this.t('tesk_pattern.cancel')}
            @tolva-button-click=${() => (this.recovery = null)}
          ></tolva-button>
          <tolva-button
            size="sm"
            variant="primary"
            label=${this.t('tesk_pattern.recover.import', { count: recovery.checked.size })}
            ?disabled=${recovery.checked.size === 0}
            @tolva-button-click=${() => void this.commitRecovery()}
          ></tolva-button>
        </div>
      </div>
    </tolva-modal>`;
  }

  private renderRecoveryList(recovery: PatternRecovery): TemplateResult {
    const count = recovery.patterns.length;
    const [first, end] = this.recoveryRows;
    const shown = recovery.patterns.slice(first, Math.min(end, count));
    return html`<div class="recovery-list" @scroll=${this.onRecoveryScroll}>
      <div class="recovery-rows" style=${styleMap({ height: `${count * RECOVERY_ROW_STRIDE}px` })}>
        <div style=${styleMap({ transform: `translateY(${first * RECOVERY_ROW_STRIDE}px)` })}>
          ${shown.map((p) => this.renderRecoveryRow(recovery, p))}
        </div>
      </div>
    </div>`;
  }

  private readonly onRecoveryScroll = (event: Event) => {
    const list = event.currentTarget as HTMLElement;
    const rows = recoveryWindow(list.scrollTop, list.clientHeight, this.recovery?.patterns.length ?? 0);
    if (rows[0] !== this.recoveryRows[0] || rows[1] !== this.recoveryRows[1]) this.recoveryRows = rows;
  };

  private renderRecoveryRow(recovery: PatternRecovery, pattern: StitchPattern): TemplateResult {
    const status = this.requireLibrary().status(pattern);
    const size = blockSize(pattern.block);
    const name = this.nameOf(pattern);
    return html`<div class="recovery-row" data-status=${status}>
      <tolva-checkbox
        size="sm"
        class="row-check"
        label=${name}
        ?toggled=${recovery.checked.has(pattern.id)}
        ?disabled=${status === 'present'}
        @tolva-checkbox-change=${(event: CustomEvent<{ toggled: boolean }>) =>
          (this.recovery = checkOne(this.recovery ?? recovery, pattern.id, event.detail.toggled))}
      ></tolva-checkbox>
      <div class="recovery-preview">${renderPatternPreview(pattern, 8, 8, this.symbolStyle)}</div>
      <div class="recovery-text">
        <div class="recovery-name">${name}</div>
        <div class="recovery-status">
          ${this.t('tesk_pattern.size', { width: size.width, height: size.height })} ·
          ${status === 'present' ? '✓ ' : ''}${this.t(`tesk_pattern.recover.status.${status}`)}
        </div>
      </div>
    </div>`;
  }
}
