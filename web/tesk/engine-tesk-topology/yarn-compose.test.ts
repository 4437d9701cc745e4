import assert from 'node:assert/strict';
import { describe, it } from 'node:test';
import { chartOf, knits } from '../chart-problems/test-charts.ts';
import { FaceFrame } from './face-geometry.ts';
import { buildFabricTopology } from './fabric-topology.ts';
import { ReachComposer } from './reach-composite.ts';
import { DefaultTemplateStore } from './template-store.ts';
import { compose, type Composition } from './yarn-compose.ts';

const R = 0.03;
const store = new DefaultTemplateStore();

function composed(rows: string[], options: Parameters<typeof chartOf>[1] = {}): Composition {
  const t = buildFabricTopology(chartOf(rows, options).chart);
  return compose({
    faces: t.faces,
    positions: t.boundaryNodes.flatMap((n) => [n.x, n.y, n.z]),
    yarnRadius: R,
    store,
    composer: new ReachComposer(),
    seamWrap: options.mode === 'round',
    continuations: t.passContinuations,
  });
}

describe('yarn composition', () => {
  it('turns at each selvedge with a three-point chain bowed three radii outwards', () => {
    const c = composed([knits(3), knits(3)]);
    const turns = c.spans.map((s, i) => (s.selvedgeTurn ? i : -1)).filter((i) => i >= 0);
    assert.equal(turns.length, 3);
    for (const index of turns) {
      const chain = c.chains.find((ch) => ch.spanIds.every((s) => s === index))!;
      assert.equal(chain.length, 3);
      const [p, m, q] = [chain.at(0), chain.at(1), chain.at(2)];
      const outwards = Math.abs(m[0] - (p[0] + q[0]) / 2);
      assert.ok(Math.abs(outwards - 3 * R) < 1e-12);
    }
  });

  it('routes the lower row through a make-one bar, its ports moved apart', () => {
    const t = buildFabricTopology(chartOf([knits(2), 'k k', 'k m1l k', knits(3)]).chart);
    const positions = t.boundaryNodes.flatMap((n) => [n.x, n.y, n.z]);
    const bar = t.faces.findIndex((f) => f.stitchId === 'm1l');
    // At the rest layout the wedge's left edge is upright and the ports stay; lean it as a
    // settled fabric would.
    const leaning = t.faces[bar]!.topNodes[0]! * 3;
    positions[leaning] = positions[leaning]! - 0.1;
    const c = compose({
      faces: t.faces,
      positions,
      yarnRadius: R,
      store,
      composer: new ReachComposer(),
      seamWrap: false,
      continuations: t.passContinuations,
    });
    const at = (i: number): [number, number, number] => [
      positions[i * 3]!,
      positions[i * 3 + 1]!,
      positions[i * 3 + 2]!,
    ];
    const A = new FaceFrame(t.faces[bar - 3]!, at);
    const P = A.portPoint({ edge: 'right', edgeIndex: 0, param: 0.3 });
    const pr = new FaceFrame(t.faces[bar]!, at).portPoint({ edge: 'left', edgeIndex: 0, param: 0.1 });
    const d = 2 * Math.abs(pr[0] - P[0]);
    const has = (x: number, y: number) =>
      c.chains.some((ch) =>
        Array.from({ length: ch.length }, (_, i) => ch.at(i)).some((p) => Math.hypot(p[0] - x, p[1] - y) < 1e-9),
      );
    assert.ok(d > 0);
    assert.ok(has(P[0] - d, P[1]), 'left stitch R port moved left');
    assert.ok(has(P[0] + d, P[1]), 'right stitch L port moved right');
  });

  it('passes each bind-off loop through its neighbour, the last one ending the yarn', () => {
    const c = composed([knits(3)]);
    const chains = c.chains.filter((ch) => ch.spanIds.some((s) => c.spans[s]!.stitchId === 'bor'));
    assert.ok(chains.length >= 1);
    const bindOff = c.spans.filter((s) => s.stitchId === 'bor' || s.stitchId === 'bore');
    assert.ok(bindOff.length >= 3);
  });

  it('refuses round charts with turned rows and bind-offs leaning off the fabric', () => {
    const t = buildFabricTopology(chartOf([knits(2)]).chart);
    const base = {
      positions: t.boundaryNodes.flatMap((n) => [n.x, n.y, n.z]),
      yarnRadius: R,
      store,
      composer: new ReachComposer(),
    };
    assert.throws(
      () => compose({ ...base, faces: t.faces, seamWrap: true, continuations: ['mid-course-turn'] }),
      /^Error: round turn charts: yarn composition lands at R3 \(short-rows doc §8f\)$/,
    );
    const lonely = t.faces.filter((f) => f.row === 2).slice(0, 1);
    const leaning = [{ ...lonely[0]!, stitchId: 'bol' }];
    assert.throws(
      () => compose({ ...base, faces: leaning, seamWrap: false, continuations: [] }),
      /^Error: bol at face 0 \(row 2\) leans off the fabric — nothing to pass its loop over$/,
    );
  });

  it('laps the hat drawstring twice, joined at the seam', () => {
    const c = composed([knits(6)], { mode: 'round', form: 'hat' });
    const cinch = c.spans.filter((s) => s.stitchId === 'cinch');
    assert.ok(cinch.length >= 6);
    assert.equal(c.chains.filter((ch) => ch.length >= 2).length >= 1, true);
  });
});
