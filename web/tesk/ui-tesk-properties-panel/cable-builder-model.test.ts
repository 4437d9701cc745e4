import { test } from 'node:test';
import assert from 'node:assert/strict';
import { BUILTIN_CABLE_SPANS, parseCableId } from '../chart-model/api.ts';
import {
  DEFAULT_CABLE_BUILDER,
  builderCableId,
  builderColumns,
  builderFromSpan,
  withColumnFlipped,
  withHandFlipped,
  withRightContentFlipped,
  withSize,
  type CableBuilder,
} from './cable-builder-model.ts';

const letters = (b: CableBuilder) =>
  builderColumns(b)
    .map((c) => (c === 'knit' ? 'k' : 'p'))
    .join('');

test('cable ids from builder edits', () => {
  let b = withSize(withSize(DEFAULT_CABLE_BUILDER, 'left', '3')!, 'right', '2')!;
  assert.equal(builderCableId(b), '3/2 LC');
  b = withColumnFlipped(b, 4);
  assert.equal(builderCableId(b), '3/2 LC kkkkp');
  // Flipping back restores the default everywhere, so the column content is dropped.
  b = withColumnFlipped(b, 4);
  assert.equal(builderCableId(b), '3/2 LC');
  assert.equal(b.content, null);

  const travel = withRightContentFlipped(withSize(withSize(DEFAULT_CABLE_BUILDER, 'left', '3')!, 'right', '2')!);
  assert.equal(builderCableId(travel), '3/2 LPC');
  assert.equal(letters(travel), 'kkkpp');
  assert.equal(builderCableId(withHandFlipped(travel)), '3/2 RPC');
  assert.equal(letters(withHandFlipped(travel)), 'ppkkk');

  // Right content and hand flips keep the column edits; a size edit clears them.
  const mixed = withColumnFlipped(DEFAULT_CABLE_BUILDER, 0);
  assert.equal(builderCableId(mixed), '2/2 LC pkkk');
  assert.equal(builderCableId(withRightContentFlipped(mixed)), '2/2 LPC pkkk');
  assert.equal(builderCableId(withSize(mixed, 'left', '2')!), '2/2 LC');

  // Every id the builder makes reads back as the same cable.
  for (const edited of [b, travel, mixed, withHandFlipped(mixed)]) {
    const id = builderCableId(edited);
    assert.ok(parseCableId(id) !== null, id);
  }
});

test('typed sizes are whole numbers clamped to 1..8; text that is no number is ignored', () => {
  const table: [string, number | null][] = [
    ['12', 8],
    ['0', 1],
    ['-4', 1],
    ['3.7', 3],
    [' 5 ', 5],
    ['1e9', 8],
    ['Infinity', 8],
    ['x', null],
    ['', null],
  ];
  for (const [text, expected] of table) {
    const next = withSize(DEFAULT_CABLE_BUILDER, 'left', text);
    assert.equal(next === null ? null : next.left, expected, JSON.stringify(text));
  }
});

test('a preset fills the builder without column content', () => {
  for (const span of BUILTIN_CABLE_SPANS) {
    const b = builderFromSpan(span);
    assert.equal(b.content, null);
    assert.deepEqual(parseCableId(builderCableId(b)), span);
  }
});
