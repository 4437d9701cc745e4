// The layout store over the real UI registry and topic bus, with small stand-ins for the
// mounted elements (a wrapper is the content element's parent, sized by its rectangle).
import { test } from 'node:test';
import assert from 'node:assert/strict';
import type { PaneDefault } from '../kernel/catalog-entries.ts';
import type { Coordinator } from '../system-coordinator/api.ts';
import { TopicBus } from '../system-events/event-bus.ts';
import type { I18nService } from '../system-i18n/api.ts';
import type { PluginLogger } from '../system-logger/api.ts';
import { UI_PANE_DRAG_END, UI_PANE_MOVED } from '../system-ui-registry/api.ts';
import { UiRegistryImpl } from '../system-ui-registry/ui-registry.ts';
import { LayoutStoreImpl } from './layout-store.ts';

class FakeWrapper {
  localName = 'ui-component-pane';
  offsetParent = null;
  style: Record<string, string> = {};
  attributes = new Map<string, string>();
  constructor(public size: { width: number; height: number }) {}
  getAttribute(name: string) {
    return this.attributes.get(name) ?? null;
  }
  setAttribute(name: string, value: string) {
    this.attributes.set(name, value);
  }
  hasAttribute(name: string) {
    return this.attributes.has(name);
  }
  removeAttribute(name: string) {
    this.attributes.delete(name);
  }
  getBoundingClientRect() {
    return { left: Number.parseFloat(this.style.left ?? '0'), top: 0, ...this.size };
  }
}

const DEFAULTS: PaneDefault[] = [
  {
    key: 'layers',
    tag: 'x-layers',
    x: 30,
    y: 40,
    width: 200,
    height: 100,
    collapsed: false,
    header: 'Layers',
    showCloseButton: true,
    defaultVisible: true,
  },
  {
    key: 'swatches',
    tag: 'x-swatches',
    x: 50,
    y: 60,
    collapsed: false,
    headerKey: 'test.swatches',
    showCloseButton: false,
    defaultVisible: false,
    attrs: { tone: 1 },
    anchors: { sideH: 'right' },
  },
];

function harness() {
  const events = new TopicBus();
  const warnings: string[] = [];
  const ui = new UiRegistryImpl({ events, warn: (m) => warnings.push(m), paneStyles: () => '' });
  const viewport = { width: 800, height: 600 };
  ui.registerComponentInstance('x-viewport', {
    getBoundingClientRect: () => ({ left: 0, top: 0, ...viewport }),
  } as unknown as Element);
  const dimsListeners: Array<(dims: typeof viewport) => void> = [];
  const wrappers = new Map<string, FakeWrapper>();
  const store = new LayoutStoreImpl({
    ui,
    events,
    defaults: { getPane: (key) => DEFAULTS.find((d) => d.key === key), listPanes: () => DEFAULTS },
    uiLayout: () => ({ clampMarginPx: 12, railOffsetPx: 12, snapEnterPx: 24, snapExitPx: 32, dropSnapPx: 24 }),
    i18n: {
      hasKey: (key: string) => key === 'test.swatches',
      t: (key: string) => `«${key}»`,
      subscribe: () => () => {},
    } as unknown as I18nService,
    viewportDims: {
      getState: () => ({ ...viewport, aspectRatio: 1 }),
      subscribe: (listener) => {
        dimsListeners.push(listener as never);
        return () => {};
      },
    },
    viewportElementTag: 'x-viewport',
    nextFrame: (callback) => callback(),
    logger: { warn: (m: string) => warnings.push(m), log() {}, error() {} } as unknown as PluginLogger,
  });
  // What the root element does for a pane contribution: a wrapper holding the content element.
  const mount = (tag: string, size = { width: 200, height: 100 }) => {
    const wrapper = new FakeWrapper(size);
    wrappers.set(tag, wrapper);
    ui.registerComponentInstance(tag, { parentElement: wrapper } as unknown as Element);
    return wrapper;
  };
  const resize = (width: number, height: number) => {
    Object.assign(viewport, { width, height });
    for (const listener of dimsListeners) listener(viewport);
  };
  const changes: number[] = [];
  store.subscribe(() => changes.push(1));
  return { store, ui, events, mount, wrappers, resize, warnings, changes };
}

const paneContributions = (ui: UiRegistryImpl) =>
  ui.getContributionsFor('foreground-layer').filter((c) => c.wrapperTag === 'ui-component-pane');

test('a pane shown for the first time is built from its default and registered as a wrapped contribution', () => {
  const { store, ui, mount } = harness();
  store.togglePane('layers');
  const [pane] = store.getState().panes;
  assert.deepEqual(pane, {
    key: 'layers',
    tag: 'x-layers',
    visible: true,
    x: 30,
    y: 40,
    width: 200,
    height: 100,
    collapsed: false,
    z: 1,
    attrs: { header: 'Layers', width: '200', height: '100', 'show-close-button': 'true' },
  });
  const [contribution] = paneContributions(ui);
  assert.equal(contribution?.order, 1);
  assert.deepEqual(contribution?.wrapperAttributes, {
    header: 'Layers',
    width: '200',
    height: '100',
    'initial-x': '30',
    'initial-y': '40',
    'show-close-button': 'true',
  });
  // Once mounted, the wrapper is placed from the state.
  const wrapper = mount('x-layers');
  assert.equal(wrapper.style.left, '30px');
  assert.equal(wrapper.style.zIndex, '201');
  // A translated header key wins over the default's literal; the default's attrs become texts.
  store.togglePane('swatches', false);
  assert.deepEqual(store.getState().panes[1]?.attrs, { header: '«test.swatches»', tone: '1' });
  assert.throws(() => store.togglePane('nope'), new Error('[layout] unknown pane key: nope'));
  assert.throws(() => store.movePane('nope', 1, 1), new Error('[layout] movePane: unknown pane nope'));
  assert.throws(() => store.setPaneHeader('nope', 'x'), new Error('[layout] setPaneHeader: unknown pane nope'));
});

test('toggling hides a pane in place and brings a shown one to the top of the stack', () => {
  const { store, ui, mount } = harness();
  store.togglePane('layers');
  const layers = mount('x-layers');
  store.togglePane('swatches');
  const swatches = mount('x-swatches');
  assert.deepEqual(ui.getPaneStack(), ['x-layers', 'x-swatches']);
  store.togglePane('layers');
  assert.equal(layers.style.display, 'none');
  assert.equal(paneContributions(ui).length, 2, 'a hidden pane keeps its element');
  store.togglePane('layers');
  assert.equal(layers.style.display, '');
  assert.deepEqual(
    store.getState().panes.map((p) => [p.key, p.z]),
    [
      ['layers', 3],
      ['swatches', 2],
    ],
  );
  assert.deepEqual(ui.getPaneStack(), ['x-swatches', 'x-layers']);
  assert.deepEqual([layers.style.zIndex, swatches.style.zIndex], ['202', '201']);
});

test('a pane dropped 20 px from the right rail is anchored right and follows the edge as the viewport narrows', async () => {
  const { store, events, mount, resize } = harness();
  const coordinator = { awaitBarrier: async () => undefined } as unknown as Coordinator;
  store.togglePane('layers');
  const wrapper = mount('x-layers');
  store.startAutoClamp(coordinator);
  events.publish(UI_PANE_DRAG_END, { tag: 'x-layers', x: 800 - 12 - 200 - 20, y: 300, w: 200, h: 100 });
  // The wrapper's own move report after the drop is not a new position.
  events.publish(UI_PANE_MOVED, { tag: 'x-layers', x: 568, y: 300 });
  let [pane] = store.getState().panes;
  assert.deepEqual([pane?.x, pane?.y, pane?.anchors], [588, 300, { sideH: 'right' }]);
  assert.equal(wrapper.style.left, '588px');
  // Auto-clamp starts once the viewport is ready (the barrier above resolves at once).
  await new Promise((resolve) => setImmediate(resolve));
  resize(700, 600);
  [pane] = store.getState().panes;
  assert.equal(pane?.x, 488);
  // A later move by the user is stored again.
  events.publish(UI_PANE_MOVED, { tag: 'x-layers', x: 100, y: 120 });
  assert.deepEqual([store.getState().panes[0]?.x, store.getState().panes[0]?.y], [100, 120]);
  store.dispose();
});

test('clamping moves visible panes inside the margin and refuses a pane wider than the viewport', () => {
  const { store, mount, changes } = harness();
  store.togglePane('layers');
  mount('x-layers');
  store.movePane('layers', 700, -50);
  const before = changes.length;
  store.reflowAllPanesToViewport();
  assert.deepEqual([store.getState().panes[0]?.x, store.getState().panes[0]?.y], [588, 12]);
  assert.equal(changes.length, before + 1, 'moved panes are stored together');
  store.reflowAllPanesToViewport(0);
  assert.equal(store.getState().panes[0]?.x, 588, 'already inside');
  store.togglePane('swatches');
  assert.throws(() => store.reflowAllPanesToViewport(), new Error('[layout] pane not mounted: swatches (x-swatches)'));
  mount('x-swatches', { width: 900, height: 100 });
  assert.throws(
    () => store.reflowAllPanesToViewport(),
    new Error('[layout] pane too large to fit viewport: swatches (x-swatches) 900x100 in 800x600'),
  );
});

test('the layout section carries the state and refuses another version', async () => {
  const { store, ui, mount } = harness();
  assert.equal(store.getPluginName(), '@pv/store-layout-manager');
  assert.equal(store.getSerializationPriority(), 20);
  assert.deepEqual((await store.serialize()).serializedData, {
    pluginName: '@pv/store-layout-manager',
    version: '1.0.0',
    data: { meta: { version: 1 }, panes: [], overlays: [], policy: { clampToViewport: true } },
  });
  const saved = {
    meta: { version: 1 },
    panes: [{ key: 'layers', tag: 'x-layers', visible: true, x: 5, y: 6, collapsed: true, z: 4 }],
    overlays: [],
    policy: { clampToViewport: false },
  };
  await store.deserialize(saved);
  assert.deepEqual(store.getState(), saved);
  assert.equal(paneContributions(ui).length, 1);
  assert.equal(mount('x-layers').getAttribute('collapsed'), '');
  await assert.rejects(store.deserialize({ ...saved, meta: { version: 2 } }), /invalid layout state \(version\)/);
  assert.deepEqual(store.getState(), saved, 'a refused section changes nothing');
  assert.deepEqual(store.parse(store.stringify()), saved);
  // Opening a document without the pane takes it off the page.
  await store.deserialize({ ...saved, panes: [] });
  assert.equal(paneContributions(ui).length, 0);
});

test('a new session shows the default-visible panes once the app is interactive, unless a document loaded', async () => {
  const coordinator = (docLoaded: boolean) =>
    ({
      awaitBarrier: async () => undefined,
      getBarrierState: (name: string) => ({ reached: name === 'DOC_LOADED' && docLoaded }),
    }) as unknown as Coordinator;
  const fresh = harness();
  await fresh.store.seedDefaultsForNewSession(coordinator(false));
  assert.deepEqual(
    fresh.store.getState().panes.map((p) => [p.key, p.visible, p.z]),
    [['layers', true, 1]],
  );
  const loaded = harness();
  await loaded.store.seedDefaultsForNewSession(coordinator(true));
  assert.deepEqual(loaded.store.getState().panes, []);
});
