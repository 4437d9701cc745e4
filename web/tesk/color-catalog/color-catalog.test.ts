import { test } from 'node:test';
import assert from 'node:assert/strict';
import { CATALOG_FAMILIES } from './api.ts';
import { generateCatalogRows } from './catalog-rule.ts';
import { CATALOG_ROWS } from './catalog-table.ts';
import { COLOR_CATALOG, catalogFamilyOf } from './catalog.ts';

test('the checked-in table is what the rule makes', () => {
  assert.deepEqual(CATALOG_ROWS, generateCatalogRows());
});

test('1146 entries with unique ids and colours, and the telling rows in place', () => {
  assert.equal(COLOR_CATALOG.length, 1146);
  assert.equal(new Set(COLOR_CATALOG.map((e) => e.id)).size, 1146);
  assert.equal(new Set(COLOR_CATALOG.map((e) => e.hex)).size, 1146);
  const at = (position: number): [string, string] => {
    const entry = COLOR_CATALOG[position - 1]!;
    return [entry.id, entry.hex];
  };
  assert.deepEqual(at(1), ['L0_0_0', '000000']);
  assert.deepEqual(at(2), ['L8_0_0', '020202']);
  assert.deepEqual(at(3), ['L12_0_0', '060606']);
  assert.deepEqual(at(4), ['L12_n4_0', '000a06']);
  assert.deepEqual(at(77), ['L88_n16_n4', '00f8f7']);
  assert.deepEqual(at(634), ['L8_p4_0', '070001']);
  assert.deepEqual(at(1146), ['L88_n16_p4', '47f9be']);

  const byId = new Map(COLOR_CATALOG.map((e) => [e.id, e]));
  assert.equal(byId.get('L100_0_0')?.hex, 'ffffff');
  assert.equal(byId.get('L100_0_p4')?.hex, 'ffffe1');
  assert.equal(byId.get('L44_n4_n32')?.hex, '0000ff');
  assert.deepEqual(byId.get('L56_p20_p12')?.oklab, { l: 0.56, a: 0.2, b: 0.12 });
  // L 0.04 grey rounds to black, 0.04 away: the only entry at that lightness is bluish.
  assert.deepEqual(
    COLOR_CATALOG.filter((e) => e.oklab.l === 0.04).map((e) => [e.id, e.hex]),
    [['L4_0_n4', '000004']],
  );
});

test('families in order with their sizes, chips drawn from their own members', () => {
  assert.deepEqual(
    CATALOG_FAMILIES.map((f) => [f.name, f.colors.length, f.chip]),
    [
      ['Gray', 25, '747474'],
      ['Rose', 85, 'e46894'],
      ['Red', 67, 'ff001b'],
      ['Orange', 104, 'ff7800'],
      ['Yellow', 102, 'ffe700'],
      ['Green', 114, '91f747'],
      ['Mint', 46, '66f99e'],
      ['Cyan', 112, '6fdaff'],
      ['Blue', 59, '00a0fd'],
      ['Indigo', 123, '364acc'],
      ['Violet', 66, '6b17ff'],
      ['Purple', 153, '9b4ef2'],
      ['Pink', 90, 'fc64b9'],
    ],
  );
  for (const family of CATALOG_FAMILIES) {
    assert.ok(
      family.colors.some((c) => c.hex === family.chip),
      `${family.name} chip`,
    );
  }
  // Rose wraps round 0°: its colours near 352° come first, in table order.
  const rose = CATALOG_FAMILIES.find((f) => f.name === 'Rose')!.colors.map((c) => c.hex);
  const hexOrder = COLOR_CATALOG.map((e) => e.hex).filter((hex) => rose.includes(hex));
  assert.deepEqual(rose, hexOrder);
});

test('family bounds: grey by chroma, each bound exclusive, wrap to Rose', () => {
  const atHue = (degrees: number): string =>
    catalogFamilyOf(Math.cos((degrees * Math.PI) / 180) * 0.1, Math.sin((degrees * Math.PI) / 180) * 0.1);
  assert.equal(catalogFamilyOf(0.0007, 0.0007), 'Gray');
  for (const [hue, family] of [
    [0, 'Rose'],
    [4.9, 'Rose'],
    [5.1, 'Red'],
    [179.9, 'Mint'],
    [180.1, 'Cyan'],
    [349.9, 'Pink'],
    [350.1, 'Rose'],
  ] as const) {
    assert.equal(atHue(hue), family, `${hue}°`);
  }
});
