// The row tracker's live state: the stored settings, navigation over the chart, the window
// events the canvas and toolbar follow, and the tracker keys. The properties panel holds one
// controller for its whole life (the tracker tab's element comes and goes with the tab) and
// forwards the tracker commands to it. Page thread only.
import { appSettings } from '../app-storage/api.ts';
import { analyzeRepeats, expandedRowWidth, type RepeatAnalysis, type ChartStateReader } from '../chart-model/api.ts';
import type { ServiceRegistry } from '../kernel/manifest.ts';
import { SERVICE_NOTIFICATIONS } from '../service-notifications/api.ts';
import { TESK_CHART_READER } from '../store-chart-state/api.ts';
import {
  dispatchWindowEvent,
  TRACKER_CHANGED,
  TRACKER_NAVIGATED,
  type TrackerDetail,
  type WindowEvent,
} from '../system-events/api.ts';
import { SYSTEM_COMMANDS } from '../system-command-registry/api.ts';
import { UI_REGISTRY } from '../system-ui-registry/api.ts';
import { PANEL_TAG, type PanelTracker, type TrackerAxis, type TrackerDirection } from './panel-seams.ts';
import {
  TRACKER_SETTING_KEYS,
  clampTracker,
  groupSizeFromText,
  isHexColor,
  readTrackerSettings,
  stepTracker,
  type TrackerChart,
  type TrackerPosition,
  type TrackerSettings,
} from './tracker-state.ts';

/** The panel's stored tab (written by the panel). */
const PANEL_TAB_SETTING = 'tesk-panel-tab';

export interface TrackerSettingsStore {
  get(key: string): string | null;
  set(key: string, value: string): void;
}

/** Runs a command the way the panel's controls do: a guarded click skips a command that is
 *  disabled at that moment; a failure reaches the user as an error notification. */
export function runPanelCommand(registry: ServiceRegistry, id: string, arg?: unknown, guarded = false): void {
  const commands = registry.consume(SYSTEM_COMMANDS);
  if (guarded && !commands.getState(id).isEnabled) return;
  commands.executeCommand(id, arg).catch((error: unknown) => {
    const message = error instanceof Error ? error.message : String(error);
    const notifications = registry.tryConsume(SERVICE_NOTIFICATIONS);
    if (notifications) notifications.error(message);
    else console.error(`[${PANEL_TAG}] ${id}: ${message}`);
  });
}

// Keys typed into these go to the field, not the tracker.
const TEXT_ENTRY_TAGS = new Set(['TOLVA-INPUT', 'TOLVA-TEXTAREA', 'TOLVA-SELECT']);

function goesToTextEntry(event: KeyboardEvent): boolean {
  const path = event.composedPath();
  const inner = path[0];
  if (inner instanceof HTMLElement) {
    if (inner.tagName === 'INPUT' || inner.tagName === 'TEXTAREA' || inner.isContentEditable) return true;
  }
  return path.some((node) => node instanceof Element && TEXT_ENTRY_TAGS.has(node.tagName));
}

const OPEN_MODAL = 'tolva-modal[open]';

// A key pressed inside an open dialog is the dialog's own; so is one pressed while a dialog is
// open but the focus stayed behind it (the dialog covers the panel).
function goesToOpenModal(event: KeyboardEvent, document: Document): boolean {
  const inside = event
    .composedPath()
    .some((node) => node instanceof Element && node.tagName === 'TOLVA-MODAL' && node.hasAttribute('open'));
  return inside || openModalIn(document, 4);
}

// Dialogs live in shadow roots a few levels down (the root element's layer, then each dialog's
// own element); the search goes no deeper than that.
function openModalIn(root: Document | ShadowRoot, depth: number): boolean {
  if (root.querySelector(OPEN_MODAL) !== null) return true;
  if (depth === 0) return false;
  for (const element of root.querySelectorAll('*')) {
    if (element.shadowRoot && openModalIn(element.shadowRoot, depth - 1)) return true;
  }
  return false;
}

export class TrackerController implements PanelTracker {
  private state: TrackerSettings;
  private tabOpen = false;
  private connected = false;
  private firstFrame: number | null = null;
  private repeats: { chart: ChartStateReader; revision: number; analysis: RepeatAnalysis } | null = null;
  private readonly listeners = new Set<() => void>();
  private readonly onKeyDown = (event: KeyboardEvent) => this.handleKey(event);

  constructor(
    private readonly registry: ServiceRegistry,
    private readonly requestRender: () => void,
    private readonly settings: TrackerSettingsStore = appSettings(),
    private readonly target: Window = window,
  ) {
    this.state = readTrackerSettings((key) => settings.get(key));
    // The panel opens on its stored tab; the tracker shows from the start when that is its own.
    this.tabOpen = settings.get(PANEL_TAB_SETTING) === 'tracker';
  }

  get settingsNow(): TrackerSettings {
    return this.state;
  }

  get trackerTabOpen(): boolean {
    return this.tabOpen;
  }

  /** The detail both events carry; enabled only while the tracker tab is shown. */
  detail(): TrackerDetail {
    const s = this.state;
    return {
      enabled: s.enabled && this.tabOpen,
      currentRow: s.row,
      groupEnabled: s.groupEnabled,
      groupSize: s.groupSize,
      groupPos: s.groupPos,
      stitchPos: s.stitchPos,
      autoCamera: s.autoCamera,
      rowColor: s.rowColor,
      stitchColor: s.stitchColor,
    };
  }

  /** The tab element follows the controller through this; answers the unsubscribe. */
  subscribe(listener: () => void): () => void {
    this.listeners.add(listener);
    return () => this.listeners.delete(listener);
  }

  // PanelTracker

  setTrackerEnabled(enabled: boolean): void {
    this.update({ enabled });
    this.emit(TRACKER_CHANGED);
  }

  trackerStep(axis: TrackerAxis, dir: TrackerDirection | number): void {
    const chart = this.trackerChart();
    if (chart === null) return;
    const next = stepTracker(this.state, this.state.groupSize, axis, dir, chart);
    if (next === null) return;
    this.update(next);
    this.emit(TRACKER_NAVIGATED);
  }

  trackerReset(): void {
    this.update({ row: 0, groupPos: 0, stitchPos: 0 }, true);
    this.emit(TRACKER_CHANGED);
  }

  connect(): void {
    if (this.connected) return;
    this.connected = true;
    this.target.addEventListener('keydown', this.onKeyDown);
    this.firstFrame = this.target.requestAnimationFrame(() => {
      this.firstFrame = null;
      if (this.state.enabled) this.emit(TRACKER_CHANGED);
    });
  }

  disconnect(): void {
    if (!this.connected) return;
    this.connected = false;
    this.target.removeEventListener('keydown', this.onKeyDown);
    if (this.firstFrame !== null) this.target.cancelAnimationFrame(this.firstFrame);
    this.firstFrame = null;
  }

  clampToChart(): void {
    const chart = this.trackerChart();
    if (chart !== null) {
      const s = this.state;
      const clamped = clampTracker(s, chart);
      this.update(clamped);
    }
    if (this.state.enabled) this.emit(TRACKER_CHANGED);
  }

  tabChanged(trackerTabOpen: boolean): void {
    const was = this.tabOpen;
    this.tabOpen = trackerTabOpen;
    if (this.state.enabled && was !== trackerTabOpen) this.emit(TRACKER_CHANGED);
    this.notify();
  }

  // The tracker tab's settings.

  setAutoCamera(on: boolean): void {
    this.update({ autoCamera: on });
    this.emit(TRACKER_CHANGED);
  }

  setGroupsEnabled(on: boolean): void {
    this.update({ groupEnabled: on });
    this.emit(TRACKER_CHANGED);
  }

  /** The group-size field's committed text; text that is not a number changes nothing. */
  setGroupSizeText(text: string): void {
    const size = groupSizeFromText(text);
    if (size === null) {
      this.notify();
      return;
    }
    this.update({ groupSize: size }, true);
    this.emit(TRACKER_CHANGED);
  }

  setColor(which: 'rowColor' | 'stitchColor', color: string): void {
    if (!isHexColor(color)) return;
    this.update({ [which]: color });
    this.emit(TRACKER_CHANGED);
  }

  /** Row count and one row's physical width of the current chart; the repeat analysis is
   *  made once per chart change, so a step reads a single row. */
  trackerChart(): TrackerChart | null {
    const chart = this.registry.tryConsume(TESK_CHART_READER);
    if (!chart) return null;
    if (this.repeats === null || this.repeats.chart !== chart || this.repeats.revision !== chart.revision) {
      this.repeats = { chart, revision: chart.revision, analysis: analyzeRepeats(chart) };
    }
    const { analysis } = this.repeats;
    const rows = chart.numRows;
    return { rows, widthOf: (row) => (row >= 0 && row < rows ? expandedRowWidth(chart, row, analysis) : 0) };
  }

  private handleKey(event: KeyboardEvent): void {
    if (!this.state.enabled || !this.tabOpen || event.defaultPrevented) return;
    if (event.ctrlKey || event.metaKey || event.altKey) return;
    const step = this.keyStep(event);
    if (step === null || goesToTextEntry(event) || goesToOpenModal(event, this.target.document)) return;
    event.preventDefault();
    runPanelCommand(this.registry, 'tesk.tracker.step', step);
  }

  private keyStep(event: KeyboardEvent): { axis: TrackerAxis; dir: TrackerDirection } | null {
    if (event.key === 'ArrowDown' || event.key === 'Enter') return { axis: 'row', dir: 1 };
    if (event.key === 'ArrowUp') return { axis: 'row', dir: -1 };
    if (!this.state.groupEnabled || (event.key !== 'ArrowRight' && event.key !== 'ArrowLeft')) return null;
    const rtl = this.direction() === 'rtl';
    const forward = (event.key === 'ArrowRight') !== rtl;
    return { axis: event.shiftKey ? 'group' : 'stitch', dir: forward ? 1 : -1 };
  }

  // The panel's computed text direction (the page's while no panel is mounted).
  private direction(): string {
    const panel = this.registry.tryConsume(UI_REGISTRY)?.getComponentInstance(PANEL_TAG);
    const element = panel ?? this.target.document.documentElement;
    return this.target.getComputedStyle(element).direction;
  }

  // Changes and stores the fields given (or, with storeAll, the given fields even unchanged).
  private update(patch: Partial<TrackerPosition & TrackerSettings>, storeAll = false): void {
    const next = { ...this.state, ...patch };
    for (const key of Object.keys(patch) as (keyof TrackerSettings)[]) {
      if (storeAll || next[key] !== this.state[key]) this.settings.set(TRACKER_SETTING_KEYS[key], String(next[key]));
    }
    this.state = next;
    this.notify();
  }

  private notify(): void {
    this.requestRender();
    for (const listener of this.listeners) listener();
  }

  private emit(event: WindowEvent<TrackerDetail>): void {
    dispatchWindowEvent(this.target, event, this.detail());
  }
}
