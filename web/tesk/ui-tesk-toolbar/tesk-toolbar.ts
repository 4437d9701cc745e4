// tesk-toolbar: the floating tool column at the left edge. It edits nothing itself: it runs
// commands and tells the canvas its tool through tesk.canvas.setTool, and owns the tool keys
// and the selection and history shortcuts.
import { css, html, nothing, type TemplateResult } from 'lit';
import { appSettings } from '../app-storage/api.ts';
import { TESK_SIM_STATE } from '../store-tesk-sim/api.ts';
import { TESK_USER_PREFS } from '../store-user-prefs/api.ts';
import { SYSTEM_COMMANDS, type CommandRegistry } from '../system-command-registry/api.ts';
import {
  listenWindowEvent,
  SELECTION_CHANGED,
  TOOL_CHANGED,
  TOOL_LABELS_CHANGED,
  TRACKER_CHANGED,
} from '../system-events/api.ts';
import { I18nAwareElement } from '../system-i18n/api.ts';
import { UI_REGISTRY } from '../system-ui-registry/api.ts';
import { CHART_CANVAS_TAG } from '../ui-chart-canvas/api.ts';
import { dismissStackOf } from '../../tolva/base/dismiss-stack.ts';
import { pageKeysHeld } from '../../tolva/base/key-layers.ts';
import { isForeignKey, keyAction, TOOL_KEYS } from './toolbar-keys.ts';

interface ToolDef {
  id: string;
  icon: string;
  label: string;
}

const DRAWING: ToolDef[] = [
  { id: 'stitch-pen', icon: 'pen', label: 'tool.stitch_pen' },
  { id: 'color-pen', icon: 'brush', label: 'tool.color_pen' },
  { id: 'erase', icon: 'eraser', label: 'tool.erase' },
];
const STRUCTURE: ToolDef[] = [
  { id: 'insert-row', icon: 'add', label: 'tool.insert_row' },
  { id: 'delete-row', icon: 'subtract', label: 'tool.delete_row' },
  { id: 'insert-col', icon: 'add', label: 'tool.insert_col' },
  { id: 'delete-col', icon: 'subtract', label: 'tool.delete_col' },
  { id: 'repeat-pen', icon: 'repeat_pen', label: 'tool.repeat_pen' },
  { id: 'repeat-bracket', icon: 'repeat_pen', label: 'tool.repeat_bracket' },
];
const SELECTION: ToolDef[] = [
  { id: 'select', icon: 'select', label: 'tool.select' },
  { id: 'stamp', icon: 'stamp', label: 'tool.stamp' },
];
const VIEW: ToolDef[] = [
  { id: 'pan', icon: 'hand', label: 'tool.pan' },
  { id: 'zoom', icon: 'zoom_in', label: 'tool.zoom' },
];
const STRUCTURE_IDS = new Set(STRUCTURE.map((tool) => tool.id));
const KEY_OF = new Map(Object.entries(TOOL_KEYS).map(([key, tool]) => [tool, key]));

/** The parts of the canvas the toolbar asks about. */
interface CanvasQueries {
  clipboard?: unknown;
  hasSelection?(): boolean;
  hasActivePointerInteraction(): boolean;
  abortActiveInteraction(): void;
}

export class TeskToolbar extends I18nAwareElement {
  static override properties = {
    ...I18nAwareElement.properties,
    activeTool: { state: true },
    structureSubtoolbarOpen: { state: true },
    showToolLabels: { state: true },
    trackerActive: { state: true },
  };

  static override styles = css`
    :host {
      position: fixed;
      top: var(--tesk-toolbar-host-top, 50%);
      transform: translateY(var(--tesk-toolbar-host-translate-y, -50%));
      inset-inline-start: 8px;
      z-index: var(--tesk-toolbar-host-z-index, 10);
      pointer-events: none;
      color: var(--tesk-toolbar-text-color, #ffffff);
    }
    :host([data-rulers]) {
      inset-inline-start: calc(8px + 18px);
    }
    .column {
      pointer-events: auto;
      display: flex;
      flex-direction: column;
      gap: 4px;
      padding: 6px;
      border-radius: 10px;
      background: var(--tesk-toolbar-bg, rgba(33, 33, 33, 0.85));
      backdrop-filter: blur(var(--tesk-toolbar-backdrop, 16px));
      border: var(--tesk-toolbar-border, 1px solid rgba(255, 255, 255, 0.08));
      box-shadow: var(--tesk-toolbar-shadow, 0 2px 8px rgba(0, 0, 0, 0.3));
    }
    .column.inert {
      opacity: 0.45;
      pointer-events: none;
    }
    .item {
      position: relative;
      display: flex;
      align-items: center;
      gap: 6px;
    }
    .side {
      font-size: 11px;
      white-space: nowrap;
      cursor: pointer;
      user-select: none;
    }
    .side.disabled {
      cursor: default;
      opacity: 0.5;
    }
    .sep {
      width: 28px;
      height: 1px;
      background: var(--tesk-toolbar-separator-color, rgba(255, 255, 255, 0.16));
    }
    .panel {
      position: absolute;
      inset-inline-start: calc(100% + 8px);
      top: 0;
    }
  `;

  activeTool = 'stitch-pen';
  structureSubtoolbarOpen = false;
  showToolLabels: boolean;
  trackerActive = false;
  private toolBeforeSpaceOverride: string | null = null;
  private unsubscribers: (() => void)[] = [];
  private subscribedTo: unknown = null;

  // An open dialog closes on Escape before the key bubbles up to the window, and an open
  // popover or list closes on the same Escape the window sees: whether a key is theirs is
  // decided as it starts out, in the capture phase, while they are still open.
  private readonly foreignKeys = new WeakSet<Event>();
  private readonly noteForeignKey = (event: Event) => {
    const escapeClosesALayer = (event as KeyboardEvent).key === 'Escape' && dismissStackOf(window).size > 0;
    if (escapeClosesALayer || pageKeysHeld(window) || isForeignKey(event.composedPath())) this.foreignKeys.add(event);
  };

  // The structure fold-out covers the chart's left edge: a press anywhere outside the toolbar
  // puts it away.
  private readonly closeFoldOutOutside = (event: Event) => {
    if (this.structureSubtoolbarOpen && !event.composedPath().includes(this)) this.structureSubtoolbarOpen = false;
  };

  private readonly windowListeners: [string, (event: Event) => void][] = [
    ['keydown', (e) => this.onKeyDown(e as KeyboardEvent)],
    ['keyup', (e) => (e as KeyboardEvent).key === ' ' && this.endSpace()],
    ['blur', () => this.endSpace()],
  ];
  private windowStops: (() => void)[] = [];

  /** The tool labels' setting, the tracker, the canvas's selection and tool. */
  private listenToWindow(): (() => void)[] {
    return [
      listenWindowEvent(window, TOOL_LABELS_CHANGED, (change) => (this.showToolLabels = change?.show !== false)),
      listenWindowEvent(window, TRACKER_CHANGED, (tracker) => (this.trackerActive = tracker?.enabled === true)),
      listenWindowEvent(window, SELECTION_CHANGED, () => this.requestUpdate()),
      listenWindowEvent(window, TOOL_CHANGED, (change) => {
        const tool: unknown = change?.tool;
        if (typeof tool === 'string' && tool !== this.activeTool) this.activeTool = tool;
      }),
    ];
  }

  constructor() {
    super();
    const stored = appSettings().get('tesk-show-tool-labels');
    this.showToolLabels =
      stored !== null ? stored !== 'false' : !(window.matchMedia?.('(max-width: 768px)').matches ?? false);
  }

  override connectedCallback(): void {
    super.connectedCallback();
    for (const [name, listener] of this.windowListeners) window.addEventListener(name, listener);
    this.windowStops = this.listenToWindow();
    window.addEventListener('keydown', this.noteForeignKey, true);
    window.addEventListener('pointerdown', this.closeFoldOutOutside, true);
  }

  override disconnectedCallback(): void {
    super.disconnectedCallback();
    for (const [name, listener] of this.windowListeners) window.removeEventListener(name, listener);
    for (const stop of this.windowStops.splice(0)) stop();
    window.removeEventListener('keydown', this.noteForeignKey, true);
    window.removeEventListener('pointerdown', this.closeFoldOutOutside, true);
    for (const unsubscribe of this.unsubscribers.splice(0)) unsubscribe();
    this.subscribedTo = null;
  }

  protected override willUpdate(changed: Map<PropertyKey, unknown>): void {
    super.willUpdate(changed);
    const registry = this.registry;
    if (registry === undefined || this.subscribedTo === registry) return;
    for (const unsubscribe of this.unsubscribers.splice(0)) unsubscribe();
    this.subscribedTo = registry;
    const update = () => this.requestUpdate();
    const commands = registry.tryConsume(SYSTEM_COMMANDS);
    if (commands !== null) this.unsubscribers.push(commands.subscribe(update));
    const sim = registry.tryConsume(TESK_SIM_STATE);
    if (sim !== null) this.unsubscribers.push(sim.subscribe(update));
    const prefs = registry.tryConsume(TESK_USER_PREFS);
    if (prefs !== null) this.unsubscribers.push(prefs.subscribe(update));
  }

  // ---- state ----

  private commands(): CommandRegistry | null {
    return this.registry?.tryConsume(SYSTEM_COMMANDS) ?? null;
  }

  private canvas(): CanvasQueries | null {
    const ui = this.registry?.tryConsume(UI_REGISTRY);
    return (ui?.getComponentInstance(CHART_CANVAS_TAG) as CanvasQueries | undefined) ?? null;
  }

  private hasClipboard(): boolean {
    const clipboard = this.canvas()?.clipboard;
    return clipboard !== undefined && clipboard !== null;
  }

  private simActive(): boolean {
    return this.registry?.tryConsume(TESK_SIM_STATE)?.tabActive === true;
  }

  private enabled(id: string): boolean {
    const commands = this.commands();
    if (commands === null) return false;
    // A key whose command no plug-in registers is left to the page.
    if (commands.getMeta(id) === undefined) return false;
    try {
      return commands.getState(id).isEnabled;
    } catch {
      return false;
    }
  }

  /** Runs a command when it reports itself enabled; true when it ran. */
  private runIfEnabled(id: string): boolean {
    if (!this.enabled(id)) return false;
    void this.commands()!
      .executeCommand(id)
      .catch((error: unknown) => console.error(error));
    return true;
  }

  private run(id: string, arg?: unknown): void {
    void this.commands()
      ?.executeCommand(id, arg)
      .catch((error: unknown) => console.error(error));
  }

  private sendTool(tool: string): void {
    this.activeTool = tool;
    if (this.commands() !== null) this.run('tesk.canvas.setTool', tool);
  }

  /** A button's choice: the fold-out closes with it, a structure tool's included, so it no
   *  longer covers the chart the tool is for. */
  chooseTool(tool: string): void {
    if (tool === 'stamp' && !this.hasClipboard()) return;
    this.toolBeforeSpaceOverride = null;
    this.structureSubtoolbarOpen = false;
    this.sendTool(tool);
  }

  private toggleStructure(): void {
    if (this.structureSubtoolbarOpen) {
      this.structureSubtoolbarOpen = false;
      return;
    }
    this.structureSubtoolbarOpen = true;
    if (!STRUCTURE_IDS.has(this.activeTool)) {
      this.toolBeforeSpaceOverride = null;
      this.sendTool('insert-row');
    }
  }

  // ---- keys ----

  private onKeyDown(event: KeyboardEvent): void {
    if (this.foreignKeys.has(event)) return;
    const canvas = this.canvas();
    const action = keyAction(
      {
        key: event.key,
        ctrlKey: event.ctrlKey,
        metaKey: event.metaKey,
        altKey: event.altKey,
        shiftKey: event.shiftKey,
        path: event.composedPath(),
      },
      {
        interacting: canvas?.hasActivePointerInteraction() ?? false,
        hasSelection: canvas?.hasSelection?.() ?? false,
      },
    );
    if (action === null) return;
    switch (action.kind) {
      case 'abort':
        canvas?.abortActiveInteraction();
        return;
      case 'command':
        if (action.preventAlways) event.preventDefault();
        if (this.runIfEnabled(action.id)) event.preventDefault();
        return;
      case 'space':
        if (this.toolBeforeSpaceOverride !== null) {
          event.preventDefault();
          return;
        }
        event.preventDefault();
        this.toolBeforeSpaceOverride = this.activeTool;
        this.sendTool('pan');
        return;
      case 'tool':
        if (action.tool === 'stamp' && !this.hasClipboard()) return;
        this.toolBeforeSpaceOverride = null;
        this.sendTool(action.tool);
        return;
    }
  }

  private endSpace(): void {
    const back = this.toolBeforeSpaceOverride;
    if (back === null) return;
    this.toolBeforeSpaceOverride = null;
    this.sendTool(back);
  }

  // ---- render ----

  private tt(key: string, params?: Record<string, string>): string {
    return this.hasI18n ? this.t(`tesk_toolbar.${key}`, params) : key;
  }

  private shortcut(key: string, shift = false): string {
    if (navigator.platform.includes('Mac')) return `${shift ? '⇧' : ''}⌘${key}`;
    return [this.tt('key.ctrl'), ...(shift ? [this.tt('key.shift')] : []), key].join('+');
  }

  private button(
    icon: string,
    label: string,
    title: string,
    onClick: () => void,
    options: { pressed?: boolean; disabled?: boolean; side: boolean; id?: string },
  ): TemplateResult {
    return html`<div class="item">
      <tolva-icon-button
        size="md"
        variant="action"
        data-id=${options.id ?? nothing}
        .icon=${icon}
        .label=${label}
        title=${title}
        ?pressed=${options.pressed === true}
        .toggled=${options.pressed === true}
        ?disabled=${options.disabled === true}
        @tolva-icon-button-click=${onClick}
      ></tolva-icon-button>
      ${options.side
        ? html`<span
            class="side ${options.disabled === true ? 'disabled' : ''}"
            title=${title}
            @click=${() => {
              // The label is part of the button: a click on it acts as one on the icon.
              if (options.disabled !== true) onClick();
            }}
            >${label}</span
          >`
        : nothing}
    </div>`;
  }

  private tool(tool: ToolDef, side: boolean): TemplateResult {
    const label = this.tt(tool.label);
    const key = KEY_OF.get(tool.id);
    const title = key === undefined ? label : this.tt('tool_title', { label, key: key.toUpperCase() });
    return this.button(tool.icon, label, title, () => this.chooseTool(tool.id), {
      id: tool.id,
      pressed: this.activeTool === tool.id,
      disabled: tool.id === 'stamp' && !this.hasClipboard(),
      side,
    });
  }

  override render() {
    if (this.registry === undefined) return nothing;
    const disabled = this.simActive() || this.trackerActive;
    this.toggleAttribute('data-subtoolbar-open', this.structureSubtoolbarOpen);
    this.toggleAttribute('data-sim-active', this.simActive());
    this.toggleAttribute('data-tracker-active', this.trackerActive);
    this.toggleAttribute('data-rulers', this.registry.tryConsume(TESK_USER_PREFS)?.rulers === true);
    const side = this.showToolLabels && !disabled && !this.structureSubtoolbarOpen;
    const panelSide = this.showToolLabels && !disabled;
    const structurePressed = this.structureSubtoolbarOpen || STRUCTURE_IDS.has(this.activeTool);
    const sep = html`<div class="sep"></div>`;
    return html`<div class="column ${disabled ? 'inert' : ''}" ?inert=${disabled}>
      ${DRAWING.map((t) => this.tool(t, side))}
      <div class="item">
        ${this.button(
          'more_horiz',
          this.tt('structure_tools'),
          this.tt('structure_tools'),
          () => this.toggleStructure(),
          { id: 'structure', pressed: structurePressed, side: false },
        )}
        ${side ? html`<span class="side">${this.tt('structure')}</span>` : nothing}
        ${this.structureSubtoolbarOpen
          ? html`<div class="panel column">${STRUCTURE.map((t) => this.tool(t, panelSide))}</div>`
          : nothing}
      </div>
      ${sep}
      ${this.button(
        'undo',
        this.tt('action.undo'),
        this.tt('action.undo.tooltip', { shortcut: this.shortcut('Z') }),
        () => this.runIfEnabled('tesk.history.undo'),
        { id: 'undo', disabled: !this.enabled('tesk.history.undo'), side },
      )}
      ${this.button(
        'redo',
        this.tt('action.redo'),
        this.tt('action.redo.tooltip', { shortcut: this.shortcut('Z', true) }),
        () => this.runIfEnabled('tesk.history.redo'),
        { id: 'redo', disabled: !this.enabled('tesk.history.redo'), side },
      )}
      ${sep} ${SELECTION.map((t) => this.tool(t, side))}
      ${this.button(
        'copy',
        this.tt('action.copy'),
        this.tt('action.copy.tooltip', { shortcut: this.shortcut('C') }),
        () => this.runIfEnabled('tesk.selection.copy'),
        { id: 'copy', side },
      )}
      ${this.button(
        'deselect',
        this.tt('action.deselect'),
        this.tt('action.deselect.tooltip'),
        () => this.runIfEnabled('tesk.selection.deselect'),
        { id: 'deselect', side },
      )}
      ${sep} ${VIEW.map((t) => this.tool(t, side))}
      ${this.button(
        'fit_screen',
        this.tt('action.home'),
        this.tt('action.home.tooltip'),
        () => this.run('tesk.canvas.resetView'),
        { id: 'home', side },
      )}
      ${sep}
      ${this.button(
        'save',
        this.tt('action.save'),
        this.tt('action.save.tooltip'),
        () => this.run('tesk.file.saveModal'),
        { id: 'save', side },
      )}
    </div>`;
  }
}

export function defineTeskToolbar(registry: CustomElementRegistry = customElements): void {
  if (!registry.get('tesk-toolbar')) registry.define('tesk-toolbar', TeskToolbar);
}
