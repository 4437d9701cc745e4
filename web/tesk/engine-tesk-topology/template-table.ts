// The template table: every stitch kind the engine renders, mapped to its sketch through the
// base sketches, the generated families and the mirror / purl / flip transforms. A sketch is
// derived the first time its key is asked for (loading the engine derives none); the keys
// are checked against the table when this module loads.
import { BASE_SKETCHES } from './base-sketches.ts';
import { briocheFourStitchDecrease, christmasTree, multiStitchDecrease } from './generated-sketches.ts';
import { flipOversExceptSelf, mirrorSketch, purlView } from './sketch-transforms.ts';
import type { TangleTemplate } from './tangle-types.ts';
import { TEMPLATE_KEYS } from './template-keys.ts';

export { TEMPLATE_KEYS };

function base(name: string): TangleTemplate {
  const sketch = BASE_SKETCHES[name];
  if (sketch === undefined) throw new Error(`no base sketch ${name}`);
  return sketch;
}

/** brcdd: cdd with the fourth point of its first loop moved. */
function briocheCentredDecrease(): TangleTemplate {
  const cdd = base('cdd');
  return {
    ...cdd,
    strands: cdd.strands.map((s) =>
      s.id === 'C0' ? { ...s, points: s.points.map((p, i) => (i === 3 ? ([0.54, 0.35] as const) : p)) } : s,
    ),
  };
}

/** A value computed on its first call and kept. */
function once<T>(make: () => T): () => T {
  let value: T | undefined;
  return () => (value ??= make());
}

function buildTable(): ReadonlyMap<string, () => TangleTemplate> {
  const table = new Map<string, () => TangleTemplate>();
  const set = (keys: string[], sketch: () => TangleTemplate) => {
    const shared = once(sketch);
    keys.forEach((k) => table.set(k, shared));
  };
  const mirrorOf = (name: string) => mirrorSketch(base(name));
  set(['knit', 'brk'], () => base('knit'));
  set(['purl', 'brp'], () => purlView(base('knit')));
  set(['ktbl'], () => base('ktbl'));
  set(['ptbl'], () => purlView(mirrorOf('ktbl')));
  set(['sl1b'], () => base('sl1b'));
  set(['sl1f'], () => purlView(base('sl1b')));
  set(['sl1kb'], () => base('sl1kb'));
  set(['sl1kf'], () => base('sl1kf'));
  for (const own of ['yo', 'yo2', 'byo', 'co', 'bole', 'bore', 'cinch', 'sl1yo', 'sl2yo', 'brk2'])
    set([own], () => base(own));
  set(['bol'], () => base('bol'));
  set(['bor'], () => mirrorOf('bol'));
  const k2tog = once(() => base('k2tog'));
  const k2togMirror = once(() => mirrorSketch(k2tog()));
  set(['k2tog', 'brk2tog'], k2tog);
  set(['p2tog', 'brp2tog'], () => purlView(k2togMirror()));
  set(['ssk', 'brssk'], k2togMirror);
  set(['ssp', 'brssp'], () => purlView(k2tog()));
  const k3tog = once(() => base('k3tog'));
  const k3togMirror = once(() => mirrorSketch(k3tog()));
  set(['k3tog', 'brk3tog'], k3tog);
  set(['p3tog', 'brp3tog'], () => purlView(k3togMirror()));
  set(['sssk', 'brsssk'], k3togMirror);
  set(['sssp', 'brsssp'], () => purlView(k3tog()));
  const k4tog = once(() => base('k4tog'));
  const k4togMirror = once(() => mirrorSketch(k4tog()));
  set(['k4tog'], k4tog);
  set(['p4tog'], () => purlView(k4togMirror()));
  set(['ssssk'], k4togMirror);
  set(['ssssp'], () => purlView(k4tog()));
  set(['sk2p', 'brlsldec'], () => base('sk2p'));
  set(['dsd', 'brrsldec'], () => mirrorOf('sk2p'));
  set(['cdd'], () => base('cdd'));
  set(['cddp'], () => purlView(base('cdd')));
  const brcdd = once(briocheCentredDecrease);
  set(['brcdd'], brcdd);
  set(['brcddp'], () => purlView(brcdd()));
  set(['brp2'], () => purlView(base('brk2')));
  set(['k1yok1', 'brkyobrk'], () => base('k1yok1'));
  for (const own of ['br4stinc', 'ctrdblinc', 'bunnyears', 'bunnyearsbk']) set([own], () => base(own));
  set(['kfb'], () => base('kfb'));
  set(['pfb'], () => base('pfb'));
  set(['kbf'], () => purlView(base('pfb')));
  set(['pbf'], () => purlView(base('kfb')));
  set(['kfbf'], () => base('kfbf'));
  set(['pfbf'], () => flipOversExceptSelf(base('kfbf')));
  set(['kpk'], () => base('kpk'));
  set(['pkp'], () => flipOversExceptSelf(base('kpk')));
  set(['m1l'], () => base('m1l'));
  set(['m1r'], () => mirrorOf('m1l'));
  set(['m1lp'], () => purlView(mirrorOf('m1l')));
  set(['m1rp'], () => purlView(base('m1l')));
  set(['cti2'], () => christmasTree(2));
  set(['cti4'], () => base('cti4'));
  // At the default bump width the lifts of cti6's tight wraps cancel where they meet; the
  // narrower bump of cti4 keeps every crossing decided.
  set(['cti6'], () => ({ ...christmasTree(6), zHalfWidth: 0.08 }));
  set(['msd3'], () => multiStitchDecrease(3));
  set(['msd5'], () => multiStitchDecrease(5));
  set(['msd7'], () => multiStitchDecrease(7));
  set(['br4stdec'], () => briocheFourStitchDecrease());
  for (const key of TEMPLATE_KEYS) if (!table.has(key)) throw new Error(`template key ${key} has no sketch`);
  return table;
}

const TABLE = buildTable();

/** The built-in sketch of a template key, or null. */
export function tableSketch(key: string): TangleTemplate | null {
  return TABLE.get(key)?.() ?? null;
}
