// The chain walk: from each loose end (then from whatever is left, closed rings), segment to
// paired segment, drawing each segment's line once and each connector path between them. The
// chain is cut into spans at side exits and at the middle of every loop, with a gap connector
// where a walk resumes away from where it stopped.
import type { Composition, Mutable, YarnSpan } from './composition-types.ts';
import type { Vec3 } from './face-geometry.ts';
import { ChainArena, length3 } from './point-chain.ts';
import type { PortTable } from './port-table.ts';
import type { ScratchBuffers } from './scratch-buffers.ts';
import { LEFT, RIGHT } from './template-ports.ts';

/** Walks every segment of the table into `out`'s chains and spans. */
export function walkChains(table: PortTable, r: number, out: Composition, scratch?: ScratchBuffers): void {
  const { faces, segBase, segFace, segIndex, pairedEnd, line, portsOf } = table;
  const { chains, spans, groupKeys } = out;
  const faceCount = faces.length;
  const rowOf = new Float64Array(faceCount);
  // Faces whose stitch lays a yarn over the stitches it passes.
  const yarnOver = new Uint8Array(faceCount);
  const topLoopCount = new Int32Array(faceCount);
  for (let f = 0; f < faceCount; f++) {
    const face = faces[f]!;
    rowOf[f] = face.row;
    yarnOver[f] = face.stitchId === 'sl1yo' || face.stitchId === 'sl2yo' ? 1 : 0;
    topLoopCount[f] = portsOf[f]!.topLoops;
  }
  const walked = new Uint8Array(segFace.length);
  // Every walk draws each segment's line once and each connector path at most once.
  let arena: ChainArena | null = null;
  const chainArena = (): ChainArena => (arena ??= new ChainArena(table.pointBound(), scratch));

  const walk = (startFace: number, startSeg: number, enterAt: 0 | 1) => {
    const chain = chainArena().chain();
    const chainIndex = chains.length;
    // The open span: its points are the chain's points from `startAt` on.
    let open = false;
    let spanFace = 0;
    let startAt = 0;
    // Doubles the closures below update live in one typed array: captured number variables
    // would be boxed on every write.
    const at = new Float64Array(4); // previous x, y, z, drawn length of the open span
    let rowMin = 0;
    let rowMax = 0;
    let topFace = 0;
    let underYo = false;
    let hasPrevious = false;
    let lastFace = startFace;
    const openSpan = (face: number) => {
      open = true;
      spanFace = face;
      startAt = chain.length;
      at[3] = 0;
      rowMin = rowMax = rowOf[face]!;
      topFace = face;
      underYo = false;
    };
    const closeSpan = () => {
      if (!open) return;
      open = false;
      if (chain.length === startAt) return;
      const face = faces[spanFace]!;
      const index = spans.length;
      const parts = 1 + topLoopCount[spanFace]!;
      const topRow = rowOf[topFace]!;
      // Optional members set in place, in the order they are listed, rather than spread from
      // throw-away objects: one span per half loop makes these many.
      const span: Mutable<YarnSpan> = {
        faceIdx: spanFace,
        stitchId: face.stitchId,
        heightScale: face.heightScale ?? 1,
        selvedgeTurn: false,
        courseSkip: false,
        connector: false,
        drawnLength: at[3]!,
        chordLength: chain.distance(startAt, chain.length - 1),
        rowMin,
        rowMax,
      };
      if (face.cableTravel !== undefined) span.cableTravel = face.cableTravel;
      if (topRow > face.row) span.consumedBy = faces[topFace]!.stitchId;
      if (underYo) span.underYarnOver = true;
      if (parts > 1) span.faceParts = parts;
      spans.push(span);
      groupKeys.push(`${chainIndex}:${face.row}`);
      chain.setSpans(startAt, chain.length, index);
    };
    /** Adds the step from the previous point to (x, y, z) to the open span's drawn length;
     *  it returns nothing, so no length is boxed on the way out of a call (one per point). */
    const addStep = (x: number, y: number, z: number) => {
      const dx = x - at[0]!;
      const dy = y - at[1]!;
      const dz = z - at[2]!;
      at[3] = at[3]! + Math.sqrt(dx * dx + dy * dy + dz * dz);
    };
    const append = (x: number, y: number, z: number, face: number) => {
      if (!open) openSpan(face);
      if (hasPrevious) addStep(x, y, z);
      chain.push3(x, y, z, -1);
      hasPrevious = true;
      at[0] = x;
      at[1] = y;
      at[2] = z;
    };
    const passThrough = (face: number) => {
      const row = rowOf[face]!;
      if (row < rowMin) rowMin = row;
      if (row > rowMax) rowMax = row;
      if (row > rowOf[topFace]!) topFace = face;
      if (face !== spanFace && yarnOver[face] === 1) underYo = true;
    };
    let face = startFace;
    let seg = startSeg;
    let enter: 0 | 1 = enterAt;
    let path: readonly Vec3[] | undefined;
    for (;;) {
      const g = segBase[face]! + seg;
      if (walked[g] === 1) break;
      walked[g] = 1;
      const n = table.drawLine(g);
      const reversed = enter === 1;
      // Point i of the segment in walking order is line point i, or n - 1 - i.
      const origin = reversed ? (n - 1) * 3 : 0;
      const stride = reversed ? -3 : 3;
      if (path !== undefined) for (const p of path) append(p[0], p[1], p[2], open ? spanFace : face);
      let from = 0;
      if (chain.length > 0 && path === undefined) {
        from = 1;
        const gap = length3(at[0]! - line[origin]!, at[1]! - line[origin + 1]!, at[2]! - line[origin + 2]!);
        if (!open && n > 1 && gap > 0.1 * r) {
          const o = origin + stride;
          const d = length3(at[0]! - line[o]!, at[1]! - line[o + 1]!, at[2]! - line[o + 2]!);
          const prevFace = faces[lastFace]!;
          const gapIndex = spans.length;
          spans.push({
            faceIdx: lastFace,
            stitchId: prevFace.stitchId,
            heightScale: prevFace.heightScale ?? 1,
            selvedgeTurn: false,
            courseSkip: false,
            connector: true,
            drawnLength: d,
            chordLength: d,
            rowMin: prevFace.row,
            rowMax: prevFace.row,
          });
          groupKeys.push(`${chainIndex}:${prevFace.row}`);
          chain.setSpans(chain.length - 1, chain.length, gapIndex);
        }
      }
      if (!open) openSpan(face);
      passThrough(face);
      const ports = portsOf[face]!;
      const middle = ports.loop[seg] === 1 ? Math.floor((n - 1) / 2) : -1;
      if (middle >= from) {
        chain.appendRun(line, origin, stride, from, middle, at, hasPrevious);
        hasPrevious ||= middle > from;
        // The first half closes at the middle point; the second starts with it.
        const o = origin + middle * stride;
        const x = line[o]!;
        const y = line[o + 1]!;
        const z = line[o + 2]!;
        if (hasPrevious) addStep(x, y, z);
        closeSpan();
        openSpan(face);
        chain.push3(x, y, z, -1);
        hasPrevious = true;
        at[0] = x;
        at[1] = y;
        at[2] = z;
        chain.appendRun(line, origin, stride, middle + 1, n, at, true);
      } else {
        chain.appendRun(line, origin, stride, from, n, at, hasPrevious);
        hasPrevious ||= n > from;
      }
      lastFace = face;
      const exit = enter === 0 ? 1 : 0;
      const exitId = g * 2 + exit;
      const exitEdge = ports.endEdge[seg * 2 + exit]!;
      if (exitEdge === LEFT || exitEdge === RIGHT) closeSpan();
      const next = pairedEnd[exitId]!;
      if (next < 0) break;
      face = segFace[next >> 1]!;
      seg = segIndex[next >> 1]!;
      enter = (next & 1) as 0 | 1;
      path = table.pathFrom(exitId);
      if (path !== undefined && path.length > 0 && !open) openSpan(face);
    }
    closeSpan();
    if (chain.length >= 2) {
      chainArena().settle(chain);
      chains.push(chain);
    }
  };
  // Loose ends first, in segment order, then the closed rings left.
  for (let g = 0; g < segFace.length; g++) {
    for (let end = 0; end <= 1; end++) {
      if (walked[g] === 1) continue;
      if (pairedEnd[g * 2 + end]! < 0) walk(segFace[g]!, segIndex[g]!, end as 0 | 1);
    }
  }
  for (let g = 0; g < segFace.length; g++) {
    if (walked[g] !== 1) walk(segFace[g]!, segIndex[g]!, 0);
  }
}
