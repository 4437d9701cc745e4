// The engine's whole output on a set of charts, held to digests recorded from an earlier
// build: speed work on the mesh, the composition or the sampling must not move a single bit
// of the mesh, the spans or the centre-line points. A digest that changes on purpose is
// re-recorded with TESK_RECORD_TOPOLOGY_DIGESTS=1. The centre-lines are held to the same
// digests when resampled on the page's resampling module.
import assert from 'node:assert/strict';
import { createHash } from 'node:crypto';
import { readFileSync, writeFileSync } from 'node:fs';
import { test } from 'node:test';
import { DEFAULT_GAUGE } from '../chart-model/api.ts';
import { chartOf, knits, type TestChartOptions } from '../chart-problems/test-charts.ts';
import { loadBuiltCurveResample } from '../wasm-kernels/testing.ts';
import type { CurveResampleKernel } from '../wasm-kernels/api.ts';
import { KnittingTopologyEngine } from './engine.ts';
import { buildFabricTopology } from './fabric-topology.ts';
import type { YarnSpan } from './yarn-compose.ts';
import { BUILTIN_CABLES } from '../chart-model/cables.ts';
import { BUILTIN_STITCHES } from '../chart-model/builtin-stitches.ts';

const DIGESTS = new URL('./topology-output.digests.json', import.meta.url);
const R = 0.03;
const W = 1 / DEFAULT_GAUGE.stitchesPerUnit;
const H = 1 / DEFAULT_GAUGE.rowsPerUnit;
const repeat = (text: string, n: number) => Array.from({ length: n }, () => text).join(' ');

/** Cables and lace, slipped yarn-overs, brioche, then a bind-off with the rest worked on. */
function mixedRows(motifs: number): string[] {
  const width = motifs * 10;
  const rows: string[] = [];
  for (let r = 0; r < 10; r++) {
    const kind = r % 4;
    rows.push(
      kind === 0
        ? knits(width)
        : kind === 1
          ? repeat('k p 2/2_LC > > > p yo k2tog k', motifs)
          : kind === 2
            ? repeat('sl1yo k', width / 2)
            : repeat('brk k', width / 2),
    );
  }
  rows.push(`${repeat('bo', 4)} ${knits(width - 4)}`);
  rows.push(`${repeat('.', 4)} ${knits(width - 4)}`);
  return rows;
}

/** One small chart per built-in stitch and cable: every template of the table. */
function everyStitch(): string[][] {
  const charts: string[][] = [];
  for (const s of BUILTIN_STITCHES) {
    if (s.marker) continue;
    const cells = ['k', s.id, ...Array<string>(Math.max(0, s.width - 1)).fill('>'), 'k'];
    charts.push([knits(s.stitchesConsumed + 2), cells.join(' '), knits(s.stitchesProduced + 2)]);
  }
  for (const c of BUILTIN_CABLES) {
    charts.push([
      knits(c.width),
      [c.id.replace(/ /g, '_'), ...Array<string>(c.width - 1).fill('>')].join(' '),
      knits(c.width),
    ]);
  }
  return charts;
}

const FIXTURES: { name: string; charts: string[][]; options?: TestChartOptions }[] = [
  { name: 'knit 12 x 10', charts: [Array.from({ length: 10 }, () => knits(12))] },
  { name: 'mixed 20 x 12', charts: [mixedRows(2)] },
  { name: 'mixed 20 x 12 from the wrong side', charts: [mixedRows(2)], options: { mode: 'flat-ws-start' } },
  { name: 'slide', charts: [[knits(6), knits(6), knits(6), knits(6)]], options: { mode: 'flat-slide-rs-start' } },
  { name: 'turned rows', charts: [[knits(4), 'k k k TR .', 'TL k k', 'k k k', knits(4)]] },
  { name: 'lifted bars', charts: [[knits(2), 'k k', 'k m1l k', knits(3)]] },
  ...(['tube', 'hat', 'flat'] as const).map((form) => ({
    name: `round ${form}`,
    charts: [[knits(8), 'k k2tog k k k2tog k', knits(6), '1/1_LC > 1/1_RC > k k']],
    options: { mode: 'round' as const, form },
  })),
  { name: 'every built-in stitch and cable', charts: everyStitch() },
];

/** Text of every number and string of a value, typed arrays as lists; spans' shared-with
 *  lists as span indices (they point at each other). */
function canonical(value: unknown, spans: readonly YarnSpan[] = []): string {
  return JSON.stringify(value, (key, v: unknown) => {
    if (ArrayBuffer.isView(v)) return Array.from(v as unknown as ArrayLike<number>);
    if (key === 'sharesWith' && Array.isArray(v)) return v.map((s) => spans.indexOf(s as YarnSpan));
    return v;
  });
}

function outputDigest(charts: string[][], options: TestChartOptions | undefined, kernel?: CurveResampleKernel): string {
  const hash = createHash('sha256');
  const engine = new KnittingTopologyEngine();
  if (kernel) engine.useCurveResample(kernel);
  for (const rows of charts) {
    const { chart } = chartOf(rows, options);
    hash.update(canonical(buildFabricTopology(chart)));
    const spans: YarnSpan[] = [];
    const lines = engine.buildCenterlines(chart, {
      yarnRadius: R,
      subdivisionMultiplier: 2,
      spanCollector: spans,
      restScaleFor: engine.restScaleFor({ stitchWidth: W, rowHeight: H }),
      minRestScaleFor: (span) => engine.minRestScaleFor(span),
    });
    hash.update(canonical(spans, spans));
    hash.update(canonical(lines));
  }
  return hash.digest('hex');
}

test('the mesh, spans and centre-lines of the fixture charts are those recorded', () => {
  const digests = Object.fromEntries(FIXTURES.map((f) => [f.name, outputDigest(f.charts, f.options)]));
  if (process.env.TESK_RECORD_TOPOLOGY_DIGESTS === '1') {
    writeFileSync(DIGESTS, `${JSON.stringify(digests, null, 2)}\n`);
    return;
  }
  const recorded = JSON.parse(readFileSync(DIGESTS, 'utf8')) as Record<string, string>;
  assert.deepEqual(digests, recorded);
});

test('centre-lines resampled on the module are those recorded', async () => {
  const kernel = await loadBuiltCurveResample();
  const digests = Object.fromEntries(FIXTURES.map((f) => [f.name, outputDigest(f.charts, f.options, kernel)]));
  const recorded = JSON.parse(readFileSync(DIGESTS, 'utf8')) as Record<string, string>;
  assert.deepEqual(digests, recorded);
  assert.equal(kernel.usable, true);
});
