import assert from 'node:assert/strict';
import { describe, it } from 'node:test';
import { createStitchLibrary, type StitchDefinition } from '../chart-model/api.ts';
import { chartOf, knits, rowOf } from '../chart-problems/test-charts.ts';
import { buildPasses, refuseAndExpand, type Pass } from './stitch-passes.ts';
import type { TopologyChart } from './topology-chart.ts';

function passesOf(rows: string[], options: Parameters<typeof chartOf>[1] = {}): Pass[] {
  return buildPasses(refuseAndExpand(chartOf(rows, options).chart));
}

const ids = (pass: Pass) => pass.stitches.map((s) => s.tangleId ?? s.stitchId).join(' ');

describe('stitch passes', () => {
  it('adds a cast-on and a closing pass around one flat knit row', () => {
    const passes = passesOf([knits(3)]);
    assert.deepEqual(
      passes.map((p) => [p.side, p.continuation, p.heightScale, ids(p)]),
      [
        ['RS', 'selvedge-turn', 0.5, 'co co co'],
        ['RS', 'selvedge-turn', 1, 'knit knit knit'],
        ['WS', 'selvedge-turn', 0.5, 'bor bor bore'],
      ],
    );
    assert.deepEqual(passes[1]!.stitches[2]!.chartCell, { row: 0, col: 2, stitchId: 'knit' });
  });

  it('takes a first row of cast-ons as the cast-on pass', () => {
    const passes = passesOf(['co co', 'k k']);
    assert.equal(passes.length, 3);
    assert.equal(passes[0]!.heightScale, 0.5);
    assert.equal(passes[0]!.stitches[0]!.chartCell?.row, 0);
  });

  it('turns bind-off runs at the row ends into bol and bor whatever the side', () => {
    assert.equal(ids(passesOf([knits(5), 'k k bo bo bo'])[2]!), 'knit knit bol bol bol');
    assert.equal(ids(passesOf([knits(5), 'bo bo bo k k'])[2]!), 'bor bor bor knit knit');
    // A row made only of bind-offs ends in the terminal variant and needs no closing pass.
    const all = passesOf([knits(3), 'bo bo bo']);
    assert.equal(all.length, 3);
    assert.equal(ids(all[2]!), 'bor bor bore');
  });

  it('tags stitches worked over yarn overs with doubling tangle ids', () => {
    const passes = passesOf([knits(2), 'sl1yo k', 'sl1yo k', 'k k']);
    assert.equal(ids(passes[3]!), 'sl1yo~0 knit');
    assert.equal(ids(passes[4]!), 'knit~0.0 knit');
    const closing = passesOf([knits(2), 'sl1yo k']);
    assert.equal(ids(closing[closing.length - 1]!), 'bole~0 bol');
  });

  it('closes a hat with one cinch per live loop and no end substitution', () => {
    const passes = passesOf([knits(4)], { mode: 'round', form: 'hat' });
    assert.deepEqual(
      passes.map((p) => p.continuation),
      ['seam-wrap', 'seam-wrap', 'seam-wrap'],
    );
    assert.equal(ids(passes[2]!), 'cinch cinch cinch cinch');
  });

  it('ends a pass at a turn marker and works on from there on the other side', () => {
    const passes = passesOf([knits(4), 'k k TR . .', 'k k', knits(4)]);
    assert.deepEqual(
      passes.slice(1).map((p) => [p.side, p.continuation, p.stitches.length]),
      [
        ['RS', 'selvedge-turn', 4],
        ['WS', 'mid-course-turn', 2],
        ['RS', 'selvedge-turn', 2],
        ['WS', 'selvedge-turn', 4],
        // In a chart with turns the closing side follows the last pass's side.
        ['WS', 'selvedge-turn', 4],
      ],
    );
  });

  it('expands a cable into one face per column with its crossing', () => {
    const passes = passesOf([knits(4), '2/2_LC > > >']);
    const cable = passes[2]!.stitches;
    assert.deepEqual(
      cable.map((s) => [s.stitchId, s.inputPorts, s.depthSign, s.cableTravel, s.cableInputCol, s.cableSpanId]),
      [
        ['knit', [2], 1, 2, 2, 65536],
        ['knit', [3], 1, 2, 3, 65536],
        ['knit', [0], -1, 2, 0, 65536],
        ['knit', [1], -1, 2, 1, 65536],
      ],
    );
  });

  it('refuses charts without yarns or with problems', () => {
    const { chart } = chartOf([knits(2), 'k2tog k2tog']);
    assert.throws(() => refuseAndExpand(chart), /^Error: chart cannot be knitted: /);
    const noYarns = new Proxy(chartOf([knits(2)]).chart, {
      get: (t, k) => (k === 'yarns' ? [] : Reflect.get(t, k, t)),
    }) as unknown as TopologyChart;
    assert.throws(() => refuseAndExpand(noYarns), /^Error: buildFabricTopology: chart has no yarns$/);
  });

  it('refuses a stitch declaring more loops than the widest stitch, naming its cell', () => {
    const library = createStitchLibrary();
    const wide: StitchDefinition = {
      ...library.get('knit')!,
      id: 'huge',
      stitchesConsumed: 1,
      stitchesProduced: 1_000_000,
    };
    library.set('huge', wide);
    const { chart } = chartOf([knits(2)]);
    const rows = [rowOf('k k', 0), rowOf('k huge', 1)];
    const hostile = new Proxy(chart, {
      get: (t, k) => (k === 'stitchLibrary' ? library : Reflect.get(t, k, t)),
    }) as unknown as TopologyChart;
    assert.throws(
      () => buildPasses({ chart: hostile, rows, sourceCols: rows.map((r) => r.map((_, i) => i)) }),
      /^Error: chart cell \(1, 1\) holds stitch "huge" working 1 -> 1000000 loops; a stitch works at most 16$/,
    );
  });
});
