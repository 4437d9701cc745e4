// tesk-problem-status: the badge that counts the chart's rows (or rounds) with problems and
// opens a popover listing each problem in the user's language. It renders nothing while the
// chart has no problem. Placed at the inline start, just below the toolbar, which it finds
// through the UI registry (or at the bottom until a toolbar is measured). Page thread only.
import { css, html, nothing } from 'lit';
import '../../tolva/elements/tolva-popover.ts';
import type { TolvaPopover } from '../../tolva/elements/tolva-popover.ts';
import {
  SEVERITY_COLORS,
  groupProblemsByRow,
  problemBadgeLabel,
  problemText,
  type ProblemGroup,
  type ProblemI18n,
} from '../chart-problems/api.ts';
import { TESK_CHART_READER } from '../store-chart-state/api.ts';
import { TESK_USER_PREFS, type TeskUserPrefs } from '../store-user-prefs/api.ts';
import { EVENTS } from '../system-events/api.ts';
import { I18nAwareElement } from '../system-i18n/api.ts';
import { UI_COMPONENT_MOUNTED, UI_REGISTRY, type UiRegistry } from '../system-ui-registry/api.ts';
import { TOOLBAR_TAG } from '../ui-tesk-toolbar/api.ts';
import { RULER_BAND } from '../ui-chart-canvas/api.ts';
import type { ChartStateReader } from '../chart-model/api.ts';

export const PROBLEM_STATUS_TAG = 'tesk-problem-status';
const TOOLBAR_GAP_PX = 8;

export class TeskProblemStatus extends I18nAwareElement {
  static override properties = {
    ...I18nAwareElement.properties,
    groups: { state: true },
    open: { state: true },
    top: { state: true },
    rulers: { state: true },
  };

  static override styles = [
    I18nAwareElement.styles,
    css`
      :host {
        position: fixed;
        inset-inline-start: calc(12px + var(--tesk-problem-status-ruler-offset, 0px));
        bottom: var(--tesk-problem-status-bottom, 16px);
        z-index: var(--tesk-problem-status-z-index, var(--z-sticky, 100));
      }
      :host([placed]) {
        bottom: auto;
      }
      button.badge {
        display: inline-flex;
        align-items: center;
        gap: 6px;
        padding: 4px 10px;
        border-radius: 999px;
        border: var(--tesk-problem-status-border, 1px solid rgba(255, 255, 255, 0.08));
        background: var(--tesk-problem-status-background, rgba(33, 33, 33, 0.85));
        backdrop-filter: var(--tesk-problem-status-backdrop, blur(16px));
        box-shadow: var(--tesk-problem-status-shadow, 0 2px 8px rgba(0, 0, 0, 0.3));
        color: var(--tesk-problem-status-text, #fff);
        font: inherit;
        font-variant-numeric: tabular-nums;
        cursor: pointer;
      }
      .warning {
        --tolva-icon-color: var(--tolva-color-negative, rgb(220, 50, 50));
      }
    `,
  ];

  declare groups: ProblemGroup[];
  declare open: boolean;
  declare top: number | null;
  declare rulers: boolean;
  private chart: ChartStateReader | null = null;
  private stops: Array<() => void> = [];
  private observer: ResizeObserver | null = null;
  private toolbar: Element | null = null;

  constructor() {
    super();
    this.groups = [];
    this.open = false;
    this.top = null;
    this.rulers = false;
  }

  protected override firstUpdated(): void {
    const registry = this.registry;
    if (!registry) return;
    const chart = registry.consume(TESK_CHART_READER);
    const prefs = registry.tryConsume(TESK_USER_PREFS);
    this.chart = chart;
    this.sync();
    // The list follows a change once its slices are done; until then the last one shows.
    this.stops.push(
      chart.subscribe(() => this.sync()),
      chart.subscribeShownProblems(() => this.sync()),
    );
    if (prefs) {
      this.readRulers(prefs);
      this.stops.push(prefs.subscribe(() => this.readRulers(prefs)));
    }
    this.watchToolbar(registry.consume(UI_REGISTRY));
  }

  override disconnectedCallback(): void {
    super.disconnectedCallback();
    for (const stop of this.stops.splice(0)) stop();
    this.observer?.disconnect();
    this.observer = null;
    removeEventListener('resize', this.measure);
  }

  sync(): void {
    if (!this.chart) throw new Error('tesk problem status: sync before chart state is set');
    this.groups = groupProblemsByRow(this.chart.shownProblems());
    if (this.groups.length === 0) this.open = false;
  }

  private readRulers(prefs: TeskUserPrefs): void {
    this.rulers = prefs.rulers === true;
    this.style.setProperty('--tesk-problem-status-ruler-offset', this.rulers ? `${RULER_BAND}px` : '0px');
  }

  private readonly measure = () => {
    if (!this.toolbar?.isConnected) return;
    this.top = this.toolbar.getBoundingClientRect().bottom + TOOLBAR_GAP_PX;
    this.toggleAttribute('placed', true);
    this.style.top = `${this.top}px`;
  };

  private watchToolbar(ui: UiRegistry): void {
    addEventListener('resize', this.measure);
    this.observeToolbar(ui.getComponentInstance(TOOLBAR_TAG));
    const events = this.registry?.tryConsume(EVENTS);
    if (events) {
      this.stops.push(
        events.subscribe(UI_COMPONENT_MOUNTED, ({ tag }) => {
          if (tag === TOOLBAR_TAG) this.observeToolbar(ui.getComponentInstance(TOOLBAR_TAG));
        }),
      );
    }
  }

  private observeToolbar(toolbar: Element | undefined): void {
    this.observer?.disconnect();
    this.observer = null;
    this.toolbar = toolbar ?? null;
    if (toolbar && typeof ResizeObserver === 'function') {
      this.observer = new ResizeObserver(this.measure);
      this.observer.observe(toolbar);
    }
    this.measure();
  }

  private toggle(): void {
    this.open = !this.open;
  }

  override render() {
    if (this.groups.length === 0) return nothing;
    if (!this.chart) throw new Error('tesk-problem-status: problem list rendered without the chart state');
    const chart = this.chart;
    const round = chart.knittingMode === 'round';
    const i18n = {
      t: (key: string, params?: Record<string, unknown>) => this.t(key, params),
      tPlural: (key: string, count: number, params?: Record<string, unknown>) => this.tPlural(key, count, params),
    };
    const label = problemBadgeLabel(this.groups.length, round, i18n);
    return html`
      <button class="badge" aria-label=${label} title=${label} @click=${() => this.toggle()}>
        <tolva-icon class="warning" icon="warning" size="sm" color="negative" aria-hidden="true"></tolva-icon>
        <span class="count">${this.groups.length}</span>
      </button>
      <tolva-popover
        .anchor=${this}
        placement="right-end"
        ?open=${this.open}
        @tolva-popover-hide=${() => (this.open = false)}
      >
        <div class="panel" style="color: var(--tesk-problem-status-list-text, #f9fafb)">
          <div style="display:flex;justify-content:space-between;align-items:center;gap:8px;margin-bottom:6px">
            <strong>${this.t('tesk_problems.title')}</strong>
            <button
              class="close"
              aria-label=${this.t('tesk_problems.close')}
              @click=${() => (
                (this.renderRoot.querySelector('tolva-popover') as TolvaPopover | null)?.hide(),
                (this.open = false)
              )}
            >
              ×
            </button>
          </div>
          <div class="list" style="width:300px;max-height:184px;overflow-y:auto">
            ${this.open ? this.renderList(chart, i18n) : nothing}
          </div>
        </div>
      </tolva-popover>
    `;
  }

  // The messages are written only while the list is open: a large chart can have thousands,
  // and each would otherwise be written again on every change of language.
  private renderList(chart: ChartStateReader, i18n: ProblemI18n) {
    return html`${this.groups.map(
      (group) =>
        html`<div
          class="group"
          style="border:1px solid color-mix(in srgb, currentColor 20%, transparent);border-radius:6px;padding:4px 6px;margin-bottom:4px"
        >
          ${group.problems.map((problem) => {
            const [r, g, b] = SEVERITY_COLORS[problem.severity];
            return html`<div class="problem" style="display:flex;gap:6px;align-items:baseline">
              <span style="flex:none;width:8px;height:8px;border-radius:50%;background:rgb(${r},${g},${b})"></span>
              <span class="message">${problemText(problem.text, chart, i18n)}</span>
            </div>`;
          })}
        </div>`,
    )}`;
  }
}

export function defineProblemStatus(registry: CustomElementRegistry = customElements): void {
  if (!registry.get(PROBLEM_STATUS_TAG)) registry.define(PROBLEM_STATUS_TAG, TeskProblemStatus);
}
