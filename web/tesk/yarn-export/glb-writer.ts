// Binary glTF 2.0: triangle meshes with positions, normals, vertex colours and 32-bit indices,
// written into one byte array of the file's final size. Each mesh gets its node and material;
// the positions' accessor carries the extremes as the float32 values stored.
import { checkTriangleMesh, type TriangleMesh } from './yarn-curves.ts';

export interface GlbMesh extends TriangleMesh {
  name: string;
  doubleSided: boolean;
}

const GLB_MAGIC = 0x46546c67;
const JSON_CHUNK = 0x4e4f534a;
const BIN_CHUNK = 0x004e4942;
const FLOAT = 5126;
const UINT = 5125;
const ARRAY_BUFFER = 34962;
const ELEMENT_ARRAY_BUFFER = 34963;

const pad4 = (n: number) => (n + 3) & ~3;

function checkGlbMesh(mesh: GlbMesh): void {
  checkTriangleMesh(mesh);
  const where = `glb "${mesh.name}"`;
  const { positions, normals, colors, indices } = mesh;
  if (positions.length === 0 || positions.length % 3 !== 0) {
    throw new Error(`${where}: positions length ${positions.length} is not a positive multiple of 3`);
  }
  const vertices = positions.length / 3;
  if (normals.length !== positions.length)
    throw new Error(`${where}: ${normals.length / 3} normals for ${vertices} vertices`);
  if (colors.length !== positions.length)
    throw new Error(`${where}: ${colors.length / 3} colours for ${vertices} vertices`);
  if (indices.length === 0 || indices.length % 3 !== 0) {
    throw new Error(`${where}: index count ${indices.length} is not a positive multiple of 3`);
  }
  for (let i = 0; i < indices.length; i++) {
    if (indices[i]! >= vertices) throw new Error(`${where}: index ${indices[i]} out of range for ${vertices} vertices`);
  }
  const finite = (values: Float32Array, what: string) => {
    for (let i = 0; i < values.length; i++) {
      if (!Number.isFinite(values[i]!)) throw new Error(`${where}: non-finite ${what} at vertex ${Math.floor(i / 3)}`);
    }
  };
  finite(positions, 'position');
  finite(normals, 'normal');
  finite(colors, 'colour');
}

function extremes(positions: Float32Array): { min: number[]; max: number[] } {
  const min = [Infinity, Infinity, Infinity];
  const max = [-Infinity, -Infinity, -Infinity];
  for (let i = 0; i < positions.length; i += 3) {
    for (let k = 0; k < 3; k++) {
      const value = positions[i + k]!;
      if (value < min[k]!) min[k] = value;
      if (value > max[k]!) max[k] = value;
    }
  }
  return { min, max };
}

interface View {
  data: Float32Array | Uint32Array;
  byteOffset: number;
  target: number;
}

/** The JSON chunk's text and the binary chunk's layout; no bytes are made here. */
function layout(meshes: readonly GlbMesh[], generator: string): { json: string; views: View[]; binLength: number } {
  const views: View[] = [];
  const accessors: Record<string, unknown>[] = [];
  let offset = 0;
  const view = (data: Float32Array | Uint32Array, target: number) => {
    views.push({ data, byteOffset: offset, target });
    offset = pad4(offset + data.byteLength);
    return views.length - 1;
  };
  meshes.forEach((mesh) => {
    const count = mesh.positions.length / 3;
    const { min, max } = extremes(mesh.positions);
    accessors.push({
      bufferView: view(mesh.positions, ARRAY_BUFFER),
      componentType: FLOAT,
      count,
      type: 'VEC3',
      min,
      max,
    });
    accessors.push({ bufferView: view(mesh.normals, ARRAY_BUFFER), componentType: FLOAT, count, type: 'VEC3' });
    accessors.push({ bufferView: view(mesh.colors, ARRAY_BUFFER), componentType: FLOAT, count, type: 'VEC3' });
    accessors.push({
      bufferView: view(mesh.indices, ELEMENT_ARRAY_BUFFER),
      componentType: UINT,
      count: mesh.indices.length,
      type: 'SCALAR',
    });
  });
  const document = {
    asset: { version: '2.0', generator },
    scene: 0,
    scenes: [{ nodes: meshes.map((_, i) => i) }],
    nodes: meshes.map((mesh, i) => ({ name: mesh.name, mesh: i })),
    meshes: meshes.map((mesh, i) => ({
      name: mesh.name,
      primitives: [
        { attributes: { POSITION: i * 4, NORMAL: i * 4 + 1, COLOR_0: i * 4 + 2 }, indices: i * 4 + 3, material: i },
      ],
    })),
    materials: meshes.map((mesh) => ({
      name: mesh.name,
      pbrMetallicRoughness: { baseColorFactor: [1, 1, 1, 1], metallicFactor: 0, roughnessFactor: 0.9 },
      doubleSided: mesh.doubleSided,
    })),
    accessors,
    bufferViews: views.map((v) => ({
      buffer: 0,
      byteOffset: v.byteOffset,
      byteLength: v.data.byteLength,
      target: v.target,
    })),
    buffers: [{ byteLength: offset }],
  };
  return { json: JSON.stringify(document), views, binLength: offset };
}

// The JSON chunk of one mesh stays under 2 KiB whatever its counts (names are short, numbers
// at most 24 characters).
const JSON_BOUND_PER_MESH = 4096;

/** An upper bound of the file's size in bytes, known before any array is made. */
export function glbSizeBound(meshes: readonly { vertices: number; indices: number }[]): number {
  let bytes = 28;
  for (const m of meshes) bytes += JSON_BOUND_PER_MESH + m.vertices * 36 + m.indices * 4;
  return bytes;
}

const littleEndian = new Uint8Array(new Uint16Array([1]).buffer)[0] === 1;

export function writeGlb(meshes: readonly GlbMesh[], generator: string): Uint8Array {
  if (meshes.length === 0) throw new Error('glb: no meshes');
  for (const mesh of meshes) checkGlbMesh(mesh);
  const { json, views, binLength } = layout(meshes, generator);
  const jsonBytes = new TextEncoder().encode(json);
  const jsonLength = pad4(jsonBytes.length);
  const total = 28 + jsonLength + binLength;
  const bytes = new Uint8Array(total);
  const header = new DataView(bytes.buffer);
  header.setUint32(0, GLB_MAGIC, true);
  header.setUint32(4, 2, true);
  header.setUint32(8, total, true);
  header.setUint32(12, jsonLength, true);
  header.setUint32(16, JSON_CHUNK, true);
  bytes.set(jsonBytes, 20);
  bytes.fill(0x20, 20 + jsonBytes.length, 20 + jsonLength);
  header.setUint32(20 + jsonLength, binLength, true);
  header.setUint32(24 + jsonLength, BIN_CHUNK, true);
  const bin = 28 + jsonLength;
  for (const view of views) {
    const at = bin + view.byteOffset;
    if (littleEndian) {
      const Typed = view.data instanceof Float32Array ? Float32Array : Uint32Array;
      new Typed(bytes.buffer, at, view.data.length).set(view.data);
    } else {
      const float = view.data instanceof Float32Array;
      for (let i = 0; i < view.data.length; i++) {
        if (float) header.setFloat32(at + i * 4, view.data[i]!, true);
        else header.setUint32(at + i * 4, view.data[i]!, true);
      }
    }
  }
  return bytes;
}
