// tesk-panel-tracker: the tracker tab's content. It shows the row tracker the panel's
// controller keeps (given as the property `tracker`): the on/off toggle, where the knitter
// is in the chart with buttons to move, and the tracker's settings. Moves, the toggle and the
// reset run the tracker commands; the settings go straight to the controller.
import { css, html, nothing } from 'lit';
import { live } from 'lit/directives/live.js';
import { chartRowLabels, type RowLabel, type ChartStateReader } from '../chart-model/api.ts';
import { TESK_CHART_READER } from '../store-chart-state/api.ts';
import { I18nAwareElement } from '../system-i18n/api.ts';
import { defineTeskSection } from '../ui-section/api.ts';
import { panelSharedStyles, tabShadowRootOptions } from './panel-styles.ts';
import type { TrackerAxis, TrackerDirection } from './panel-seams.ts';
import { keyArrowLabel, layoutDirectionOf } from './key-arrows.ts';
import { runPanelCommand, type TrackerController } from './tracker-controller.ts';
import { GROUP_SIZE_MAX, GROUP_SIZE_MIN, groupRange } from './tracker-state.ts';

export class TeskPanelTracker extends I18nAwareElement {
  static override properties = {
    ...I18nAwareElement.properties,
    tracker: { attribute: false },
  };

  static override shadowRootOptions = tabShadowRootOptions;

  static override styles = [
    I18nAwareElement.styles,
    panelSharedStyles,
    css`
      :host {
        display: block;
      }
      .off {
        opacity: 0.4;
        filter: grayscale(1);
      }
      .block {
        display: flex;
        flex-direction: column;
        gap: 8px;
        margin-top: 8px;
      }
      .position {
        display: flex;
        justify-content: space-between;
        gap: 8px;
        font-weight: 600;
      }
      .side {
        color: var(--tesk-properties-panel-panel-text-muted, rgba(255, 255, 255, 0.7));
        font-weight: 400;
      }
      .bar {
        block-size: 4px;
        border-radius: 2px;
        background: var(--tesk-properties-panel-section-divider, rgba(128, 128, 128, 0.25));
        overflow: hidden;
      }
      .bar > div {
        block-size: 100%;
      }
      .buttons {
        display: grid;
        grid-template-columns: 1fr 1fr;
        gap: 6px;
      }
      .divided {
        border-top: 1px dashed var(--tesk-properties-panel-section-divider, rgba(128, 128, 128, 0.35));
        padding-top: 8px;
        display: flex;
        flex-direction: column;
        gap: 8px;
      }
      input[type='color'] {
        inline-size: 32px;
        block-size: 24px;
        padding: 0;
        border: 1px solid var(--tesk-properties-panel-swatch-border, rgba(128, 128, 128, 0.4));
        border-radius: 4px;
        background: transparent;
        cursor: pointer;
      }
      tolva-input {
        inline-size: 64px;
      }
    `,
  ];

  /** The panel's tracker; none (null or undefined) before the panel has its services. */
  declare tracker: TrackerController | null | undefined;
  private chart: ChartStateReader | null = null;
  private unsubscribeChart: (() => void) | null = null;
  private unsubscribeTracker: (() => void) | null = null;
  private followed: TrackerController | null | undefined;
  private labels: { revision: number; labels: RowLabel[] } | null = null;

  constructor() {
    super();
    defineTeskSection();
  }

  override disconnectedCallback(): void {
    super.disconnectedCallback();
    this.unsubscribeChart?.();
    this.unsubscribeChart = null;
    this.chart = null;
    this.unsubscribeTracker?.();
    this.unsubscribeTracker = null;
    this.followed = undefined;
  }

  protected override willUpdate(changed: Map<PropertyKey, unknown>): void {
    super.willUpdate(changed);
    if (this.registry && this.chart === null) {
      this.chart = this.registry.tryConsume(TESK_CHART_READER) ?? null;
      // A chart that shrank below the tracker's row is clamped before the tab draws again
      // (the panel's own clamp waits for the next frame).
      this.unsubscribeChart =
        this.chart?.subscribe(() => {
          const chart = this.chart;
          if (chart !== null && this.tracker && this.tracker.settingsNow.row >= chart.numRows)
            this.tracker.clampToChart();
          this.requestUpdate();
        }) ?? null;
    }
    if (this.tracker !== this.followed) {
      this.unsubscribeTracker?.();
      this.followed = this.tracker;
      this.unsubscribeTracker = this.tracker?.subscribe(() => this.requestUpdate()) ?? null;
    }
  }

  // Row labels need the whole chart (turn stitches); they are made once per chart change.
  private rowLabels(chart: ChartStateReader): RowLabel[] {
    if (this.labels === null || this.labels.revision !== chart.revision) {
      this.labels = { revision: chart.revision, labels: chartRowLabels(chart) };
    }
    return this.labels.labels;
  }

  private run(id: string, arg?: unknown): void {
    if (this.registry) runPanelCommand(this.registry, id, arg);
  }

  private step(axis: TrackerAxis, dir: TrackerDirection): void {
    this.run('tesk.tracker.step', { axis, dir });
  }

  private onOff(on: boolean): string {
    return this.t(on ? 'tesk_props.common.on' : 'tesk_props.common.off');
  }

  protected override render() {
    const tracker = this.tracker;
    const chart = this.chart;
    if (!this.hasI18n || !tracker || chart === null) return nothing;
    const s = tracker.settingsNow;
    return html`<tesk-section section-id="tracker-main" section-title=${this.t('tesk_props.section.tracker')}>
        <div class="fields">
          <span class="label">${this.t('tesk_props.tracker.label')}</span>
          <button
            class="toggle"
            id="tracker-toggle"
            aria-pressed=${String(s.enabled)}
            @click=${() => this.run('tesk.tracker.setEnabled', !s.enabled)}
          >
            ${this.onOff(s.enabled)}
          </button>
        </div>
        <div class="block ${s.enabled ? '' : 'off'}" ?inert=${!s.enabled}>${this.renderPosition(chart)}</div>
      </tesk-section>
      <tesk-section
        section-id="tracker-settings"
        section-title=${this.t('tesk_props.section.tracker_settings')}
        default-open="false"
      >
        <div class="fields ${s.enabled ? '' : 'off'}" ?inert=${!s.enabled}>${this.renderSettings()}</div>
      </tesk-section>`;
  }

  private renderPosition(chart: ChartStateReader) {
    const tracker = this.tracker!;
    const s = tracker.settingsNow;
    const rows = chart.numRows;
    const labels = this.rowLabels(chart);
    const label = labels[s.row];
    if (label === undefined) throw new Error(`tracker row ${s.row} outside chart of ${rows} rows`);
    const round = chart.knittingMode === 'round';
    let position: string;
    if (!round) {
      position = this.t('tesk_props.tracker.row_of', { row: s.row + 1, total: rows });
    } else {
      const total = labels[labels.length - 1]?.courseNum ?? 0;
      position =
        label.letter !== ''
          ? this.t('tesk_props.tracker.row_of', { row: `${label.courseNum}${label.letter}`, total })
          : this.t('tesk_props.tracker.round_of', { row: label.courseNum, total });
    }
    const side = round
      ? label.isRS
        ? 'tesk_props.tracker.side_round_rs'
        : 'tesk_props.tracker.side_round_ws'
      : label.isRS
        ? 'tesk_props.tracker.side_rs'
        : 'tesk_props.tracker.side_ws';
    const rowPercent = Math.round(((s.row + 1) / rows) * 100);
    return html`<div class="position">
        <span id="tracker-position">${position}</span><span class="side">${this.t(side)}</span>
      </div>
      ${this.bar(rowPercent, s.rowColor, 'tracker-row-bar')}
      <div class="buttons">
        <tolva-button
          size="sm"
          variant="secondary"
          id="tracker-prev-row"
          label=${this.t('tesk_props.tracker.prev_row')}
          ?disabled=${s.row <= 0}
          @tolva-button-click=${() => this.step('row', -1)}
        ></tolva-button>
        <tolva-button
          size="sm"
          variant="secondary"
          id="tracker-next-row"
          label=${this.t('tesk_props.tracker.next_row')}
          ?disabled=${s.row >= rows - 1}
          @tolva-button-click=${() => this.step('row', 1)}
        ></tolva-button>
      </div>
      ${s.groupEnabled ? this.renderGroups() : nothing}
      <div class="divided">
        <tolva-button
          size="sm"
          variant="secondary"
          full-width
          id="tracker-reset"
          label=${this.t('tesk_props.tracker.reset')}
          @tolva-button-click=${() => this.run('tesk.tracker.reset')}
        ></tolva-button>
      </div>`;
  }

  private renderGroups() {
    const tracker = this.tracker!;
    const s = tracker.settingsNow;
    const width = tracker.trackerChart()?.widthOf(s.row) ?? 0;
    const { start, end } = groupRange(s.groupPos, s.groupSize, width);
    const percent = width === 0 ? 0 : Math.round(((s.stitchPos + 1) / width) * 100);
    // The arrows name the arrow keys that make the same steps, which turn round right to left.
    const layout = layoutDirectionOf(this);
    const button = (id: string, key: string, axis: TrackerAxis, dir: TrackerDirection) =>
      html`<tolva-button
        size="sm"
        variant="secondary"
        id=${id}
        label=${keyArrowLabel(this.t(key), dir, axis === 'group' ? 'double' : 'single', layout)}
        @tolva-button-click=${() => this.step(axis, dir)}
      ></tolva-button>`;
    return html`<div class="divided">
      <div class="position">
        <span id="tracker-stitches"
          >${this.t('tesk_props.tracker.stitch_range', { start: start + 1, end, total: width })}</span
        >
        <span class="side" id="tracker-stitch"
          >${this.t('tesk_props.tracker.stitch_position', { stitch: s.stitchPos + 1 })}</span
        >
      </div>
      ${this.bar(percent, s.stitchColor, 'tracker-stitch-bar')}
      <div class="buttons">
        ${button('tracker-prev-stitch', 'tesk_props.tracker.prev_stitch', 'stitch', -1)}
        ${button('tracker-next-stitch', 'tesk_props.tracker.next_stitch', 'stitch', 1)}
        ${button('tracker-prev-group', 'tesk_props.tracker.prev_group', 'group', -1)}
        ${button('tracker-next-group', 'tesk_props.tracker.next_group', 'group', 1)}
      </div>
    </div>`;
  }

  private bar(percent: number, color: string, id: string) {
    return html`<div class="bar" id=${id} data-percent=${percent}>
      <div style="inline-size: ${percent}%; background: ${color}"></div>
    </div>`;
  }

  private renderSettings() {
    const tracker = this.tracker!;
    const s = tracker.settingsNow;
    const toggle = (id: string, on: boolean, flip: () => void) =>
      html`<button class="toggle" id=${id} aria-pressed=${String(on)} @click=${flip}>${this.onOff(on)}</button>`;
    return html`<span class="label">${this.t('tesk_props.tracker.auto_camera')}</span>
      ${toggle('tracker-auto-camera', s.autoCamera, () => tracker.setAutoCamera(!s.autoCamera))}
      <span class="label">${this.t('tesk_props.tracker.stitch_groups')}</span>
      ${toggle('tracker-groups', s.groupEnabled, () => tracker.setGroupsEnabled(!s.groupEnabled))}
      <span class="label">${this.t('tesk_props.tracker.group_size')}</span>
      <tolva-input
        id="tracker-group-size"
        size="sm"
        type="number"
        min=${GROUP_SIZE_MIN}
        max=${GROUP_SIZE_MAX}
        step="1"
        .value=${live(String(s.groupSize))}
        @tolva-input-change=${(e: CustomEvent<{ value: string }>) => {
          tracker.setGroupSizeText(e.detail.value);
          // Enter hands the keyboard back to the tracker.
          leaveField();
        }}
      ></tolva-input>
      <span></span><span></span>
      <span class="label">${this.t('tesk_props.tracker.row_color')}</span>
      <input
        type="color"
        id="tracker-row-color"
        .value=${live(s.rowColor)}
        @input=${(e: Event) => tracker.setColor('rowColor', (e.target as HTMLInputElement).value)}
      />
      <span class="label">${this.t('tesk_props.tracker.stitch_color')}</span>
      <input
        type="color"
        id="tracker-stitch-color"
        .value=${live(s.stitchColor)}
        @input=${(e: Event) => tracker.setColor('stitchColor', (e.target as HTMLInputElement).value)}
      />`;
  }
}

// Takes the focus out of whatever field holds it (the innermost focused element).
function leaveField(): void {
  let active = document.activeElement;
  while (active?.shadowRoot?.activeElement) active = active.shadowRoot.activeElement;
  if (active instanceof HTMLElement) active.blur();
}
