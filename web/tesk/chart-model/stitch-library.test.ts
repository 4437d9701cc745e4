import { test } from 'node:test';
import assert from 'node:assert/strict';
import {
  CHART_MODEL_STRINGS_EN,
  cableColumnContent,
  cableId,
  createStitchLibrary,
  lookupStitch,
  parseCableId,
  resolveStitch,
  resolvedStitchWidth,
  stitchDisplayName,
  type StitchDefinition,
} from './api.ts';
import { translateEnglish } from './strings-en.ts';
import { BUILTIN_CABLES, cableCrossing } from './cables.ts';
import { BUILTIN_STITCHES } from './builtin-stitches.ts';
import { isCableId } from './stitch-library.ts';

const library = createStitchLibrary();

test('the library holds 74 built-in stitches, then 20 built-in cables, in table order', () => {
  assert.equal(BUILTIN_STITCHES.length, 74);
  assert.equal(BUILTIN_CABLES.length, 20);
  assert.equal(library.size, 94);
  const ids = [...library.keys()];
  assert.deepEqual(ids.slice(0, 6), ['co', 'bo', 'knit', 'purl', 'k2tog', 'ssk']);
  assert.deepEqual(ids.slice(70, 74), ['k4tog', 'ssssk', 'p4tog', 'ssssp']);
  assert.deepEqual(ids.slice(74), [
    '1/1 RC',
    '1/1 LC',
    '2/2 RC',
    '2/2 LC',
    '2/1 RC',
    '2/1 LC',
    '1/2 RC',
    '1/2 LC',
    '3/1 RC',
    '3/1 LC',
    '1/3 RC',
    '1/3 LC',
    '3/3 RC',
    '3/3 LC',
    '4/4 RC',
    '4/4 LC',
    '2/1 RPC',
    '2/1 LPC',
    '1/2 RPC',
    '1/2 LPC',
  ]);
  assert.equal(new Set(ids).size, 94);
});

test('sample built-in records match the table field for field', () => {
  const expected: StitchDefinition[] = [
    {
      id: 'knit',
      name: 'Knit',
      abbreviation: 'k',
      symbol: '|',
      category: 'basic',
      stitchesConsumed: 1,
      stitchesProduced: 1,
      width: 1,
      mirrorStitch: 'knit',
      wrongSideStitch: 'purl',
      rsInstruction: 'knit',
      wsInstruction: 'purl',
    },
    {
      id: 'purl',
      name: 'Purl',
      abbreviation: 'p',
      symbol: '\u2013',
      category: 'basic',
      stitchesConsumed: 1,
      stitchesProduced: 1,
      width: 1,
      mirrorStitch: 'purl',
      wrongSideStitch: 'knit',
      rsInstruction: 'purl',
      wsInstruction: 'knit',
    },
    {
      id: 'sk2p',
      name: 'Slip Knit 2 Pass',
      abbreviation: 'sk2p',
      symbol: '⋏',
      category: 'decrease',
      stitchesConsumed: 3,
      stitchesProduced: 1,
      width: 1,
      mirrorStitch: 'dsd',
      wrongSideStitch: null,
      rsInstruction: 'slip 1, knit 2 together, pass slipped stitch over',
      wsInstruction: 'slip knit 2 pass (as charted)',
      maxYarnOversBelow: 1,
    },
    {
      id: 'sl1kb',
      name: 'Slip 1 Knitwise wyib',
      abbreviation: 'sl1kb',
      symbol: 'ν',
      category: 'basic',
      stitchesConsumed: 1,
      stitchesProduced: 1,
      width: 1,
      mirrorStitch: 'sl1kb',
      wrongSideStitch: 'sl1kf',
      rsInstruction: 'slip 1 knitwise with yarn in back',
      wsInstruction: 'slip 1 knitwise with yarn in front (twisted/decorative edge)',
      maxYarnOversBelow: 0,
      carriesLoop: true,
    },
    {
      id: 'brkyobrk',
      name: 'Brioche Knit, Yarn Over, Brioche Knit',
      abbreviation: 'brkyobrk',
      symbol: '⅄',
      category: 'increase',
      stitchesConsumed: 1,
      stitchesProduced: 3,
      width: 3,
      mirrorStitch: 'brkyobrk',
      wrongSideStitch: null,
      rsInstruction: '(brk, yo, brk) in the next stitch',
      wsInstruction: '(brp, yo, brp) in the next stitch',
      maxYarnOversBelow: 1,
      brioche: true,
      plainStitch: 'k1yok1',
    },
    {
      id: 'brlsldec',
      name: 'Brioche Left-Slanting Decrease',
      abbreviation: 'brLsl dec',
      symbol: '⋋',
      category: 'decrease',
      stitchesConsumed: 3,
      stitchesProduced: 1,
      width: 1,
      mirrorStitch: 'brrsldec',
      wrongSideStitch: null,
      rsInstruction:
        'slip the next stitch knitwise with its yarn over, knit the next 2 stitches together with their yarn overs, pass the slipped stitch over',
      wsInstruction: 'brioche left-slanting decrease (as charted)',
      maxYarnOversBelow: 1,
      brioche: true,
      plainStitch: 'sk2p',
    },
    {
      id: 'sl2yo',
      name: 'Slip 2 Yarn Over',
      abbreviation: 'sl2yo',
      symbol: '‖‖',
      category: 'basic',
      stitchesConsumed: 2,
      stitchesProduced: 2,
      width: 2,
      mirrorStitch: null,
      wrongSideStitch: 'sl2yo',
      rsInstruction: 'with yarn in front, slip 2 purlwise, yarn over',
      wsInstruction: 'with yarn in front, slip 2 purlwise, yarn over',
      maxYarnOversBelow: 1,
      laysYarnOver: true,
    },
    {
      id: 'turnr',
      name: 'Turn (Rightward Pass)',
      abbreviation: 'turn',
      symbol: '↪',
      category: 'turn',
      stitchesConsumed: 0,
      stitchesProduced: 0,
      width: 1,
      mirrorStitch: 'turnl',
      wrongSideStitch: 'turnl',
      rsInstruction: 'turn',
      wsInstruction: 'turn',
      marker: true,
    },
    {
      id: 'cti6',
      name: 'Christmas Tree Increase 6',
      abbreviation: 'cti6',
      symbol: 'CTI6',
      category: 'increase',
      stitchesConsumed: 1,
      stitchesProduced: 7,
      width: 1,
      mirrorStitch: null,
      wrongSideStitch: null,
      rsInstruction: 'Christmas tree increase 6, leaving the original center stitch unworked',
      wsInstruction: 'CTI6 (as charted)',
      maxYarnOversBelow: 0,
    },
    {
      id: 'ssssp',
      name: 'Slip Slip Slip Slip Purl',
      abbreviation: 'ssssp',
      symbol: '⩚',
      category: 'decrease',
      stitchesConsumed: 4,
      stitchesProduced: 1,
      width: 1,
      mirrorStitch: 'p4tog',
      wrongSideStitch: 'ssssk',
      rsInstruction: 'slip, slip, slip, slip, purl',
      wsInstruction: 'slip, slip, slip, slip, knit',
      maxYarnOversBelow: 1,
    },
  ];
  for (const record of expected) assert.deepEqual({ ...library.get(record.id) }, record, record.id);
});

test('table counts: categories, widths and totals of loops', () => {
  const count = (pred: (s: StitchDefinition) => boolean): number => BUILTIN_STITCHES.filter(pred).length;
  assert.deepEqual(
    Object.fromEntries(
      ['basic', 'decrease', 'increase', 'twisted', 'turn'].map((c) => [c, count((s) => s.category === c)]),
    ),
    { basic: 14, decrease: 34, increase: 22, twisted: 2, turn: 2 },
  );
  assert.deepEqual(
    BUILTIN_STITCHES.filter((s) => s.width > 1).map((s) => [s.id, s.width]),
    [
      ['brkyobrk', 3],
      ['br4stinc', 5],
      ['sl2yo', 2],
      ['brk2', 2],
      ['brp2', 2],
    ],
  );
  assert.equal(
    BUILTIN_STITCHES.reduce((n, s) => n + s.stitchesConsumed, 0),
    139,
  );
  assert.equal(
    BUILTIN_STITCHES.reduce((n, s) => n + s.stitchesProduced, 0),
    111,
  );
  assert.equal(
    count((s) => s.brioche === true),
    19,
  );
  assert.equal(
    count((s) => s.wrongSideStitch === null),
    17,
  );
  assert.equal(
    count((s) => s.mirrorStitch === null),
    17,
  );
});

test('yarn-over limits and carried loops follow the flag rule', () => {
  const exempt = new Set([
    'knit',
    'purl',
    'sl1b',
    'sl1f',
    'brk',
    'brp',
    'brk2',
    'brp2',
    'k2tog',
    'ssk',
    'p2tog',
    'ssp',
    'brk2tog',
    'brssk',
    'brp2tog',
    'brssp',
    'k3tog',
    'sssk',
    'p3tog',
    'sssp',
    'msd3',
    'brk3tog',
    'brsssk',
    'brp3tog',
    'brsssp',
  ]);
  const zero = new Set([
    'sl1kb',
    'sl1kf',
    'ktbl',
    'ptbl',
    'pfb',
    'kbf',
    'kpk',
    'ctrdblinc',
    'cti4',
    'cti6',
    'cdd',
    'cddp',
    'msd5',
    'msd7',
  ]);
  for (const s of BUILTIN_STITCHES) {
    const expected = s.stitchesConsumed >= 1 && !exempt.has(s.id) ? (zero.has(s.id) ? 0 : 1) : undefined;
    assert.equal(s.maxYarnOversBelow, expected, s.id);
    assert.equal(s.carriesLoop, ['sl1b', 'sl1f', 'sl1kb', 'sl1kf'].includes(s.id) ? true : undefined, s.id);
  }
});

test("twins: a wrong-side text is the twin's right-side text, and every named twin exists", () => {
  for (const s of BUILTIN_STITCHES) {
    for (const twin of [s.mirrorStitch, s.wrongSideStitch])
      if (twin !== null) assert.ok(library.has(twin), `${s.id} → ${twin}`);
    if (s.wrongSideStitch !== null) assert.equal(s.wsInstruction, library.get(s.wrongSideStitch)!.rsInstruction, s.id);
    if (s.plainStitch !== undefined) assert.ok(library.has(s.plainStitch), s.id);
  }
  assert.equal(library.get('sl1yo')!.wrongSideStitch, 'sl1yo');
  assert.equal(library.get('k2tog')!.wsInstruction, 'purl 2 together');
});

test('cable ids parse, normalise and write back', () => {
  const cases: [string, string | null][] = [
    ['2/2 LC', '2/2 LC'],
    ['2/2 LC kkkk', '2/2 LC'],
    ['2/2 LC kppk', '2/2 LC kppk'],
    [' 3/3  RPC ', '3/3 RPC'],
    ['2/1 LPC kkp', '2/1 LPC'],
    ['02/2 RC', '2/2 RC'],
    ['8/8 LC', '8/8 LC'],
    ['3/3 XC', null],
    ['2/2LC', null],
    ['2/2 LC kpx', null],
    ['knit', null],
  ];
  for (const [text, id] of cases) {
    const span = parseCableId(text);
    assert.equal(span === null ? null : cableId(span), id, text);
  }
  const mixed = lookupStitch('2/2 LC kppk', library)!;
  assert.equal(mixed.name, 'Cable 2/2 LC kppk (mixed)');
  const span = parseCableId('2/2 LC kppk')!;
  assert.deepEqual(
    [0, 1, 2, 3].map((c) => cableColumnContent(span, c)),
    ['knit', 'purl', 'purl', 'knit'],
  );
  assert.throws(() => cableColumnContent(span, 4), { message: 'cable column 4 out of range for 2/2 LC kppk' });
});

test('cable-shaped ids with impossible counts raise on direct lookup and read as unknown in readers', () => {
  const errors: [string, string][] = [
    ['0/2 LC', 'CableSpan.left must be 1..8, got 0'],
    ['9/1 RC', 'CableSpan.left must be 1..8, got 9'],
    ['2/9 RC', 'CableSpan.right must be 1..8, got 9'],
    ['2/2 LC kpk', 'CableSpan.content must have one entry per column (4), got 3'],
  ];
  for (const [id, message] of errors) {
    assert.throws(() => lookupStitch(id, library), { message }, id);
    assert.throws(() => isCableId(id), { message }, id);
    assert.equal(resolveStitch(id, library), undefined, id);
    assert.equal(resolvedStitchWidth(id, library), 1, id);
  }
  assert.equal(isCableId('3/3 XC'), false);
});

test('a parameterised cable is a stitch although no map holds it', () => {
  const cable = lookupStitch('5/3 LC', library)!;
  assert.equal(library.has('5/3 LC'), false);
  assert.equal(cable.width, 8);
  assert.equal(cable.stitchesConsumed, 8);
  assert.equal(cable.maxYarnOversBelow, 0);
  assert.equal(cable.rsInstruction, 'slip 5 to CN, hold front, k3, k5 from CN');
  assert.equal(cable.wsInstruction, 'slip 3 to CN, hold front, work 5 as charted, work 3 from CN');
  assert.equal(resolvedStitchWidth('8/8 RC', library), 16);
  assert.equal(resolvedStitchWidth('mystery', library), 1);
});

test('cable definitions: worked examples, mirrors and wrong-side twins', () => {
  const rpc = lookupStitch('2/1 RPC', library)!;
  assert.equal(rpc.name, 'Cable 2/1 RPC (travel)');
  assert.equal(rpc.rsInstruction, 'slip 1 to CN, hold back, k2, p1 from CN');
  assert.equal(rpc.wsInstruction, 'slip 2 to CN, hold back, work 1 as charted, work 2 from CN');
  assert.equal(rpc.mirrorStitch, '2/1 LPC');
  assert.equal(rpc.wrongSideStitch, '1/2 RPC');
  assert.equal(rpc.symbol, '⟍');
  assert.equal(lookupStitch('2/1 LPC', library)!.rsInstruction, 'slip 2 to CN, hold front, p1, k2 from CN');
  assert.equal(lookupStitch('2/2 LC kppk', library)!.mirrorStitch, '2/2 RC kppk');
  const kpp = lookupStitch('2/1 LC kpp', library)!;
  assert.equal(kpp.mirrorStitch, '2/1 RC ppk');
  assert.equal(kpp.wrongSideStitch, '1/2 LC kpp');
  assert.equal(kpp.rsInstruction, 'slip 2 to CN, hold front, p1, k1, p1 from CN');
  assert.equal(lookupStitch('2/2 LC', library)!.name, 'Cable 2/2 LC');
});

test('crossing maps: which input each output column takes, and which strand is in front', () => {
  const shape = (id: string): string =>
    cableCrossing(parseCableId(id)!)
      .map((c) => `${c.inputPortLocal}${c.depthSign > 0 ? '+' : '-'}${c.travel}`)
      .join(' ');
  assert.equal(shape('2/1 LC'), '1+1 2+1 0-2');
  assert.equal(shape('2/1 RC'), '2-2 0+1 1+1');
  assert.equal(shape('1/3 LC'), '3+3 0-1 1-1 2-1');
  assert.deepEqual(
    cableCrossing(parseCableId('2/1 RPC')!).map((c) => c.contentStitchId),
    ['purl', 'knit', 'knit'],
  );
});

test('display names come from the translation keys; custom stitches keep their own name', () => {
  assert.equal(stitchDisplayName(library.get('k2tog')!, translateEnglish), 'Knit 2 Together');
  assert.equal(stitchDisplayName(lookupStitch('2/1 LPC', library)!, translateEnglish), 'Cable 2/1 LPC (travel)');
  assert.equal(
    stitchDisplayName(lookupStitch('3/3 RC pkkkkp', library)!, translateEnglish),
    'Cable 3/3 RC pkkkkp (mixed)',
  );
  const seen: unknown[] = [];
  stitchDisplayName(lookupStitch('1/2 RC', library)!, (key, params) => {
    seen.push(key, params);
    return '';
  });
  assert.deepEqual(seen, ['tesk_stitch.cable.plain.rc', { id: '1/2 RC', count: 3 }]);
  const custom = { ...library.get('knit')!, id: 'my-bobble', name: 'My Bobble' };
  assert.equal(stitchDisplayName(custom, translateEnglish), 'My Bobble');
  assert.equal(Object.keys(CHART_MODEL_STRINGS_EN).filter((k) => k.startsWith('tesk_stitch.name.')).length, 74);
});
