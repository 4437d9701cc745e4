// The flat layout of a fabric: loop heights and slots, bottom spans, boundary nodes, faces,
// springs, sub-quads and wale struts, all in chart units (x right, y up the fabric).
import type { FaceColor, MeshFace, MeshNode, SubQuad, WaleStrut } from './mesh-types.ts';
import { SpringSet } from './spring-set.ts';
import { isBindOffVariant, type Pass, type PassStitch } from './stitch-passes.ts';
import { parseTangleId } from './template-store.ts';
import { tableSketch } from './template-table.ts';

/**
 * Every loop a layout makes, numbered in the order made, in flat lists (a chart makes one
 * per stitch): the pass that made it and its place among that pass's loops, the pass that
 * consumes it and its place there (-1 while unworked), its two nodes on the boundary above
 * its pass, and its top and its left and right x.
 */
export class LoopTable {
  readonly pass: Int32Array;
  readonly port: Int32Array;
  readonly consumer: Int32Array;
  readonly slot: Int32Array;
  readonly leftNode: Int32Array;
  readonly rightNode: Int32Array;
  readonly topY: Float64Array;
  readonly leftX: Float64Array;
  readonly rightX: Float64Array;

  constructor(count: number) {
    this.pass = new Int32Array(count);
    this.port = new Int32Array(count);
    this.consumer = new Int32Array(count).fill(-1);
    this.slot = new Int32Array(count).fill(-1);
    this.leftNode = new Int32Array(count).fill(-1);
    this.rightNode = new Int32Array(count).fill(-1);
    this.topY = new Float64Array(count);
    this.leftX = new Float64Array(count);
    this.rightX = new Float64Array(count);
  }
}

export interface TurnBlock {
  readonly first: number;
  readonly count: number;
  /** The pass after the run, or -1. */
  readonly closing: number;
}

export interface Boundary {
  readonly y: number;
  readonly xs: number[];
  readonly nodes: number[];
}

export interface FlatLayout {
  readonly passes: readonly Pass[];
  readonly nodes: MeshNode[];
  readonly boundaries: Boundary[];
  readonly faces: MeshFace[];
  readonly faceColors: FaceColor[];
  readonly springs: SpringSet;
  readonly subQuads: SubQuad[];
  readonly subQuadRestAreas: number[];
  readonly waleStruts: WaleStrut[];
  readonly loops: LoopTable;
  /** Per pass: whether it consumed its whole frontier from 0. */
  readonly full: boolean[];
  /** Per pass: its consumed loops in order. */
  readonly consumedLoops: number[][];
  /** Per pass: its produced loops in order. */
  readonly producedLoops: number[][];
  readonly passTopY: number[];
  readonly turnBlocks: TurnBlock[];
  readonly x0: number;
  readonly w: number;
  readonly h: number;
}

const LEAN: Readonly<Record<string, 'left' | 'right'>> = {
  k2tog: 'left',
  p2tog: 'left',
  k3tog: 'left',
  p3tog: 'left',
  k4tog: 'left',
  p4tog: 'left',
  dsd: 'left',
  ssk: 'right',
  ssp: 'right',
  sssk: 'right',
  sssp: 'right',
  ssssk: 'right',
  ssssp: 'right',
  sk2p: 'right',
};

type Mutable<T> = { -readonly [K in keyof T]: T[K] };

const SLIPS = new Set(['sl1b', 'sl1f', 'sl1kb', 'sl1kf']);

/** The apex list of a stitch that produces loops: none, shared by all of them. */
const NO_APEX: readonly number[] = Object.freeze([]);

// One colour object per kind, shared by every face of that kind (a chart has thousands).
const CAST_ON_COLOR: FaceColor = Object.freeze({ r: 1, g: 0.6, b: 0.2 });
const BIND_OFF_COLOR: FaceColor = Object.freeze({ r: 0.6, g: 0.4, b: 0.8 });
const DECREASE_COLOR: FaceColor = Object.freeze({ r: 0.9, g: 0.5, b: 0.5 });
const INCREASE_COLOR: FaceColor = Object.freeze({ r: 0.5, g: 0.8, b: 0.5 });
const SLIP_COLOR: FaceColor = Object.freeze({ r: 0.7, g: 0.5, b: 0.85 });
const PURL_COLOR: FaceColor = Object.freeze({ r: 0.6, g: 0.6, b: 0.6 });
const PLAIN_COLOR: FaceColor = Object.freeze({ r: 1, g: 1, b: 1 });

export function faceColor(stitch: PassStitch): FaceColor {
  if (stitch.stitchId === 'co') return CAST_ON_COLOR;
  if (isBindOffVariant(stitch.stitchId)) return BIND_OFF_COLOR;
  if (stitch.consumes > stitch.produces) return DECREASE_COLOR;
  if (stitch.consumes < stitch.produces) return INCREASE_COLOR;
  if (SLIPS.has(stitch.stitchId)) return SLIP_COLOR;
  if (stitch.stitchId === 'purl') return PURL_COLOR;
  return PLAIN_COLOR;
}

export function isApexStitch(stitchId: string): boolean {
  return tableSketch(parseTangleId(stitchId).base)?.apex === true;
}

export function turnBlocksOf(passes: readonly Pass[]): TurnBlock[] {
  const blocks: TurnBlock[] = [];
  for (let i = 0; i < passes.length; ) {
    if (passes[i]!.continuation !== 'mid-course-turn') {
      i++;
      continue;
    }
    let j = i;
    while (j < passes.length && passes[j]!.continuation === 'mid-course-turn') j++;
    blocks.push({ first: i, count: j - i, closing: j < passes.length ? j : -1 });
    i = j;
  }
  return blocks;
}

/** Offset q snapped to the lattice origin + k w. */
function snap(offset: number, origin: number, w: number): number {
  const q = (offset - origin) / w;
  const fl = Math.floor(q);
  const k = q - fl < 0.5 - 8 * Number.EPSILON * Math.max(1, Math.abs(q)) ? fl : fl + 1;
  return origin + k * w;
}

export function buildFlatLayout(passes: readonly Pass[], w: number, h: number, aligning: boolean): FlatLayout {
  const c = passes.length;
  // Looked up once per stitch kind and per row height rather than once per stitch.
  const apexKinds = new Map<string, boolean>();
  const isApex = (stitchId: string): boolean => {
    let apex = apexKinds.get(stitchId);
    if (apex === undefined) apexKinds.set(stitchId, (apex = isApexStitch(stitchId)));
    return apex;
  };
  const diagonals = new Map<number, number>();
  const diagonalFor = (H: number): number => {
    let D = diagonals.get(H);
    if (D === undefined) diagonals.set(H, (D = Math.hypot(w, H)));
    return D;
  };
  const turnBlocks = turnBlocksOf(passes);
  const heightDivisor = new Array<number>(c).fill(1);
  for (const block of turnBlocks) {
    if (block.count % 2 !== 0) continue;
    for (let p = block.first; p < block.first + block.count; p++) heightDivisor[p] = block.count + 1;
    if (block.closing >= 0) heightDivisor[block.closing] = block.count + 1;
  }

  // Frontier and heights.
  let loopCount = 0;
  // Loops over every stitch in this function count rather than iterate: it runs once per
  // build, mostly before it is optimised, where each step of an iterator is an object.
  for (let x = 0; x < c; x++) {
    const stitches = passes[x]!.stitches;
    for (let i = 0; i < stitches.length; i++) loopCount += stitches[i]!.produces;
  }
  const loops = new LoopTable(loopCount);
  const { leftX, rightX, leftNode, rightNode } = loops;
  let made = 0;
  const consumedLoops: number[][] = [];
  const producedLoops: number[][] = [];
  const full: boolean[] = [];
  const passTopY: number[] = [];
  let frontier: number[] = [];
  let cursor = 0;
  for (let x = 0; x < c; x++) {
    const pass = passes[x]!;
    let q = 0;
    for (let i = 0; i < pass.stitches.length; i++) q += pass.stitches[i]!.consumes;
    const start = x === 0 ? 0 : pass.side === 'RS' ? cursor - q : cursor;
    if (start < 0 || start + q > frontier.length) {
      throw new Error(`pass ${x} consumes [${start}, ${start + q}) of a ${frontier.length}-loop frontier`);
    }
    const consumed = frontier.slice(start, start + q);
    let below = 0;
    for (let slot = 0; slot < consumed.length; slot++) {
      const loop = consumed[slot]!;
      loops.consumer[loop] = x;
      loops.slot[loop] = slot;
      below = Math.max(below, loops.topY[loop]!);
    }
    full.push(x === 0 || (start === 0 && q === frontier.length));
    const height = (h * pass.heightScale) / heightDivisor[x]!;
    const topY = below + height;
    passTopY.push(topY);
    const produced: number[] = [];
    for (let i = 0; i < pass.stitches.length; i++) {
      const stitch = pass.stitches[i]!;
      for (let k = 0; k < stitch.produces; k++) {
        const loop = made++;
        loops.pass[loop] = x;
        loops.port[loop] = produced.length;
        loops.topY[loop] = topY;
        produced.push(loop);
      }
    }
    consumedLoops.push(consumed);
    producedLoops.push(produced);
    frontier = [...frontier.slice(0, start), ...produced, ...frontier.slice(start + q)];
    const next = passes[x + 1];
    if (pass.continuation === 'mid-course-turn') cursor = pass.side === 'RS' ? start : start + produced.length;
    else cursor = next !== undefined && next.side === 'RS' ? frontier.length : 0;
  }

  // Horizontal layout of produced loops.
  const g = passes.reduce(
    (m, p) =>
      Math.max(
        m,
        p.stitches.reduce((s, st) => s + st.produces, 0),
      ),
    0,
  );
  const x0 = (g * w) / 2;
  const origin = x0 - (producedLoops[0]!.length * w) / 2;
  for (let x = 0; x < c; x++) {
    const pass = passes[x]!;
    const produced = producedLoops[x]!;
    const consumed = consumedLoops[x]!;
    const n = produced.length;
    if (full[x]) {
      let offset = x0 - (n * w) / 2;
      if (aligning && x > 0) {
        let sum = 0;
        let count = 0;
        let producedBefore = 0;
        let consumedBefore = 0;
        for (let i = 0; i < pass.stitches.length; i++) {
          const stitch = pass.stitches[i]!;
          if (stitch.consumes > 0 && stitch.produces > 0) {
            // The stitch's own loops: its input ports, or its run of the consumed loops (as far
            // as the pass has them), read in place.
            const ports = stitch.inputPorts;
            const ownCount =
              ports !== undefined
                ? ports.length
                : Math.max(0, Math.min(consumedBefore + stitch.consumes, consumed.length) - consumedBefore);
            const ownAt = (k: number) => (ports !== undefined ? consumed[ports[k]!] : consumed[consumedBefore + k]);
            let missing = ownCount === 0;
            for (let k = 0; k < ownCount && !missing; k++) missing = ownAt(k) === undefined;
            if (missing) throw new Error(`Missing alignment input for ${stitch.stitchId}`);
            const lean = LEAN[stitch.stitchId];
            let target: number;
            if (lean === 'left') target = (leftX[ownAt(0)!]! + rightX[ownAt(0)!]!) / 2;
            else if (lean === 'right') target = (leftX[ownAt(ownCount - 1)!]! + rightX[ownAt(ownCount - 1)!]!) / 2;
            else {
              let left = Infinity;
              let right = -Infinity;
              for (let k = 0; k < ownCount; k++) {
                left = Math.min(left, leftX[ownAt(k)!]!);
                right = Math.max(right, rightX[ownAt(k)!]!);
              }
              target = (left + right) / 2;
            }
            sum += target - (producedBefore + stitch.produces / 2) * w;
            count++;
          }
          producedBefore += stitch.produces;
          consumedBefore += stitch.consumes;
        }
        if (count > 0) offset = sum / count;
      }
      if (aligning) offset = snap(offset, origin, w);
      produced.forEach((loop, i) => {
        leftX[loop] = offset + i * w;
        rightX[loop] = offset + (i + 1) * w;
      });
    } else if (n > 0) {
      if (consumed.length === 0) throw new Error(`partial pass ${x} consumes nothing — cannot anchor its layout`);
      if (pass.side === 'RS') {
        const end = rightX[consumed[consumed.length - 1]!]!;
        produced.forEach((loop, i) => {
          leftX[loop] = end - (n - i) * w;
          rightX[loop] = end - (n - i - 1) * w;
        });
      } else {
        const begin = leftX[consumed[0]!]!;
        produced.forEach((loop, i) => {
          leftX[loop] = begin + i * w;
          rightX[loop] = begin + (i + 1) * w;
        });
      }
    }
  }

  // Bottom spans.
  // Per pass, the left and right x of each stitch's bottom, in pairs.
  const spans: Float64Array[] = [];
  for (let x = 0; x < c; x++) {
    const pass = passes[x]!;
    const consumed = consumedLoops[x]!;
    const list = new Float64Array(pass.stitches.length * 2);
    let filled = 0;
    const push = (left: number, right: number) => {
      list[filled++] = left;
      list[filled++] = right;
    };
    if (x === 0) {
      const total = pass.stitches.reduce((s, st) => s + Math.max(1, st.consumes), 0);
      let left = x0 - (total * w) / 2;
      for (const stitch of pass.stitches) {
        const width = Math.max(1, stitch.consumes) * w;
        push(left, left + width);
        left += width;
      }
    } else {
      let slot = 0;
      const at = (k: number) => {
        const loop = consumed[k];
        if (loop === undefined) throw new Error(`No consumed loop at slot ${k} in pass ${x} (has ${consumed.length})`);
        return loop;
      };
      for (let i = 0; i < pass.stitches.length; i++) {
        const stitch = pass.stitches[i]!;
        if (stitch.inputPorts !== undefined) {
          const own = stitch.inputPorts.map(at);
          push(Math.min(...own.map((l) => leftX[l]!)), Math.max(...own.map((l) => rightX[l]!)));
        } else if (stitch.consumes === 0) {
          let px: number;
          const first = producedLoops[x - 1]![0];
          if (consumed.length === 0) px = first === undefined ? 0 : leftX[first]!;
          else if (slot === 0) px = leftX[at(0)]!;
          else px = rightX[at(slot - 1)]!;
          push(px, px);
        } else {
          push(leftX[at(slot)]!, rightX[at(slot + stitch.consumes - 1)]!);
        }
        slot += stitch.consumes;
      }
    }
    spans.push(list);
  }

  // Apex x of produce-nothing stitches.
  const apexPer: (readonly number[])[][] = [];
  for (let x = 0; x < c; x++) {
    const pass = passes[x]!;
    const produced = producedLoops[x]!;
    const list: (readonly number[])[] = [];
    let producedBefore = 0;
    pass.stitches.forEach((stitch, i) => {
      if (stitch.produces === 0) {
        if (stitch.consumes > 1) {
          throw new Error(
            `produces-0 stitch ${stitch.stitchId} consumes ${stitch.consumes}; apex placement handles consumes <= 1 only`,
          );
        }
        if (isApex(stitch.stitchId)) list.push([x0]);
        else if (produced.length > 0) {
          list.push([producedBefore > 0 ? rightX[produced[producedBefore - 1]!]! : leftX[produced[0]!]!]);
        } else list.push([spans[x]![2 * i]!, spans[x]![2 * i + 1]!]);
      } else list.push(NO_APEX);
      producedBefore += stitch.produces;
    });
    apexPer.push(list);
  }
  const apexXs = apexPer.map((list) => list.flat());

  // Nodes, boundary by boundary.
  const nodes: MeshNode[] = [];
  const boundaries: Boundary[] = [];
  const hasTurns = passes.some((p) => p.continuation === 'mid-course-turn');
  const addBoundary = (y: number, raw: number[]) => {
    raw.sort((a, b) => a - b);
    const xs: number[] = [];
    for (let i = 0; i < raw.length; i++) {
      const v = raw[i]!;
      if (xs.length === 0 || v - xs[xs.length - 1]! > 1e-9) xs.push(v);
    }
    const ids = xs.map((x) => {
      nodes.push({ x, y, z: 0, fixed: false });
      return nodes.length - 1;
    });
    boundaries.push({ y, xs, nodes: ids });
  };
  {
    const row0 = spans[0]!;
    const raw: number[] = [];
    if (row0.length > 0) raw.push(row0[0]!);
    for (let i = 1; i < row0.length; i += 2) raw.push(row0[i]!);
    addBoundary(0, raw);
    const b0 = boundaries[0]!;
    if (b0.nodes.length > 0) {
      nodes[b0.nodes[0]!]!.fixed = true;
      nodes[b0.nodes[b0.nodes.length - 1]!]!.fixed = true;
    }
  }
  for (let b = 1; b <= c; b++) {
    const below = b - 1;
    const raw: number[] = [];
    const madeBelow = producedLoops[below]!;
    for (let i = 0; i < madeBelow.length; i++) raw.push(leftX[madeBelow[i]!]!, rightX[madeBelow[i]!]!);
    raw.push(...apexXs[below]!);
    const next = passes[b];
    if (next !== undefined) {
      const consumed = consumedLoops[b]!;
      const madeBelow = (l: number | undefined) => l !== undefined && loops.pass[l] === below;
      let slot = 0;
      for (let i = 0; i < next.stitches.length; i++) {
        const stitch = next.stitches[i]!;
        let fromBelow = true;
        if (stitch.inputPorts !== undefined) {
          for (const p of stitch.inputPorts) fromBelow &&= madeBelow(consumed[p]);
        } else if (stitch.consumes === 0) {
          const neighbour = consumed[slot > 0 ? slot - 1 : 0];
          fromBelow = neighbour === undefined || madeBelow(neighbour);
        } else {
          const end = Math.min(slot + stitch.consumes, consumed.length);
          for (let k = slot; k < end && fromBelow; k++) fromBelow = madeBelow(consumed[k]);
        }
        if (fromBelow) raw.push(spans[b]![2 * i]!, spans[b]![2 * i + 1]!);
        slot += stitch.consumes;
      }
    }
    addBoundary(passTopY[below]!, raw);
  }
  const last = boundaries[c]!;
  if (!hasTurns && last.nodes.length > 0) {
    nodes[last.nodes[0]!]!.fixed = true;
    nodes[last.nodes[last.nodes.length - 1]!]!.fixed = true;
  }
  const nodeAt = (b: number, x: number): number => {
    const boundary = boundaries[b]!;
    let lo = 0;
    let hi = boundary.xs.length - 1;
    while (lo <= hi) {
      const mid = (lo + hi) >> 1;
      const v = boundary.xs[mid]!;
      if (Math.abs(v - x) <= 1e-9) return boundary.nodes[mid]!;
      if (v < x) lo = mid + 1;
      else hi = mid - 1;
    }
    throw new Error(`No node at boundary ${b}, x=${x}`);
  };
  for (let x = 0; x < c; x++) {
    const produced = producedLoops[x]!;
    for (let i = 0; i < produced.length; i++) {
      const loop = produced[i]!;
      leftNode[loop] = nodeAt(x + 1, leftX[loop]!);
      rightNode[loop] = nodeAt(x + 1, rightX[loop]!);
    }
  }

  // Faces, springs and sub-quads.
  const springs = new SpringSet();
  const faces: MeshFace[] = [];
  const faceColors: FaceColor[] = [];
  const subQuads: SubQuad[] = [];
  const subQuadRestAreas: number[] = [];
  const links = new WaleLinks(nodes.length);
  const quads = new QuadSink(springs, subQuads, subQuadRestAreas, nodes);
  for (let x = 0; x < c; x++) {
    const pass = passes[x]!;
    const consumed = consumedLoops[x]!;
    const produced = producedLoops[x]!;
    let slot = 0;
    let producedAt = 0;
    pass.stitches.forEach((stitch, i) => {
      const H = h * pass.heightScale * (stitch.stitchId === 'sl1yo' || stitch.stitchId === 'sl2yo' ? 0.6 : 1);
      const D = diagonalFor(H);
      const spanLeft = spans[x]![2 * i]!;
      let bottom: number[];
      if (x === 0) bottom = [nodeAt(0, spanLeft), nodeAt(0, spans[x]![2 * i + 1]!)];
      else if (stitch.inputPorts !== undefined) {
        const own = stitch.inputPorts.map((p) => consumed[p]!).sort((a, b) => loops.slot[a]! - loops.slot[b]!);
        bottom = [leftNode[own[0]!]!, ...own.map((l) => rightNode[l]!)];
      } else if (stitch.consumes === 0) {
        if (consumed.length === 0) bottom = [nodeAt(x, spanLeft)];
        else if (slot > 0) bottom = [rightNode[consumed[slot - 1]!]!];
        else bottom = [leftNode[consumed[0]!]!];
      } else bottom = edgeNodes(loops, consumed, slot, stitch.consumes);
      const apex = isApex(stitch.stitchId);
      let top: number[];
      if (stitch.produces === 0) {
        top = apex ? [nodeAt(x + 1, x0)] : apexPer[x]![i]!.map((ax) => nodeAt(x + 1, ax));
      } else top = edgeNodes(loops, produced, producedAt, stitch.produces);
      const cable = stitch.depthSign !== undefined;
      for (let k = 0; k + 1 < bottom.length; k++) springs.addFirst(bottom[k]!, bottom[k + 1]!, w, 'course');
      if (!cable) {
        springs.addWale(bottom[bottom.length - 1]!, top[top.length - 1]!, H);
        if (!apex) links.link(bottom[bottom.length - 1]!, top[top.length - 1]!);
      }
      for (let k = top.length - 1; k > 0; k--) springs.addFirst(top[k]!, top[k - 1]!, w, 'course');
      if (!cable) {
        springs.addWale(top[0]!, bottom[0]!, H);
        if (!apex) links.link(bottom[0]!, top[0]!);
      }
      if (!cable) {
        const m = bottom.length - 1;
        const n = top.length - 1;
        if (m > 0 && n > 0) {
          if (m > n) {
            for (let bi = 0; bi < m; bi++) {
              for (let tj = 0; tj < n; tj++) {
                if (bi * n < (tj + 1) * m && tj * m < (bi + 1) * n) {
                  quads.add(bottom[bi]!, bottom[bi + 1]!, top[tj + 1]!, top[tj]!, D, H);
                }
              }
            }
          } else if (n > m) {
            for (let tj = 0; tj < n; tj++) quads.add(bottom[0]!, bottom[m]!, top[tj + 1]!, top[tj]!, D, H);
          } else {
            for (let k = 1; k < m; k++) {
              springs.addWale(bottom[k]!, top[k]!, H);
              links.link(bottom[k]!, top[k]!);
            }
            for (let k = 0; k < m; k++) quads.add(bottom[k]!, bottom[k + 1]!, top[k + 1]!, top[k]!, D, H);
          }
        }
      }
      // Optional members set in place, in the order they are listed, rather than spread from
      // throw-away objects (one face per stitch).
      const face: Mutable<MeshFace> = {
        stitchId: stitch.stitchId,
        yarnId: stitch.yarnId,
        bottomNodes: bottom,
        topNodes: top,
        side: pass.side,
        row: x,
        heightScale: pass.heightScale,
      };
      if (stitch.tangleId !== undefined) face.tangleId = stitch.tangleId;
      if (stitch.chartCell !== undefined) face.chartCell = stitch.chartCell;
      if (cable) {
        face.depthSign = stitch.depthSign;
        face.cableTravel = stitch.cableTravel;
        face.cableSpanId = stitch.cableSpanId;
        face.cableInputCol = stitch.cableInputCol;
      }
      if (apex) face.apex = true;
      faces.push(face);
      faceColors.push(faceColor(stitch));
      if (stitch.consumes > 0) slot += stitch.consumes;
      producedAt += stitch.produces;
    });
  }

  const waleStruts = links.struts();

  return {
    passes,
    nodes,
    boundaries,
    faces,
    faceColors,
    springs,
    subQuads,
    subQuadRestAreas,
    waleStruts,
    loops,
    full,
    consumedLoops,
    producedLoops,
    passTopY,
    turnBlocks,
    x0,
    w,
    h,
  };
}

/** The nodes along the run of `count` loops from `from` on: the first loop's left node, then
 *  every loop's right node (as far as the list has loops). */
function edgeNodes(table: LoopTable, loops: readonly number[], from: number, count: number): number[] {
  const to = Math.min(from + count, loops.length);
  if (from >= loops.length) throw new Error(`No loop at place ${from} of a run of ${loops.length}`);
  const first = loops[from]!;
  // One loop, as most stitches have, in a list made at its size rather than grown.
  if (to === from + 1) return [table.leftNode[first]!, table.rightNode[first]!];
  const nodes = [table.leftNode[first]!];
  for (let k = from; k < to; k++) nodes.push(table.rightNode[loops[k]!]!);
  return nodes;
}

/** The diagonal springs, sub-quads and rest areas of the faces' quads. */
class QuadSink {
  constructor(
    private readonly springs: SpringSet,
    private readonly subQuads: SubQuad[],
    private readonly areas: number[],
    private readonly nodes: readonly MeshNode[],
  ) {}

  /** A quad of rest diagonal `diagonal` and height `height`. */
  add(bl: number, br: number, tr: number, tl: number, diagonal: number, height: number): void {
    this.springs.addFirst(bl, tr, diagonal, 'diagonal');
    this.springs.addFirst(br, tl, diagonal, 'diagonal');
    this.subQuads.push([bl, br, tr, tl]);
    this.areas.push(restArea(this.nodes, bl, br, tr, tl, height));
  }
}

/**
 * Wale links between nodes, for the struts: per upper node its distinct lower nodes, per lower
 * node its upper nodes, each in the order first linked, threaded through flat arrays (a mesh
 * links every node it has).
 */
class WaleLinks {
  private lower = new Int32Array(256);
  private upper = new Int32Array(256);
  /** Per link: the next link with the same upper node, and with the same lower node. */
  private nextOfUpper = new Int32Array(256);
  private nextOfLower = new Int32Array(256);
  private count = 0;
  private readonly firstOfUpper: Int32Array;
  private readonly lastOfUpper: Int32Array;
  private readonly firstOfLower: Int32Array;
  private readonly lastOfLower: Int32Array;
  /** Upper nodes in the order of their first link. */
  private readonly upperOrder: number[] = [];

  constructor(nodeCount: number) {
    this.firstOfUpper = new Int32Array(nodeCount).fill(-1);
    this.lastOfUpper = new Int32Array(nodeCount).fill(-1);
    this.firstOfLower = new Int32Array(nodeCount).fill(-1);
    this.lastOfLower = new Int32Array(nodeCount).fill(-1);
  }

  private grow(): void {
    const twice = (list: Int32Array) => {
      const bigger = new Int32Array(list.length * 2);
      bigger.set(list);
      return bigger;
    };
    this.lower = twice(this.lower);
    this.upper = twice(this.upper);
    this.nextOfUpper = twice(this.nextOfUpper);
    this.nextOfLower = twice(this.nextOfLower);
  }

  /** Two faces side by side share the wale between them and both link it; a strut is made
   *  once per pair of distinct neighbours, so a repeated link is dropped here. */
  link(below: number, above: number): void {
    if (this.firstOfUpper[above] === -1) this.upperOrder.push(above);
    for (let l = this.firstOfUpper[above]!; l >= 0; l = this.nextOfUpper[l]!) if (this.lower[l] === below) return;
    if (this.count === this.lower.length) this.grow();
    const id = this.count++;
    this.lower[id] = below;
    this.upper[id] = above;
    this.nextOfUpper[id] = -1;
    this.nextOfLower[id] = -1;
    if (this.lastOfUpper[above] === -1) this.firstOfUpper[above] = id;
    else this.nextOfUpper[this.lastOfUpper[above]!] = id;
    this.lastOfUpper[above] = id;
    if (this.lastOfLower[below] === -1) this.firstOfLower[below] = id;
    else this.nextOfLower[this.lastOfLower[below]!] = id;
    this.lastOfLower[below] = id;
  }

  /** [below, node, above] for every node linked both ways, in the order nodes were first
   *  linked from below. */
  struts(): WaleStrut[] {
    const struts: WaleStrut[] = [];
    for (const node of this.upperOrder) {
      if (this.firstOfLower[node] === -1) continue;
      for (let b = this.firstOfUpper[node]!; b >= 0; b = this.nextOfUpper[b]!) {
        for (let a = this.firstOfLower[node]!; a >= 0; a = this.nextOfLower[a]!) {
          struts.push([this.lower[b]!, node, this.upper[a]!]);
        }
      }
    }
    return struts;
  }
}

function restArea(nodes: readonly MeshNode[], bl: number, br: number, tr: number, tl: number, H: number): number {
  const BL = nodes[bl]!;
  const BR = nodes[br]!;
  const TR = nodes[tr]!;
  const TL = nodes[tl]!;
  const a0 = TR.x - BL.x;
  const a1 = BR.y - BL.y + H;
  const a2 = BR.z - BL.z;
  const b0 = TL.x - BR.x;
  const b1 = BL.y - BR.y + H;
  const b2 = BL.z - BR.z;
  const cx = a1 * b2 - a2 * b1;
  const cy = a2 * b0 - a0 * b2;
  const cz = a0 * b1 - a1 * b0;
  const area = 0.5 * Math.hypot(cx, cy, cz);
  if (!(area > 0)) throw new Error('cloth sub-quad rest area degenerate');
  return area;
}
