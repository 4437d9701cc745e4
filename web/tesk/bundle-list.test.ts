import { test } from 'node:test';
import assert from 'node:assert/strict';
import { APPLICATION_BUNDLES } from './bundle-list.ts';
import { KERNEL_CATALOG_IDS } from './kernel/catalogs.ts';
import { sortByDependencies } from './kernel/dependency-sort.ts';

// The whole application, plug-ins not built yet included: the bundle list's lines stand in
// the first order, and the kernel's sort of the real manifests gives the second.
const BUNDLE_ORDER = [
  '@pv/action-clipboard-log-copy',
  '@pv/action-coordinator-force-bail',
  '@common/action-locale-set',
  '@pv/tolva-core-components',
  '@pv/service-cursor-manager',
  '@pv/service-eco-mode',
  '@pv/service-notifications',
  '@pv/service-startup-stages',
  '@pv/store-layout-manager',
  '@pv/system-config',
  '@pv/system-api-client',
  '@pv/system-autosave-timer',
  '@pv/system-command-registry',
  '@pv/system-coordinator',
  '@pv/system-events',
  '@pv/system-history',
  '@pv/system-i18n',
  '@pv/system-input-manager',
  '@pv/system-keyboard-shortcuts',
  '@pv/system-local-db',
  '@pv/system-logger',
  '@pv/system-platform-profile',
  '@pv/system-render-loop',
  '@pv/system-resource-monitor',
  '@pv/system-runtime-profile',
  '@pv/system-serialization',
  '@pv/system-telemetry',
  '@pv/system-toolbar-registry',
  '@pv/system-ui-registry',
  '@pv/theme-engine',
  '@pv/ui-additional-plugins-modal',
  '@pv/ui-command-palette',
  '@pv/ui-component-pane',
  '@pv/ui-layout-rails',
  '@pv/ui-locale-picker',
  '@pv/ui-snackbar-notifications',
  '@pv/ui-startup-modal',
  '@tesk/action-tesk-canvas',
  '@tesk/action-tesk-chart',
  '@tesk/action-tesk-file',
  '@tesk/action-tesk-history',
  '@tesk/action-tesk-selection',
  '@tesk/action-tesk-sim',
  '@tesk/action-tesk-startup',
  '@tesk/action-tesk-tracker',
  '@tesk/action-tesk-view',
  '@tesk/action-tesk-yarn',
  '@tesk/engine-tesk-topology',
  '@tesk/store-chart-state',
  '@tesk/store-tesk-sim',
  '@tesk/store-pattern-library',
  '@tesk/store-user-prefs',
  '@tesk/system-edit-history',
  '@tesk/system-tesk-document-lifecycle',
  '@tesk/system-tesk-infrastructure',
  '@tesk/system-tesk-telemetry',
  '@tesk/ui-chart-canvas',
  '@tesk/ui-tesk-color-catalog',
  '@tesk/ui-tesk-export-modal',
  '@tesk/ui-tesk-feedback-modal',
  '@tesk/ui-tesk-import-modal',
  '@tesk/ui-tesk-instructions-modal',
  '@tesk/ui-tesk-pattern-modal',
  '@tesk/ui-tesk-problems',
  '@tesk/ui-tesk-properties-panel',
  '@tesk/ui-tesk-reset-modal',
  '@tesk/ui-tesk-save-modal',
  '@tesk/ui-tesk-sim-export-modal',
  '@tesk/ui-tesk-start-modal',
  '@tesk/ui-tesk-toolbar',
  '@tesk/ui-yarn-viewer',
];

const ACTIVATION_ORDER = [
  '@pv/system-logger',
  '@pv/system-events',
  '@pv/system-coordinator',
  '@pv/system-telemetry',
  '@pv/system-platform-profile',
  '@pv/system-runtime-profile',
  '@pv/system-i18n',
  '@pv/system-command-registry',
  '@pv/action-clipboard-log-copy',
  '@pv/service-notifications',
  '@pv/action-coordinator-force-bail',
  '@common/action-locale-set',
  '@pv/tolva-core-components',
  '@tesk/system-tesk-infrastructure',
  '@pv/system-resource-monitor',
  '@pv/system-serialization',
  '@pv/system-config',
  '@pv/system-input-manager',
  '@pv/service-cursor-manager',
  '@pv/system-render-loop',
  '@pv/service-eco-mode',
  '@pv/service-startup-stages',
  '@pv/system-ui-registry',
  '@pv/store-layout-manager',
  '@pv/system-api-client',
  '@pv/system-autosave-timer',
  '@pv/system-history',
  '@pv/system-keyboard-shortcuts',
  '@pv/system-local-db',
  '@pv/system-toolbar-registry',
  '@pv/theme-engine',
  '@pv/ui-additional-plugins-modal',
  '@pv/ui-command-palette',
  '@pv/ui-component-pane',
  '@pv/ui-layout-rails',
  '@pv/ui-locale-picker',
  '@pv/ui-snackbar-notifications',
  '@pv/ui-startup-modal',
  '@tesk/store-chart-state',
  '@tesk/system-edit-history',
  '@tesk/action-tesk-canvas',
  '@tesk/store-user-prefs',
  '@tesk/store-tesk-sim',
  '@tesk/ui-chart-canvas',
  '@tesk/action-tesk-chart',
  '@tesk/store-pattern-library',
  '@tesk/system-tesk-document-lifecycle',
  '@tesk/ui-tesk-save-modal',
  '@tesk/ui-tesk-import-modal',
  '@tesk/ui-tesk-export-modal',
  '@tesk/ui-tesk-instructions-modal',
  '@tesk/ui-tesk-reset-modal',
  '@tesk/action-tesk-file',
  '@tesk/action-tesk-history',
  '@tesk/action-tesk-selection',
  '@tesk/ui-tesk-sim-export-modal',
  '@tesk/action-tesk-sim',
  '@tesk/action-tesk-startup',
  '@tesk/action-tesk-tracker',
  '@tesk/action-tesk-view',
  '@tesk/action-tesk-yarn',
  '@tesk/engine-tesk-topology',
  '@tesk/system-tesk-telemetry',
  '@tesk/ui-tesk-color-catalog',
  '@tesk/ui-tesk-feedback-modal',
  '@tesk/ui-tesk-pattern-modal',
  '@tesk/ui-tesk-problems',
  '@tesk/ui-tesk-properties-panel',
  '@tesk/ui-tesk-start-modal',
  '@tesk/ui-tesk-toolbar',
  '@tesk/ui-yarn-viewer',
];

const manifests = APPLICATION_BUNDLES.map((bundle) => bundle.manifest);
const names = manifests.map((manifest) => manifest.name);
const built = (order: readonly string[]) => order.filter((name) => names.includes(name));

test('every line of the bundle list is a plug-in of the application, once, whose code loads a plug-in class', async () => {
  assert.equal(new Set(names).size, names.length);
  for (const bundle of APPLICATION_BUNDLES) {
    const { name } = bundle.manifest;
    assert.ok(BUNDLE_ORDER.includes(name), `${name} is not a plug-in of the application`);
    assert.equal(typeof (await bundle.load()).default, 'function', name);
  }
});

test('the bundle list stands in the bundle order and sorts into the activation order', () => {
  const expected = built(BUNDLE_ORDER);
  names.forEach((name, index) =>
    assert.equal(name, expected[index], `line ${index + 1} of bundle-list.ts should be ${expected[index]}`),
  );
  const sorted = sortByDependencies(manifests, KERNEL_CATALOG_IDS).map((manifest) => manifest.name);
  assert.deepEqual(sorted, built(ACTIVATION_ORDER));
});

test('every plug-in comes after the providers of what it requires, whatever the list order', () => {
  const provider = new Map(manifests.flatMap((m) => Object.keys(m.provides ?? {}).map((id) => [id, m.name] as const)));
  for (const list of [
    [...manifests].reverse(),
    [...manifests].sort((a, b) => b.layer - a.layer || a.name.localeCompare(b.name)),
  ]) {
    const position = new Map(sortByDependencies(list, KERNEL_CATALOG_IDS).map((m, index) => [m.name, index]));
    for (const manifest of manifests) {
      for (const id of Object.keys(manifest.requires?.services ?? {})) {
        const from = provider.get(id);
        if (from && from !== manifest.name)
          assert.ok(position.get(from)! < position.get(manifest.name)!, `${from} before ${manifest.name}`);
      }
    }
  }
});
