// tesk-properties-panel: the docked column beside the chart (a drawer on narrow windows) with
// its tab strip, title row and the active tab's content. It holds the services the tabs share,
// follows the chart, the preferences, the simulation state and command enablement, re-renders
// the active tab at most once a frame after any of them changed, owns the one colour picker
// and the catalogue routing, and forwards the tracker commands to the panel's row tracker.
// Only the active tab is rendered; every change goes through a command or a mode service.
import { css, html, nothing, type PropertyValues } from 'lit';
import '../../tolva/elements/tolva-popover.ts';
import { appSettings } from '../app-storage/api.ts';
import { pageStoreSweep, type ChartStateReader, type Yarn } from '../chart-model/api.ts';
import type { ServiceRegistry } from '../kernel/manifest.ts';
import { TESK_SIM_STATE, type TeskSimStateImpl } from '../store-tesk-sim/api.ts';
import { TESK_CHART_READER } from '../store-chart-state/api.ts';
import { TESK_USER_PREFS, type TeskUserPrefs } from '../store-user-prefs/api.ts';
import { SYSTEM_COMMANDS, type CommandRegistry } from '../system-command-registry/api.ts';
import { I18nAwareElement } from '../system-i18n/api.ts';
import { LOGGER, type PluginLogger } from '../system-logger/api.ts';
import {
  TESK_OPS_MODE,
  TESK_TOOL_MODES,
  type OpsModeApi,
  type ToolModesApi,
} from '../system-tesk-infrastructure/api.ts';
import { TESK_CHART_CANVAS } from '../ui-chart-canvas/api.ts';
import type { ChartingHost } from './charting-tab.ts';
import {
  PANEL_CATALOG_REQUEST,
  PANEL_PICKER_REQUEST,
  type CatalogTarget,
  type PanelCatalogRequest,
  type PanelPickerRequest,
  type PanelTabId,
  type PanelTracker,
  type PickerTarget,
  type TrackerAxis,
  type TrackerDirection,
} from './panel-seams.ts';
import { TrackerController } from './tracker-controller.ts';
import { TESK_PATTERN_LIBRARY } from '../store-pattern-library/api.ts';
import { COLOR_CATALOG_MODAL_TAG, TESK_COLOR_CATALOG_MODAL } from '../ui-tesk-color-catalog/api.ts';
import { closeEventName } from '../modal-service/api.ts';
import { YarnsInUse } from './yarns-in-use.ts';

export const PANEL_TAB_SETTING = 'tesk-panel-tab';
export const NARROW_QUERY = '(max-width: 768px)';
const PLUGIN_NAME = '@tesk/ui-tesk-properties-panel';
const PANEL_TITLE = 'Morvale Tesk';
/** The docked column's width on the page's root, for page-wide overlays that keep clear of it. */
export const DOCKED_PANEL_SIZE = '--tesk-docked-panel-size';
/** The catalogue dialog asks its plug-in to close it, after a choice or without one. */
const CATALOG_CLOSED = closeEventName(COLOR_CATALOG_MODAL_TAG);

const TABS: ReadonlyArray<{ id: PanelTabId; icon: string; title: string }> = [
  { id: 'charting', icon: 'grid_4x4', title: 'tesk_props.tab.charting' },
  { id: 'operations', icon: 'fx', title: 'tesk_props.tab.operations' },
  { id: 'tracker', icon: 'play_tracker', title: 'tesk_props.tab.tracker' },
  { id: 'simulation', icon: 'animation', title: 'tesk_props.tab.simulation' },
  { id: 'info', icon: 'info', title: 'tesk_props.tab.info' },
];

/** The tab to open: the stored one, the charting tab when none is stored. A stored value that
 *  names no tab is kept and shows no tab content until a strip button is pressed. */
export function storedTab(value: string | null): string {
  return value ?? 'charting';
}

interface OpenPicker {
  readonly target: PickerTarget;
  readonly anchor: HTMLElement;
  readonly color: string;
  readonly yarnId: string | null;
  readonly onInput: ((color: string) => void) | null;
}

export class TeskPropertiesPanel extends I18nAwareElement implements ChartingHost {
  static override properties = {
    ...I18nAwareElement.properties,
    activeTab: { state: true },
    narrow: { state: true },
    drawerOpen: { state: true },
    picker: { state: true },
    version: { state: true },
  };

  static override styles = [
    I18nAwareElement.styles,
    css`
      /* A flex item of the root's row after the canvas: the canvas keeps the rest of the width. */
      :host {
        position: relative;
        flex: none;
        inline-size: 320px;
        block-size: 100%;
        max-block-size: calc(100 * var(--tolva-vh, 1vh));
        z-index: var(--tesk-properties-panel-z-index, 150);
        color: var(--tesk-properties-panel-panel-text, #ffffff);
        font-size: 13px;
      }
      .column {
        position: relative;
        block-size: 100%;
        background: var(--tesk-properties-panel-panel-bg, #212121);
        border-inline-start: 1px solid var(--tesk-properties-panel-panel-border, rgba(255, 255, 255, 0.12));
      }
      .strip {
        position: absolute;
        inset-block-start: 0;
        inset-inline-end: 100%;
        display: flex;
        flex-direction: column;
        background: var(--tesk-properties-panel-tab-bg, #212121);
        border: 1px solid var(--tesk-properties-panel-tab-border, rgba(255, 255, 255, 0.12));
        border-inline-end: none;
        border-end-start-radius: 6px;
      }
      .strip tolva-tooltip {
        display: block;
      }
      .strip button {
        display: flex;
        align-items: center;
        justify-content: center;
        inline-size: 36px;
        block-size: 36px;
        padding: 0;
        color: var(--tesk-properties-panel-tab-text, rgba(255, 255, 255, 0.7));
        background: none;
        border: none;
        border-inline-end: 2px solid transparent;
        cursor: pointer;
        --tolva-icon-size: 20px;
      }
      .strip button:hover {
        color: var(--tesk-properties-panel-tab-hover-text, #ffffff);
      }
      .strip button[aria-selected='true'] {
        color: var(--tesk-properties-panel-tab-active-text, #ffffff);
        background: var(--tesk-properties-panel-tab-active-bg, rgba(255, 255, 255, 0.1));
        border-inline-end-color: var(--tesk-properties-panel-tab-active-border, #4ade80);
      }
      .body {
        box-sizing: border-box;
        block-size: 100%;
        overflow-y: auto;
        padding: var(--tolva-space-4, 16px);
      }
      .title-row {
        display: flex;
        align-items: center;
        gap: 8px;
        margin-bottom: 12px;
      }
      .title-row h1 {
        flex: 1;
        margin: 0;
        font-family: 'Harvel Display Regular', serif;
        font-size: 24px;
        font-weight: normal;
        white-space: nowrap;
        overflow: hidden;
        text-overflow: ellipsis;
      }
      .menu,
      .backdrop {
        display: none;
      }
      :host([data-mobile]) {
        inline-size: 0;
      }
      :host([data-mobile]) .menu {
        display: flex;
        position: fixed;
        inset-block-start: 8px;
        inset-inline-end: 8px;
        align-items: center;
        gap: 6px;
        padding: 6px 10px;
        font: inherit;
        color: var(--tesk-properties-panel-panel-text, #ffffff);
        background: var(--tesk-properties-panel-panel-bg, #212121);
        border: 1px solid var(--tesk-properties-panel-panel-border, rgba(255, 255, 255, 0.12));
        border-radius: 6px;
        cursor: pointer;
      }
      :host([data-mobile][data-open]) .backdrop {
        display: block;
        position: fixed;
        inset: 0;
        background: rgba(0, 0, 0, 0.4);
      }
      :host([data-mobile]) .column {
        position: fixed;
        inset-block: 0;
        inset-inline-end: 0;
        inline-size: min(420px, calc(100 * var(--tolva-vw, 1vw)));
        transform: translateX(100%);
        visibility: hidden;
        transition:
          transform 200ms ease,
          visibility 0s linear 200ms;
      }
      :host([data-mobile]:dir(rtl)) .column {
        transform: translateX(-100%);
      }
      :host([data-mobile][data-open]) .column {
        transform: none;
        visibility: visible;
        transition: transform 200ms ease;
      }
      :host([data-mobile]) .strip {
        position: static;
        flex-direction: row;
        border: none;
        border-bottom: 1px solid var(--tesk-properties-panel-tab-border, rgba(255, 255, 255, 0.12));
        margin-bottom: 12px;
        background: none;
      }
      :host([data-mobile]) .strip button {
        border-inline-end: none;
        border-bottom: 2px solid transparent;
      }
      :host([data-mobile]) .strip button[aria-selected='true'] {
        border-bottom-color: var(--tesk-properties-panel-tab-active-border, #4ade80);
      }
      @media (max-width: 480px) {
        :host([data-mobile]) .column {
          inline-size: calc(100 * var(--tolva-vw, 1vw));
        }
      }
    `,
  ];

  declare activeTab: string;
  declare narrow: boolean;
  declare drawerOpen: boolean;
  declare picker: OpenPicker | null;
  /** Raised once a frame after the chart, preferences, tools or commands changed. */
  declare version: number;

  chart: ChartStateReader | null = null;
  toolModes: ToolModesApi | null = null;
  activeColor = '#000000';
  activeTool = 'stitch-pen';

  /** Swapped by tests and by the application when the real tracker is there. */

  private commands: CommandRegistry | null = null;
  private prefs: TeskUserPrefs | null = null;
  private sim: TeskSimStateImpl | null = null;
  private ops: OpsModeApi | null = null;
  private logger: PluginLogger | null = null;
  private tracker: PanelTracker | null = null;
  private catalogTarget: CatalogTarget = 'active';
  private catalogOnColor: ((color: string) => void) | null = null;
  /** What to do when the catalogue closes without a choice; dropped once a colour is chosen. */
  private catalogOnClose: (() => void) | null = null;
  private readonly yarnUse = new YarnsInUse();
  private stops: Array<() => void> = [];
  private media: MediaQueryList | null = null;
  private refreshFrame = 0;
  private pickerFrame = 0;
  private pickedColor: string | null = null;
  private started = false;

  constructor() {
    super();
    this.activeTab = storedTab(appSettings().get(PANEL_TAB_SETTING));
    this.narrow = false;
    this.drawerOpen = false;
    this.picker = null;
    this.version = 0;
  }

  override connectedCallback(): void {
    super.connectedCallback();
    this.media = matchMedia(NARROW_QUERY);
    this.narrow = this.media.matches;
    this.media.addEventListener('change', this.onMedia);
    addEventListener('tesk-tool-changed', this.onToolChanged);
    addEventListener('tesk-selection-changed', this.onRefresh);
    addEventListener('tesk-catalog-color-selected', this.onCatalogColor);
    addEventListener(CATALOG_CLOSED, this.onCatalogClosed);
    this.addEventListener(PANEL_PICKER_REQUEST, this.onPickerRequest as EventListener);
    this.addEventListener(PANEL_CATALOG_REQUEST, this.onCatalogRequest as EventListener);
    if (this.started) this.tracker?.connect();
  }

  override disconnectedCallback(): void {
    super.disconnectedCallback();
    this.media?.removeEventListener('change', this.onMedia);
    this.media = null;
    removeEventListener('tesk-tool-changed', this.onToolChanged);
    removeEventListener('tesk-selection-changed', this.onRefresh);
    removeEventListener('tesk-catalog-color-selected', this.onCatalogColor);
    removeEventListener(CATALOG_CLOSED, this.onCatalogClosed);
    this.removeEventListener(PANEL_PICKER_REQUEST, this.onPickerRequest as EventListener);
    this.removeEventListener(PANEL_CATALOG_REQUEST, this.onCatalogRequest as EventListener);
    cancelAnimationFrame(this.refreshFrame);
    this.refreshFrame = 0;
    this.closePicker();
    for (const stop of this.stops.splice(0)) stop();
    this.tracker?.disconnect();
    this.started = false;
    document.documentElement.style.removeProperty(DOCKED_PANEL_SIZE);
  }

  protected override updated(changed: PropertyValues): void {
    super.updated(changed);
    this.toggleAttribute('data-mobile', this.narrow);
    this.toggleAttribute('data-open', this.drawerOpen);
    // Notices in the window's top corner keep clear of the docked column's tab strip.
    const docked = this.narrow ? 0 : Math.round(this.getBoundingClientRect().width);
    document.documentElement.style.setProperty(DOCKED_PANEL_SIZE, `${docked}px`);
    if (!this.started && this.registry) this.start(this.registry);
  }

  /** Takes the services once the registry has reached the element, then syncs everything. */
  private start(registry: ServiceRegistry): void {
    this.started = true;
    this.logger = registry.tryConsume(LOGGER)?.getLogger(PLUGIN_NAME) ?? null;
    const chart = registry.consume(TESK_CHART_READER);
    const commands = registry.consume(SYSTEM_COMMANDS);
    const prefs = registry.consume(TESK_USER_PREFS);
    const sim = registry.consume(TESK_SIM_STATE);
    this.chart = chart;
    this.commands = commands;
    this.prefs = prefs;
    this.sim = sim;
    this.ops = registry.tryConsume(TESK_OPS_MODE) ?? null;
    this.toolModes = registry.tryConsume(TESK_TOOL_MODES) ?? null;
    const canvas = registry.tryConsume(TESK_CHART_CANVAS)?.element();
    if (typeof canvas?.activeTool === 'string') this.activeTool = canvas.activeTool;
    this.stops.push(
      chart.subscribe(() => this.syncChart()),
      commands.subscribe(this.onRefresh),
      prefs.subscribe(() => this.syncPrefs()),
      sim.subscribe(() => {
        this.syncSimSurface();
        this.scheduleRefresh();
      }),
    );
    if (this.ops) this.stops.push(this.ops.subscribe(this.onRefresh));
    if (this.toolModes) this.stops.push(this.toolModes.subscribe(this.onRefresh));
    const library = registry.tryConsume(TESK_PATTERN_LIBRARY);
    if (library) this.stops.push(library.subscribe(this.onRefresh));
    this.tracker = new TrackerController(registry, () => this.requestUpdate());
    this.tracker.connect();
    this.syncSimSurface();
    this.syncPrefs();
    this.syncChart();
  }

  // ---- syncs ----

  private syncChart(): void {
    const picker = this.picker;
    if (picker?.target === 'recolor') {
      const present = this.chart?.yarns.some((yarn) => yarn.id === picker.yarnId) ?? false;
      if (!present || !this.isEnabled('tesk.yarn.recolor')) this.closePicker();
    }
    this.scheduleRefresh();
  }

  private syncPrefs(): void {
    const color = this.prefs?.activeColor;
    if (typeof color === 'string') this.activeColor = color;
    this.scheduleRefresh();
  }

  /** Writes to the simulation state wait until the running store sweep has ended. */
  private syncSimSurface(): void {
    const sim = this.sim;
    if (!sim) return;
    pageStoreSweep().deferToPostSweep(() => {
      const open = this.activeTab === 'simulation';
      sim.setTabActive(open);
      sim.setSurfaceVisible(open && sim.stage !== 'off');
    });
  }

  private readonly onRefresh = () => this.scheduleRefresh();

  /** Many changes in one frame make one render of the active tab. */
  private scheduleRefresh(): void {
    if (this.refreshFrame !== 0) return;
    this.refreshFrame = requestAnimationFrame(() => {
      this.refreshFrame = 0;
      this.tracker?.clampToChart();
      this.version++;
    });
  }

  // ---- window events ----

  private readonly onMedia = (event: MediaQueryListEvent) => {
    this.narrow = event.matches;
    if (!this.narrow) this.drawerOpen = false;
  };

  private readonly onToolChanged = (event: Event) => {
    const tool = (event as CustomEvent<{ tool?: unknown }>).detail?.tool;
    if (typeof tool === 'string' && tool !== this.activeTool) {
      this.activeTool = tool;
      this.scheduleRefresh();
    }
  };

  private readonly onCatalogColor = (event: Event) => {
    const color = (event as CustomEvent<unknown>).detail;
    if (typeof color !== 'string') return;
    this.catalogOnClose = null;
    if (this.catalogTarget !== 'active' && this.catalogOnColor) this.catalogOnColor(color);
    else this.run('tesk.yarn.setActive', color);
  };

  private readonly onPickerRequest = (event: CustomEvent<PanelPickerRequest>) => {
    const request = event.detail;
    this.showPicker({
      target: request.target,
      anchor: request.anchor,
      color: request.color,
      yarnId: null,
      onInput: request.onInput,
    });
  };

  private readonly onCatalogRequest = (event: CustomEvent<PanelCatalogRequest>) => {
    const request = event.detail;
    this.catalogTarget = request.target;
    this.catalogOnColor = request.onColor ?? null;
    this.catalogOnClose = request.onClose ?? null;
    this.showCatalog();
  };

  // The catalogue may close on an Escape that is still on its way to the window: the popover
  // comes back once that key has been handled, or it would close on the same key.
  private readonly onCatalogClosed = () => {
    const onClose = this.catalogOnClose;
    this.catalogOnClose = null;
    if (onClose) setTimeout(onClose, 0);
  };

  // ---- what the tabs ask for ----

  isEnabled(commandId: string): boolean {
    try {
      return this.commands?.getState(commandId).isEnabled === true;
    } catch {
      return false;
    }
  }

  run(commandId: string, arg?: unknown): Promise<void> {
    if (!this.commands || !this.isEnabled(commandId)) return Promise.resolve();
    return this.commands.executeCommand(commandId, arg).then(
      () => undefined,
      (error: unknown) => this.logger?.error(`${commandId} failed`, error),
    );
  }

  yarnsInUse(): Yarn[] {
    return this.chart ? this.yarnUse.read(this.chart) : [];
  }

  openPicker(target: 'active' | 'recolor', anchor: HTMLElement, color: string, yarnId?: string): void {
    this.showPicker({ target, anchor, color, yarnId: yarnId ?? null, onInput: null });
  }

  openCatalog(): void {
    this.catalogTarget = 'active';
    this.catalogOnColor = null;
    this.catalogOnClose = null;
    this.showCatalog();
  }

  private showCatalog(): void {
    const catalog = this.registry?.tryConsume(TESK_COLOR_CATALOG_MODAL);
    if (catalog) catalog.show();
    else this.logger?.warn('the colour catalogue is not part of this build');
  }

  private showPicker(next: OpenPicker): void {
    if (this.picker) this.closePicker();
    this.picker = next;
  }

  /** A drag reports colours faster than frames: the commands take the latest once a frame. */
  private readonly onPickerInput = (event: CustomEvent<string>) => {
    const picker = this.picker;
    const color = event.detail;
    if (!picker || typeof color !== 'string') return;
    if (picker.target !== 'active' && picker.target !== 'recolor') {
      picker.onInput?.(color);
      return;
    }
    this.pickedColor = color;
    if (this.pickerFrame === 0) this.pickerFrame = requestAnimationFrame(() => void this.applyPickedColor());
  };

  private applyPickedColor(): Promise<void> {
    cancelAnimationFrame(this.pickerFrame);
    this.pickerFrame = 0;
    const picker = this.picker;
    const color = this.pickedColor;
    this.pickedColor = null;
    if (!picker || color === null) return Promise.resolve();
    return picker.target === 'active'
      ? this.run('tesk.yarn.setActive', color)
      : this.run('tesk.yarn.recolor', { yarnId: picker.yarnId, color });
  }

  /** Applies the last picked colour, ends a recolouring as one undo entry, closes the picker. */
  closePicker = (): void => {
    const picker = this.picker;
    if (!picker) return;
    const applied = this.applyPickedColor();
    this.picker = null;
    if (picker.target !== 'recolor') return;
    void applied.then(() => {
      try {
        this.commands?.endCoalesce('tesk.yarn.recolor', { yarnId: picker.yarnId, color: '' });
      } catch (error) {
        this.logger?.error('ending the recolour failed', error);
      }
    });
  };

  // ---- tracker commands ----

  setTrackerEnabled(enabled: boolean): void {
    this.tracker?.setTrackerEnabled(enabled);
  }

  trackerStep(axis: TrackerAxis, dir: TrackerDirection): void {
    this.tracker?.trackerStep(axis, dir);
  }

  trackerReset(): void {
    this.tracker?.trackerReset();
  }

  // ---- tabs ----

  private chooseTab(id: PanelTabId): void {
    if (id === this.activeTab) return;
    this.activeTab = id;
    appSettings().set(PANEL_TAB_SETTING, id);
    this.syncSimSurface();
    this.tracker?.tabChanged(id === 'tracker');
  }

  // ---- rendering ----

  protected override render() {
    const strip = this.renderStrip();
    return html`
      ${this.narrow
        ? html`<button
              class="menu"
              aria-expanded=${String(this.drawerOpen)}
              @click=${() => (this.drawerOpen = !this.drawerOpen)}
            >
              <tolva-icon icon="menu" size="sm"></tolva-icon>${this.t('tesk_props.mobile.properties')}
            </button>
            <div class="backdrop" @click=${() => (this.drawerOpen = false)}></div>`
        : nothing}
      <div class="column">
        ${this.narrow ? nothing : strip}
        <div class="body" ?inert=${this.narrow && !this.drawerOpen}>
          <div class="title-row">
            <h1>${PANEL_TITLE}</h1>
            <ui-locale-picker></ui-locale-picker>
          </div>
          ${this.narrow ? strip : nothing} ${this.renderTab()}
        </div>
      </div>
      ${this.renderPicker()}
    `;
  }

  private renderStrip() {
    // The strip reaches over the chart canvas's edge; the canvas keeps its chart clear of it.
    // Each button's name shows as the design system's hint, away from the panel: it takes no
    // pointer and goes on a press, where the webview's own title tooltip (a window of its own
    // on the desktop) lay over the panel and took the next click.
    const placement = this.narrow ? 'bottom' : getComputedStyle(this).direction === 'rtl' ? 'right' : 'left';
    return html`<div class="strip" role="tablist" data-canvas-overlay>
      ${TABS.map(
        ({ id, icon, title }) =>
          html`<tolva-tooltip content=${this.t(title)} placement=${placement}>
            <button
              role="tab"
              data-tab=${id}
              aria-selected=${String(id === this.activeTab)}
              aria-label=${this.t(title)}
              @click=${() => this.chooseTab(id)}
            >
              <tolva-icon icon=${icon}></tolva-icon>
            </button>
          </tolva-tooltip>`,
      )}
    </div>`;
  }

  private renderTab() {
    if (!this.registry) return nothing;
    switch (this.activeTab as PanelTabId) {
      case 'charting':
        return html`<tesk-panel-charting .host=${this} .version=${this.version}></tesk-panel-charting>`;
      case 'operations':
        return html`<tesk-panel-operations></tesk-panel-operations>`;
      case 'tracker':
        return html`<tesk-panel-tracker .tracker=${this.tracker}></tesk-panel-tracker>`;
      case 'simulation':
        return html`<tesk-panel-simulation></tesk-panel-simulation>`;
      case 'info':
        return html`<tesk-panel-info></tesk-panel-info>`;
      default:
        return nothing;
    }
  }

  private renderPicker() {
    const picker = this.picker;
    return html`<tolva-popover
      class="picker"
      placement="left-start"
      offset="4"
      style="--tolva-popover-padding-x: 0px; --tolva-popover-padding-y: 0px"
      .anchor=${picker?.anchor ?? null}
      ?open=${picker !== null}
      @tolva-popover-hide=${this.closePicker}
    >
      ${picker
        ? html`<tesk-color-picker
            .color=${picker.color}
            .pickerTitle=${this.t('tesk_props.color.picker_title')}
            .closeLabel=${this.t('tesk_props.color.close')}
            @tesk-picker-input=${this.onPickerInput}
            @tesk-picker-close=${this.closePicker}
          ></tesk-color-picker>`
        : nothing}
    </tolva-popover>`;
  }
}

declare global {
  interface HTMLElementTagNameMap {
    'tesk-properties-panel': TeskPropertiesPanel;
  }
}
