// The structural checks a sketch must pass before its crossings mean anything, in a fixed
// order so the first broken expectation is the one reported.
import { parsePort, portEdge, portSet, sketchPortPosition } from './ports.ts';
import type { Edge, TangleTemplate } from './tangle-types.ts';

const NEST_LIMIT = 2;

function isWholeAtLeast(n: unknown, min: number): boolean {
  return typeof n === 'number' && Number.isInteger(n) && n >= min;
}

export function validateSketch(sketch: TangleTemplate): void {
  const { consumes, produces, nested } = sketch;
  if (sketch.wraps && (consumes > 1 || (consumes === 1 && (nested === true || nested === 'below')))) {
    throw new Error(
      'a wrapping tile sends its yarn down; it consumes no loop, or the one-loop V of the chain it stands on',
    );
  }
  if (
    sketch.passes !== undefined &&
    !(
      isWholeAtLeast(sketch.passes, 1) &&
      consumes === 1 &&
      produces === 0 &&
      sketch.yarnless === true &&
      nested === undefined &&
      !sketch.wraps &&
      sketch.wrapped === undefined &&
      sketch.lead === undefined
    )
  ) {
    throw new Error(
      "an inc stitches are worked under a chain through is yarnless, takes the chain's V and makes no loop: consumes 1, produces 0, passes one or more",
    );
  }
  if (sketch.wrapped !== undefined) {
    if (!isWholeAtLeast(sketch.wrapped, 1)) {
      throw new Error(`a wrapped tile is wrapped by one or more stitches, got ${sketch.wrapped}`);
    }
    if (produces !== 1 || nested !== undefined) {
      throw new Error('a wrapped tile is a chain or the ring: one single-loop top');
    }
  }
  if (
    sketch.turn !== undefined &&
    (consumes > 0 ||
      produces > 0 ||
      sketch.lead !== undefined ||
      nested !== undefined ||
      sketch.wraps ||
      sketch.wrapped !== undefined ||
      sketch.yarnless ||
      sketch.terminal !== undefined ||
      sketch.bar ||
      sketch.apexDouble ||
      sketch.reach !== undefined)
  ) {
    throw new Error('a turn face carries only the yarn and the loop on the hook: no loops, no other port flags');
  }
  if (typeof nested === 'object') {
    const fits = (list: readonly number[] | undefined, arity: number) =>
      (list ?? []).every(
        (i) => Number.isInteger(i) && i >= 0 && i < arity && (list ?? []).filter((j) => j === i).length <= NEST_LIMIT,
      );
    if (!fits(nested.below, consumes) || !fits(nested.above, produces)) {
      throw new Error(
        `nested loops ${JSON.stringify(nested)} are not loops of a ${consumes}->${produces} tile, each at most ${NEST_LIMIT} times`,
      );
    }
  }
  if (sketch.zHalfWidth !== undefined && !(Number.isFinite(sketch.zHalfWidth) && sketch.zHalfWidth > 0)) {
    throw new Error('zHalfWidth must be a positive finite number');
  }
  const ports = portSet(sketch);
  const known = new Set(ports);
  const uses = new Map<string, number>();
  for (const strand of sketch.strands) {
    for (const port of [strand.from, strand.to]) {
      if (!known.has(port)) throw new Error(`strand ${strand.id} uses unknown port ${port}`);
      uses.set(port, (uses.get(port) ?? 0) + 1);
    }
  }
  for (const port of ports) {
    const count = uses.get(port) ?? 0;
    if (count !== 1) throw new Error(`port ${port} used ${count} times; must be exactly 1`);
  }
  if (new Set(sketch.strands.map((s) => s.id)).size !== sketch.strands.length) throw new Error('duplicate strand ids');
  if (sketch.portAt !== undefined) checkPortAt(sketch, ports);
}

function checkPortAt(sketch: TangleTemplate, ports: readonly string[]): void {
  if (sketch.turn !== undefined) {
    throw new Error("a turn face's ports are where its corner puts them; moving them is not built");
  }
  const portAt = sketch.portAt ?? {};
  for (const [port, value] of Object.entries(portAt)) {
    if (!ports.includes(port)) throw new Error(`portAt moves ${port}, which the tile does not have`);
    if (!(Number.isFinite(value) && value >= 0.02 && value <= 0.98)) {
      throw new Error(`portAt ${port} at ${value}: keep it inside its edge`);
    }
  }
  const home: TangleTemplate = { ...sketch, portAt: undefined };
  const edges: Edge[] = ['left', 'right', 'bottom', 'top'];
  for (const edge of edges) {
    const onEdge = ports.filter((p) => parsePort(p) !== null && portEdge(p) === edge);
    if (!onEdge.some((p) => portAt[p] !== undefined)) continue;
    const along = (s: TangleTemplate, p: string) => {
      const [u, v] = sketchPortPosition(s, p);
      return edge === 'left' || edge === 'right' ? v : u;
    };
    const homeOrder = [...onEdge].sort((a, b) => along(home, a) - along(home, b));
    const movedOrder = [...onEdge].sort((a, b) => along(sketch, a) - along(sketch, b));
    if (homeOrder.some((p, i) => movedOrder[i] !== p)) {
      throw new Error(
        `portAt reorders the ${edge} edge: ${movedOrder.join(', ')}; its ports keep the order ${homeOrder.join(', ')}, as a neighbour's meet them`,
      );
    }
    for (let i = 1; i < movedOrder.length; i++) {
      if (along(sketch, movedOrder[i]!) - along(sketch, movedOrder[i - 1]!) < 0.02) {
        throw new Error(`portAt puts ${movedOrder[i - 1]} and ${movedOrder[i]} on top of each other`);
      }
    }
  }
}
