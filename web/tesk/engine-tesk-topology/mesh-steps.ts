// Steps shared by flat and round fabrics: stacking of short-row turn blocks, decrease base
// chords and the rest bends of wale struts.
import type { FlatLayout } from './fabric-layout.ts';
import type { MeshFace, MeshNode, WaleStrut } from './mesh-types.ts';
import type { SpringSet } from './spring-set.ts';

/** Stacks the interior turn blocks: nodes of one column lie on top of each other. */
export function stackTurnBlocks(layout: FlatLayout): void {
  const { passes, loops, producedLoops, passTopY, nodes, h } = layout;
  for (const block of layout.turnBlocks) {
    const J = block.count;
    if (J % 2 !== 0) continue;
    const Hb = h * passes[block.first]!.heightScale;
    const sub = Hb / (J + 1);
    const base = passTopY[block.first]! - sub;
    const top = base + Hb;
    const lastPass = block.closing >= 0 ? block.closing : block.first + J - 1;
    const tagged: { node: number; generation: number }[] = [];
    const seen = new Set<number>();
    for (let p = block.first; p <= lastPass; p++) {
      for (const loop of producedLoops[p]!) {
        for (const node of [loops.leftNode[loop]!, loops.rightNode[loop]!]) {
          if (seen.has(node)) continue;
          seen.add(node);
          tagged.push({ node, generation: p - block.first });
        }
      }
    }
    const columns: { x: number; members: { node: number; generation: number }[] }[] = [];
    for (const entry of tagged) {
      const x = nodes[entry.node]!.x;
      const column = columns.find((c) => Math.abs(c.x - x) <= 1e-6);
      if (column === undefined) columns.push({ x, members: [entry] });
      else column.members.push(entry);
    }
    for (const column of columns) {
      const members = column.members.sort((a, b) => a.generation - b.generation);
      const k = members.length - 1;
      const m = Math.floor(k / 2);
      members.forEach(({ node }, i) => {
        const target = nodes[node]!;
        if (i === k) {
          target.y = top;
          target.z = 0;
        } else if (i < m) {
          target.y = base;
          target.z = (i + 1) * Hb;
        } else if (k % 2 === 1 && i === m) {
          target.y = base + Hb / 2;
          target.z = (m + Math.sqrt(3) / 2) * Hb;
        } else {
          target.y = top;
          target.z = (k - i) * Hb;
        }
      });
    }
  }
}

/** A spring across the bottom of every decrease face. */
export function addDecreaseChords(faces: readonly MeshFace[], nodes: readonly MeshNode[], springs: SpringSet): void {
  for (const face of faces) {
    const bottom = face.bottomNodes;
    if (bottom.length < 3 || face.topNodes.length === bottom.length) continue;
    const a = bottom[0]!;
    const b = bottom[bottom.length - 1]!;
    if (a === b) throw new Error('decrease base chord: first and last bottom are the same node');
    if (springs.has(a, b)) continue;
    const p = nodes[a]!;
    const q = nodes[b]!;
    const rest = Math.hypot(p.x - q.x, p.y - q.y, p.z - q.z);
    if (!(rest > 0)) throw new Error('decrease base chord has zero length');
    springs.addFirst(a, b, rest, 'other');
  }
}

export function strutRestBends(struts: readonly WaleStrut[], nodes: readonly MeshNode[]): number[] {
  return struts.map(([a, m, b]) => {
    const A = nodes[a]!;
    const M = nodes[m]!;
    const B = nodes[b]!;
    return Math.hypot(M.x - (A.x + B.x) / 2, M.y - (A.y + B.y) / 2, M.z - (A.z + B.z) / 2);
  });
}
