// A template segment drawn on its face: its two port points and its control points mapped
// through the face, the ends moved where a port is overridden.
import { controlWeights, smoothstep, type FaceFrame, type Vec3 } from './face-geometry.ts';
import type { TemplateSegment } from './tangle-types.ts';

// Working vectors of segmentPolyline, which draws one segment at a time and calls nothing that
// draws another.
const PORT_START: Vec3 = [0, 0, 0];
const PORT_END: Vec3 = [0, 0, 0];
const MAPPED: Vec3 = [0, 0, 0];

/** Segment points (start port, control points, end port) into out from `offset` on. */
export function segmentPolyline(
  frame: FaceFrame,
  segment: TemplateSegment,
  r: number,
  startOverride: Vec3 | undefined,
  endOverride: Vec3 | undefined,
  out: Float64Array,
  offset: number,
): void {
  if ((startOverride !== undefined || endOverride !== undefined) && frame.face.depthSign !== undefined) {
    throw new Error(`port override on cable face ${frame.face.stitchId}`);
  }
  const start0 = PORT_START;
  const end0 = PORT_END;
  frame.portPointInto(segment.start, start0);
  frame.portPointInto(segment.end, end0);
  const n = segment.controlPoints.length;
  const start = startOverride ?? start0;
  const end = endOverride ?? end0;
  out[offset] = start[0];
  out[offset + 1] = start[1];
  out[offset + 2] = start[2];
  const weights = controlWeights(segment.controlPoints);
  if (startOverride === undefined && endOverride === undefined && !frame.folded) {
    frame.mapFlatRunInto(weights, n, r, out, offset + 3);
  } else {
    mapControlPoints(frame, weights, n, r, startOverride, endOverride, out, offset);
  }
  out[offset + (n + 1) * 3] = end[0];
  out[offset + (n + 1) * 3 + 1] = end[1];
  out[offset + (n + 1) * 3 + 2] = end[2];
}

/** A segment's control points into out from point 1 on, through the face's own map, dragged
 *  by overridden ends. */
function mapControlPoints(
  frame: FaceFrame,
  weights: Float64Array,
  n: number,
  r: number,
  startOverride: Vec3 | undefined,
  endOverride: Vec3 | undefined,
  out: Float64Array,
  offset: number,
): void {
  const start0 = PORT_START;
  const end0 = PORT_END;
  const mapped = MAPPED;
  for (let i = 0; i < n; i++) {
    frame.mapWeightedInto(weights, i, r, mapped);
    let x = mapped[0];
    let y = mapped[1];
    let z = mapped[2];
    // Overridden ends drag the control points with them, fading along the segment.
    if (startOverride !== undefined) {
      const s = smoothstep(n === 1 ? 1 : 1 - i / (n - 1));
      x += (startOverride[0] - start0[0]) * s;
      y += (startOverride[1] - start0[1]) * s;
      z += (startOverride[2] - start0[2]) * s;
    }
    if (endOverride !== undefined) {
      const s = smoothstep(n === 1 ? 1 : i / (n - 1));
      x += (endOverride[0] - end0[0]) * s;
      y += (endOverride[1] - end0[1]) * s;
      z += (endOverride[2] - end0[2]) * s;
    }
    out[offset + (i + 1) * 3] = x;
    out[offset + (i + 1) * 3 + 1] = y;
    out[offset + (i + 1) * 3 + 2] = z;
  }
}
