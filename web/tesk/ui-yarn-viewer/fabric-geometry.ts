// The fabric mesh as drawn: every face corner its own vertex, faces fanned from their first
// corner, each face's boundary edges, and corner normals from the fan triangles. Pure.
export interface StitchMeshDraw {
  nodeCount: number;
  faceNodes: ArrayLike<number>;
  faceSizes: ArrayLike<number>;
  faceColors: ArrayLike<number>;
}

export interface FabricLayout {
  corners: Uint32Array;
  // Index of the face each corner belongs to.
  cornerFace: Uint32Array;
  triangles: Uint32Array;
  // Corner index pairs.
  edges: Uint32Array;
}

export function fabricLayout(mesh: StitchMeshDraw): FabricLayout {
  const faces = mesh.faceSizes.length;
  if (mesh.faceColors.length !== faces * 3) {
    throw new Error(`stitch mesh: ${mesh.faceColors.length / 3} colours for ${faces} faces`);
  }
  let total = 0;
  let triangles = 0;
  for (let f = 0; f < faces; f++) {
    const size = mesh.faceSizes[f]!;
    if (!(size >= 3)) throw new Error(`stitch mesh: a face with ${size} corners`);
    total += size;
    triangles += size - 2;
  }
  if (total !== mesh.faceNodes.length) {
    throw new Error(`stitch mesh: face sizes add to ${total} corners, ${mesh.faceNodes.length} given`);
  }
  for (let i = 0; i < total; i++) {
    const node = mesh.faceNodes[i]!;
    if (!(node >= 0 && node < mesh.nodeCount))
      throw new Error(`stitch mesh: node ${node} past ${mesh.nodeCount} nodes`);
  }
  const corners = Uint32Array.from(mesh.faceNodes);
  const cornerFace = new Uint32Array(total);
  const tris = new Uint32Array(triangles * 3);
  const edges = new Uint32Array(total * 2);
  let start = 0;
  let t = 0;
  for (let f = 0; f < faces; f++) {
    const size = mesh.faceSizes[f]!;
    for (let d = 0; d < size; d++) {
      cornerFace[start + d] = f;
      edges[(start + d) * 2] = start + d;
      edges[(start + d) * 2 + 1] = start + ((d + 1) % size);
    }
    for (let d = 2; d < size; d++) {
      tris[t++] = start;
      tris[t++] = start + d - 1;
      tris[t++] = start + d;
    }
    start += size;
  }
  return { corners, cornerFace, triangles: tris, edges };
}

/** Corner positions and normals (the summed fan-triangle normals of each corner). */
export function cornerGeometry(
  layout: FabricLayout,
  positions: ArrayLike<number>,
  stride: number,
): { positions: Float32Array; normals: Float32Array } {
  const n = layout.corners.length;
  const out = new Float32Array(n * 3);
  for (let i = 0; i < n; i++) {
    const node = layout.corners[i]!;
    out[i * 3] = positions[node * stride]!;
    out[i * 3 + 1] = positions[node * stride + 1]!;
    out[i * 3 + 2] = positions[node * stride + 2]!;
  }
  const normals = new Float32Array(n * 3);
  const t = layout.triangles;
  for (let k = 0; k < t.length; k += 3) {
    const [a, b, c] = [t[k]!, t[k + 1]!, t[k + 2]!];
    const ux = out[b * 3]! - out[a * 3]!;
    const uy = out[b * 3 + 1]! - out[a * 3 + 1]!;
    const uz = out[b * 3 + 2]! - out[a * 3 + 2]!;
    const vx = out[c * 3]! - out[a * 3]!;
    const vy = out[c * 3 + 1]! - out[a * 3 + 1]!;
    const vz = out[c * 3 + 2]! - out[a * 3 + 2]!;
    const nx = uy * vz - uz * vy;
    const ny = uz * vx - ux * vz;
    const nz = ux * vy - uy * vx;
    for (const i of [a, b, c]) {
      normals[i * 3] = normals[i * 3]! + nx;
      normals[i * 3 + 1] = normals[i * 3 + 1]! + ny;
      normals[i * 3 + 2] = normals[i * 3 + 2]! + nz;
    }
  }
  for (let i = 0; i < n; i++) {
    const l = Math.hypot(normals[i * 3]!, normals[i * 3 + 1]!, normals[i * 3 + 2]!);
    if (l > 0) {
      normals[i * 3] = normals[i * 3]! / l;
      normals[i * 3 + 1] = normals[i * 3 + 1]! / l;
      normals[i * 3 + 2] = normals[i * 3 + 2]! / l;
    } else normals.set([0, 0, 1], i * 3);
  }
  return { positions: out, normals };
}
