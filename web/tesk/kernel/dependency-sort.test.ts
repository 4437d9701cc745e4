import { test } from 'node:test';
import assert from 'node:assert/strict';
import { KERNEL_CATALOG_IDS } from './catalogs.ts';
import { sortByDependencies as sortWithKernelIds, type SortableManifest } from './dependency-sort.ts';

const sortByDependencies = <M extends SortableManifest>(manifests: readonly M[]) =>
  sortWithKernelIds(manifests, KERNEL_CATALOG_IDS);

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
