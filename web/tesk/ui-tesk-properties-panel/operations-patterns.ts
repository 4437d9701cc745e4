// The operations tab's stitch-patterns section: a page of library patterns to pick from, fill
// the target with the picked one, save the selection as a new pattern (then shown picked, on
// its page) and open the pattern library on the picked one. It follows the library's changes;
// what is picked and which page is shown live on the panel (operations-state.ts). Page thread
// only; the tab renders it and runs its commands.
import { html, nothing, type TemplateResult } from 'lit';
import { guard } from 'lit/directives/guard.js';
import type { ServiceRegistry } from '../kernel/manifest.ts';
import { renderPatternGrid } from '../pattern-previews/api.ts';
import type { SymbolStyle } from '../stitch-symbols/api.ts';
import { patternDisplayName, type StitchPattern } from '../stitch-patterns/api.ts';
import type { TeskPatternLibrary } from '../store-pattern-library/api.ts';
import type { CommandState } from '../system-command-registry/api.ts';
import { LOGGER } from '../system-logger/api.ts';
import { TESK_PATTERN_LIBRARY_MODAL } from '../ui-tesk-pattern-modal/api.ts';
import { pageOfPosition } from './operations-model.ts';
import type { OperationsState } from './operations-state.ts';

const PLUGIN_NAME = '@tesk/ui-tesk-properties-panel';
const PATTERNS_PER_PAGE = 6;

/** What the section uses of the tab that renders it. */
export interface PatternsSectionHost {
  registry(): ServiceRegistry | undefined;
  symbolStyle(): SymbolStyle;
  /** The tab's state, where the picked pattern and the page are kept. */
  state(): OperationsState | null;
  t(key: string, params?: Record<string, unknown>): string;
  getLocale(): string;
  requestUpdate(): void;
  commandState(command: string): CommandState;
  /** Runs a command when it is enabled; a refusal reaches the user. */
  run(command: string, argument?: unknown): Promise<unknown>;
  report(error: unknown): void;
}

export class OperationsPatternsSection {
  private library: TeskPatternLibrary | null = null;
  /** The library's patterns as of its last notification (a new list only after a change). */
  private patterns: readonly StitchPattern[] = [];

  constructor(private readonly host: PatternsSectionHost) {}

  /** Follows the library; returns the unsubscribe. */
  attach(library: TeskPatternLibrary): () => void {
    this.library = library;
    this.patterns = library.all();
    return library.subscribe(this.onPatterns);
  }

  detach(): void {
    this.library = null;
  }

  /** A picked pattern deleted from the library is no longer picked. */
  private readonly onPatterns = () => {
    const state = this.host.state();
    this.patterns = this.library?.all() ?? [];
    if (state !== null && state.selectedPatternId !== null) {
      if (!this.patterns.some((p) => p.id === state.selectedPatternId)) state.selectedPatternId = null;
    }
    this.host.requestUpdate();
  };

  render(state: OperationsState): TemplateResult {
    const host = this.host;
    const t = (key: string) => host.t(key);
    const saveState = host.commandState('tesk.selection.saveAsPattern');
    const canFill = host.commandState('tesk.selection.fillPattern').isEnabled && state.selectedPatternId !== null;
    return html`<tesk-section
      section-id="ops-patterns"
      default-open="false"
      section-title=${t('tesk_props.section.patterns')}
    >
      ${this.renderGrid(state)}
      <div class="actions">
        <tolva-button
          size="sm"
          variant="primary"
          full-width
          data-action="fill-pattern"
          label=${t('tesk_props.patterns.fill')}
          ?disabled=${!canFill}
          @tolva-button-click=${() => {
            if (state.selectedPatternId !== null) {
              void host.run('tesk.selection.fillPattern', { patternId: state.selectedPatternId });
            }
          }}
        ></tolva-button>
        <tolva-button
          size="sm"
          variant="secondary"
          full-width
          data-action="new-pattern"
          label=${t('tesk_props.patterns.new_from_selection')}
          ?disabled=${saveState.isEnabled !== true}
          @tolva-button-click=${() => void this.saveSelectionAsPattern(state)}
        ></tolva-button>
        ${saveState.isEnabled !== true && saveState.disabledReason
          ? html`<div class="reason" data-field="save-reason">${saveState.disabledReason}</div>`
          : nothing}
        <tolva-button
          size="sm"
          variant="secondary"
          full-width
          data-action="manage-patterns"
          label=${t('tesk_props.patterns.manage')}
          @tolva-button-click=${() => this.openLibrary(state)}
        ></tolva-button>
      </div>
    </tesk-section>`;
  }

  /** The page of tiles, drawn again only when the patterns, the page, the pick, the symbol
   *  style or the language changed. */
  private renderGrid(state: OperationsState) {
    const host = this.host;
    const t = (key: string) => host.t(key);
    const library = this.library;
    const all = this.patterns;
    return guard([all, state.patternPage, state.selectedPatternId, host.symbolStyle(), host.getLocale()], () =>
      renderPatternGrid({
        patterns: all,
        page: state.patternPage,
        selectedId: state.selectedPatternId,
        perPage: PATTERNS_PER_PAGE,
        onPick: (pattern) => {
          state.selectedPatternId = pattern.id;
          host.requestUpdate();
        },
        onPage: (page) => {
          state.patternPage = page;
          host.requestUpdate();
        },
        ...(library === null ? {} : { isBuiltIn: (id: string) => library.isBuiltIn(id) }),
        style: host.symbolStyle(),
        labels: {
          custom: t('tesk_props.patterns.browser.custom'),
          firstPage: t('tesk_props.patterns.browser.first_page'),
          previousPage: t('tesk_props.patterns.browser.previous_page'),
          nextPage: t('tesk_props.patterns.browser.next_page'),
          lastPage: t('tesk_props.patterns.browser.last_page'),
        },
        nameOf: (pattern) => patternDisplayName(pattern, t),
      }),
    );
  }

  private async saveSelectionAsPattern(state: OperationsState): Promise<void> {
    const id = await this.host.run('tesk.selection.saveAsPattern');
    if (typeof id !== 'string' || this.library === null) return;
    this.patterns = this.library.all();
    const position = this.patterns.findIndex((p) => p.id === id);
    if (position < 0) {
      this.host.report(new Error(`Saved pattern ${id} is missing from the library`));
      return;
    }
    state.selectedPatternId = id;
    state.patternPage = pageOfPosition(position, PATTERNS_PER_PAGE);
    this.host.requestUpdate();
  }

  private openLibrary(state: OperationsState): void {
    const registry = this.host.registry();
    const modal = registry?.tryConsume(TESK_PATTERN_LIBRARY_MODAL);
    if (modal === null || modal === undefined) {
      registry?.consume(LOGGER).getLogger(PLUGIN_NAME).warn('the pattern library dialog is not available');
      return;
    }
    modal.show(state.selectedPatternId ?? undefined);
  }
}
