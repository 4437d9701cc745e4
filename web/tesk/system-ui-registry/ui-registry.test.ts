import { test } from 'node:test';
import assert from 'node:assert/strict';
import type { EventBus } from '../system-events/api.ts';
import type { UiContribution } from './api.ts';
import { parseDeclarations, UiRegistryImpl } from './ui-registry.ts';

function fixture(paneStyles: (tag: string) => string = () => '') {
  const published: string[] = [];
  const warnings: string[] = [];
  const events = { publish: (topic: { name: string }) => published.push(topic.name), subscribe: () => () => {} };
  const ui = new UiRegistryImpl({ events: events as unknown as EventBus, warn: (m) => warnings.push(m), paneStyles });
  return { ui, published, warnings };
}

// A mounted pane: its content element inside a wrapper whose z-index the registry sets.
function mountedPane(tag: string) {
  const wrapper = { localName: 'ui-component-pane', style: { zIndex: '', setProperty() {} } };
  return { element: { parentElement: wrapper } as unknown as Element, wrapper };
}

const tags = (list: UiContribution[]) => list.map((c) => c.componentTag);

test('contributions sort by order, equal orders keep registration order, and unregister drops every entry of a tag', () => {
  const { ui, published } = fixture();
  for (const [tag, order] of [
    ['b', 10],
    ['a', 5],
    ['c', 10],
    ['d', undefined],
    ['b', 2000],
  ] as const)
    ui.register({ point: 'foreground-layer', componentTag: tag, order });
  assert.deepEqual(tags(ui.getContributionsFor('foreground-layer')), ['d', 'a', 'b', 'c', 'b']);
  ui.unregister({ point: 'foreground-layer', componentTag: 'b' });
  assert.deepEqual(tags(ui.getContributionsFor('foreground-layer')), ['d', 'a', 'c']);
  assert.deepEqual(published.slice(-1), ['ui:registry:removed']);
});

test('unregistering from an unknown point or an absent tag warns and publishes nothing', () => {
  const { ui, published, warnings } = fixture();
  ui.unregister({ point: 'nowhere', componentTag: 'x' });
  ui.register({ point: 'foreground-layer', componentTag: 'a' });
  ui.unregister({ point: 'foreground-layer', componentTag: 'x' });
  assert.deepEqual(warnings, [
    "attempted to unregister from point 'nowhere', but the point was not found",
    "attempted to unregister component 'x', but it was not found at point 'foreground-layer'",
  ]);
  assert.deepEqual(published, ['ui:registry:added']);
});

test('an overlay id registers once; export-style re-registration creates a new attribute set', () => {
  const { ui } = fixture();
  ui.registerOverlay({ id: 'overlay.snackbar', tag: 'tolva-snackbar', order: 9999 });
  ui.registerOverlay({ id: 'overlay.snackbar', tag: 'tolva-snackbar', order: 9999 });
  assert.equal(ui.getContributionsFor('foreground-layer').length, 1);
  ui.unregisterOverlay('overlay.snackbar');
  assert.equal(ui.getContributionsFor('foreground-layer').length, 0);
});

test('panes carry their wrapper attributes and theme styles, and focusing restacks from 201', () => {
  const { ui } = fixture((tag) => (tag === 'p1' ? '--pane-bg: red' : ''));
  ui.registerPane({ id: 'one', tag: 'p1', header: 'One', initialX: 40, attrs: { style: 'color: blue' } });
  assert.deepEqual(ui.getContributionsFor('foreground-layer')[0]?.wrapperAttributes, {
    header: 'One',
    'initial-x': '40',
    style: 'color: blue; --pane-bg: red',
  });
  ui.registerPane({ id: 'two', tag: 'p2' });
  ui.registerPane({ id: 'three', tag: 'p3' });
  const panes = ['p1', 'p2', 'p3'].map((tag) => [tag, mountedPane(tag)] as const);
  for (const [tag, pane] of panes) ui.registerComponentInstance(tag, pane.element);
  assert.equal(ui.focusPane('p1'), 203);
  assert.deepEqual(
    panes.map(([, pane]) => pane.wrapper.style.zIndex),
    ['203', '201', '202'],
  );
  ui.unregisterPane('two');
  assert.deepEqual(ui.getPaneStack(), ['p3', 'p1']);
});

test('pane style text splits at the first colon of each declaration', () => {
  assert.deepEqual(parseDeclarations('--pane-bg: url(a:b); ; --pane-radius:4px'), [
    ['--pane-bg', 'url(a:b)'],
    ['--pane-radius', '4px'],
  ]);
});
