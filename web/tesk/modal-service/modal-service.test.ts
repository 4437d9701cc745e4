import { test } from 'node:test';
import assert from 'node:assert/strict';
import type { EventBus } from '../system-events/api.ts';
import { UiRegistryImpl } from '../system-ui-registry/ui-registry.ts';
import { ModalService, OpenOnModalService, ParameterizedModalService } from './api.ts';

// The real UI registry, recording what it publishes and warns.
function uiRegistry() {
  const published: string[] = [];
  const warnings: string[] = [];
  const events = { publish: (topic: { name: string }) => published.push(topic.name), subscribe: () => () => {} };
  const ui = new UiRegistryImpl({
    events: events as unknown as EventBus,
    warn: (m) => warnings.push(m),
    paneStyles: () => '',
  });
  const mounted = () =>
    ui.getContributionsFor('foreground-layer').map((c) => [c.componentTag, c.order, c.componentAttributes]);
  return { ui, published, warnings, mounted };
}

test('show twice mounts one dialog, one hide removes it, and a hide while hidden touches nothing', () => {
  const { ui, published, warnings, mounted } = uiRegistry();
  const modal = new ModalService(ui, 'tesk-save-modal', 991);
  modal.hide();
  modal.show();
  modal.show();
  assert.equal(modal.isVisible, true);
  assert.deepEqual(mounted(), [['tesk-save-modal', 991, undefined]]);
  modal.hide();
  modal.hide();
  assert.equal(modal.isVisible, false);
  assert.deepEqual(mounted(), []);
  assert.deepEqual(published, ['ui:registry:added', 'ui:registry:removed']);
  assert.deepEqual(warnings, []);
});

test('a parameterised dialog is replaced by a new one for another value and left alone for the same', () => {
  const { ui, published, warnings, mounted } = uiRegistry();
  const modal = new ParameterizedModalService(ui, 'tesk-export-modal', 992, 'format', 'png');
  modal.show();
  assert.deepEqual(mounted(), [['tesk-export-modal', 992, { format: 'png' }]]);
  modal.show('pdf');
  assert.deepEqual(mounted(), [['tesk-export-modal', 992, { format: 'pdf' }]]);
  assert.equal(modal.value, 'pdf');
  modal.show('pdf');
  assert.deepEqual(published, ['ui:registry:added', 'ui:registry:removed', 'ui:registry:added']);
  modal.hide();
  modal.hide();
  assert.equal(modal.isVisible, false);
  assert.equal(modal.value, null);
  assert.deepEqual(mounted(), []);
  assert.deepEqual(warnings, []);
});

test('the starting point given to the show that opened a dialog is kept until it closes', () => {
  const { ui, mounted } = uiRegistry();
  const modal = new OpenOnModalService<string>(ui, 'tesk-pattern-library-modal', 998);
  modal.show('seed');
  modal.show('cables');
  assert.equal(modal.openOn, 'seed');
  assert.equal(mounted().length, 1);
  modal.hide();
  modal.show();
  assert.equal(modal.openOn, undefined);
});

test('dialogs stack by their order whatever order they open in', () => {
  const { ui, mounted } = uiRegistry();
  const reset = new ModalService(ui, 'tesk-reset-modal', 994);
  const start = new ModalService(ui, 'tesk-start-modal', 989);
  reset.show();
  start.show();
  assert.deepEqual(
    mounted().map(([tag]) => tag),
    ['tesk-start-modal', 'tesk-reset-modal'],
  );
});
