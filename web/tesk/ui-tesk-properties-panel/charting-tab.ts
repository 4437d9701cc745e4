// tesk-panel-charting: the panel's default tab. Chart Setup (mode, round form, size, gauge and
// the finished size), the stitch palette, Tool Settings and the Yarn Palette (active colour,
// the yarns in use with their names, colours and physical models). It only mirrors state:
// every change is a command or a tool-mode call through its host, the panel frame, which
// re-renders it at most once a frame after a change.
import { LitElement, css, html, nothing } from 'lit';
import { committedText } from './committed-field.ts';
import { styleMap } from 'lit/directives/style-map.js';
import '../../tolva/elements/tolva-popover.ts';
import {
  KNITTING_MODES,
  ROUND_FORMS,
  isKnittingMode,
  isRoundForm,
  updateYarnModel,
  type KnittingMode,
  type ChartStateReader,
  type Yarn,
  type YarnModel,
} from '../chart-model/api.ts';
import type { EraseMode, EraseTarget, PenMode, ToolModesApi } from '../system-tesk-infrastructure/api.ts';
import {
  finishedSize,
  gaugeFieldValue,
  gaugeWithTyped,
  typedCastOn,
  typedRepeatHeight,
  typedRepeatMultiplier,
  typedRepeatWidth,
  typedRowCount,
} from './chart-setup.ts';
import { panelSharedStyles } from './panel-styles.ts';
import { rowOf } from './panel-seams.ts';
import { YARN_EDITOR_LABELS, type YarnEditorLabel } from './yarn-editor.ts';
import { PALETTE_COLORS, fiberKey, weightKey, yarnLabel } from './yarn-palette.ts';

export const CHARTING_TAB_TAG = 'tesk-panel-charting';

/** What the charting tab reads and asks of the panel frame. */
export interface ChartingHost {
  readonly chart: ChartStateReader | null;
  readonly toolModes: ToolModesApi | null;
  readonly activeColor: string;
  readonly activeTool: string;
  /** The chart's yarns in use, kept up to date per changed row. */
  yarnsInUse(): Yarn[];
  isEnabled(commandId: string): boolean;
  /** Runs a command when it is enabled at this moment; a disabled one is skipped silently. */
  run(commandId: string, arg?: unknown): void;
  openPicker(target: 'active' | 'recolor', anchor: HTMLElement, color: string, yarnId?: string): void;
  openCatalog(): void;
  t(key: string, params?: Record<string, unknown>): string;
  formatNumber(value: number, options?: Intl.NumberFormatOptions): string;
}

const MODE_TEXT: Record<KnittingMode, string> = {
  'flat-rs-start': 'tesk_props.chart.mode_flat_rs',
  'flat-ws-start': 'tesk_props.chart.mode_flat_ws',
  'flat-slide-rs-start': 'tesk_props.chart.mode_slide_rs',
  'flat-slide-ws-start': 'tesk_props.chart.mode_slide_ws',
  round: 'tesk_props.chart.mode_round',
};

/** The translation key of each label the yarn editor shows. */
const LABEL_KEYS: Record<YarnEditorLabel, string> = {
  title: 'tesk_props.yarn_edit.title',
  mainSection: 'tesk_props.yarn_edit.main_section',
  advancedSection: 'tesk_props.yarn_edit.advanced_section',
  fiber: 'tesk_props.yarn_edit.fiber',
  convention: 'tesk_props.yarn_edit.convention',
  weaving: 'tesk_props.yarn_edit.weaving',
  knitting: 'tesk_props.yarn_edit.knitting',
  yardage: 'tesk_props.yarn_edit.yardage',
  weightCategory: 'tesk_props.yarn_edit.weight_category',
  ply: 'tesk_props.yarn_edit.ply',
  wpi: 'tesk_props.yarn_edit.wpi',
  tpi: 'tesk_props.yarn_edit.tpi',
  fiberTpi: 'tesk_props.yarn_edit.fiber_tpi',
  plyOverlap: 'tesk_props.yarn_edit.ply_overlap',
  twist: 'tesk_props.yarn_edit.twist',
  elasticity: 'tesk_props.yarn_edit.elasticity',
  friction: 'tesk_props.yarn_edit.friction',
  stiffness: 'tesk_props.yarn_edit.stiffness',
  compress: 'tesk_props.yarn_edit.compress',
  fiberDiameter: 'tesk_props.yarn_edit.fiber_diameter',
  sheen: 'tesk_props.yarn_edit.sheen',
  singles: 'tesk_props.yarn_edit.singles',
  total: 'tesk_props.yarn_edit.total',
  close: 'tesk_props.yarn_edit.close',
};

/** Options of the tool-mode selects: value and text key. */
const PEN_MODES: ReadonlyArray<[string, string]> = [
  ['replace', 'tesk_props.tool.pen_replace'],
  ['insert', 'tesk_props.tool.pen_insert'],
];
const ERASE_MODES: ReadonlyArray<[string, string]> = [
  ['clear', 'tesk_props.tool.erase_clear'],
  ['remove', 'tesk_props.tool.erase_remove'],
];
const ERASE_TARGETS: ReadonlyArray<[string, string]> = [
  ['both', 'tesk_props.affect.both'],
  ['stitches', 'tesk_props.affect.stitches'],
  ['colors', 'tesk_props.affect.colors'],
];

/** A labelled select across the field grid's row. */
function spanSelect(
  t: (key: string) => string,
  id: string,
  labelKey: string,
  value: string,
  disabled: boolean,
  options: ReadonlyArray<[string, string]>,
  choose: (value: string) => void,
) {
  return html`<div class="span">
    <label class="label" for=${id}>${t(labelKey)}</label>
    <select
      id=${id}
      data-field=${id}
      .value=${value}
      ?disabled=${disabled}
      @change=${(event: Event) => choose(valueOf(event))}
    >
      ${options.map(([option, key]) => html`<option value=${option} ?selected=${option === value}>${t(key)}</option>`)}
    </select>
  </div>`;
}

const valueOf = (event: Event) => (event.currentTarget as HTMLInputElement | HTMLSelectElement).value;

export class TeskPanelCharting extends LitElement {
  static override properties = {
    host: { attribute: false },
    version: { type: Number },
    editing: { state: true },
  };

  static override styles = [
    panelSharedStyles,
    css`
      :host {
        display: block;
      }
      select,
      input.field {
        font: inherit;
        font-size: 0.9em;
        color: inherit;
        background: transparent;
        border: 1px solid var(--tesk-properties-panel-swatch-border, rgba(255, 255, 255, 0.2));
        border-radius: 4px;
        padding: 3px 6px;
        min-inline-size: 0;
        inline-size: 100%;
        box-sizing: border-box;
      }
      select option {
        color: #000000;
      }
      .finished {
        margin-top: 6px;
        font-size: 0.85em;
        color: var(--tesk-properties-panel-panel-text-muted, rgba(255, 255, 255, 0.7));
      }
      .palette {
        display: flex;
        gap: 10px;
        align-items: flex-start;
      }
      .swatches {
        display: grid;
        grid-template-columns: repeat(8, 24px);
        gap: 4px;
      }
      .active-color {
        display: flex;
        flex-direction: column;
        gap: 4px;
      }
      .active-color .swatch.big {
        inline-size: 51px;
        block-size: 51px;
      }
      .active-color .catalog {
        inline-size: 51px;
        block-size: 20px;
        padding: 0;
        font: inherit;
        font-size: 10px;
        color: inherit;
        background: transparent;
        border: 1px solid var(--tesk-properties-panel-toggle-border, rgba(255, 255, 255, 0.7));
        border-radius: 4px;
        cursor: pointer;
      }
      .in-use {
        margin-top: 10px;
        padding-top: 8px;
        border-top: 1px dashed var(--tesk-properties-panel-section-divider, rgba(255, 255, 255, 0.2));
      }
      .in-use h4 {
        margin: 0 0 6px;
        font-size: 0.8em;
        font-weight: 600;
        color: var(--tesk-properties-panel-panel-text-muted, rgba(255, 255, 255, 0.7));
      }
      .yarn {
        display: flex;
        align-items: center;
        gap: 4px;
        min-block-size: 26px;
      }
      .yarn .swatch {
        inline-size: 18px;
        block-size: 18px;
        flex: none;
      }
      .yarn input.name {
        flex: 1;
        min-inline-size: 0;
        font: inherit;
        font-size: 0.9em;
        color: inherit;
        background: transparent;
        border: 1px solid transparent;
        border-radius: 4px;
        padding: 2px 4px;
      }
      .yarn input.name:hover,
      .yarn input.name:focus {
        border-color: var(--tesk-properties-panel-swatch-border, rgba(255, 255, 255, 0.2));
      }
      .yarn .label {
        max-inline-size: 42%;
        overflow: hidden;
        text-overflow: ellipsis;
        white-space: nowrap;
        flex: 0 1 auto;
      }
      .yarn .label::after {
        display: none;
      }
      button.icon {
        display: inline-flex;
        align-items: center;
        justify-content: center;
        inline-size: 24px;
        block-size: 24px;
        flex: none;
        padding: 0;
        color: inherit;
        background: none;
        border: none;
        border-radius: 4px;
        cursor: pointer;
        --tolva-icon-size: 16px;
      }
      button.icon:hover {
        background: var(--tesk-properties-panel-popover-item-hover-bg, rgba(255, 255, 255, 0.08));
      }
    `,
  ];

  declare host: ChartingHost | undefined;
  declare version: number;
  declare editing: { yarnId: string; anchor: HTMLElement } | null;

  constructor() {
    super();
    this.host = undefined;
    this.version = 0;
    this.editing = null;
  }

  protected override willUpdate(): void {
    // The editor closes by itself once its yarn leaves the palette or cannot be edited.
    const host = this.host;
    if (this.editing && host) {
      const gone = !host.chart?.yarns.some((yarn) => yarn.id === this.editing!.yarnId);
      if (gone || !host.isEnabled('tesk.yarn.setModel')) this.editing = null;
    }
  }

  protected override render() {
    const host = this.host;
    if (!host) return nothing;
    const t = (key: string, params?: Record<string, unknown>) => host.t(key, params);
    return html`
      <tesk-section section-id="chart" section-title=${t('tesk_props.section.chart')}>
        ${this.renderChartSetup(host)}
      </tesk-section>
      <tesk-stitch-palette></tesk-stitch-palette>
      <tesk-section
        section-id="tool-settings"
        default-open="false"
        section-title=${t('tesk_props.section.tool_settings')}
      >
        ${this.renderToolSettings(host)}
      </tesk-section>
      <tesk-section section-id="yarns" section-title=${t('tesk_props.section.yarns')}>
        ${this.renderYarns(host)}
      </tesk-section>
      ${this.renderYarnEditor(host)}
    `;
  }

  // ---- chart set-up ----

  private renderChartSetup(host: ChartingHost) {
    const chart = host.chart;
    if (!chart) return nothing;
    const t = host.t.bind(host);
    const mode = chart.knittingMode;
    const round = mode === 'round';
    const gauge = chart.gauge;
    const cm = gauge.unit === 'cm';
    const castOn = chart.castOnConsumed();
    const rows = chart.numRows;
    const resizeOff = !host.isEnabled('tesk.chart.resize');
    const gaugeOff = !host.isEnabled('tesk.chart.setGauge');
    const size = finishedSize(castOn, rows, gauge, (value) =>
      host.formatNumber(value, { minimumFractionDigits: 1, maximumFractionDigits: 1, useGrouping: false }),
    );
    const format = (value: number) => host.formatNumber(value, { maximumFractionDigits: 2, useGrouping: false });
    const stitchGauge = format(gaugeFieldValue(gauge.stitchesPerUnit, gauge.unit));
    const rowGauge = format(gaugeFieldValue(gauge.rowsPerUnit, gauge.unit));
    return html`
      <div class="fields">
        <div class="span">
          <label class="label" for="mode">${t('tesk_props.chart.mode')}</label>
          <select
            id="mode"
            data-field="mode"
            .value=${mode}
            ?disabled=${!host.isEnabled('tesk.chart.setKnittingMode')}
            @change=${(event: Event) => this.chooseMode(valueOf(event))}
          >
            ${KNITTING_MODES.map(
              (option) => html`<option value=${option} ?selected=${option === mode}>${t(MODE_TEXT[option])}</option>`,
            )}
          </select>
        </div>
        ${round ? this.renderRoundForm(host) : nothing}
        <label class="label" for="cast-on">${t('tesk_props.chart.cast_on')}</label>
        <input
          id="cast-on"
          class="field"
          data-field="cast-on"
          inputmode="numeric"
          ?disabled=${resizeOff}
          .value=${String(castOn)}
          @change=${committedText(String(castOn), (text) => this.commitSize(typedCastOn(text), null))}
        />
        <label class="label" for="rows">${t(round ? 'tesk_props.chart.rows_round' : 'tesk_props.chart.rows')}</label>
        <input
          id="rows"
          class="field"
          data-field="rows"
          inputmode="numeric"
          ?disabled=${resizeOff}
          .value=${String(rows)}
          @change=${committedText(String(rows), (text) => this.commitSize(null, typedRowCount(text)))}
        />
        <label class="label" for="gauge-stitches"
          >${t(cm ? 'tesk_props.chart.stitches_per_10cm' : 'tesk_props.chart.stitches_per_in')}</label
        >
        <input
          id="gauge-stitches"
          class="field"
          data-field="gauge-stitches"
          inputmode="decimal"
          ?disabled=${gaugeOff}
          .value=${stitchGauge}
          @change=${committedText(stitchGauge, (text) => this.commitGauge('stitchesPerUnit', text))}
        />
        <label class="label" for="gauge-rows"
          >${t(cm ? 'tesk_props.chart.rows_per_10cm' : 'tesk_props.chart.rows_per_in')}</label
        >
        <input
          id="gauge-rows"
          class="field"
          data-field="gauge-rows"
          inputmode="decimal"
          ?disabled=${gaugeOff}
          .value=${rowGauge}
          @change=${committedText(rowGauge, (text) => this.commitGauge('rowsPerUnit', text))}
        />
      </div>
      ${size
        ? html`<div class="finished">
            ${t(cm ? 'tesk_props.chart.finished_size_cm' : 'tesk_props.chart.finished_size_in', size)}
          </div>`
        : nothing}
    `;
  }

  private renderRoundForm(host: ChartingHost) {
    const form = host.chart?.roundForm;
    if (!form) throw new Error('round mode has no round form');
    return html`<div class="span">
      <label class="label" for="form">${host.t('tesk_props.chart.form')}</label>
      <select
        id="form"
        data-field="form"
        .value=${form}
        ?disabled=${!host.isEnabled('tesk.chart.setRoundForm')}
        @change=${(event: Event) => {
          const value = valueOf(event);
          if (isRoundForm(value)) host.run('tesk.chart.setRoundForm', value);
        }}
      >
        ${ROUND_FORMS.map(
          (option) =>
            html`<option value=${option} ?selected=${option === form}>
              ${host.t(`tesk_props.chart.form_${option}`)}
            </option>`,
        )}
      </select>
    </div>`;
  }

  private chooseMode(value: string): void {
    if (!isKnittingMode(value)) throw new Error(`Mode select sent an unknown knitting mode: ${value}`);
    this.host?.run('tesk.chart.setKnittingMode', value);
  }

  /** A typed size with the other field's current value; text that is no number changes nothing. */
  private commitSize(castOnWidth: number | null, numRows: number | null): void {
    const chart = this.host?.chart;
    if (chart && (castOnWidth !== null || numRows !== null)) {
      this.host!.run('tesk.chart.resize', {
        castOnWidth: castOnWidth ?? chart.castOnConsumed(),
        numRows: numRows ?? chart.numRows,
      });
    }
  }

  private commitGauge(field: 'stitchesPerUnit' | 'rowsPerUnit', text: string): void {
    const chart = this.host?.chart;
    const gauge = chart ? gaugeWithTyped(chart.gauge, field, text) : null;
    if (gauge) this.host!.run('tesk.chart.setGauge', gauge);
  }

  // ---- tool settings ----

  private renderToolSettings(host: ChartingHost) {
    const modes = host.toolModes;
    const t = host.t.bind(host);
    const tool = host.activeTool;
    const penMode: PenMode = modes?.penMode ?? 'replace';
    const eraseMode: EraseMode = modes?.eraseMode ?? 'clear';
    const eraseTarget: EraseTarget = modes?.eraseTarget ?? 'both';
    const chart = host.chart;
    const multiplierOn =
      host.isEnabled('tesk.chart.setRepeatMultiplier') &&
      tool === 'repeat-bracket' &&
      (chart?.repeatGroups.length ?? 0) > 0;
    const whole = (read: (text: string) => number | null, apply: (n: number) => void) => (text: string) => {
      const value = read(text);
      if (value !== null) apply(value);
    };
    const repeatX = String(modes?.repeatX ?? 8);
    const repeatY = String(modes?.repeatY ?? 8);
    const multiplier = String(chart?.repeatMultiplier ?? 2);
    return html`<div class="fields">
      ${spanSelect(t, 'pen-mode', 'tesk_props.tool.pen_mode', penMode, tool !== 'stitch-pen', PEN_MODES, (v) =>
        modes?.setPenMode(v as PenMode),
      )}
      ${spanSelect(t, 'erase-mode', 'tesk_props.tool.erase_mode', eraseMode, tool !== 'erase', ERASE_MODES, (v) =>
        modes?.setEraseMode(v as EraseMode),
      )}
      ${spanSelect(
        t,
        'erase-target',
        'tesk_props.tool.erase_target',
        eraseTarget,
        tool !== 'erase',
        ERASE_TARGETS,
        (v) => modes?.setEraseTarget(v as EraseTarget),
      )}
      <label class="label" for="repeat-x">${t('tesk_props.tool.repeat_x')}</label>
      <input
        id="repeat-x"
        class="field"
        data-field="repeat-x"
        inputmode="numeric"
        ?disabled=${tool !== 'repeat-pen'}
        .value=${repeatX}
        @change=${committedText(
          repeatX,
          whole(typedRepeatWidth, (n) => modes?.setRepeatX(n)),
        )}
      />
      <label class="label" for="repeat-y">${t('tesk_props.tool.repeat_y')}</label>
      <input
        id="repeat-y"
        class="field"
        data-field="repeat-y"
        inputmode="numeric"
        ?disabled=${tool !== 'repeat-pen'}
        .value=${repeatY}
        @change=${committedText(
          repeatY,
          whole(typedRepeatHeight, (n) => modes?.setRepeatY(n)),
        )}
      />
      <div class="span">
        <label class="label" for="repeat-times">${t('tesk_props.tool.repeat_times')}</label>
        <input
          id="repeat-times"
          class="field"
          data-field="repeat-times"
          inputmode="numeric"
          ?disabled=${!multiplierOn}
          .value=${multiplier}
          @change=${committedText(
            multiplier,
            whole(typedRepeatMultiplier, (n) => host.run('tesk.chart.setRepeatMultiplier', n)),
          )}
        />
      </div>
    </div>`;
  }

  // ---- yarn palette ----

  private renderYarns(host: ChartingHost) {
    const t = host.t.bind(host);
    const active = host.activeColor;
    const setActive = (color: string) => host.run('tesk.yarn.setActive', color);
    const used = host.chart ? host.yarnsInUse() : [];
    return html`
      <div class="palette">
        <div class="swatches" role="group">
          ${PALETTE_COLORS.map(
            (color) =>
              html`<button
                class="swatch"
                data-color=${color}
                title=${color}
                aria-label=${color}
                aria-pressed=${String(color === active)}
                style=${styleMap({ background: color })}
                @click=${() => setActive(color)}
              ></button>`,
          )}
        </div>
        <div class="active-color">
          <button
            class="swatch big"
            data-role="active-color"
            title=${t('tesk_props.color.open_picker')}
            aria-label=${t('tesk_props.color.open_picker')}
            style=${styleMap({ background: active })}
            @click=${(event: Event) => host.openPicker('active', rowOf(event), active)}
          ></button>
          <button class="catalog" @click=${() => host.openCatalog()}>${t('tesk_props.color.catalog')}</button>
        </div>
      </div>
      ${used.length > 0
        ? html`<div class="in-use">
            <h4>${t('tesk_props.yarns.in_use')}</h4>
            ${used.map((yarn) => this.renderYarnRow(host, yarn))}
          </div>`
        : nothing}
    `;
  }

  private renderYarnRow(host: ChartingHost, yarn: Yarn) {
    const t = host.t.bind(host);
    const label = this.describe(host, yarn.model);
    return html`<div class="yarn" data-yarn=${yarn.id}>
      <button
        class="swatch"
        title=${t('tesk_props.yarns.set_active')}
        aria-label=${t('tesk_props.yarns.set_active')}
        aria-pressed=${String(yarn.color === host.activeColor)}
        style=${styleMap({ background: yarn.color })}
        @click=${() => host.run('tesk.yarn.setActive', yarn.color)}
      ></button>
      <button
        class="icon recolor"
        aria-label=${t('tesk_props.yarns.recolor')}
        title=${t('tesk_props.yarns.recolor_title')}
        @click=${(event: Event) => this.recolor(host, yarn.id, rowOf(event))}
      >
        <tolva-icon icon="colorize" size="sm"></tolva-icon>
      </button>
      <input
        class="name"
        aria-label=${t('tesk_props.yarns.name')}
        .value=${yarn.name}
        @change=${committedText(yarn.name, (text) => this.rename(host, yarn.id, text))}
      />
      <span class="label" title=${label}>${label}</span>
      <button
        class="icon edit"
        aria-label=${t('tesk_props.yarns.edit')}
        title=${t('tesk_props.yarns.edit')}
        @click=${(event: Event) => this.openEditor(host, yarn.id, rowOf(event))}
      >
        <tolva-icon icon="edit" size="sm"></tolva-icon>
      </button>
    </div>`;
  }

  /** A model the chart could not read fully gets no label rather than failing the palette. */
  private describe(host: ChartingHost, model: YarnModel): string {
    try {
      return yarnLabel(
        model,
        (key, params) => host.t(key, params),
        (n) => host.formatNumber(n),
      );
    } catch {
      return '';
    }
  }

  private recolor(host: ChartingHost, yarnId: string, anchor: HTMLElement): void {
    const chart = host.chart;
    if (!chart) return;
    const yarn = chart.yarns.find((candidate) => candidate.id === yarnId);
    if (!yarn) throw new Error(`Unknown yarn: ${yarnId}`);
    host.openPicker('recolor', anchor, yarn.color, yarnId);
  }

  private rename(host: ChartingHost, yarnId: string, text: string): void {
    const name = text.trim();
    if (name !== '') host.run('tesk.yarn.rename', { yarnId, name });
  }

  // ---- yarn editor ----

  private openEditor(host: ChartingHost, yarnId: string, anchor: HTMLElement): void {
    const chart = host.chart;
    if (!chart) throw new Error('openYarnEdit before chart state is available');
    if (!chart.yarns.some((yarn) => yarn.id === yarnId)) throw new Error(`Unknown yarn: ${yarnId}`);
    this.editing = { yarnId, anchor };
  }

  private renderYarnEditor(host: ChartingHost) {
    const editing = this.editing;
    const yarn = editing ? host.chart?.yarns.find((candidate) => candidate.id === editing.yarnId) : undefined;
    const labels = Object.fromEntries(YARN_EDITOR_LABELS.map((label) => [label, host.t(LABEL_KEYS[label])]));
    return html`<tolva-popover
      id="yarn-edit-popover"
      placement="left-start"
      .anchor=${editing?.anchor ?? null}
      ?open=${yarn !== undefined}
      @tolva-popover-hide=${() => (this.editing = null)}
    >
      ${yarn
        ? html`<morvale-yarn-edit-popover
            .yarn=${yarn.model}
            .labels=${labels}
            .fiberName=${(fiber: string) => host.t(fiberKey(fiber))}
            .weightName=${(weight: string) => host.t(weightKey(weight))}
            @yarn-change=${(event: CustomEvent<Partial<YarnModel>>) => this.changeYarn(event.detail)}
            @yarn-edit-close=${() => (this.editing = null)}
          ></morvale-yarn-edit-popover>`
        : nothing}
    </tolva-popover>`;
  }

  private changeYarn(patch: Partial<YarnModel>): void {
    const host = this.host;
    if (!this.editing || !host || !host.isEnabled('tesk.yarn.setModel')) return;
    if (!host.chart) throw new Error('yarn change with no chart state');
    const yarnId = this.editing.yarnId;
    const yarn = host.chart.yarns.find((candidate) => candidate.id === yarnId);
    if (!yarn) throw new Error(`Unknown yarn: ${yarnId}`);
    host.run('tesk.yarn.setModel', { yarnId, model: updateYarnModel(yarn.model, patch) });
    this.requestUpdate();
  }
}

export function defineChartingTab(registry: CustomElementRegistry = customElements): void {
  if (!registry.get(CHARTING_TAB_TAG)) registry.define(CHARTING_TAB_TAG, TeskPanelCharting);
}

declare global {
  interface HTMLElementTagNameMap {
    'tesk-panel-charting': TeskPanelCharting;
  }
}
