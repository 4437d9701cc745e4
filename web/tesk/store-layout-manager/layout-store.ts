// The layout store: its state, how a pane of the state becomes a pane contribution of the UI
// registry and a positioned wrapper, how the wrapper's drags come back into the state, and the
// document section. State positions are the wrappers' left and top (the coordinates of their
// positioned ancestor); the rails, drops, anchors and clamping work relative to the viewport
// element, and the two are converted at the edge. Page thread only.
import type { PaneDefault } from '../kernel/catalog-entries.ts';
import { StateStore } from '../kernel/state-store.ts';
import type { UiLayout } from '../system-config/api.ts';
import { Barrier, type Coordinator } from '../system-coordinator/api.ts';
import type { EventBus } from '../system-events/api.ts';
import type { I18nService } from '../system-i18n/api.ts';
import type { PluginLogger } from '../system-logger/api.ts';
import type { SerializablePlugin, SerializedSection } from '../system-serialization/api.ts';
import type { ViewportDimsApi } from '../system-tesk-infrastructure/api.ts';
import {
  PANE_WRAPPER_TAG,
  UI_COMPONENT_MOUNTED,
  UI_COMPONENT_UNMOUNTED,
  UI_PANE_COLLAPSED_CHANGED,
  UI_PANE_DRAG_END,
  UI_PANE_FOCUSED,
  UI_PANE_MOVED,
  paneContainerOrigin,
  type PaneGeometry,
  type UiRegistry,
} from '../system-ui-registry/api.ts';
import {
  LAYOUT_SECTION,
  LAYOUT_SECTION_PRIORITY,
  LAYOUT_SECTION_VERSION,
  type LayoutPane,
  type LayoutState,
  type LayoutStore,
} from './api.ts';
import {
  anchoredPosition,
  clampIntoViewport,
  clampMargin,
  emptyLayoutState,
  nextZ,
  snapDrop,
  validateLayoutState,
  type PaneBox,
} from './layout-math.ts';

export interface LayoutStoreDeps {
  ui: Pick<UiRegistry, 'registerPane' | 'unregisterPane' | 'focusPane' | 'setPaneStack' | 'getComponentInstance'>;
  events: EventBus;
  defaults: { getPane(key: string): PaneDefault | undefined; listPanes(): PaneDefault[] };
  uiLayout(): UiLayout;
  i18n: Pick<I18nService, 'hasKey' | 't' | 'subscribe'>;
  viewportDims: Pick<ViewportDimsApi, 'getState' | 'subscribe'>;
  // The tag of the element the layout measures (the kernel configuration's viewportElementTag).
  viewportElementTag: string | undefined;
  nextFrame(callback: () => void): void;
  logger: PluginLogger;
}

type Wrapper = HTMLElement;
interface Rect {
  left: number;
  top: number;
  width: number;
  height: number;
}

// How many frames an alignment waits for the viewport and the anchored wrappers to be laid out.
const MEASURE_FRAMES = 120;

const label = (pane: LayoutPane) => `${pane.key} (${pane.tag})`;

export class LayoutStoreImpl extends StateStore<LayoutState> implements LayoutStore, SerializablePlugin {
  // Above 0 while the store itself changes wrappers; the wrappers' echoes are then ignored.
  private applying = 0;
  // Tags whose wrapper gets its position once it is mounted.
  private readonly awaitingMount = new Set<string>();
  // Tags whose drop was committed; the wrapper's move that follows the drop is not news.
  private readonly dropCommitted = new Set<string>();
  private readonly cleanups: Array<() => void> = [];
  private stopClamp: (() => void) | null = null;

  constructor(private readonly deps: LayoutStoreDeps) {
    super(emptyLayoutState());
    const { events } = deps;
    this.cleanups.push(
      events.subscribe(UI_PANE_MOVED, ({ tag, x, y }) => this.onWrapperMoved(tag, x, y)),
      events.subscribe(UI_PANE_COLLAPSED_CHANGED, ({ tag, collapsed }) => {
        const pane = this.byTag(tag);
        if (!this.applying && pane && pane.collapsed !== collapsed) this.setPaneCollapsed(pane.key, collapsed);
      }),
      events.subscribe(UI_PANE_FOCUSED, ({ tag }) => {
        const pane = this.byTag(tag);
        if (!this.applying && pane?.visible) this.replacePanes([{ ...pane, z: nextZ(this.state.panes) }]);
      }),
      events.subscribe(UI_PANE_DRAG_END, (drop) => {
        if (!this.applying) this.commitDrop(drop);
      }),
      events.subscribe(UI_COMPONENT_MOUNTED, ({ tag }) => this.onMounted(tag)),
      events.subscribe(UI_COMPONENT_UNMOUNTED, ({ tag }) => this.onUnmounted(tag)),
      deps.i18n.subscribe(() => this.translateHeaders()),
    );
  }

  dispose(): void {
    this.stopAutoClamp();
    for (const cleanup of this.cleanups.splice(0)) cleanup();
  }

  override getState(): LayoutState {
    return structuredClone(this.state);
  }

  replaceState(state: LayoutState): void {
    this.install(validateLayoutState(state));
    this.alignAnchoredSoon();
  }

  togglePane(key: string, visible?: boolean): void {
    const panes = this.state.panes;
    const existing = panes.find((pane) => pane.key === key);
    let pane: LayoutPane;
    let shown: boolean;
    if (existing) {
      const show = visible ?? !existing.visible;
      shown = show && !existing.visible;
      pane = { ...existing, visible: show, z: shown ? nextZ(panes) : existing.z };
      this.replacePanes([pane]);
    } else {
      const fallback = this.deps.defaults.getPane(key);
      if (!fallback) throw new Error(`[layout] unknown pane key: ${key}`);
      pane = this.paneFromDefault(fallback, visible ?? true, nextZ(panes));
      shown = pane.visible;
      this.setStatePartial({ panes: [...panes, pane] });
    }
    this.applyPane(pane);
    if (pane.visible) this.deps.ui.focusPane(pane.tag);
    if (shown && pane.anchors) this.alignAnchoredSoon();
  }

  movePane(key: string, x: number, y: number): void {
    this.changePane('movePane', key, (pane) => ({ ...pane, x, y }));
  }

  setPaneCollapsed(key: string, collapsed: boolean): void {
    this.changePane('setPaneCollapsed', key, (pane) => ({ ...pane, collapsed }));
  }

  setPaneSize(key: string, width: number | undefined, height: number | undefined): void {
    this.changePane('setPaneSize', key, (pane) => {
      const next: LayoutPane = { ...pane, attrs: { ...pane.attrs } };
      for (const [name, value] of [
        ['width', width],
        ['height', height],
      ] as const) {
        if (value === undefined) {
          delete next[name];
          delete next.attrs?.[name];
        } else {
          next[name] = value;
          (next.attrs ??= {})[name] = String(value);
        }
      }
      return next;
    });
  }

  setPaneHeader(key: string, text: string): void {
    const pane = this.requirePane('setPaneHeader', key);
    if (pane.attrs?.header === text) return;
    this.replacePanes([{ ...pane, attrs: { ...pane.attrs, header: text } }]);
    this.wrapperOf(pane.tag)?.setAttribute('header', text);
  }

  focusPane(key: string): void {
    const pane = this.requirePane('focusPane', key);
    if (!pane.visible) return;
    this.changePane('focusPane', key, (current) => ({ ...current, z: nextZ(this.state.panes) }));
  }

  reflowAllPanesToViewport(margin?: number): void {
    const layout = this.deps.uiLayout();
    const edge = clampMargin(margin, layout.clampMarginPx);
    const viewport = this.requireViewport();
    const moved: LayoutPane[] = [];
    for (const pane of this.state.panes.filter((entry) => entry.visible)) {
      const content = this.deps.ui.getComponentInstance(pane.tag);
      if (!content) throw new Error(`[layout] pane not mounted: ${label(pane)}`);
      const wrapper = content.parentElement;
      if (!wrapper || wrapper.localName !== PANE_WRAPPER_TAG)
        throw new Error(`[layout] invalid pane wrapper: ${label(pane)}`);
      const rect = wrapper.getBoundingClientRect();
      if (!(rect.width > 0 && rect.height > 0))
        throw new Error(`[layout] pane has invalid size: ${label(pane)} ${rect.width}x${rect.height}`);
      const box = this.viewportBox(pane, wrapper, viewport);
      const at = clampIntoViewport(box, viewport, edge, label(pane));
      const next = this.fromViewport(pane, at, wrapper, viewport);
      if (next.x !== pane.x || next.y !== pane.y) moved.push(next);
    }
    this.commitMoves(moved);
  }

  // Keeps the panes in the viewport as it resizes, from the moment the viewport is ready.
  startAutoClamp(coordinator: Coordinator): void {
    this.stopAutoClamp();
    let stopped = false;
    let unsubscribe: (() => void) | null = null;
    this.stopClamp = () => {
      stopped = true;
      unsubscribe?.();
    };
    void coordinator.awaitBarrier(Barrier.VIEWPORT_READY).then(() => {
      if (stopped) return;
      this.afterFrames(2, () => {
        if (this.state.policy.clampToViewport && this.state.panes.some((pane) => pane.visible))
          this.guard('clamping the panes', () => this.reflowAllPanesToViewport());
      });
      let last = this.deps.viewportDims.getState();
      unsubscribe = this.deps.viewportDims.subscribe((dims) => {
        if (dims.width === last.width && dims.height === last.height) return;
        const shrank = dims.width < last.width || dims.height < last.height;
        last = { ...dims };
        this.afterFrames(1, () => {
          if (stopped) return;
          this.guard('aligning the anchored panes', () => this.alignAnchoredNow());
          if (shrank && this.state.policy.clampToViewport)
            this.guard('clamping the panes', () => this.reflowAllPanesToViewport());
        });
      });
    });
  }

  stopAutoClamp(): void {
    this.stopClamp?.();
    this.stopClamp = null;
  }

  // A new session (no document loaded by the time the application is interactive) shows the
  // panes their plug-ins want shown. Runs on its own: nothing awaits the barrier for it.
  async seedDefaultsForNewSession(coordinator: Coordinator): Promise<void> {
    await coordinator.awaitBarrier(Barrier.APP_INTERACTIVE);
    if (coordinator.getBarrierState(Barrier.DOC_LOADED).reached || this.state.panes.length > 0) return;
    const panes: LayoutPane[] = [];
    for (const entry of this.deps.defaults.listPanes()) {
      if (entry.defaultVisible) panes.push(this.paneFromDefault(entry, true, nextZ(panes)));
    }
    if (panes.length === 0) return;
    this.setStatePartial({ panes });
    for (const pane of panes) this.applyPane(pane);
    if (panes.some((pane) => pane.anchors)) this.alignAnchoredSoon();
  }

  stringify(): string {
    return JSON.stringify(this.state);
  }

  parse(text: string): LayoutState {
    return validateLayoutState(JSON.parse(text));
  }

  // ---- the document section ----------------------------------------------------------

  getPluginName(): string {
    return LAYOUT_SECTION;
  }

  getSerializationPriority(): number {
    return LAYOUT_SECTION_PRIORITY;
  }

  async serialize(): Promise<{ serializedData: SerializedSection }> {
    return { serializedData: { pluginName: LAYOUT_SECTION, version: LAYOUT_SECTION_VERSION, data: this.getState() } };
  }

  async deserialize(data: unknown): Promise<void> {
    this.install(validateLayoutState(data));
  }

  // ---- panes and wrappers ------------------------------------------------------------

  // A pane the new state no longer has leaves the page with its old state.
  private install(state: LayoutState): void {
    const kept = new Set(state.panes.map((pane) => pane.key));
    const dropped = this.state.panes.filter((pane) => !kept.has(pane.key));
    this.setState(state);
    for (const pane of dropped) {
      this.awaitingMount.delete(pane.tag);
      this.deps.ui.unregisterPane(pane.key);
    }
    for (const pane of this.state.panes) this.applyPane(pane);
  }

  private requirePane(operation: string, key: string): LayoutPane {
    const pane = this.state.panes.find((entry) => entry.key === key);
    if (!pane) throw new Error(`[layout] ${operation}: unknown pane ${key}`);
    return pane;
  }

  private byTag(tag: string): LayoutPane | undefined {
    return this.state.panes.find((pane) => pane.tag === tag);
  }

  private changePane(operation: string, key: string, change: (pane: LayoutPane) => LayoutPane): void {
    const pane = change(this.requirePane(operation, key));
    this.replacePanes([pane]);
    this.applyPane(pane);
  }

  // Stores new versions of panes (matched by key) and notifies once.
  private replacePanes(changed: readonly LayoutPane[]): void {
    const byKey = new Map(changed.map((pane) => [pane.key, pane]));
    this.setStatePartial({ panes: this.state.panes.map((pane) => byKey.get(pane.key) ?? pane) });
  }

  private commitMoves(moved: readonly LayoutPane[]): void {
    if (moved.length === 0) return;
    this.replacePanes(moved);
    for (const pane of moved) this.applyPane(pane);
  }

  private paneFromDefault(entry: PaneDefault, visible: boolean, z: number): LayoutPane {
    const attrs: Record<string, string> = {};
    const header = this.headerOf(entry);
    if (header !== undefined) attrs.header = header;
    if (entry.width !== undefined) attrs.width = String(entry.width);
    if (entry.height !== undefined) attrs.height = String(entry.height);
    if (entry.showCloseButton) attrs['show-close-button'] = 'true';
    for (const [name, value] of Object.entries(entry.attrs ?? {})) attrs[name] = String(value);
    return {
      key: entry.key,
      tag: entry.tag,
      visible,
      x: entry.x,
      y: entry.y,
      ...(entry.width !== undefined ? { width: entry.width } : {}),
      ...(entry.height !== undefined ? { height: entry.height } : {}),
      collapsed: entry.collapsed,
      z,
      ...(entry.anchors ? { anchors: { ...entry.anchors } } : {}),
      attrs,
    };
  }

  private headerOf(entry: PaneDefault): string | undefined {
    const { headerKey } = entry;
    if (headerKey && (this.deps.i18n.hasKey(headerKey) || this.deps.i18n.hasKey(headerKey, 'en')))
      return this.deps.i18n.t(headerKey);
    return entry.header;
  }

  // A language change retranslates the headers whose defaults name a key.
  private translateHeaders(): void {
    const { i18n } = this.deps;
    for (const pane of this.state.panes) {
      const headerKey = this.deps.defaults.getPane(pane.key)?.headerKey;
      if (headerKey && (i18n.hasKey(headerKey) || i18n.hasKey(headerKey, 'en')))
        this.setPaneHeader(pane.key, i18n.t(headerKey));
    }
  }

  private wrapperOf(tag: string): Wrapper | null {
    const parent = this.deps.ui.getComponentInstance(tag)?.parentElement;
    return parent && parent.localName === PANE_WRAPPER_TAG ? parent : null;
  }

  // Shows or hides one pane: registers its contribution when it has no wrapper yet, then
  // places the wrapper; the registry's stack follows the visible panes' order.
  private applyPane(pane: LayoutPane): void {
    this.applying++;
    try {
      const wrapper = this.wrapperOf(pane.tag);
      if (pane.visible) {
        if (wrapper) {
          wrapper.style.display = '';
          this.placeWrapper(wrapper, pane);
        } else {
          this.deps.ui.registerPane({
            id: pane.key,
            tag: pane.tag,
            order: 1,
            header: pane.attrs?.header,
            width: pane.width,
            height: pane.height,
            initialX: pane.x,
            initialY: pane.y,
            attrs: pane.attrs,
          });
          this.awaitingMount.add(pane.tag);
        }
      } else if (wrapper) {
        wrapper.style.display = 'none';
      }
      this.deps.ui.setPaneStack(
        this.state.panes
          .filter((entry) => entry.visible)
          .sort((a, b) => a.z - b.z)
          .map((entry) => entry.tag),
      );
    } finally {
      this.applying--;
    }
  }

  private placeWrapper(wrapper: Wrapper, pane: LayoutPane): void {
    const set = (name: string, value: string) => {
      if (wrapper.getAttribute(name) !== value) wrapper.setAttribute(name, value);
    };
    set('initial-x', String(pane.x));
    set('initial-y', String(pane.y));
    wrapper.style.left = `${pane.x}px`;
    wrapper.style.top = `${pane.y}px`;
    if (pane.collapsed) set('collapsed', '');
    else if (wrapper.hasAttribute('collapsed')) wrapper.removeAttribute('collapsed');
    if (pane.width !== undefined) set('width', String(pane.width));
    if (pane.height !== undefined) set('height', String(pane.height));
  }

  private onMounted(tag: string): void {
    const pane = this.byTag(tag);
    if (!pane) return;
    if (!pane.visible) {
      this.awaitingMount.delete(tag);
      this.deps.ui.unregisterPane(pane.key);
      return;
    }
    if (!this.awaitingMount.delete(tag)) return;
    const wrapper = this.wrapperOf(tag);
    if (wrapper) this.applyPane(pane);
  }

  private onUnmounted(tag: string): void {
    const pane = this.byTag(tag);
    if (this.applying || !pane?.visible) return;
    this.deps.logger.warn('[layout] unexpected unmount; re-applying visible pane');
    // The registry still knows the pane's id; forget it so the pane registers anew.
    this.deps.ui.unregisterPane(pane.key);
    this.applyPane(pane);
  }

  private onWrapperMoved(tag: string, x: number, y: number): void {
    const pane = this.byTag(tag);
    if (this.applying || !pane) return;
    if (this.dropCommitted.delete(tag)) return;
    if (pane.x !== x || pane.y !== y) this.movePane(pane.key, x, y);
  }

  // A dropped pane snaps onto the rails within dropSnapPx and is anchored to the sides it
  // snapped to.
  private commitDrop({ tag, x, y, w, h }: PaneGeometry): void {
    const pane = this.byTag(tag);
    if (!pane) return;
    const viewport = this.viewportRect();
    if (!viewport) {
      this.deps.logger.warn(`[layout] no viewport element; the drop of ${tag} keeps its position`);
      return;
    }
    const { railOffsetPx, dropSnapPx } = this.deps.uiLayout();
    const result = snapDrop({ x, y, w, h }, viewport, railOffsetPx, dropSnapPx);
    const anchored: LayoutPane = { ...pane };
    if (result.anchors) anchored.anchors = result.anchors;
    else delete anchored.anchors;
    this.replacePanes([anchored]);
    const wrapper = this.wrapperOf(tag);
    const at = wrapper ? this.fromViewport(anchored, result, wrapper, viewport) : { ...anchored, ...result };
    this.dropCommitted.add(tag);
    this.movePane(pane.key, at.x, at.y);
  }

  // Puts every visible anchored pane back on its rails.
  private alignAnchoredNow(): void {
    const viewport = this.viewportRect();
    if (!viewport) return;
    const rail = this.deps.uiLayout().railOffsetPx;
    const moved: LayoutPane[] = [];
    for (const pane of this.state.panes) {
      const wrapper = this.wrapperOf(pane.tag);
      if (!pane.visible || !pane.anchors || !wrapper) continue;
      const box = this.viewportBox(pane, wrapper, viewport);
      const next = this.fromViewport(pane, anchoredPosition(box, pane.anchors, viewport, rail), wrapper, viewport);
      if (next.x !== pane.x || next.y !== pane.y) moved.push(next);
    }
    this.commitMoves(moved);
  }

  // Aligns once the viewport and the anchored wrappers have a size; on its own, logged when
  // they never get one.
  private alignAnchoredSoon(): void {
    if (!this.state.panes.some((pane) => pane.visible && pane.anchors)) return;
    let frames = 0;
    const check = () => {
      const waiting = this.unmeasuredTag();
      if (waiting === null) {
        this.guard('aligning the anchored panes', () => this.alignAnchoredNow());
      } else if (++frames >= MEASURE_FRAMES) {
        this.deps.logger.warn(`[layout] awaitWrapperMeasured timeout for tag=${waiting}`);
      } else {
        this.deps.nextFrame(check);
      }
    };
    this.deps.nextFrame(check);
  }

  // The tag of an anchored visible pane not laid out yet ("" for the viewport), or null.
  private unmeasuredTag(): string | null {
    const viewport = this.viewportRect();
    if (!viewport || !(viewport.width > 0 && viewport.height > 0)) return this.deps.viewportElementTag ?? '';
    for (const pane of this.state.panes) {
      if (!pane.visible || !pane.anchors) continue;
      const rect = this.wrapperOf(pane.tag)?.getBoundingClientRect();
      if (!rect || !(rect.width > 0 && rect.height > 0)) return pane.tag;
    }
    return null;
  }

  private viewportRect(): Rect | null {
    const tag = this.deps.viewportElementTag;
    const element = tag ? this.deps.ui.getComponentInstance(tag) : undefined;
    return element ? element.getBoundingClientRect() : null;
  }

  private requireViewport(): Rect {
    const viewport = this.viewportRect();
    if (!viewport) throw new Error(`[layout] missing viewport element '${this.deps.viewportElementTag ?? ''}'`);
    return viewport;
  }

  // The pane's box relative to the viewport, sized as its wrapper is laid out.
  private viewportBox(pane: LayoutPane, wrapper: Wrapper, viewport: Rect): PaneBox {
    const origin = paneContainerOrigin(wrapper);
    const rect = wrapper.getBoundingClientRect();
    return {
      x: pane.x + origin.left - viewport.left,
      y: pane.y + origin.top - viewport.top,
      w: rect.width,
      h: rect.height,
    };
  }

  private fromViewport(pane: LayoutPane, at: { x: number; y: number }, wrapper: Wrapper, viewport: Rect): LayoutPane {
    const origin = paneContainerOrigin(wrapper);
    return { ...pane, x: at.x + viewport.left - origin.left, y: at.y + viewport.top - origin.top };
  }

  private afterFrames(count: number, callback: () => void): void {
    if (count <= 0) callback();
    else this.deps.nextFrame(() => this.afterFrames(count - 1, callback));
  }

  private guard(what: string, work: () => void): void {
    try {
      work();
    } catch (error) {
      this.deps.logger.warn(`[layout] ${what} failed: ${error instanceof Error ? error.message : String(error)}`);
    }
  }
}
