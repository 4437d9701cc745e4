// tesk-panel-simulation: the simulation tab's content. The notice on top, start or exit, then
// one section per stage (settle the chart's shape, simulate the yarn, export) with their
// buttons, progress and parameters, and a camera reset. Everything it does is a tesk.sim.*
// command; everything it shows comes from the simulation state and the chart.
import { css, html, nothing } from 'lit';
import { live } from 'lit/directives/live.js';
import { tableTranslate, type ChartProblem, type ChartStateReader } from '../chart-model/api.ts';
import { problemText } from '../chart-problems/api.ts';
import { buildSettings } from '../build-settings.ts';
import { STRETCH_SITE_TEXTS_EN, stretchSiteText } from '../sim-orchestration/api.ts';
import { simCellLimit } from '../sim-backend/api.ts';
import { TESK_CHART_READER } from '../store-chart-state/api.ts';
import { TESK_SIM_STATE, type SavedSimParams, type StretchSite, type TeskSimStateImpl } from '../store-tesk-sim/api.ts';
import { SYSTEM_COMMANDS, type CommandRegistry } from '../system-command-registry/api.ts';
import { I18nAwareElement } from '../system-i18n/api.ts';
import { defineTeskSection } from '../ui-section/api.ts';
import { panelSharedStyles, tabShadowRootOptions } from './panel-styles.ts';
import {
  ADVANCED_FIELDS,
  FULLNESS_FIELD,
  TAUTNESS_FIELD,
  TOTAL_STEPS_FIELD,
  fieldValue,
  fullnessOverride,
  shownFullness,
  type ParamField,
} from './simulation-fields.ts';
import { defineSimNotice } from './simulation-notice-element.ts';
import { ChartFiguresCache, settlingText, simNotice, type NoticeTexts } from './simulation-notice.ts';
import { engineText, runEndedText, runProgressText } from './simulation-run-texts.ts';
import { runPanelCommand } from './tracker-controller.ts';

// Site texts belong to the 3-D viewer's table; English stands in while no viewer brings them.
const siteEnglish = tableTranslate(STRETCH_SITE_TEXTS_EN);

// The start check's figures walk the whole chart; they are kept per chart change for every
// simulation tab of the page, not per tab element.
const SHARED_FIGURES = new ChartFiguresCache();

export class TeskPanelSimulation extends I18nAwareElement {
  static override properties = {
    ...I18nAwareElement.properties,
    advancedOpen: { state: true },
  };

  static override shadowRootOptions = tabShadowRootOptions;

  static override styles = [
    I18nAwareElement.styles,
    panelSharedStyles,
    css`
      :host {
        display: flex;
        flex-direction: column;
        gap: 8px;
      }
      .top {
        display: flex;
        flex-direction: column;
        gap: 8px;
        padding-bottom: 8px;
        border-bottom: 1px solid var(--tesk-properties-panel-section-divider, rgba(128, 128, 128, 0.25));
      }
      .status {
        font-size: 0.85em;
        color: var(--tesk-properties-panel-panel-text-muted, rgba(255, 255, 255, 0.7));
      }
      tesk-section.stage {
        border-inline-start: 3px solid transparent;
        padding-inline-start: 8px;
      }
      tesk-section.live {
        border-inline-start-color: var(--tesk-properties-panel-toggle-on-border, #4caf50);
      }
      tesk-section.locked {
        opacity: 0.5;
      }
      tesk-section.crashed {
        pointer-events: none;
      }
      .stage-body {
        display: flex;
        flex-direction: column;
        gap: 8px;
        margin-top: 8px;
      }
      .row {
        display: flex;
        gap: 6px;
      }
      .row > tolva-button {
        flex: 1;
      }
      .progress {
        block-size: 6px;
        border-radius: 3px;
        background: var(--tesk-properties-panel-section-divider, rgba(128, 128, 128, 0.25));
        overflow: hidden;
      }
      .progress > div {
        block-size: 100%;
        background: var(--tesk-properties-panel-toggle-on-border, #4caf50);
      }
      .params {
        display: grid;
        grid-template-columns: 1fr 1fr;
        gap: 6px 8px;
        align-items: center;
      }
      .advanced {
        display: flex;
        flex-direction: column;
        gap: 8px;
        border-top: 1px dashed var(--tesk-properties-panel-section-divider, rgba(128, 128, 128, 0.35));
        padding-top: 8px;
      }
      .rule {
        grid-column: 1 / -1;
        border-top: 1px dashed var(--tesk-properties-panel-section-divider, rgba(128, 128, 128, 0.35));
      }
      .fold {
        display: inline-block;
      }
      /* A closed fold points the way the text runs. */
      :host(:dir(rtl)) .fold.closed {
        transform: scaleX(-1);
      }
      button.text {
        font: inherit;
        color: inherit;
        background: none;
        border: none;
        padding: 0;
        cursor: pointer;
        text-align: start;
      }
    `,
  ];

  declare advancedOpen: boolean;
  private sim: TeskSimStateImpl | null = null;
  private chart: ChartStateReader | null = null;
  private commands: CommandRegistry | null = null;
  private unsubscribers: (() => void)[] = [];
  private readonly figures = SHARED_FIGURES;

  constructor() {
    super();
    this.advancedOpen = false;
    defineTeskSection();
    defineSimNotice();
  }

  override disconnectedCallback(): void {
    super.disconnectedCallback();
    for (const unsubscribe of this.unsubscribers) unsubscribe();
    this.unsubscribers = [];
    this.sim = null;
    this.chart = null;
    this.commands = null;
  }

  protected override willUpdate(changed: Map<PropertyKey, unknown>): void {
    super.willUpdate(changed);
    if (!this.registry || this.sim !== null) return;
    this.sim = this.registry.tryConsume(TESK_SIM_STATE) ?? null;
    this.chart = this.registry.tryConsume(TESK_CHART_READER) ?? null;
    this.commands = this.registry.tryConsume(SYSTEM_COMMANDS) ?? null;
    const redraw = () => this.requestUpdate();
    for (const source of [this.sim, this.chart, this.commands]) {
      if (source) this.unsubscribers.push(source.subscribe(redraw));
    }
  }

  private enabled(id: string): boolean {
    return this.commands?.getState(id).isEnabled ?? false;
  }

  private run(id: string, arg?: unknown, guarded = false): void {
    if (this.registry) runPanelCommand(this.registry, id, arg, guarded);
  }

  private setParam<K extends keyof SavedSimParams>(key: K, value: SavedSimParams[K]): void {
    if (this.commands === null) throw new Error('Commands not initialized');
    this.run('tesk.sim.setParam', { key, value }, true);
  }

  private noticeTexts(chart: ChartStateReader): NoticeTexts {
    const t = (key: string, params?: Record<string, string | number>) => this.t(key, params);
    return {
      t,
      formatNumber: (value, options) => this.formatNumber(value, options),
      problemMessage: (problem: ChartProblem) =>
        problemText(problem.text, chart, { t, tPlural: (key, count, params) => this.tPlural(key, count, params) }),
      stretchSiteName: (site: StretchSite) =>
        stretchSiteText(site, chart.stitchLibrary, (key, params) =>
          this.getI18n().hasKey(key) ? t(key, params) : siteEnglish(key, params),
        ),
      supportEmail: buildSettings.supportEmail,
    };
  }

  protected override render() {
    const sim = this.sim;
    const chart = this.chart;
    if (!this.hasI18n || sim === null || chart === null) return nothing;
    const texts = this.noticeTexts(chart);
    const figures = sim.stage === 'off' ? this.figures.get(chart) : null;
    const notice = simNotice(sim, figures, texts);
    const engaged = sim.stage !== 'off';
    return html`<div class="top">
        <morvale-sim-notice .notice=${notice}></morvale-sim-notice>
        ${engaged
          ? html`<tolva-button
              variant="secondary"
              full-width
              id="sim-exit"
              label=${this.t('tesk_props.sim.exit')}
              @tolva-button-click=${() => this.run('tesk.sim.exit')}
            ></tolva-button>`
          : html`<tolva-button
                variant="primary"
                full-width
                id="sim-start"
                label=${this.t('tesk_props.sim.start')}
                ?disabled=${!this.enabled('tesk.sim.start')}
                @tolva-button-click=${() => this.run('tesk.sim.start', undefined, true)}
              ></tolva-button>
              ${notice === null ? this.renderChartSize(sim, chart) : nothing}`}
        ${sim.simEngine === null
          ? nothing
          : html`<div class="status" id="sim-engine">${engineText(sim.simEngine, texts.t)}</div>`}
      </div>
      ${this.renderSettleStage(sim, chart)} ${this.renderYarnStage(sim, chart)}
      <tolva-button
        variant="secondary"
        full-width
        id="sim-reset-camera"
        label=${this.t('tesk_props.sim.reset_camera')}
        ?disabled=${!this.enabled('tesk.sim.camera.reset')}
        @tolva-button-click=${() => this.run('tesk.sim.camera.reset')}
      ></tolva-button>
      ${this.renderExportStage(sim)}`;
  }

  private renderChartSize(sim: TeskSimStateImpl, chart: ChartStateReader) {
    const subdivision = sim.params.subdivisionMultiplier;
    if (!(subdivision >= 0.25 && subdivision <= 4)) throw new Error('subdivision must be between 0.25 and 4');
    const figures = this.figures.get(chart);
    const text = this.t('tesk_props.sim.chart_size', {
      width: String(figures.widest),
      height: String(figures.rows),
      cells: this.formatNumber(figures.cells),
      maxCells: this.formatNumber(simCellLimit(sim.simTier, subdivision)),
      subdivision: this.formatNumber(subdivision),
    });
    return html`<div class="status" id="sim-chart-size">${text}</div>`;
  }

  // A stage section: coloured while live, dimmed while locked, untouchable after a crash.
  private stageClass(sim: TeskSimStateImpl, live: boolean, locked: boolean): string {
    return ['stage', live ? 'live' : '', locked ? 'locked' : '', sim.simCrashed ? 'crashed' : ''].join(' ');
  }

  private renderSettleStage(sim: TeskSimStateImpl, chart: ChartStateReader) {
    const engaged = sim.stage !== 'off';
    const editable = this.enabled('tesk.sim.setParam') && sim.stage === 'engaged' && !sim.simCrashed;
    const backsideEditable = this.enabled('tesk.sim.setParam') && engaged && !sim.simCrashed;
    const progress = sim.relaxProgress;
    return html`<tesk-section
      id="sim-mesh"
      class=${this.stageClass(sim, engaged && !sim.yarnView, !engaged)}
      section-id="tesk-sim-mesh"
      section-title=${this.t('tesk_props.section.sim_mesh')}
      ?inert=${sim.simCrashed}
    >
      <div class="stage-body">
        <div class="row">
          ${this.button('sim-settle', 'tesk_props.sim.settle', 'primary', 'tesk.sim.relax.run', true)}
          ${this.button('sim-relax-reset', 'tesk_props.sim.reset', 'secondary', 'tesk.sim.relax.reset', true)}
        </div>
        <div class="row">
          ${this.button('sim-accept', 'tesk_props.sim.accept_early', 'primary', 'tesk.sim.relax.accept', false)}
        </div>
        ${progress >= 0
          ? html`<div class="status" id="sim-settle-text">${settlingText(progress, this.noticeTexts(chart))}</div>
              ${this.progressBar(progress)}`
          : nothing}
        ${chart.knittingMode === 'round'
          ? nothing
          : this.checkbox('sim-pin-corners', 'tesk_props.sim.pin_corners', sim.params.pinCorners, editable, (on) =>
              this.setParam('pinCorners', on),
            )}
        ${this.checkbox('sim-backside', 'tesk_props.sim.backside', sim.params.backside, backsideEditable, (on) =>
          this.setParam('backside', on),
        )}
      </div>
    </tesk-section>`;
  }

  private renderYarnStage(sim: TeskSimStateImpl, chart: ChartStateReader) {
    const settled = sim.stage === 'relaxed' || sim.stage === 'running';
    const editable = this.enabled('tesk.sim.setParam') && settled && !sim.simCrashed;
    const p = sim.params;
    const agitation = sim.simAgitation;
    return html`<tesk-section
      id="sim-yarn"
      class=${this.stageClass(sim, sim.yarnView, !settled)}
      section-id="tesk-sim-yarn"
      section-title=${this.t('tesk_props.section.sim_yarn')}
      ?inert=${sim.simCrashed}
    >
      <div class="stage-body">
        <div class="row">
          ${sim.stage === 'running'
            ? this.button('sim-stop', 'tesk_props.sim.stop', 'secondary', 'tesk.sim.stop', false)
            : this.button('sim-run', 'tesk_props.sim.run', 'primary', 'tesk.sim.run', true)}
          ${this.button('sim-reset', 'tesk_props.sim.reset', 'secondary', 'tesk.sim.reset', true)}
        </div>
        ${agitation >= 0
          ? html`<div class="status" id="sim-agitation-text">${runProgressText(sim, this.noticeTexts(chart))}</div>
              ${this.progressBar(1 - agitation)}`
          : sim.simRunEndedBy !== null && sim.stage === 'relaxed'
            ? html`<div class="status" id="sim-run-ended">${runEndedText(sim.simRunEndedBy, this.t.bind(this))}</div>`
            : nothing}
        <div class="params">
          <span class="label">${this.t('tesk_props.sim.yarn_fullness')}</span>
          ${this.numberField(
            'sim-fullness',
            FULLNESS_FIELD,
            // Three decimals are plenty to read; an unedited field commits nothing.
            chart.yarns.length > 0 ? Number(shownFullness(p.yarnFullnessOverride, chart).toFixed(3)) : Number.NaN,
            editable,
            (text) => {
              const override = fullnessOverride(text, chart);
              if (override !== null) this.setParam('yarnFullnessOverride', override);
            },
          )}
          ${this.paramRow(TAUTNESS_FIELD, editable)}
          <span class="label">${this.t('tesk_props.sim.visual_style')}</span>
          <tolva-select
            id="sim-visual-style"
            size="sm"
            .options=${[
              { value: 'fiber', label: this.t('tesk_props.sim.style_fiber') },
              { value: 'plain', label: this.t('tesk_props.sim.style_plain') },
            ]}
            .value=${p.plainTubes ? 'plain' : 'fiber'}
            ?disabled=${!editable}
            @tolva-select-change=${(e: CustomEvent<{ value: string }>) =>
              this.setParam('plainTubes', e.detail.value === 'plain')}
          ></tolva-select>
          <span class="label">${this.t('tesk_props.sim.outlines')}</span>
          <tolva-button
            size="sm"
            id="sim-outlines"
            variant=${p.outlines ? 'primary' : 'secondary'}
            label=${this.t(p.outlines ? 'tesk_props.sim.on' : 'tesk_props.sim.off')}
            ?disabled=${!editable}
            @tolva-button-click=${() => this.setParam('outlines', !p.outlines)}
          ></tolva-button>
        </div>
        <button
          class="text"
          id="sim-advanced"
          aria-expanded=${String(this.advancedOpen)}
          @click=${() => (this.advancedOpen = !this.advancedOpen)}
        >
          <span class="fold ${this.advancedOpen ? '' : 'closed'}" aria-hidden="true"
            >${this.advancedOpen ? '▾' : '▸'}</span
          >
          ${this.t('tesk_props.sim.advanced')}
        </button>
        ${this.advancedOpen ? this.renderAdvanced(sim, editable) : nothing}
      </div>
    </tesk-section>`;
  }

  private renderAdvanced(sim: TeskSimStateImpl, editable: boolean) {
    const p = sim.params;
    const [first = [], second = []] = ADVANCED_FIELDS;
    return html`<div class="advanced">
      ${this.checkbox('sim-collisions', 'tesk_props.sim.collisions', p.collisionsEnabled, editable, (on) =>
        this.setParam('collisionsEnabled', on),
      )}
      ${this.checkbox('sim-adaptive', 'tesk_props.sim.adaptive_dt', p.adaptiveStepping, editable, (on) =>
        this.setParam('adaptiveStepping', on),
      )}
      <div class="params">
        <span class="label">${this.t('tesk_props.sim.total_steps')}</span>
        ${this.numberField(
          'sim-totalSteps',
          { ...TOTAL_STEPS_FIELD, integer: true },
          p.totalSteps,
          editable,
          (text) => {
            const value = fieldValue(text, { ...TOTAL_STEPS_FIELD, integer: true });
            if (value !== null) this.setParam('totalSteps', value);
          },
        )}
        ${first.map((field) => this.paramRow(field, editable))}
        <div class="rule"></div>
        ${second.map((field) => this.paramRow(field, editable))}
      </div>
    </div>`;
  }

  private renderExportStage(sim: TeskSimStateImpl) {
    const engaged = sim.stage !== 'off';
    const modal = this.enabled('tesk.sim.exportModal');
    return html`<tesk-section
      id="sim-export"
      class=${this.stageClass(sim, false, !engaged)}
      section-id="tesk-sim-export"
      section-title=${this.t('tesk_props.section.sim_export')}
      ?inert=${sim.simCrashed}
    >
      <div class="stage-body">
        <tolva-button
          variant="secondary"
          full-width
          id="sim-export-image"
          label=${this.t('tesk_props.sim.export_image')}
          ?disabled=${!modal}
          @tolva-button-click=${() => this.run('tesk.sim.exportModal', 'image')}
        ></tolva-button>
        <tolva-button
          variant="secondary"
          full-width
          id="sim-export-3d"
          label=${this.t('tesk_props.sim.export_3d')}
          ?disabled=${!modal || !this.enabled('tesk.sim.export3d')}
          @tolva-button-click=${() => this.run('tesk.sim.exportModal', '3d')}
        ></tolva-button>
      </div>
    </tesk-section>`;
  }

  private button(id: string, key: string, variant: string, command: string, guarded: boolean) {
    return html`<tolva-button
      size="sm"
      id=${id}
      variant=${variant}
      label=${this.t(key)}
      ?disabled=${!this.enabled(command)}
      @tolva-button-click=${() => this.run(command, undefined, guarded)}
    ></tolva-button>`;
  }

  private checkbox(id: string, key: string, on: boolean, editable: boolean, set: (on: boolean) => void) {
    return html`<tolva-checkbox
      id=${id}
      size="sm"
      label=${this.t(key)}
      .toggled=${live(on)}
      ?disabled=${!editable}
      @tolva-checkbox-change=${(e: CustomEvent<{ toggled: boolean }>) => set(e.detail.toggled)}
    ></tolva-checkbox>`;
  }

  private progressBar(fraction: number) {
    const percent = Math.min(100, Math.max(0, fraction * 100));
    return html`<div class="progress"><div style="inline-size: ${percent}%"></div></div>`;
  }

  private numberField(
    id: string,
    range: { min: number; max: number; step: number; integer?: boolean },
    value: number,
    editable: boolean,
    commit: (text: string) => void,
  ) {
    return html`<tolva-input
      id=${id}
      size="sm"
      type="number"
      min=${range.min}
      max=${range.max}
      step=${range.step}
      .value=${live(Number.isFinite(value) ? String(value) : '')}
      ?disabled=${!editable}
      @tolva-input-change=${(e: CustomEvent<{ value: string }>) => {
        commit(e.detail.value);
        this.requestUpdate();
      }}
    ></tolva-input>`;
  }

  private paramRow(field: ParamField, editable: boolean) {
    const value = this.sim!.params[field.key];
    return html`<span class="label">${this.t(field.labelKey)}</span> ${this.numberField(
        `sim-${field.key}`,
        field,
        value,
        editable,
        (text) => {
          const parsed = fieldValue(text, field);
          if (parsed !== null) this.setParam(field.key, parsed);
        },
      )}`;
  }
}
