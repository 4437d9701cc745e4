import { describe, test } from 'node:test';
import assert from 'node:assert/strict';
import type { PathSegment } from '../pdf-writer/api.ts';
import { FIXTURE_CLASSIC_SYMBOLS, FIXTURE_V2_OVERRIDES } from './testing/artwork-fixture.ts';
import { svgPathToPdfSegments } from './svg-path-to-pdf.ts';

const round = (segments: PathSegment[]) =>
  segments.map((s) =>
    Object.fromEntries(Object.entries(s).map(([k, v]) => [k, typeof v === 'number' ? Math.round(v * 1000) / 1000 : v])),
  );
const cubics = (segments: PathSegment[]) =>
  segments.filter((s): s is Extract<PathSegment, { type: 'cubicTo' }> => s.type === 'cubicTo');
// A cubic's point at t = 0.5.
const middle = (from: { x: number; y: number }, c: Extract<PathSegment, { type: 'cubicTo' }>) => ({
  x: (from.x + 3 * c.c1x + 3 * c.c2x + c.x) / 8,
  y: (from.y + 3 * c.c1y + 3 * c.c2y + c.y) / 8,
});

describe('lines, moves and closes', () => {
  test('absolute and relative forms, implicit line-tos, close returns to the subpath start', () => {
    assert.deepEqual(round(svgPathToPdfSegments('M 0,0 L 10,0 10,10 Z')), [
      { type: 'moveTo', x: 0, y: 0 },
      { type: 'lineTo', x: 10, y: 0 },
      { type: 'lineTo', x: 10, y: 10 },
      { type: 'close' },
    ]);
    assert.deepEqual(round(svgPathToPdfSegments('m 10 10 20 0')), [
      { type: 'moveTo', x: 10, y: 10 },
      { type: 'lineTo', x: 30, y: 10 },
    ]);
    assert.deepEqual(round(svgPathToPdfSegments('M5 5h10v-2H0V1z l1 1')).slice(-2), [
      { type: 'close' },
      { type: 'lineTo', x: 6, y: 6 },
    ]);
    assert.deepEqual(round(svgPathToPdfSegments('M3.77952958388E-05-1e1 .5.5')), [
      { type: 'moveTo', x: 0, y: -10 },
      { type: 'lineTo', x: 0.5, y: 0.5 },
    ]);
  });
});

describe('curves', () => {
  test('quadratics become cubics at two thirds; T and S reflect only after their own kind', () => {
    assert.deepEqual(round(svgPathToPdfSegments('M 0 0 Q 30 60 60 0 T 120 0')), [
      { type: 'moveTo', x: 0, y: 0 },
      { type: 'cubicTo', c1x: 20, c1y: 40, c2x: 40, c2y: 40, x: 60, y: 0 },
      { type: 'cubicTo', c1x: 80, c1y: -40, c2x: 100, c2y: -40, x: 120, y: 0 },
    ]);
    const afterLine = cubics(svgPathToPdfSegments('M 0 0 L 10 0 S 20 10 30 0'))[0]!;
    assert.deepEqual([afterLine.c1x, afterLine.c1y], [10, 0]);
    const afterCubic = cubics(svgPathToPdfSegments('M 0 0 C 0 10 10 10 10 0 s 10 -10 20 0'))[1]!;
    assert.deepEqual([afterCubic.c1x, afterCubic.c1y, afterCubic.x], [10, -10, 30]);
  });

  test('arcs: quarter turns per piece, ends on the circle, radii scaled up to reach', () => {
    const circle = svgPathToPdfSegments(
      'M 80,50 A 30,30 0 0,1 50,80 A 30,30 0 0,1 20,50 A 30,30 0 0,1 50,20 A 30,30 0 0,1 80,50',
    );
    assert.equal(cubics(circle).length, 4);
    let from = { x: 80, y: 50 };
    for (const piece of cubics(circle)) {
      const m = middle(from, piece);
      assert.ok(Math.abs(Math.hypot(m.x - 50, m.y - 50) - 30) < 0.01);
      from = { x: piece.x, y: piece.y };
    }
    assert.equal(cubics(svgPathToPdfSegments('M 0 0 A 10 10 0 0 1 20 0')).length, 2);
    const small = cubics(svgPathToPdfSegments('M 0 0 A 1 1 0 0 1 20 0'));
    assert.equal(small.length, 2);
    assert.ok(Math.abs(small[0]!.x - 10) < 1e-9 && Math.abs(small[0]!.y + 10) < 1e-9); // sweep 1 in y-down: over the top
    assert.deepEqual(round(svgPathToPdfSegments('M 0 0 A 0 5 0 0 1 20 0 A 5 5 0 0 1 20 0')).slice(1), [
      { type: 'lineTo', x: 20, y: 0 },
      { type: 'lineTo', x: 20, y: 0 },
    ]);
  });

  test('compact arc flags read as single digits, as a browser reads them', () => {
    assert.deepEqual(
      round(svgPathToPdfSegments('M 0 0 a1 1 0 011 1')),
      round(svgPathToPdfSegments('M 0 0 a 1 1 0 0 1 1 1')),
    );
    assert.deepEqual(
      round(svgPathToPdfSegments('M0 0A5 5 0 1020 0')),
      round(svgPathToPdfSegments('M0 0A5 5 0 1 0 20 0')),
    );
  });

  test('an ellipse rotated by 180 degrees is the same ellipse', () => {
    const path = (rotation: number) => `M 60,40 A 10,9.875 ${rotation} 0,1 50,49.875 A 10,9.875 ${rotation} 0,1 40,40`;
    assert.deepEqual(round(svgPathToPdfSegments(path(180))), round(svgPathToPdfSegments(path(0))));
  });

  test('every path of the artwork table converts', () => {
    for (const [id, symbol] of Object.entries({ ...FIXTURE_CLASSIC_SYMBOLS, ...FIXTURE_V2_OVERRIDES })) {
      for (const path of symbol.paths) {
        const segments = svgPathToPdfSegments(path.d);
        assert.equal(segments[0]!.type, 'moveTo', id);
      }
    }
  });
});

describe('errors', () => {
  test('each malformed path fails with its own message', () => {
    const cases: [string, string][] = [
      ['', 'svgPathToPdfSegments: empty d attribute'],
      [' , ', 'svgPathToPdfSegments: empty d attribute'],
      ['5 M 0 0', 'svgPathToPdfSegments: number before any command'],
      ['L 0 0', 'svgPathToPdfSegments: draw command before moveTo'],
      ['Z', 'svgPathToPdfSegments: close before moveTo'],
      ['M', 'svgPathToPdfSegments: moveTo missing coordinates'],
      ['M 0', 'moveTo.y: expected number token'],
      ['M 0 0 L Z', 'svgPathToPdfSegments: lineTo missing coordinates'],
      ['M 0 0 L 10 Z', 'lineTo.y: expected number token'],
      ['M 0 0 H', 'svgPathToPdfSegments: horizontal line missing coordinate'],
      ['M 0 0 v', 'svgPathToPdfSegments: vertical line missing coordinate'],
      ['M 0 0 C 1 2 3', 'cubicTo.c2y: expected number token'],
      ['M 0 0 S', 'svgPathToPdfSegments: smooth cubic missing coordinates'],
      ['M 0 0 Q 1 1 1', 'quadTo.y: expected number token'],
      ['M 0 0 T', 'svgPathToPdfSegments: smooth quadratic missing coordinates'],
      ['M 0 0 A 1 1 0 0', 'arcTo.sweepFlag: expected number token'],
      ['M 0 0 A', 'svgPathToPdfSegments: arc missing coordinates'],
      ['M 1e999 0', 'moveTo.x: expected finite number'],
      ['M 0 0 Z 5', 'svgPathToPdfSegments: number before any command'],
    ];
    for (const [d, message] of cases) assert.throws(() => svgPathToPdfSegments(d), { message }, d);
  });

  test('garbage either fails with a named error or yields only finite numbers', () => {
    const garbage = [
      'M 0 0 L 10 10) Tj (evil',
      'M 0 0 <script>1 2</script>',
      'M 0 0 L --5 ++6 7 8',
      'M\u0000 1\u00072 l 3,,4',
    ];
    for (const d of garbage) {
      try {
        for (const segment of svgPathToPdfSegments(d)) {
          for (const value of Object.values(segment))
            if (typeof value === 'number') assert.ok(Number.isFinite(value), d);
        }
      } catch (error) {
        assert.match((error as Error).message, /^(svgPathToPdfSegments: |\w+\.\w+: expected)/, d);
      }
    }
  });
});
