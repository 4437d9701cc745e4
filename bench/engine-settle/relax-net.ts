// Reads a relax net blob (as bench_engine_settle writes it with --nets) into what the page's
// WebGL2 settle takes: the stitch mesh's node, spring, cloth-quad and strut lists and the
// solver's constants, set as the native bench sets them for the CPU kernel on the same net.
import type { RelaxMesh, RelaxSolverParams } from '../../web/tesk/sim-orchestration/relax-inputs.ts';

export interface PageSettleNet {
  mesh: RelaxMesh;
  params: RelaxSolverParams;
}

const MAGIC = 'VQNET';
const HEADER_BYTES = 109;

export function readRelaxNet(bytes: Uint8Array): PageSettleNet {
  if (bytes.length < HEADER_BYTES || new TextDecoder().decode(bytes.subarray(0, 5)) !== MAGIC) {
    throw new Error('The file is not a relax net: it does not start with the net header.');
  }
  const view = new DataView(bytes.buffer, bytes.byteOffset, bytes.byteLength);
  const u32At = (offset: number) => view.getUint32(offset, true);
  const f32At = (offset: number) => view.getFloat32(offset, true);
  const [nodes, springs, quads, struts, stacks] = [9, 13, 17, 21, 25].map(u32At) as [
    number,
    number,
    number,
    number,
    number,
  ];
  const clothQuads = u32At(37);
  const constant = (index: number) => f32At(41 + 4 * index);
  const words = 5 * nodes + 3 * springs + 6 * quads + 5 * struts + 6 * stacks;
  if (bytes.length !== HEADER_BYTES + 4 * words) {
    throw new Error(`The relax net is ${bytes.length} bytes long where its counts make ${HEADER_BYTES + 4 * words}.`);
  }
  let at = HEADER_BYTES;
  const take = (count: number, read: (offset: number) => number) => {
    const values = new Array<number>(count);
    for (let i = 0; i < count; i++) values[i] = read(at + 4 * i);
    at += 4 * count;
    return values;
  };
  const start = take(3 * nodes, f32At);
  at += 8 * nodes; // masses and thicknesses: the page's settle has neither
  const springEnds = take(2 * springs, u32At);
  const springRests = take(springs, f32At);
  const corners = take(4 * quads, u32At);
  const restAreas = take(quads, f32At);
  at += 4 * quads; // quad thicknesses
  const strutNodes = take(3 * struts, u32At);
  const restBends = take(struts, f32At);
  return {
    mesh: {
      nodeCount: nodes,
      nodePositions: Float64Array.from(start),
      fixed: new Uint8Array(nodes),
      springs: Float64Array.from({ length: springs * 3 }, (_, k) =>
        k % 3 === 2 ? springRests[(k - 2) / 3]! : springEnds[2 * Math.floor(k / 3) + (k % 3)]!,
      ),
      // The cloth quads come first; the rest are contact-only and the page has no contacts.
      subQuads: Uint32Array.from(corners.slice(0, 4 * clothQuads)),
      subQuadRestAreas: Float64Array.from(restAreas.slice(0, clothQuads)),
      waleStruts: Uint32Array.from(strutNodes),
      strutRestBends: Float64Array.from(restBends),
      radialGuards: new Float64Array(),
    },
    params: {
      kStretch: constant(0),
      kShear: constant(1),
      kWale: constant(2),
      kArea: constant(3),
      kBend: 0,
      kRadial: 0,
      radialGuardRatio: 0.85,
      h: 0.02,
      substeps: 30,
      stitchWidth: constant(10),
      rowHeight: constant(11),
    },
  };
}
