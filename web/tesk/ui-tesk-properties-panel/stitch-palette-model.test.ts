import { test } from 'node:test';
import assert from 'node:assert/strict';
import { createStitchLibrary, type StitchDefinition } from '../chart-model/api.ts';
import { hasTemplate } from '../engine-tesk-topology/api.ts';
import {
  BRIOCHE_PALETTE_IDS,
  hasPreview,
  paletteGroups,
  shortLabel,
  shownGroup,
  type PaletteGroup,
} from './stitch-palette-model.ts';

const ids = (stitches: readonly StitchDefinition[]) => stitches.map((s) => s.id);
const group = (groups: PaletteGroup[], id: string) => groups.find((g) => g.id === id)!;

function custom(id: string, category: StitchDefinition['category'], extra: Partial<StitchDefinition> = {}) {
  const knit = createStitchLibrary().get('knit')!;
  return { ...knit, id, name: id, abbreviation: id, category, ...extra };
}

test('categories: order, which are listed, Recent and Even with the empty stitch first', () => {
  const groups = paletteGroups(createStitchLibrary(), ['purl', 'nonesuch', '3/2 LC kkkkp', 'yo']);
  assert.deepEqual(
    groups.map((g) => g.id),
    ['recent', 'even', 'decrease', 'increase', 'brioche', 'cable', 'misc'],
  );
  // Unknown recent ids are skipped; cable ids are stitches too.
  assert.deepEqual(ids(group(groups, 'recent').stitches), ['purl', '3/2 LC kkkkp', 'yo']);
  assert.deepEqual(
    groups.map((g) => g.withEmpty),
    [true, true, false, false, false, false, false],
  );
  // Even: basic then twisted, never a brioche stitch although the library files some as basic.
  const even = ids(group(groups, 'even').stitches);
  assert.deepEqual(even, ['co', 'bo', 'knit', 'purl', 'sl1b', 'sl1kb', 'sl1kf', 'sl1f', 'ktbl', 'ptbl']);
  assert.deepEqual(ids(group(groups, 'brioche').stitches), BRIOCHE_PALETTE_IDS);
  assert.deepEqual(ids(group(groups, 'misc').stitches), ['turnl', 'turnr']);
  // The Cable category draws its presets itself; no library cable is listed anywhere.
  assert.equal(group(groups, 'cable').stitches.length, 0);
  for (const g of groups)
    assert.ok(!ids([...g.stitches, ...g.uncommon]).some((id) => id.includes('/')) || g.id === 'recent');

  // An empty recent list still lists Recent (with its empty stitch); an empty category is not listed.
  const library = createStitchLibrary();
  for (const id of ['turnl', 'turnr']) library.delete(id);
  const bare = paletteGroups(library, []);
  assert.equal(group(bare, 'recent').stitches.length, 0);
  assert.equal(
    bare.find((g) => g.id === 'misc'),
    undefined,
  );
  assert.equal(shownGroup(bare, 'misc')?.id, 'recent');
  assert.equal(shownGroup(bare, 'cable')?.id, 'cable');
});

test('decreases and increases: the common ones first in their order, the others after', () => {
  const library = createStitchLibrary();
  library.set('mydec', custom('mydec', 'decrease'));
  const groups = paletteGroups(library, []);
  const dec = group(groups, 'decrease');
  assert.deepEqual(ids(dec.stitches), [
    'k2tog',
    'ssk',
    'p2tog',
    'ssp',
    'k3tog',
    'sssk',
    'p3tog',
    'sssp',
    'cdd',
    'cddp',
    'sk2p',
  ]);
  // Library order, without the common ones and without brioche stitches; custom stitches last.
  assert.deepEqual(ids(dec.uncommon), [
    'dsd',
    'msd3',
    'msd5',
    'msd7',
    'bunnyears',
    'bunnyearsbk',
    'k4tog',
    'ssssk',
    'p4tog',
    'ssssp',
    'mydec',
  ]);
  assert.deepEqual(ids(group(groups, 'increase').stitches), ['yo', 'm1l', 'm1r', 'kfb', 'pfb', 'k1yok1', 'ctrdblinc']);

  // Only common decreases: no uncommon part, so the element draws no divider.
  const onlyCommon = createStitchLibrary();
  for (const id of ids(dec.uncommon)) onlyCommon.delete(id);
  assert.deepEqual(group(paletteGroups(onlyCommon, []), 'decrease').uncommon, []);

  // A fixed list naming a stitch the library lacks is a programming error, said plainly.
  const missing = createStitchLibrary();
  missing.delete('brcdd');
  assert.throws(() => paletteGroups(missing, []), {
    message: 'Palette group "brioche" names an unknown stitch: brcdd',
  });
  const noSsk = createStitchLibrary();
  noSsk.delete('ssk');
  assert.throws(() => paletteGroups(noSsk, []), { message: 'Palette group "decrease" names an unknown stitch: ssk' });
});

test('short labels', () => {
  const library = createStitchLibrary();
  const label = (id: string) => shortLabel(library.get(id)!);
  const table: [string, string][] = [
    ['knit', 'k'],
    ['bunnyears', 'bun'],
    ['bunnyearsbk', 'bunbk'],
    ['brk', 'brk'],
    ['brp2', 'brp2'],
    ['brk2tog', 'k2tog'],
    ['brlsldec', 'Lsl dec'],
    ['br4stinc', '4st inc'],
    ['brkyobrk', 'kyok'],
    ['k1yok1', 'kyok'],
    ['sl1yo', 'sl1yo'],
  ];
  for (const [id, expected] of table) assert.equal(label(id), expected, id);
  // A custom stitch's abbreviation is shown as written.
  assert.equal(shortLabel(custom('x', 'basic', { abbreviation: '<b>{count}</b>' })), '<b>{count}</b>');
});

test('3-D preview: from the template keys, bind-off through its left form, every cable', () => {
  const table: [string, boolean][] = [
    ['knit', true],
    ['bo', true],
    ['k2tog', true],
    ['turnl', false],
    ['2/2 LC', true],
    ['3/2 LC kkkkp', true],
    ['8/8 RPC', true],
    ['nonesuch', false],
  ];
  for (const [id, expected] of table) assert.equal(hasPreview(id, hasTemplate), expected, id);
  assert.equal(
    hasPreview('bo', () => false),
    false,
  );
});
