// tesk-panel-info: the info tab's content. The application's name and version, a link to the
// maker's page about it (when this build knows the maker's site), feedback, and the chart
// canvas's display settings. The settings are kept by the view commands and the preferences;
// the tab shows them, changes them through commands and follows changes made elsewhere.
import { css, html, nothing } from 'lit';
import { live } from 'lit/directives/live.js';
import { appSettings } from '../app-storage/api.ts';
import { buildSettings } from '../build-settings.ts';
import type { GaugeUnit, ChartStateReader } from '../chart-model/api.ts';
import { openExternalUrl } from '../native-shell/api.ts';
import { SYMBOL_STYLE_CHANGED, readSymbolStyle, type SymbolStyle } from '../stitch-symbols/api.ts';
import { TESK_CHART_READER } from '../store-chart-state/api.ts';
import { TESK_USER_PREFS, type TeskUserPrefs } from '../store-user-prefs/api.ts';
import { SYSTEM_COMMANDS } from '../system-command-registry/api.ts';
import { I18nAwareElement } from '../system-i18n/api.ts';
import { TESK_FEEDBACK_MODAL } from '../ui-tesk-feedback-modal/api.ts';
import { defineTeskSection } from '../ui-section/api.ts';
import { panelSharedStyles, tabShadowRootOptions } from './panel-styles.ts';
import { GRID_INTERVAL_MAX, GRID_INTERVAL_MIN, gridIntervalFromText, mainInfoPageUrl } from './info-settings.ts';
import { runPanelCommand } from './tracker-controller.ts';

export class TeskPanelInfo extends I18nAwareElement {
  static override properties = {
    ...I18nAwareElement.properties,
    theme: { state: true },
    textMode: { state: true },
    symbolStyle: { state: true },
    toolLabels: { state: true },
    repeatGhost: { state: true },
  };

  static override shadowRootOptions = tabShadowRootOptions;

  static override styles = [
    I18nAwareElement.styles,
    panelSharedStyles,
    css`
      :host {
        display: flex;
        flex-direction: column;
        gap: 12px;
      }
      h2 {
        margin: 8px 0 0;
        text-align: center;
        font-size: 1.4em;
        font-weight: 600;
      }
      .prompt {
        margin: 8px 0;
        white-space: normal;
      }
      .fields {
        margin-top: 8px;
      }
      /* Display settings: one setting a row, the label's leader running up to a control at
         the row's end, so a select shows its whole choice and no control runs past the
         panel's edge however narrow the panel is. */
      .fields.display {
        grid-template-columns: minmax(0, 1fr) auto;
      }
      .fields.display > :not(.label) {
        justify-self: end;
        inline-size: 128px;
        max-inline-size: 100%;
        box-sizing: border-box;
      }
      .fields.display > #display-symbols {
        inline-size: auto;
        min-inline-size: 128px;
      }
    `,
  ];

  declare theme: 'light' | 'dark';
  declare textMode: boolean;
  declare symbolStyle: SymbolStyle;
  declare toolLabels: boolean;
  declare repeatGhost: boolean;
  private prefs: TeskUserPrefs | null = null;
  private chart: ChartStateReader | null = null;
  private unsubscribers: (() => void)[] = [];
  private readonly windowListeners: [string, (event: Event) => void][] = [
    ['tesk-text-mode-changed', (e) => (this.textMode = detailOf(e).textMode === true)],
    [SYMBOL_STYLE_CHANGED, (e) => (this.symbolStyle = detailOf(e).style === 'classic' ? 'classic' : 'v2')],
    ['tesk-tool-labels-changed', (e) => (this.toolLabels = detailOf(e).show !== false)],
    ['tesk-repeat-ghost-changed', (e) => (this.repeatGhost = detailOf(e).enabled !== false)],
  ];

  constructor() {
    super();
    defineTeskSection();
    const settings = appSettings();
    this.theme = settings.get('tesk-canvas-theme') === 'dark' ? 'dark' : 'light';
    this.textMode = settings.get('tesk-text-mode') === 'true';
    this.symbolStyle = readSymbolStyle(settings);
    this.toolLabels = settings.get('tesk-show-tool-labels') !== 'false';
    this.repeatGhost = settings.get('tesk-repeat-ghost-enabled') !== 'false';
  }

  override connectedCallback(): void {
    super.connectedCallback();
    for (const [name, listener] of this.windowListeners) window.addEventListener(name, listener);
  }

  override disconnectedCallback(): void {
    super.disconnectedCallback();
    for (const [name, listener] of this.windowListeners) window.removeEventListener(name, listener);
    for (const unsubscribe of this.unsubscribers) unsubscribe();
    this.unsubscribers = [];
    this.prefs = null;
    this.chart = null;
  }

  protected override willUpdate(changed: Map<PropertyKey, unknown>): void {
    super.willUpdate(changed);
    if (!this.registry || this.prefs !== null) return;
    this.prefs = this.registry.tryConsume(TESK_USER_PREFS) ?? null;
    this.chart = this.registry.tryConsume(TESK_CHART_READER) ?? null;
    const redraw = () => this.requestUpdate();
    if (this.prefs) this.unsubscribers.push(this.prefs.subscribe(redraw));
    if (this.chart) this.unsubscribers.push(this.chart.subscribe(redraw));
  }

  private run(id: string, arg?: unknown, guarded = false): void {
    if (this.registry) runPanelCommand(this.registry, id, arg, guarded);
  }

  private onOff(on: boolean): string {
    return this.t(on ? 'tesk_props.common.on' : 'tesk_props.common.off');
  }

  protected override render() {
    if (!this.hasI18n) return nothing;
    const infoPage = mainInfoPageUrl(buildSettings.siteUrl ?? '');
    const version = buildSettings.appVersion ?? '';
    return html`<h2 id="info-title">${buildSettings.pageTitle}${version === '' ? '' : ` v${version}`}</h2>
      ${infoPage === ''
        ? nothing
        : html`<tolva-button
            variant="secondary"
            full-width
            id="info-main-page"
            label=${this.t('tesk_props.info.main_page')}
            @tolva-button-click=${() => openExternalUrl(infoPage)}
          ></tolva-button>`}
      <tesk-section section-id="info-feedback" section-title=${this.t('tesk_props.section.feedback')}>
        <p class="prompt">${this.t('tesk_props.feedback.prompt')}</p>
        <tolva-button
          variant="primary"
          id="info-feedback"
          label=${this.t('tesk_props.feedback.send')}
          @tolva-button-click=${() => this.registry?.tryConsume(TESK_FEEDBACK_MODAL)?.show()}
        ></tolva-button>
      </tesk-section>
      <tesk-section section-id="display" section-title=${this.t('tesk_props.section.display')} default-open="false">
        ${this.renderDisplay()}
      </tesk-section>`;
  }

  private renderDisplay() {
    const prefs = this.prefs;
    const unit: GaugeUnit = this.chart?.gauge.unit ?? 'inch';
    const toggle = (id: string, on: boolean, label: string, flip: () => void) =>
      html`<button class="toggle" id=${id} aria-pressed=${String(on)} @click=${flip}>${label}</button>`;
    const flip = (id: string, field: 'textMode' | 'toolLabels', command: string) =>
      toggle(id, this[field], this.onOff(this[field]), () => {
        this[field] = !this[field];
        this.run(command, this[field]);
      });
    return html`<div class="fields display">
      <span class="label">${this.t('tesk_props.display.units')}</span>
      <tolva-select
        id="display-units"
        size="sm"
        .options=${[
          { value: 'inch', label: this.t('tesk_props.display.inches') },
          { value: 'cm', label: this.t('tesk_props.display.centimeters') },
        ]}
        .value=${live(unit)}
        @tolva-select-change=${(e: CustomEvent<{ value: string }>) =>
          this.run('tesk.chart.setMeasurementUnit', e.detail.value, true)}
      ></tolva-select>
      <span class="label">${this.t('tesk_props.display.theme')}</span>
      ${toggle(
        'display-theme',
        this.theme === 'light',
        this.t(this.theme === 'light' ? 'tesk_props.display.light' : 'tesk_props.display.dark'),
        () => {
          this.theme = this.theme === 'light' ? 'dark' : 'light';
          this.run('tesk.view.setTheme', this.theme);
        },
      )}
      <span class="label">${this.t('tesk_props.display.symbols')}</span>
      <tolva-select
        id="display-symbols"
        size="sm"
        .options=${[
          { value: 'classic', label: this.t('tesk_props.display.symbols_classic') },
          { value: 'v2', label: this.t('tesk_props.display.symbols_v2') },
        ]}
        .value=${live(this.symbolStyle)}
        @tolva-select-change=${(e: CustomEvent<{ value: string }>) => {
          const style: SymbolStyle = e.detail.value === 'classic' ? 'classic' : 'v2';
          this.symbolStyle = style;
          this.run('tesk.view.setSymbolStyle', style);
        }}
      ></tolva-select>
      <span class="label">${this.t('tesk_props.display.text_mode')}</span>
      ${flip('display-text-mode', 'textMode', 'tesk.view.setTextMode')}
      <span class="label">${this.t('tesk_props.display.tool_labels')}</span>
      ${flip('display-tool-labels', 'toolLabels', 'tesk.view.setToolLabels')}
      <span class="label">${this.t('tesk_props.display.rulers')}</span>
      ${toggle('display-rulers', prefs?.rulers ?? false, this.onOff(prefs?.rulers ?? false), () =>
        this.run('tesk.view.setRulers', !(prefs?.rulers ?? false)),
      )}
      <span class="label">${this.t('tesk_props.display.repeat_ghost')}</span>
      ${toggle('display-repeat-ghost', this.repeatGhost, this.onOff(this.repeatGhost), () => {
        this.repeatGhost = !this.repeatGhost;
        this.run('tesk.view.setRepeatGhost', { enabled: this.repeatGhost });
      })}
      <span class="label">${this.t('tesk_props.display.major_grid')}</span>
      ${toggle('display-major-grid', prefs?.majorGridLines ?? false, this.onOff(prefs?.majorGridLines ?? false), () =>
        this.run('tesk.view.setMajorGridLines', !(prefs?.majorGridLines ?? false)),
      )}
      <span class="label">${this.t('tesk_props.display.grid_every')}</span>
      <tolva-input
        id="display-grid-every"
        size="sm"
        type="number"
        min=${GRID_INTERVAL_MIN}
        max=${GRID_INTERVAL_MAX}
        step="1"
        .value=${live(String(prefs?.majorGridInterval ?? 4))}
        @tolva-input-change=${(e: CustomEvent<{ value: string }>) => {
          const interval = gridIntervalFromText(e.detail.value);
          if (interval !== null) this.run('tesk.view.setMajorGridInterval', interval);
          this.requestUpdate();
        }}
      ></tolva-input>
    </div>`;
  }
}

function detailOf(event: Event): Record<string, unknown> {
  const detail = (event as CustomEvent<unknown>).detail;
  return typeof detail === 'object' && detail !== null ? (detail as Record<string, unknown>) : {};
}
