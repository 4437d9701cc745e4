import assert from 'node:assert/strict';
import { describe, it } from 'node:test';
import { strand } from './base-sketches.ts';
import { canonicalTangle, tangleFingerprint } from './canonical.ts';
import { assignOvers, findCrossings } from './crossings.ts';
import { doubleLoops } from './doubling.ts';
import { portLocation, portPosition, portSet } from './ports.ts';
import { ReachComposer } from './reach-composite.ts';
import { reachFragmentFor } from './reach-fragments.ts';
import { computeTemplate, templateFromJson, templateToJson } from './sketch-template.ts';
import { flipOversExceptSelf, mirrorSketch, purlView } from './sketch-transforms.ts';
import type { OverRule, TangleTemplate } from './tangle-types.ts';
import { DefaultTemplateStore, EditableTemplateStore } from './template-store.ts';
import { TEMPLATE_KEYS, tableSketch } from './template-table.ts';
import { validateSketch } from './validate-sketch.ts';

const sketch = (key: string): TangleTemplate => tableSketch(key)!;

/** Rules as a comparable set: "pair#index:overStrand". */
function ruleSet(s: TangleTemplate): string[] {
  return s.overs
    .map((r) => {
      const overId = r.over === 'a' ? r.a : r.b;
      const [lo, hi] = r.a <= r.b ? [r.a, r.b] : [r.b, r.a];
      return `${lo}|${hi}#${r.index}:${r.a === r.b ? r.over : overId}`;
    })
    .sort();
}

describe('ports', () => {
  it('places ports on the tile and names them for the mesh', () => {
    const cases: [number, number, string, [number, number]][] = [
      [1, 1, 'L', [0, 0.3]],
      [1, 1, 'p.r', [0, 0.1]],
      [2, 1, 'b1.l', [(1 + 0.3) / 2, 0]],
      [1, 3, 't2.ir', [(2 + 0.6) / 3, 1]],
      [1, 1, 're_t.il', [1, 0.88]],
      [2, 1, 'f1.r', [0.8, 0]],
    ];
    for (const [c, p, port, expected] of cases) {
      const [u, v] = portPosition(c, p, port);
      assert.ok(Math.abs(u - expected[0]) < 1e-12 && v === expected[1], `${port}: ${u},${v}`);
    }
    assert.deepEqual(portLocation(sketch('k2tog'), 'b1.l'), {
      edge: 'bottom',
      edgeIndex: 1,
      param: 0.30000000000000004,
    });
    assert.deepEqual(portLocation(sketch('m1l'), 'p.l'), { edge: 'right', edgeIndex: 0, param: 0.1 });
  });

  it('refuses ports a tile of that arity cannot have', () => {
    assert.throws(() => portPosition(1, 1, 'b1.l'), /^Error: port b1\.l out of range for arity 1->1$/);
    assert.throws(() => portPosition(1, 1, 'x.y'), /^Error: unknown port id: x\.y$/);
    assert.throws(() => portPosition(1, 1, 'b0.i3l'), /unknown port id/);
    assert.throws(() => portPosition(2, 1, 'f2.l'), /^Error: dip f2\.l on a tile with one stitch's dips$/);
  });

  it('lists the port set in its fixed order, with inner legs for nested loops', () => {
    assert.deepEqual(portSet(sketch('sl1yo')), ['L', 'R', 'b0.l', 'b0.r', 't0.l', 't0.r', 't0.il', 't0.ir']);
    assert.deepEqual(portSet(sketch('bole')), ['L', 'e.l', 'b0.l', 'b0.r']);
    assert.deepEqual(portSet(sketch('bol')), ['b0.l', 'b0.r', 'le_t.l', 'le_t.r']);
  });
});

describe('crossings and over/under rules', () => {
  const cross = (overs: OverRule[]): TangleTemplate => ({
    consumes: 1,
    produces: 1,
    strands: [
      strand('C0', 'b0.l', 'b0.r', [0.3, 0.35], [0.5, 0.5], [0.7, 0.35]),
      strand('W0', 'L', 't0.l', [0.44, 0.3], [0.44, 0.62]),
      strand('W1', 't0.r', 'R', [0.56, 0.62], [0.56, 0.3]),
    ],
    overs,
  });

  it('finds the knit crossings with signs from the rules', () => {
    const crossings = assignOvers(sketch('knit'));
    assert.equal(crossings.length, 4);
    const byPair = crossings.map((c) => `${c.aStrand}-${c.bStrand}:${c.index}:${c.overIsA ? 'a' : 'b'}`).sort();
    assert.deepEqual(byPair, ['0-1:0:a', '0-1:1:b', '0-2:0:b', '0-2:1:a']);
    assert.ok(crossings.every((c) => c.sign === 1 || c.sign === -1));
  });

  it('refuses missing, unmatched and tangent crossings with their texts', () => {
    assert.throws(() => assignOvers(cross([])), /^Error: no over\/under rule for crossing 0 of pair C0\|W0 at \(/);
    const extra: OverRule[] = [...sketch('knit').overs, { a: 'W0', b: 'W1', index: 0, over: 'a' }];
    assert.throws(() => assignOvers(cross(extra)), /^Error: over\/under rules matched no crossing: \[\{"a":"W0"/);
    const tangent: TangleTemplate = {
      consumes: 1,
      produces: 1,
      strands: [
        strand('C0', 'b0.l', 'b0.r', [0.3, 0.5], [0.4, 0.5], [0.5, 0.5], [0.6, 0.5], [0.7, 0.5]),
        strand('W0', 'L', 't0.l', [0.2, 0.49], [0.35, 0.495], [0.5, 0.5005], [0.65, 0.506], [0.8, 0.51], [0.4, 0.8]),
        strand('W1', 't0.r', 'R'),
      ],
      overs: [],
    };
    assert.throws(
      () => findCrossings(tangent),
      /^Error: tangent crossing between C0 and W0 near \(\d\.\d{3}, \d\.\d{3}\)$/,
    );
  });

  it('validates in order with the exact texts', () => {
    const knit = sketch('knit');
    const cases: [TangleTemplate, RegExp][] = [
      [{ ...knit, wraps: true, consumes: 2 }, /^Error: a wrapping tile sends its yarn down/],
      [{ ...knit, wrapped: 0 }, /^Error: a wrapped tile is wrapped by one or more stitches, got 0$/],
      [{ ...knit, turn: 'upL' }, /^Error: a turn face carries only the yarn and the loop on the hook/],
      [
        { ...knit, nested: { below: [1] } },
        /^Error: nested loops \{"below":\[1\]\} are not loops of a 1->1 tile, each at most 2 times$/,
      ],
      [{ ...knit, zHalfWidth: 0 }, /^Error: zHalfWidth must be a positive finite number$/],
      [{ ...knit, strands: knit.strands.slice(1) }, /^Error: port b0\.l used 0 times; must be exactly 1$/],
      [
        { ...knit, strands: [...knit.strands.slice(0, 2), { ...knit.strands[2]!, id: 'W0' }] },
        /^Error: duplicate strand ids$/,
      ],
      [{ ...knit, portAt: { L: 0.01 } }, /^Error: portAt L at 0\.01: keep it inside its edge$/],
      [{ ...knit, portAt: { 'b0.l': 0.5, 'b0.r': 0.51 } }, /^Error: portAt puts b0\.l and b0\.r on top of each other$/],
      [{ ...knit, portAt: { 'b0.l': 0.8 } }, /^Error: portAt reorders the bottom edge: b0\.r, b0\.l;/],
    ];
    for (const [s, message] of cases) assert.throws(() => validateSketch(s), message);
  });
});

describe('transforms', () => {
  it('mirroring twice gives the strands and rules back', () => {
    for (const key of ['knit', 'ktbl', 'k2tog', 'sk2p', 'kfb', 'pfb', 'm1l', 'bol', 'sl1yo']) {
      const source = sketch(key);
      const twice = mirrorSketch(mirrorSketch(source));
      assert.deepEqual(
        twice.strands.map((s) => [s.id, s.from, s.to, s.points.map(([u, v]) => [Number(u.toFixed(9)), v])]),
        source.strands.map((s) => [s.id, s.from, s.to, s.points.map(([u, v]) => [Number(u.toFixed(9)), v])]),
        key,
      );
      assert.deepEqual(ruleSet(twice), ruleSet(source), key);
    }
  });

  it('one mirroring inverts a self crossing and keeps the others on the same strand', () => {
    const ktbl = sketch('ktbl');
    const mirrored = mirrorSketch(ktbl);
    assert.equal(mirrored.overs.find((r) => r.a === 'C0' && r.b === 'C0')!.over, 'a');
    assert.equal(ktbl.overs.find((r) => r.a === 'C0' && r.b === 'C0')!.over, 'b');
    assert.equal(tangleFingerprint(canonicalTangle(mirrored)).length > 0, true);
  });

  it('the purl view inverts every rule; flip keeps self rules', () => {
    const knit = sketch('knit');
    assert.deepEqual(
      purlView(knit).overs.map((r) => r.over),
      knit.overs.map((r) => (r.over === 'a' ? 'b' : 'a')),
    );
    const flipped = flipOversExceptSelf(sketch('pfb'));
    const self = (s: TangleTemplate) => s.overs.filter((r) => r.a === r.b);
    assert.deepEqual(self(flipped), self(sketch('pfb')));
    // ptbl and p2tog: purl views of mirrored bases invert every rule between two strands.
    for (const [derived, base] of [
      ['ptbl', 'ktbl'],
      ['p2tog', 'k2tog'],
    ] as const) {
      const mirrored = mirrorSketch(sketch(base));
      const ptbl = sketch(derived);
      ptbl.overs.forEach((r, i) => {
        const m = mirrored.overs[i]!;
        assert.equal(r.over, m.a === m.b ? (m.over === 'a' ? 'b' : 'a') : m.over === 'a' ? 'b' : 'a');
      });
    }
  });

  it('byo and co differ only in the strand on top and the height of their points', () => {
    const byo = sketch('byo');
    const co = sketch('co');
    assert.deepEqual(
      byo.strands.map((s) => [s.from, s.to]),
      co.strands.map((s) => [s.from, s.to]),
    );
    assert.equal(byo.overs[0]!.over, 'a');
    assert.equal(co.overs[0]!.over, 'b');
    assert.equal(byo.strands[0]!.points[0]![1], 0.675);
    assert.equal(co.strands[0]!.points[0]![1], 0.625);
  });
});

describe('doubling', () => {
  it('knit~0 adds C0i from b0.il to b0.ir and nests loop 0 below once', () => {
    const doubled = doubleLoops(sketch('knit'), [0]);
    const copy = doubled.strands.find((s) => s.id === 'C0i');
    assert.deepEqual([copy?.from, copy?.to], ['b0.il', 'b0.ir']);
    assert.deepEqual(doubled.nested, { below: [0], above: [] });
    assert.deepEqual(doubled.ribbons, { C0: 'C0', C0i: 'C0' });
    assert.equal(assignOvers(doubled).length, 8);
  });

  it('allows two inner copies of a loop and refuses a third before any geometry', () => {
    const twice = doubleLoops(sketch('knit'), [0, 0]);
    assert.ok(twice.strands.some((s) => s.id === 'C0ii'));
    assert.throws(
      () => doubleLoops(sketch('knit'), [0, 0, 0]),
      /^Error: consumed loop 0 has 3 strands already; one more is not built$/,
    );
    assert.throws(() => doubleLoops(twice, [0]), /^Error: consumed loop 0 has 3 strands already/);
  });

  it('refuses loops that cross themselves or are not one of the doubled shapes', () => {
    assert.throws(
      () => doubleLoops(sketch('ktbl'), [0]),
      /^Error: strand C0 crosses itself; doubling it is not built$/,
    );
    assert.throws(() => doubleLoops({ ...sketch('knit'), nested: true }, [0]), /every loop is nested is not built/);
    const store = new DefaultTemplateStore();
    for (const id of ['sl1yo~0', 'bol~0', 'bor~0', 'k2tog~0.1', 'purl~0.0'])
      assert.ok(store.template(id).segments.length > 0, id);
  });
});

describe('template table and stores', () => {
  it("builds every key, and derived keys keep their bases' crossing counts", () => {
    assert.equal(TEMPLATE_KEYS.length, 76);
    const store = new DefaultTemplateStore();
    const count = (key: string) => canonicalTangle(sketch(key)).signs.length;
    for (const key of TEMPLATE_KEYS) assert.equal(store.template(key).segments.length, sketch(key).strands.length, key);
    const derived: [string, string][] = [
      ['purl', 'knit'],
      ['ptbl', 'ktbl'],
      ['ssk', 'k2tog'],
      ['p3tog', 'k3tog'],
      ['ssssp', 'k4tog'],
      ['dsd', 'sk2p'],
      ['cddp', 'cdd'],
      ['m1rp', 'm1l'],
      ['pkp', 'kpk'],
      ['pbf', 'kfb'],
      ['bor', 'bol'],
    ];
    for (const [d, b] of derived) assert.equal(count(d), count(b), d);
    assert.equal(sketch('msd3').overs.length, 12);
  });

  it('gives a sketch without crossings a template without lift', () => {
    const template = computeTemplate(sketch('yo'));
    assert.ok(template.segments.every((s) => s.controlPoints.every((p) => p.z === 0)));
    assert.deepEqual(templateFromJson(templateToJson(template)), template);
    assert.throws(() => templateFromJson('{}'), /^Error: Template must have segments array$/);
    assert.throws(
      () => templateFromJson('{"segments":[{}]}'),
      /^Error: Each segment needs start, end, and controlPoints$/,
    );
  });

  it('has reach fragments up to three loops and generated ones for Christmas trees', () => {
    assert.equal(reachFragmentFor('br4stinc', sketch('br4stinc'), 'left'), null);
    assert.equal(reachFragmentFor('knit', sketch('knit'), 'right')!.strands[0]!.id, 'RR');
    assert.equal(reachFragmentFor('cti6', sketch('cti6'), 'left')!.loopsPerCell, 7);
    assert.equal(reachFragmentFor('bole', sketch('bole'), 'left')!.overs.length, 4);
  });

  it('answers ids without a sketch and lets an editable store replace one', () => {
    const store = new EditableTemplateStore();
    assert.equal(store.hasTemplate('nonesuch'), false);
    assert.throws(() => store.template('nonesuch'), /^Error: no tangle geometry for stitch "nonesuch"$/);
    assert.equal(store.cacheKeyFor('knit~0'), '1:0');
    const before = store.template('knit');
    store.setSketch('knit', purlView(sketch('knit')));
    assert.equal(store.cacheKeyFor('knit'), '1:1');
    assert.notDeepEqual(store.template('knit'), before);
    assert.throws(
      () =>
        store.setSketch('knit', {
          ...sketch('knit'),
          strands: [...sketch('knit').strands, strand('RL', 'le_t.l', 'le_t.r')],
        }),
      /already carries reach fragment RL/,
    );
    store.setStyle({ crossingClearance: 2 });
    assert.equal(store.cacheKeyFor('knit'), '2:1');
    assert.ok(store.hasBarPorts('m1r'));
  });

  it('lets an editable store replace or remove a reach fragment, which the composer takes next', () => {
    const store = new EditableTemplateStore();
    const composer = new ReachComposer();
    const left = [{ side: 'left' as const, paired: false }];
    const knit = sketch('knit');
    const before = composer.composite('knit', left, store)!.frag.left!;
    const moved = {
      ...reachFragmentFor('knit', knit, 'left')!,
      strands: [strand('RL', 'le_t.l', 'le_t.r', [0.66, 0.76], [0.56, 0.86])],
    };

    assert.throws(
      () => store.setReachFragment('knit', knit, 'left', { ...moved, loopsPerCell: 2 }),
      /^Error: reach fragment arity must match its host$/,
    );
    assert.equal(store.cacheKeyFor('knit'), '1:0');
    assert.deepEqual(composer.composite('knit', left, store)!.frag.left, before);

    store.setReachFragment('knit', knit, 'left', moved);
    assert.equal(store.cacheKeyFor('knit~0'), '1:1');
    const after = composer.composite('knit', left, store)!.frag.left!;
    assert.notDeepEqual(after.controlPoints, before.controlPoints);
    const right = [{ side: 'right' as const, paired: false }];
    assert.deepEqual(
      composer.composite('knit', right, store),
      new ReachComposer().composite('knit', right, new DefaultTemplateStore()),
    );

    store.setReachFragment('knit', knit, 'left', null);
    assert.equal(composer.composite('knit', left, store), null);

    // A fragment outlives no change of its host's loops.
    store.setReachFragment('knit', knit, 'left', moved);
    store.setSketch('knit', sketch('kfb'));
    assert.throws(() => composer.composite('knit', left, store), /^Error: reach fragment arity must match its host$/);
  });
});
