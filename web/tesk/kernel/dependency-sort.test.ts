import { test } from 'node:test';
import assert from 'node:assert/strict';
import { APPLICATION_BUNDLE_ORDER } from '../bundle-order.ts';
import { KERNEL_CATALOG_IDS } from './catalogs.ts';
import { sortByDependencies as sortWithKernelIds, type SortableManifest } from './dependency-sort.ts';
import { applicationManifest, applicationManifestNames } from './testing/application-manifests.ts';

const sortByDependencies = <M extends SortableManifest>(manifests: readonly M[]) =>
  sortWithKernelIds(manifests, KERNEL_CATALOG_IDS);

const APPLICATION_ACTIVATION_ORDER = [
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
  '@tesk/action-tesk-chart',
  '@tesk/store-tesk-sim',
  '@tesk/store-user-prefs',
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
  '@tesk/ui-chart-canvas',
  '@tesk/ui-tesk-color-catalog',
  '@tesk/ui-tesk-feedback-modal',
  '@tesk/ui-tesk-pattern-modal',
  '@tesk/ui-tesk-problems',
  '@tesk/ui-tesk-properties-panel',
  '@tesk/ui-tesk-start-modal',
  '@tesk/ui-tesk-toolbar',
  '@tesk/ui-yarn-viewer',
];

test('the application bundle list sorts into the application activation order', () => {
  assert.equal(APPLICATION_BUNDLE_ORDER.length, 71);
  assert.deepEqual([...applicationManifestNames].sort(), [...APPLICATION_BUNDLE_ORDER].sort());
  const sorted = sortByDependencies(APPLICATION_BUNDLE_ORDER.map(applicationManifest)).map((m) => m.name);
  assert.deepEqual(sorted, APPLICATION_ACTIVATION_ORDER);
});

test('every plug-in comes after the providers of what it requires, whatever the list order', () => {
  const manifests = APPLICATION_BUNDLE_ORDER.map(applicationManifest);
  const provider = new Map(manifests.flatMap((m) => Object.keys(m.provides ?? {}).map((id) => [id, m.name] as const)));
  for (const list of [
    [...manifests].reverse(),
    [...manifests].sort((a, b) => b.layer - a.layer || a.name.localeCompare(b.name)),
  ]) {
    const position = new Map(sortByDependencies(list).map((m, index) => [m.name, index]));
    for (const manifest of manifests) {
      for (const id of Object.keys(manifest.requires?.services ?? {})) {
        const from = provider.get(id);
        if (from && from !== manifest.name)
          assert.ok(position.get(from)! < position.get(manifest.name)!, `${from} before ${manifest.name}`);
      }
    }
  }
});

const m = (
  name: string,
  layer: number,
  provides: string[] = [],
  requires: Record<string, { optional?: boolean }> = {},
): SortableManifest => ({
  name,
  layer,
  provides: Object.fromEntries(provides.map((id) => [id, { version: '^1.0.0' }])),
  requires: {
    services: Object.fromEntries(Object.entries(requires).map(([id, r]) => [id, { version: '^1.0.0', ...r }])),
  },
});

test('validation refuses broken bundle lists with messages naming the culprits', () => {
  const cases: Array<[string, SortableManifest[], string]> = [
    ['two bundles with one name', [m('a', 1), m('a', 2)], '[kernel] bundle naming conflict'],
    ['two providers of a service', [m('a', 1, ['X@1']), m('b', 1, ['X@1'])], '[kernel] service conflict for "X@1"'],
    [
      'a plug-in providing a kernel catalog',
      [m('a', 1, ['SHORTCUTS_CATALOG@1'])],
      '[kernel] service conflict for "SHORTCUTS_CATALOG@1"',
    ],
    [
      'a required service nobody provides',
      [m('a', 1, [], { 'X@1': {} })],
      '[kernel] missing dependency: "a" requires "X@1" with no provider',
    ],
    [
      'a lower layer requiring a higher one',
      [m('low', 2, [], { 'X@1': {} }), m('high', 3, ['X@1'])],
      '[kernel] layer violation: "low" (layer 2) depends on "high" (layer 3)',
    ],
    [
      'an optional requirement whose provider exists obeys the layer rule',
      [m('low', 1, [], { 'X@1': { optional: true } }), m('high', 2, ['X@1'])],
      '[kernel] layer violation: "low" (layer 1) depends on "high" (layer 2)',
    ],
    [
      'two plug-ins requiring each other: the first met again is named',
      [m('a', 1, ['A@1'], { 'B@1': {} }), m('b', 1, ['B@1'], { 'A@1': {} })],
      '[kernel] circular dependency involving "a"',
    ],
  ];
  for (const [what, manifests, message] of cases) {
    assert.throws(() => sortByDependencies(manifests), { message }, what);
  }
});

test('own services, kernel catalogs and missing optional services add no ordering edge', () => {
  const sorted = sortByDependencies([
    m('late', 1, ['OWN@1'], { 'OWN@1': {}, 'SHORTCUTS_CATALOG@1': {}, 'GONE@1': { optional: true }, 'EARLY@1': {} }),
    m('early', 1, ['EARLY@1'], { 'SERIALIZER_CATALOG@1': {} }),
  ]);
  assert.deepEqual(
    sorted.map((x) => x.name),
    ['early', 'late'],
  );
});

test('reordering the list moves only plug-ins without a dependency path between them', () => {
  const base = [m('x', 1), m('y', 1), m('core', 1, ['C@1']), m('user', 2, [], { 'C@1': {} })];
  assert.deepEqual(
    sortByDependencies(base).map((x) => x.name),
    ['x', 'y', 'core', 'user'],
  );
  assert.deepEqual(
    sortByDependencies([...base].reverse()).map((x) => x.name),
    ['core', 'user', 'y', 'x'],
  );
});
