// Ports of a tangle sketch: where each named port sits on the unit tile, which ports a tile
// has, how a template names a port for the mesh, and the mirror image of a port.
import type { Edge, NestedLoops, PortLocation, ReachSide, TangleTemplate } from './tangle-types.ts';

const LEG_OFFSET: Readonly<Record<string, number>> = { l: 0.3, il: 0.4, i2l: 0.45, i2r: 0.55, ir: 0.6, r: 0.7 };

const FIXED_PORTS: Readonly<Record<string, readonly [number, number]>> = {
  L: [0, 0.3],
  R: [1, 0.3],
  'p.r': [0, 0.1],
  'p.l': [1, 0.1],
  'wu.l': [0, 0.5],
  'wu.r': [1, 0.5],
  'll.lo': [0, 0.6],
  'll.hi': [0, 0.8],
  'lr.lo': [1, 0.6],
  'lr.hi': [1, 0.8],
  'e.l': [0, 0.98],
  'e.r': [1, 0.98],
  'le_t.l': [0, 0.8],
  'le_t.il': [0, 0.84],
  'le_t.ir': [0, 0.88],
  'le_t.r': [0, 0.92],
  're_t.r': [1, 0.8],
  're_t.ir': [1, 0.84],
  're_t.il': [1, 0.88],
  're_t.l': [1, 0.92],
};

/** Legs of a loop by nesting level: [left, right]. */
export function legsAtLevel(level: number): readonly [string, string] {
  if (level === 0) return ['l', 'r'];
  if (level === 1) return ['il', 'ir'];
  if (level === 2) return ['i2l', 'i2r'];
  throw new Error(`a loop has no legs at level ${level}`);
}

export type ParsedPort =
  | { readonly kind: 'fixed'; readonly name: string }
  | { readonly kind: 'loop'; readonly edge: 'b' | 't'; readonly index: number; readonly leg: string }
  | { readonly kind: 'dip'; readonly slot: number; readonly side: 'l' | 'r' }
  | { readonly kind: 'reachSlot'; readonly slot: number; readonly side: 'l' | 'r' }
  | { readonly kind: 'corner'; readonly tb: 't' | 'b'; readonly lr: 'l' | 'r'; readonly which: 'y' | 'lo' | 'hi' };

export function parsePort(port: string): ParsedPort | null {
  if (Object.prototype.hasOwnProperty.call(FIXED_PORTS, port)) return { kind: 'fixed', name: port };
  let m = /^([bt])(\d+)\.(l|il|i2l|i2r|ir|r)$/.exec(port);
  if (m) return { kind: 'loop', edge: m[1] as 'b' | 't', index: Number(m[2]), leg: m[3]! };
  m = /^([fr])(\d+)\.([lr])$/.exec(port);
  if (m) {
    const slot = Number(m[2]);
    const side = m[3] as 'l' | 'r';
    return m[1] === 'f' ? { kind: 'dip', slot, side } : { kind: 'reachSlot', slot, side };
  }
  m = /^c([tb])([lr])\.(y|lo|hi)$/.exec(port);
  if (m) return { kind: 'corner', tb: m[1] as 't' | 'b', lr: m[2] as 'l' | 'r', which: m[3] as 'y' | 'lo' | 'hi' };
  return null;
}

/** u of slot k, side s, among the slots of n stitches. */
export function slotU(n: number, k: number, side: 'l' | 'r'): number {
  if (!Number.isInteger(n) || n < 1) throw new Error(`reach slots need one or more wrapping stitches, got ${n}`);
  if (!Number.isInteger(k) || k < 0 || k > 2 * n - 1) {
    throw new Error(`reach slot ${k} out of range for ${n} wrapping stitches`);
  }
  const pitch = Math.min(0.04, 0.24 / (4 * n - 1));
  return 0.5 + (2 * k + (side === 'r' ? 1 : 0) - (4 * n - 1) / 2) * pitch;
}

const CORNER_U: Readonly<Record<string, number>> = { y: 0.3, lo: 0.6, hi: 0.8 };

/** Position of a port on a tile of the given arity. */
export function portPosition(
  consumes: number,
  produces: number,
  port: string,
  wrapped?: number,
  passes?: number,
): [number, number] {
  const parsed = parsePort(port);
  if (parsed === null) throw new Error(`unknown port id: ${port}`);
  switch (parsed.kind) {
    case 'fixed': {
      const [u, v] = FIXED_PORTS[parsed.name]!;
      return [u, v];
    }
    case 'loop': {
      const arity = parsed.edge === 'b' ? consumes : produces;
      if (parsed.index >= arity) throw new Error(`port ${port} out of range for arity ${consumes}->${produces}`);
      return [(parsed.index + LEG_OFFSET[parsed.leg]!) / arity, parsed.edge === 'b' ? 0 : 1];
    }
    case 'dip': {
      if (consumes === 1) return [slotU(Math.max(1, passes ?? 0), parsed.slot, parsed.side), 0];
      if (parsed.slot > 1) throw new Error(`dip f${parsed.slot}.${parsed.side} on a tile with one stitch's dips`);
      return [0.2 + 0.4 * parsed.slot + (parsed.side === 'r' ? 0.2 : 0), 0];
    }
    case 'reachSlot': {
      if (passes !== undefined) {
        if (parsed.slot >= 2 * passes) throw new Error(`dip slot ${port} out of range for ${passes} stitches`);
        const d = (parsed.slot % 2 === 0 ? 0.2 : 0.6) + (parsed.side === 'r' ? 0.2 : 0);
        return [(Math.floor(parsed.slot / 2) + d) / passes, 1];
      }
      return [slotU(wrapped ?? 0, parsed.slot, parsed.side), 1];
    }
    case 'corner': {
      const base = CORNER_U[parsed.which]!;
      return [parsed.lr === 'l' ? base : 1 - base, parsed.tb === 't' ? 1 : 0];
    }
  }
}

/** Edge a port sits on. */
export function portEdge(port: string): Edge {
  const parsed = parsePort(port);
  if (parsed === null) throw new Error(`unknown port id: ${port}`);
  switch (parsed.kind) {
    case 'fixed':
      return FIXED_PORTS[parsed.name]![0] === 0 ? 'left' : 'right';
    case 'loop':
      return parsed.edge === 'b' ? 'bottom' : 'top';
    case 'dip':
      return 'bottom';
    case 'reachSlot':
      return 'top';
    case 'corner':
      return parsed.tb === 't' ? 'top' : 'bottom';
  }
}

/** Position with the sketch's `portAt` moves applied. */
export function sketchPortPosition(sketch: TangleTemplate, port: string): [number, number] {
  const [u, v] = portPosition(sketch.consumes, sketch.produces, port, sketch.wrapped, sketch.passes);
  const moved = sketch.portAt?.[port];
  if (moved === undefined) return [u, v];
  const edge = portEdge(port);
  return edge === 'left' || edge === 'right' ? [u, moved] : [moved, v];
}

/** How many inner levels a loop has below (edge 'b') or above ('t'). */
export function nestingCount(nested: TangleTemplate['nested'], edge: 'b' | 't', index: number): number {
  if (nested === undefined) return 0;
  if (nested === true) return 1;
  if (nested === 'below') return edge === 'b' ? 1 : 0;
  if (nested === 'above') return edge === 't' ? 1 : 0;
  const list = (edge === 'b' ? nested.below : nested.above) ?? [];
  return list.filter((i) => i === index).length;
}

export function nestedReach(nested: TangleTemplate['nested']): readonly ReachSide[] {
  return typeof nested === 'object' ? (nested.reach ?? []) : [];
}

const TURN_SIDE: Readonly<Record<string, readonly string[]>> = {
  L: ['L', 'll.lo', 'll.hi'],
  R: ['R', 'lr.lo', 'lr.hi'],
};

function cornerPorts(turn: string): string[] {
  const tb = turn.startsWith('up') ? 't' : 'b';
  const lr = turn.endsWith('L') ? 'l' : 'r';
  return ['y', 'lo', 'hi'].map((w) => `c${tb}${lr}.${w}`);
}

function loopPorts(edge: 'b' | 't', index: number, levels: number): string[] {
  const ports = [`${edge}${index}.l`, `${edge}${index}.r`];
  for (let level = 1; level <= levels; level++) {
    const [l, r] = legsAtLevel(level);
    ports.push(`${edge}${index}.${l}`, `${edge}${index}.${r}`);
  }
  return ports;
}

/** The ports a tile has, in their fixed order. */
export function portSet(sketch: TangleTemplate): string[] {
  if (sketch.turn !== undefined) {
    return [...TURN_SIDE[sketch.turn.endsWith('L') ? 'L' : 'R']!, ...cornerPorts(sketch.turn)];
  }
  const ports: string[] = [];
  if (sketch.yarnless) {
    // no working yarn
  } else if (sketch.terminal !== undefined) {
    ports.push(sketch.terminal, sketch.terminal === 'L' ? 'e.l' : 'e.r');
  } else {
    ports.push('L', 'R');
  }
  for (let i = 0; i < sketch.consumes; i++) ports.push(`b${i}.l`, `b${i}.r`);
  for (let i = 0; i < sketch.produces; i++) ports.push(`t${i}.l`, `t${i}.r`);
  for (let i = 0; i < sketch.consumes; i++)
    ports.push(...loopPorts('b', i, nestingCount(sketch.nested, 'b', i)).slice(2));
  for (let i = 0; i < sketch.produces; i++)
    ports.push(...loopPorts('t', i, nestingCount(sketch.nested, 't', i)).slice(2));
  ports.push(...dipPorts(sketch));
  ports.push(...reachSlotPorts(sketch));
  if (sketch.bar) ports.push('p.l', 'p.r');
  if (sketch.apexDouble) ports.push('wu.l', 'wu.r');
  if (sketch.lead === true || sketch.lead === 'left') ports.push('ll.lo', 'll.hi');
  if (sketch.lead === true || sketch.lead === 'right') ports.push('lr.lo', 'lr.hi');
  if (sketch.reach === 'left' || sketch.reach === 'both') ports.push('le_t.l', 'le_t.r');
  if (sketch.reach === 'right' || sketch.reach === 'both') ports.push('re_t.l', 're_t.r');
  const reach = nestedReach(sketch.nested);
  if (reach.includes('left')) ports.push('le_t.il', 'le_t.ir');
  if (reach.includes('right')) ports.push('re_t.il', 're_t.ir');
  return ports;
}

export function dipPorts(sketch: TangleTemplate): string[] {
  const ports: string[] = [];
  const pairs = sketch.passes !== undefined ? 2 * sketch.passes : sketch.wraps ? 2 : 0;
  for (let k = 0; k < pairs; k++) ports.push(`f${k}.l`, `f${k}.r`);
  return ports;
}

export function reachSlotPorts(sketch: TangleTemplate): string[] {
  const ports: string[] = [];
  const pairs =
    (sketch.wrapped !== undefined ? 2 * sketch.wrapped : 0) + (sketch.passes !== undefined ? 2 * sketch.passes : 0);
  for (let k = 0; k < pairs; k++) ports.push(`r${k}.l`, `r${k}.r`);
  return ports;
}

function locationOf(sketch: TangleTemplate, port: string, value: [number, number]): PortLocation {
  const parsed = parsePort(port);
  if (parsed === null) throw new Error(`unknown port id: ${port}`);
  const [u, v] = value;
  switch (parsed.kind) {
    case 'fixed': {
      const edge = u === 0 || FIXED_PORTS[parsed.name]![0] === 0 ? 'left' : 'right';
      return { edge, edgeIndex: 0, param: v };
    }
    case 'loop': {
      const arity = parsed.edge === 'b' ? sketch.consumes : sketch.produces;
      return { edge: parsed.edge === 'b' ? 'bottom' : 'top', edgeIndex: parsed.index, param: u * arity - parsed.index };
    }
    case 'corner':
      return { edge: parsed.tb === 't' ? 'top' : 'bottom', edgeIndex: 0, param: u };
    case 'dip':
    case 'reachSlot': {
      const n = parsed.kind === 'reachSlot' && sketch.passes !== undefined ? sketch.passes : 1;
      const edgeIndex = Math.min(Math.floor(u * n), n - 1);
      return { edge: parsed.kind === 'dip' ? 'bottom' : 'top', edgeIndex, param: u * n - edgeIndex };
    }
  }
}

/** How a template names a port for the mesh (with `portAt`). */
export function portLocation(sketch: TangleTemplate, port: string): PortLocation {
  return locationOf(sketch, port, sketchPortPosition(sketch, port));
}

/** The port a mirrored tile has where this one has `port`. */
export function mirrorPort(sketch: TangleTemplate, port: string): string {
  const parsed = parsePort(port);
  if (parsed === null) throw new Error(`unknown port id: ${port}`);
  switch (parsed.kind) {
    case 'fixed':
      return FIXED_MIRROR[parsed.name]!;
    case 'loop': {
      const arity = parsed.edge === 'b' ? sketch.consumes : sketch.produces;
      const leg = parsed.leg.endsWith('l') ? `${parsed.leg.slice(0, -1)}r` : `${parsed.leg.slice(0, -1)}l`;
      return `${parsed.edge}${arity - 1 - parsed.index}.${leg}`;
    }
    case 'corner':
      return `c${parsed.tb}${parsed.lr === 'l' ? 'r' : 'l'}.${parsed.which}`;
    case 'dip':
    case 'reachSlot': {
      const c =
        parsed.kind === 'dip'
          ? 2 * Math.max(1, sketch.passes ?? 0)
          : 2 * (sketch.wrapped !== undefined ? sketch.wrapped : (sketch.passes ?? 0));
      const label = parsed.kind === 'dip' ? 'dip' : 'reach slot';
      if (parsed.slot > c - 1) throw new Error(`${label} ${port} out of range for ${c} slots`);
      const letter = parsed.kind === 'dip' ? 'f' : 'r';
      return `${letter}${c - 1 - parsed.slot}.${parsed.side === 'l' ? 'r' : 'l'}`;
    }
  }
}

const FIXED_MIRROR: Readonly<Record<string, string>> = (() => {
  const pairs: [string, string][] = [
    ['L', 'R'],
    ['p.l', 'p.r'],
    ['e.l', 'e.r'],
    ['wu.l', 'wu.r'],
    ['ll.lo', 'lr.lo'],
    ['ll.hi', 'lr.hi'],
    ['le_t.l', 're_t.r'],
    ['le_t.r', 're_t.l'],
    ['le_t.il', 're_t.ir'],
    ['le_t.ir', 're_t.il'],
  ];
  const map: Record<string, string> = {};
  for (const [a, b] of pairs) {
    map[a] = b;
    map[b] = a;
  }
  return map;
})();

/** The inward normal of a port's edge (the direction a strand leaves it). */
export function inwardNormal(edge: Edge): [number, number] {
  switch (edge) {
    case 'left':
      return [1, 0];
    case 'right':
      return [-1, 0];
    case 'bottom':
      return [0, 1];
    case 'top':
      return [0, -1];
  }
}
