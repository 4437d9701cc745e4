// tesk-panel-operations: the operations tab. It sets the target and the affected layer of the
// region operations (TESK_OPS_MODE@1), says what the target is, collects each operation's
// argument in a small popover and runs the selection commands; its patterns section
// (operations-patterns.ts) fills the target with a library pattern, saves the selection as a
// new pattern and opens the pattern library.
// Nothing here writes the chart. The popovers' choices live on the panel (operations-state.ts).
// Page thread only.
import { css, html, nothing, type TemplateResult } from 'lit';
import { styleMap } from 'lit/directives/style-map.js';
import {
  NO_STITCH,
  stitchDisplayName,
  type StitchDefinition,
  type ChartStateReader,
  type Yarn,
} from '../chart-model/api.ts';
import { patternGridStyles } from '../pattern-previews/api.ts';
import { SERVICE_NOTIFICATIONS } from '../service-notifications/api.ts';
import { TESK_CHART_READER } from '../store-chart-state/api.ts';
import { TESK_PATTERN_LIBRARY } from '../store-pattern-library/api.ts';
import { SYSTEM_COMMANDS, type CommandRegistry, type CommandState } from '../system-command-registry/api.ts';
import { I18nAwareElement } from '../system-i18n/api.ts';
import { LOGGER } from '../system-logger/api.ts';
import { TESK_OPS_MODE, type OpsAffect, type OpsModeApi, type OpsScope } from '../system-tesk-infrastructure/api.ts';
import { UI_REGISTRY } from '../system-ui-registry/api.ts';
import { CHART_CANVAS_TAG, type SelectionCanvasElement } from '../ui-chart-canvas/api.ts';
import { defineTeskSection } from '../ui-section/api.ts';
import { PALETTE_COLORS } from './yarn-palette.ts';
import {
  canReplaceColour,
  canReplaceWith,
  chosenOrFirst,
  stitchCandidates,
  targetLine,
  typedAmount,
  yarnCandidates,
  type ReplaceCandidate,
} from './operations-model.ts';
import { defineOpsPopoverBody } from './operations-popover-body.ts';
import { OperationsPatternsSection } from './operations-patterns.ts';
import { operationsState, type OperationsState } from './operations-state.ts';
import {
  OPERATIONS_TAB_TAG,
  requestPanelCatalog,
  requestPanelPicker,
  rowOf,
  type CatalogTarget,
} from './panel-seams.ts';
import { panelSharedStyles } from './panel-styles.ts';
import { stitchGlyph } from './stitch-palette.ts';
import { YarnsInUse } from './yarns-in-use.ts';
import { PanelContentBinding } from './stitch-palette-binding.ts';

const PLUGIN_NAME = '@tesk/ui-tesk-properties-panel';
// The canvas's window event on every selection or clipboard change.
const SELECTION_CHANGED = 'tesk-selection-changed';

type PopoverId = 'shift' | 'fill-stitch' | 'fill-colour' | 'replace';
type ColourTarget = 'fill' | 'replace';

interface OperationButton {
  readonly command: string;
  readonly label: string;
  readonly popover?: PopoverId;
}

const OPERATION_BUTTONS: readonly OperationButton[] = [
  { command: 'tesk.selection.flipRows', label: 'tesk_props.ops.reverse_rows' },
  { command: 'tesk.selection.reverseColumns', label: 'tesk_props.ops.reverse_columns' },
  { command: 'tesk.selection.flipSide', label: 'tesk_props.ops.flip_side' },
  { command: 'tesk.selection.shift', label: 'tesk_props.ops.shift_wrap', popover: 'shift' },
  { command: 'tesk.selection.fillStitch', label: 'tesk_props.ops.fill_stitch', popover: 'fill-stitch' },
  { command: 'tesk.selection.fillColor', label: 'tesk_props.ops.fill_colour', popover: 'fill-colour' },
  { command: 'tesk.selection.rotate', label: 'tesk_props.ops.rotate' },
  { command: 'tesk.selection.replace', label: 'tesk_props.ops.replace', popover: 'replace' },
];

const SCOPES: readonly [OpsScope, string][] = [
  ['selection', 'tesk_props.ops.scope_selection'],
  ['chart', 'tesk_props.ops.scope_chart'],
  ['clipboard', 'tesk_props.ops.scope_clipboard'],
];
const AFFECTS: readonly [OpsAffect, string][] = [
  ['both', 'tesk_props.affect.both'],
  ['stitches', 'tesk_props.affect.stitches'],
  ['colors', 'tesk_props.affect.colors'],
];

export class TeskPanelOperations extends I18nAwareElement {
  static override properties = {
    ...I18nAwareElement.properties,
    openPopover: { state: true },
  };

  static override styles = [
    I18nAwareElement.styles,
    panelSharedStyles,
    patternGridStyles,
    css`
      :host {
        display: block;
        color: var(--tesk-properties-panel-panel-text, #ffffff);
      }
      /* One choice a line: side by side, their values were cut short in every language. */
      .fields.choices {
        grid-template-columns: auto minmax(0, 1fr);
      }
      .target {
        grid-column: 1 / -1;
        font-size: var(--tolva-text-xs, 12px);
      }
      .target[data-muted] {
        color: var(--tesk-properties-panel-panel-text-muted, rgba(255, 255, 255, 0.7));
      }
      .ops {
        display: grid;
        grid-template-columns: repeat(2, minmax(0, 1fr));
        gap: 6px;
        margin-top: var(--tolva-space-2, 8px);
      }
      .actions {
        display: flex;
        flex-direction: column;
        gap: 6px;
        margin-top: var(--tolva-space-2, 8px);
      }
      .reason {
        font-size: var(--tolva-text-xs, 12px);
        color: var(--tesk-properties-panel-panel-text-muted, rgba(255, 255, 255, 0.7));
      }
    `,
  ];

  declare openPopover: PopoverId | null;
  private anchor: HTMLElement | null = null;
  private state: OperationsState | null = null;
  private chart: ChartStateReader | null = null;
  private commands: CommandRegistry | null = null;
  private mode: OpsModeApi | null = null;
  private chartFrame = 0;
  private readonly patterns: OperationsPatternsSection = new OperationsPatternsSection({
    registry: () => this.binding.registry,
    symbolStyle: () => this.binding.symbolStyle,
    state: () => this.state,
    t: (key, params) => this.t(key, params),
    getLocale: () => this.getLocale(),
    requestUpdate: () => this.requestUpdate(),
    commandState: (command) => this.commandState(command),
    run: (command, argument) => this.run(command, argument),
    report: (error) => this.report(error),
  });
  private readonly binding = new PanelContentBinding(
    this,
    (registry) => {
      this.chart = registry.consume(TESK_CHART_READER);
      this.commands = registry.consume(SYSTEM_COMMANDS);
      this.mode = registry.consume(TESK_OPS_MODE);
      return [
        this.chart.subscribe(this.onChart),
        this.commands.subscribe(this.targetChanged),
        this.mode.subscribe(this.targetChanged),
        this.patterns.attach(registry.consume(TESK_PATTERN_LIBRARY)),
      ];
    },
    () => {
      this.chart = this.commands = this.mode = null;
      this.patterns.detach();
    },
  );
  private readonly yarnUse = new YarnsInUse();

  constructor() {
    super();
    this.openPopover = null;
  }

  override connectedCallback(): void {
    super.connectedCallback();
    this.state = operationsState(this);
    window.addEventListener(SELECTION_CHANGED, this.targetChanged);
  }

  override disconnectedCallback(): void {
    super.disconnectedCallback();
    window.removeEventListener(SELECTION_CHANGED, this.targetChanged);
    cancelAnimationFrame(this.chartFrame);
    this.chartFrame = 0;
  }

  /** The commands' states as last read. Some enablement checks walk the whole target (a
   *  selection's shaping rows, whether it can become a pattern), so they are read again only
   *  when the commands, the selection, the mode or the chart changed, not on every render
   *  (opening a popover, choosing in it). */
  private states = new Map<string, CommandState>();

  private readonly targetChanged = () => {
    this.states.clear();
    this.requestUpdate();
  };

  private commandState(command: string): CommandState {
    let state = this.states.get(command);
    if (state === undefined) {
      state = this.commands?.getState(command) ?? { isEnabled: false };
      this.states.set(command, state);
    }
    return state;
  }

  /** Chart changes come in bursts (a stroke); the tab reads the chart at most once a frame. */
  private readonly onChart = () => {
    if (this.chartFrame !== 0) return;
    this.chartFrame = requestAnimationFrame(() => {
      this.chartFrame = 0;
      this.targetChanged();
    });
  };

  private canvas(): SelectionCanvasElement | undefined {
    return this.binding.registry?.consume(UI_REGISTRY).getComponentInstance(CHART_CANVAS_TAG) as
      | SelectionCanvasElement
      | undefined;
  }

  private enabled(command: string): boolean {
    return this.commandState(command).isEnabled;
  }

  /** Runs the command when it is enabled at this moment; a refusal reaches the user. */
  private async run(command: string, argument?: unknown): Promise<unknown> {
    const commands = this.commands;
    if (commands === null || !commands.getState(command).isEnabled) return undefined;
    try {
      return await commands.executeCommand(command, argument);
    } catch (error) {
      this.report(error);
      return undefined;
    }
  }

  private report(error: unknown): void {
    const message = error instanceof Error ? error.message : String(error);
    this.binding.registry
      ?.consume(LOGGER)
      .getLogger(PLUGIN_NAME)
      .error(message, error as Error);
    this.binding.registry?.tryConsume(SERVICE_NOTIFICATIONS)?.error(message);
  }

  private toggleOpPopover(id: PopoverId, anchor: HTMLElement): void {
    if (this.openPopover === id) {
      this.openPopover = null;
      return;
    }
    this.anchor = anchor;
    this.openPopover = id;
  }

  private closePopover(): void {
    this.openPopover = null;
  }

  private async submit(command: string, argument?: unknown): Promise<void> {
    this.closePopover();
    await this.run(command, argument);
  }

  // ---- rendering ----

  protected override render() {
    const state = this.state;
    if (state === null || this.mode === null || !this.hasI18n) return nothing;
    return html`${this.renderOperations(this.mode)} ${this.patterns.render(state)} ${this.renderPopover()}`;
  }

  private renderOperations(mode: OpsModeApi): TemplateResult {
    const t = (key: string, params?: Record<string, unknown>) => this.t(key, params);
    const canvas = this.canvas();
    const chart = this.chart;
    const line = targetLine({
      scope: mode.scope,
      chart: chart === null ? null : { cols: chart.numStitches, rows: chart.numRows },
      selection: canvas?.getSelectionSize() ?? null,
      onChart: canvas?.getEffectiveSelectionSize() ?? null,
      clipboard: canvas?.getClipboardSize() ?? null,
    });
    return html`<tesk-section section-id="ops-selection" section-title=${t('tesk_props.section.operations')}>
      <div class="fields choices">
        <span class="label">${t('tesk_props.ops.apply_to')}</span>
        <tolva-select
          size="sm"
          data-field="scope"
          .options=${SCOPES.map(([value, key]) => ({ value, label: t(key) }))}
          .value=${mode.scope}
          @tolva-select-change=${(e: CustomEvent<{ value: string }>) => this.mode?.setScope(e.detail.value as OpsScope)}
        ></tolva-select>
        <span class="label">${t('tesk_props.ops.change')}</span>
        <tolva-select
          size="sm"
          data-field="affect"
          .options=${AFFECTS.map(([value, key]) => ({ value, label: t(key) }))}
          .value=${mode.affect}
          @tolva-select-change=${(e: CustomEvent<{ value: string }>) =>
            this.mode?.setAffect(e.detail.value as OpsAffect)}
        ></tolva-select>
        <div class="target" data-field="target" ?data-muted=${line.muted}>${t(line.key, line.params)}</div>
      </div>
      <div class="ops">
        ${OPERATION_BUTTONS.map((button) => {
          const commandState = this.commandState(button.command);
          const disabled = commandState.isEnabled !== true;
          return html`<tolva-button
            size="sm"
            variant="secondary"
            full-width
            data-op=${button.command}
            label=${t(button.label)}
            title=${disabled ? (commandState.disabledReason ?? '') : t(button.label)}
            ?toggled=${button.popover !== undefined && this.openPopover === button.popover}
            ?disabled=${disabled}
            @tolva-button-click=${(event: Event) => {
              if (button.popover !== undefined)
                this.toggleOpPopover(button.popover, event.currentTarget as HTMLElement);
              else void this.run(button.command);
            }}
          ></tolva-button>`;
        })}
      </div>
    </tesk-section>`;
  }

  // ---- popovers ----

  private renderPopover(): TemplateResult {
    const open = this.openPopover;
    const content = open === null ? null : this.popoverContent(open);
    const width = open === 'shift' ? { minWidth: '200px' } : { width: open === 'fill-stitch' ? '264px' : '296px' };
    return html`<tolva-popover
      placement="left-start"
      .anchor=${this.anchor}
      ?open=${content !== null}
      @tolva-popover-hide=${() => this.closePopover()}
    >
      ${content === null
        ? nothing
        : html`<tesk-ops-popover-body
            data-popover=${open ?? ''}
            style=${styleMap(width)}
            .content=${content}
          ></tesk-ops-popover-body>`}
    </tolva-popover>`;
  }

  private popoverContent(id: PopoverId): TemplateResult | null {
    const state = this.state;
    if (state === null) return null;
    if (id === 'shift') return this.shiftContent(state);
    if (id === 'fill-stitch') return this.fillStitchContent(state);
    if (id === 'fill-colour') return this.fillColourContent(state);
    return this.chart === null ? null : this.replaceContent(state, this.chart);
  }

  private scopeIsChart(): boolean {
    return this.mode?.scope === 'chart';
  }

  /** "{abbr} — {name}": the title of a stitch choice. */
  private optionTitle(stitch: StitchDefinition): string {
    return this.t('tesk_props.fill.stitch_option', {
      abbr: stitch.abbreviation,
      name: stitchDisplayName(stitch, (key, params) => this.t(key, params)),
    });
  }

  /** One stitch choice of a popover grid; a disallowed one is faint and ignores clicks. */
  private cell(choice: {
    id: string;
    title: string;
    pressed: boolean;
    disallowed?: boolean;
    content: TemplateResult;
    onPick: () => void;
  }): TemplateResult {
    const disallowed = choice.disallowed === true;
    return html`<button
      class="cell"
      data-stitch=${choice.id}
      title=${choice.title}
      aria-label=${choice.title}
      aria-pressed=${String(choice.pressed)}
      aria-disabled=${String(disallowed)}
      ?data-disallowed=${disallowed}
      @click=${() => {
        if (!disallowed) choice.onPick();
      }}
    >
      ${choice.content}
    </button>`;
  }

  private shiftContent(state: OperationsState): TemplateResult {
    const t = (key: string) => this.t(key);
    const axisButton = (axis: 'cols' | 'rows', key: string) =>
      html`<button
        class="toggle"
        data-axis=${axis}
        aria-pressed=${String(state.shiftAxis === axis)}
        @click=${() => {
          state.shiftAxis = axis;
          this.requestUpdate();
        }}
      >
        ${t(key)}
      </button>`;
    const take = (event: Event) => {
      state.shiftAmount = typedAmount((event.target as HTMLInputElement).value, state.shiftAmount);
    };
    return html`<div class="title">${t('tesk_props.ops.shift_wrap')}</div>
      <div class="modes">
        ${axisButton('cols', 'tesk_props.shift.columns')} ${axisButton('rows', 'tesk_props.shift.rows')}
      </div>
      <input
        type="number"
        step="1"
        data-field="shift-amount"
        aria-label=${t('tesk_props.ops.shift_wrap')}
        .value=${String(state.shiftAmount)}
        @input=${take}
        @change=${take}
      />
      <div class="note">${t('tesk_props.shift.note')}</div>
      <tolva-button
        size="sm"
        variant="primary"
        data-submit="shift"
        label=${t('tesk_props.ops.shift_wrap')}
        @tolva-button-click=${() =>
          void this.submit('tesk.selection.shift', { axis: state.shiftAxis, amount: state.shiftAmount })}
      ></tolva-button>`;
  }

  private fillStitchContent(state: OperationsState): TemplateResult {
    const chart = this.chart;
    const library = chart === null ? [] : [...chart.stitchLibrary.values()];
    const emptyTitle = this.t('tesk_props.fill.empty_title');
    const choose = (id: string) => {
      state.fillStitch = id;
      this.requestUpdate();
    };
    return html`<div class="title">${this.t('tesk_props.fill.stitch_title')}</div>
      <div class="note">${this.t('tesk_props.fill.stitch_note')}</div>
      <div
        class="cells"
        style="grid-template-columns:repeat(6,minmax(0,1fr));max-height:184px"
        data-field="fill-stitches"
      >
        ${this.cell({
          id: NO_STITCH,
          title: emptyTitle,
          pressed: state.fillStitch === NO_STITCH,
          content: html`∅`,
          onPick: () => choose(NO_STITCH),
        })}
        ${library.map((stitch) =>
          this.cell({
            id: stitch.id,
            title: this.optionTitle(stitch),
            pressed: state.fillStitch === stitch.id,
            content: stitchGlyph(stitch, this.binding.symbolStyle),
            onPick: () => choose(stitch.id),
          }),
        )}
      </div>
      <tolva-button
        size="sm"
        variant="primary"
        data-submit="fill-stitch"
        label=${this.t(this.scopeIsChart() ? 'tesk_props.fill.chart_stitch' : 'tesk_props.fill.selection_stitch')}
        @tolva-button-click=${() => void this.submit('tesk.selection.fillStitch', { stitchId: state.fillStitch })}
      ></tolva-button>`;
  }

  private fillColourContent(state: OperationsState): TemplateResult {
    return html`<div class="title">${this.t('tesk_props.fill.colour_title')}</div>
      <div class="note">${this.t('tesk_props.fill.colour_note')}</div>
      ${this.colourChoice('fill', state)}
      <tolva-button
        size="sm"
        variant="primary"
        data-submit="fill-colour"
        label=${this.t(this.scopeIsChart() ? 'tesk_props.fill.chart_colour' : 'tesk_props.fill.selection_colour')}
        @tolva-button-click=${() => void this.submit('tesk.selection.fillColor', { color: state.fillColor })}
      ></tolva-button>`;
  }

  private chosenColour(target: ColourTarget, state: OperationsState): string {
    return target === 'fill' ? state.fillColor : state.replaceColor;
  }

  private setColour(target: ColourTarget, state: OperationsState, color: string): void {
    if (target === 'fill') state.fillColor = color;
    else state.replaceColor = color;
    this.requestUpdate();
  }

  /** The palette colours, the chosen colour with the picker and the catalogue, and the yarns in
   *  use. Colours reach styles only as single property values. */
  private colourChoice(target: ColourTarget, state: OperationsState): TemplateResult {
    const chosen = this.chosenColour(target, state);
    const swatch = (color: string, title?: string) =>
      html`<button
        class="colour"
        data-color=${color}
        title=${title ?? color}
        aria-label=${title ?? color}
        aria-pressed=${String(color.toLowerCase() === chosen.toLowerCase())}
        style=${styleMap({ backgroundColor: color })}
        @click=${() => this.setColour(target, state, color)}
      ></button>`;
    const inUse = this.yarnsInUse();
    const pickerTitle = this.t('tesk_props.color.open_picker');
    return html`<div class="choice">
        <div class="colours" data-field=${`${target}-palette`}>${PALETTE_COLORS.map((c) => swatch(c))}</div>
        <div class="chosen">
          <button
            class="big-swatch"
            data-field=${`${target}-picker`}
            title=${pickerTitle}
            aria-label=${pickerTitle}
            style=${styleMap({ backgroundColor: chosen })}
            @click=${(event: Event) =>
              requestPanelPicker(this, {
                target,
                anchor: rowOf(event),
                color: chosen,
                onInput: (color) => this.setColour(target, state, color),
              })}
          ></button>
          <button class="catalog" data-field=${`${target}-catalog`} @click=${() => this.openCatalog(target, state)}>
            ${this.t('tesk_props.color.catalog')}
          </button>
        </div>
      </div>
      ${inUse.length === 0
        ? nothing
        : html`<div class="muted">${this.t('tesk_props.fill.yarns_in_use')}</div>
            <div class="colours" data-field=${`${target}-yarns`}>${inUse.map((y) => swatch(y.color, y.name))}</div>`}`;
  }

  /** The chart's yarns in use, read again only after the chart changed. */
  private yarnsInUse(): readonly Yarn[] {
    return this.chart === null ? [] : this.yarnUse.read(this.chart);
  }

  /** The catalogue replaces this popover; its choice comes back here and reopens it, and so
   *  does closing it without one. */
  private openCatalog(target: CatalogTarget & ColourTarget, state: OperationsState): void {
    const popover: PopoverId = target === 'fill' ? 'fill-colour' : 'replace';
    const anchor = this.anchor;
    const reopen = () => {
      this.anchor = anchor;
      this.openPopover = popover;
    };
    this.closePopover();
    requestPanelCatalog(this, {
      target,
      onColor: (color) => {
        this.setColour(target, state, color);
        reopen();
      },
      onClose: reopen,
    });
  }

  private replaceContent(state: OperationsState, chart: ChartStateReader): TemplateResult {
    const canvas = this.canvas();
    if (canvas === undefined) throw new Error('Replace: the chart canvas is not mounted');
    const candidates = canvas.replaceCandidates(this.mode?.scope ?? 'selection');
    const modeButton = (mode: 'stitch' | 'colour', key: string) =>
      html`<button
        class="toggle"
        data-mode=${mode}
        aria-pressed=${String(state.replaceMode === mode)}
        @click=${() => {
          state.replaceMode = mode;
          this.requestUpdate();
        }}
      >
        ${this.t(key)}
      </button>`;
    const body =
      state.replaceMode === 'stitch'
        ? this.replaceStitchContent(state, chart, candidates.stitchIds)
        : this.replaceColourContent(state, chart, candidates.yarnIds);
    return html`<div class="title">${this.t('tesk_props.ops.replace')}</div>
      <div class="modes">
        ${modeButton('stitch', 'tesk_props.replace.mode_stitch')}
        ${modeButton('colour', 'tesk_props.replace.mode_colour')}
      </div>
      ${body}`;
  }

  private replaceStitchContent(
    state: OperationsState,
    chart: ChartStateReader,
    stitchIds: readonly string[],
  ): TemplateResult {
    const offers = stitchCandidates(stitchIds, chart.stitchLibrary);
    const from = chosenOrFirst(offers, offers.find((o) => o.id === state.replaceFrom) ?? null);
    const library = [...chart.stitchLibrary.values()];
    const to = library.find((s) => s.id === state.replaceTo && canReplaceWith(from, s)) ?? null;
    const grid = 'grid-template-columns:repeat(7,minmax(0,1fr));max-height:118px';
    const fromCell = (offer: ReplaceCandidate) =>
      this.cell({
        id: offer.id,
        title: offer.definition === undefined ? offer.id : this.optionTitle(offer.definition),
        pressed: offer === from,
        content:
          offer.definition === undefined
            ? html`<span class="unknown-id">${offer.id}</span>`
            : stitchGlyph(offer.definition, this.binding.symbolStyle),
        onPick: () => {
          state.replaceFrom = offer.id;
          this.requestUpdate();
        },
      });
    const toCell = (stitch: StitchDefinition) =>
      this.cell({
        id: stitch.id,
        title: this.optionTitle(stitch),
        pressed: to === stitch,
        disallowed: !canReplaceWith(from, stitch),
        content: stitchGlyph(stitch, this.binding.symbolStyle),
        onPick: () => {
          state.replaceTo = stitch.id;
          this.requestUpdate();
        },
      });
    return html`<div class="muted">${this.t('tesk_props.replace.stitch_from')}</div>
      <div class="cells" style=${grid} data-field="replace-from">${offers.map(fromCell)}</div>
      <div class="muted">${this.t('tesk_props.replace.stitch_to')}</div>
      <div class="cells" style=${grid} data-field="replace-to">${library.map(toCell)}</div>
      <div class="note">${this.t('tesk_props.replace.width_note')}</div>
      <tolva-button
        size="sm"
        variant="primary"
        data-submit="replace-stitch"
        label=${this.t('tesk_props.ops.replace')}
        ?disabled=${from === null || to === null}
        @tolva-button-click=${() => {
          if (from !== null && to !== null) {
            void this.submit('tesk.selection.replace', { kind: 'stitch', from: from.id, to: to.id });
          }
        }}
      ></tolva-button>`;
  }

  private replaceColourContent(
    state: OperationsState,
    chart: ChartStateReader,
    yarnIds: readonly string[],
  ): TemplateResult {
    const yarns = yarnCandidates(yarnIds, chart.yarns);
    const from = chosenOrFirst<Yarn>(yarns, yarns.find((y) => y.id === state.replaceFromYarn) ?? null);
    return html`<div class="muted">${this.t('tesk_props.replace.colour_from')}</div>
      <div class="colours" data-field="replace-from-yarns">
        ${yarns.map(
          (yarn) =>
            html`<button
              class="colour"
              data-yarn=${yarn.id}
              title=${yarn.name}
              aria-label=${yarn.name}
              aria-pressed=${String(yarn === from)}
              style=${styleMap({ backgroundColor: yarn.color })}
              @click=${() => {
                state.replaceFromYarn = yarn.id;
                this.requestUpdate();
              }}
            ></button>`,
        )}
      </div>
      <div class="muted">${this.t('tesk_props.replace.colour_to')}</div>
      ${this.colourChoice('replace', state)}
      <tolva-button
        size="sm"
        variant="primary"
        data-submit="replace-colour"
        label=${this.t('tesk_props.ops.replace')}
        ?disabled=${!canReplaceColour(from, state.replaceColor)}
        @tolva-button-click=${() => {
          if (from !== null && canReplaceColour(from, state.replaceColor)) {
            void this.submit('tesk.selection.replace', {
              kind: 'colour',
              fromYarnId: from.id,
              toColor: state.replaceColor,
            });
          }
        }}
      ></tolva-button>`;
  }
}

export function defineOperationsTab(registry: CustomElementRegistry = customElements): void {
  defineTeskSection(registry);
  defineOpsPopoverBody(registry);
  if (!registry.get(OPERATIONS_TAB_TAG)) registry.define(OPERATIONS_TAB_TAG, TeskPanelOperations);
}

declare global {
  interface HTMLElementTagNameMap {
    'tesk-panel-operations': TeskPanelOperations;
  }
}
