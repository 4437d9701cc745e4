import { test } from 'node:test';
import assert from 'node:assert/strict';
import type { PathSegment } from '../pdf-writer/api.ts';
import { stitchSymbol, SymbolCache, type StitchSymbol } from './api.ts';
import { readSymbolStyle, storeSymbolStyle, SYMBOL_STYLE_KEY } from './symbol-style.ts';
import { svgPathToPdfSegments } from '../chart-export/svg-path-to-pdf.ts';
import { BUILTIN_STITCHES } from '../chart-model/builtin-stitches.ts';
import { cableSymbol } from './cable-symbols.ts';
import { classicSymbols, v2SymbolOverrides } from './classic-symbols.ts';

// Every path through the project's own path reader, as points (control points included).
function segments(symbol: StitchSymbol): PathSegment[][] {
  return symbol.paths.map((path) => svgPathToPdfSegments(path.d));
}

function points(segment: PathSegment): [number, number][] {
  switch (segment.type) {
    case 'moveTo':
    case 'lineTo':
      return [[segment.x, segment.y]];
    case 'cubicTo':
      return [
        [segment.c1x, segment.c1y],
        [segment.c2x, segment.c2y],
        [segment.x, segment.y],
      ];
    default:
      return [];
  }
}

// A drawing as comparable text: each path as the sorted set of its points (so the direction
// it is written in does not count), rounded, optionally mirrored across the box's centre.
function drawing(symbol: StitchSymbol, mirrored = false): string {
  return segments(symbol)
    .map((path, i) => {
      const text = path
        .flatMap(points)
        .map(([x, y]) => `${Math.round((mirrored ? symbol.w - x : x) * 10) / 10},${Math.round(y * 10) / 10}`);
      const unique = [...new Set(text)].sort();
      return `${symbol.paths[i]!.fill ? 'fill' : 'stroke'}:${unique.join(' ')}`;
    })
    .sort()
    .join('|');
}

test('every built-in stitch has classic artwork of its width, 1 to 6 readable paths inside its box', () => {
  assert.deepEqual(Object.keys(classicSymbols).sort(), BUILTIN_STITCHES.map((s) => s.id).sort());
  for (const stitch of BUILTIN_STITCHES) {
    const symbol = stitchSymbol(stitch.id)!;
    assert.equal(symbol.w, 100 * stitch.width, stitch.id);
    assert.ok(symbol.paths.length >= 1 && symbol.paths.length <= 6, stitch.id);
    for (const path of segments(symbol).flat()) {
      for (const [x, y] of points(path)) {
        // Curve control points of the given rows may touch the edge by a hair.
        const inside = x >= -0.01 && x <= symbol.w + 0.01 && y >= -0.01 && y <= 100.01;
        assert.ok(inside, `${stitch.id}: (${x}, ${y}) outside its box`);
      }
    }
  }
  assert.deepEqual(
    ['brk2', 'brp2', 'sl2yo', 'brkyobrk', 'br4stinc'].map((id) => classicSymbols[id]!.w),
    [200, 200, 200, 300, 500],
  );
});

test('the telling rows are the given path data', () => {
  const rows: [string, { d: string; fill?: true }[]][] = [
    ['knit', [{ d: 'M 50.0000267968,90.000047562 L 50.0000267968,10.0000047151' }]],
    ['purl', [{ d: 'M 10.0000758081,50.0000260409 L 90.000118655,50.0000260409' }]],
    [
      'k2tog',
      [
        { d: 'm 10.0000058456,90.0001388212 l 50.0000263701,-70.0000369181' },
        { d: 'M 90.0000473402,90.0001396813 L 40.0000228598,50.0001155617' },
      ],
    ],
    [
      'ssk',
      [
        { d: 'm 90.001087309,90.0001388212 l -50.0000263701,-70.0000369181' },
        { d: 'M 10.001043983,90.0001396813 L 60.0010457862,50.0001155617' },
      ],
    ],
    ['yo', [{ d: 'M 80 50 A 30 30 0 0 1 50 80 A 30 30 0 0 1 20 50 A 30 30 0 0 1 50 20 A 30 30 0 0 1 80 50' }]],
    ['co', [{ d: 'm 10.0889912746,50.0000282598 c 0,50.0000244803 80.0000557984,50.0000244803 80.0000935937,0' }]],
    ['bo', [{ d: 'm 10.089065684,90.0000486 c 0,-50.0000282598 80.0000557984,-50.0000282598 80.0000557984,0' }]],
    ['turnl', [{ d: 'M 85 35 H 42 A 15 15 0 0 0 42 65 H 85 M 73 53 L 85 65 L 73 77' }]],
    ['turnr', [{ d: 'M 15 35 H 58 A 15 15 0 0 1 58 65 H 15 M 27 53 L 15 65 L 27 77' }]],
    [
      'sl1b',
      [
        { d: 'm 58.0002041546,20.000010548 l 30.0000162,10.000005274' },
        { d: 'M 80.000245011,10.000374735 L 50.0002250315,90.0004180609 L 20.0002163906,10.000374735' },
        {
          d: 'M 60 40 A 10 9.875 0 0 1 50 49.875 A 10 9.875 0 0 1 40 40 A 10 9.875 0 0 1 50 30.125 A 10 9.875 0 0 1 60 40 Z',
          fill: true,
        },
      ],
    ],
  ];
  for (const [id, paths] of rows) assert.deepEqual(classicSymbols[id]!.paths, paths, id);
});

test('no two stitches look alike; left and right forms mirror each other; purl forms carry the purl mark', () => {
  const seen = new Map<string, string>();
  for (const [id, symbol] of Object.entries(classicSymbols)) {
    const text = drawing(symbol);
    assert.equal(seen.get(text), undefined, `${id} looks like ${seen.get(text)}`);
    seen.set(text, id);
  }
  const pairs = BUILTIN_STITCHES.filter((s) => s.mirrorStitch !== null && s.mirrorStitch !== s.id);
  assert.ok(pairs.length >= 28);
  for (const stitch of pairs) {
    const own = classicSymbols[stitch.id]!;
    assert.equal(
      drawing(own, true),
      drawing(classicSymbols[stitch.mirrorStitch!]!),
      `${stitch.id} / ${stitch.mirrorStitch}`,
    );
  }
  // The purl mark is the dot; the plain purl and the twisted purl carry the purl bar instead.
  for (const stitch of BUILTIN_STITCHES.filter((s) => /Purl/.test(s.name) && s.id !== 'purl' && s.id !== 'ptbl')) {
    assert.ok(
      classicSymbols[stitch.id]!.paths.some((path) => path.fill),
      `${stitch.id} lacks the purl dot`,
    );
  }
});

test('v2 changes knit and purl only', () => {
  assert.deepEqual(stitchSymbol('knit', 'v2'), { w: 100, paths: [] });
  assert.deepEqual(stitchSymbol('purl', 'v2'), {
    w: 100,
    paths: [
      {
        d: 'M 60 50 A 10 9.875 0 0 1 50 59.875 A 10 9.875 0 0 1 40 50 A 10 9.875 0 0 1 50 40.125 A 10 9.875 0 0 1 60 50 Z',
        fill: true,
      },
    ],
  });
  assert.deepEqual(Object.keys(v2SymbolOverrides), ['knit', 'purl']);
  for (const id of ['k2tog', 'yo', 'sl1b', 'brk2']) assert.equal(stitchSymbol(id, 'v2'), stitchSymbol(id, 'classic'));
  assert.equal(stitchSymbol('knit'), classicSymbols.knit, 'the style defaults to classic');
});

test('cables are drawn from their definition: crossing line, then one mark per column', () => {
  const bar = (x: number) => `M ${x} 70 L ${x} 30`;
  const dash = (x: number) => `M ${x - 20} 50 L ${x + 20} 50`;
  const dot = (x: number) =>
    `M ${x + 10} 50 A 10 9.875 0 0 1 ${x} 59.875 A 10 9.875 0 0 1 ${x - 10} 50 A 10 9.875 0 0 1 ${x} 40.125 A 10 9.875 0 0 1 ${x + 10} 50 Z`;
  const cases: [string, 'classic' | 'v2', number, string[]][] = [
    ['2/2 RC', 'classic', 400, ['M 10 90 L 170 90 L 230 10 L 390 10', bar(50), bar(150), bar(250), bar(350)]],
    ['2/2 RC', 'v2', 400, ['M 10 90 L 170 90 L 230 10 L 390 10']],
    ['2/1 LPC', 'classic', 300, ['M 10 10 L 170 10 L 230 90 L 290 90', bar(50), bar(150), dash(250)]],
    ['2/1 LPC', 'v2', 300, ['M 10 10 L 170 10 L 230 90 L 290 90', dot(250)]],
    ['1/2 RPC', 'classic', 300, ['M 10 90 L 170 90 L 230 10 L 290 10', dash(50), dash(150), bar(250)]],
    // Letters give the column content: knit then purl, whatever the hand would give.
    [' 1/1 LC kp ', 'classic', 200, ['M 10 10 L 70 10 L 130 90 L 190 90', bar(50), dash(150)]],
    ['1/1 LC kp', 'v2', 200, ['M 10 10 L 70 10 L 130 90 L 190 90', dot(150)]],
  ];
  for (const [id, style, w, paths] of cases) {
    const symbol = stitchSymbol(id, style)!;
    assert.equal(symbol.w, w, id);
    assert.deepEqual(
      symbol.paths.map((path) => path.d),
      paths,
      `${id} ${style}`,
    );
    for (const path of symbol.paths) svgPathToPdfSegments(path.d);
  }
  assert.deepEqual(cableSymbol({ left: 1, right: 1, hand: 'RC', rightContent: 'knit' }, 'v2').paths.length, 1);
});

test('ids without artwork answer nothing; a broken cable id throws, the cache reads it as no artwork', () => {
  assert.equal(stitchSymbol('my-custom-stitch', 'classic'), undefined);
  assert.equal(stitchSymbol('no-stitch', 'v2'), undefined);
  assert.throws(() => stitchSymbol('9/1 RC'), /CableSpan.left must be 1..8, got 9/);
  const cache = new SymbolCache();
  assert.equal(cache.lookup('9/1 RC', 'classic'), undefined);
  const first = cache.lookup('2/2 LC', 'v2');
  assert.equal(cache.lookup('2/2 LC', 'v2'), first, 'made once per style');
  assert.notEqual(cache.lookup('2/2 LC', 'classic'), first);
  assert.equal(cache.lookup('purl', 'v2'), v2SymbolOverrides.purl);
});

test('the style setting: absent reads v2, a damaged value reads v2 with one warning, storing checks first', () => {
  const store = (value: string | null) => {
    const values = new Map<string, string>(value === null ? [] : [[SYMBOL_STYLE_KEY, value]]);
    return {
      values,
      get: (key: string) => values.get(key) ?? null,
      set: (key: string, v: string) => values.set(key, v),
    };
  };
  const warnings: string[] = [];
  const warn = (message: string) => warnings.push(message);
  assert.equal(readSymbolStyle(store(null), warn), 'v2');
  assert.equal(readSymbolStyle(store('classic'), warn), 'classic');
  const damaged = store('Classic');
  assert.equal(readSymbolStyle(damaged, warn), 'v2');
  assert.equal(readSymbolStyle(damaged, warn), 'v2');
  assert.deepEqual(warnings, ['Invalid tesk-symbol-style value "Classic"; using "v2"']);

  const events: unknown[] = [];
  const target = { dispatchEvent: (event: Event) => events.push([event.type, (event as CustomEvent).detail]) > 0 };
  const settings = store(null);
  storeSymbolStyle('classic', settings, target);
  assert.deepEqual(
    [settings.values.get(SYMBOL_STYLE_KEY), events],
    ['classic', [['tesk-symbol-style-changed', { style: 'classic' }]]],
  );
  assert.throws(() => storeSymbolStyle('bars' as 'v2', settings, target), /Invalid symbol style "bars"/);
  assert.equal(settings.values.get(SYMBOL_STYLE_KEY), 'classic');
  assert.equal(events.length, 1);
});
