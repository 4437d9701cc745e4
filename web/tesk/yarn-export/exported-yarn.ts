// The yarn a 3-D export writes: the frame on screen (the running simulation's, the frame kept
// after it was dropped, or the settled centre-lines), in metres around the settled fabric's
// centre, with its yarns' colours. Pure: the viewer hands in what it shows.
import { toExportFrame, type YarnCurves } from './yarn-curves.ts';

export interface ShownCenterlines {
  readonly positions: Float32Array;
  readonly curveLengths: Uint32Array;
  readonly colorRunLengths: Uint32Array;
  readonly colorRunYarnIds: readonly string[];
  readonly yarnRadius: number;
}

export interface ExportYarnColour {
  readonly id: string;
  readonly name: string;
  readonly color: string;
}

export interface ExportedYarnSource {
  // The settled fabric's centre in chart units; null until a settle finished.
  centre: readonly [number, number, number] | null;
  centerlines: ShownCenterlines | null;
  // The simulation frame on screen in chart units (3 values a point), or null for the
  // centre-lines themselves.
  frame: Float32Array | null;
  unit: 'inch' | 'cm';
  yarns: readonly ExportYarnColour[];
  // The memory tier's largest yarn.
  maxPoints: number;
}

// What the viewer reads of a simulation back end's last frame.
export interface SimFrameSource {
  hasRenderVertData?(): boolean;
  getRenderVertData?(): Float32Array;
  getPositions(): Float32Array;
}

export const RENDER_VERTEX_FLOATS = 10;
const HEX_COLOUR = /^#[0-9a-fA-F]{6}$/;

export const exportTexts = {
  notSettled: 'The 3D export was asked for before the chart was settled.',
  noYarn: 'The 3D export was asked for with no yarn drawn.',
} as const;

const metresPerUnitOf = (unit: 'inch' | 'cm') => (unit === 'inch' ? 0.0254 : 0.01);

/**
 * A back end's last frame in chart units. A frame holding render-vertex records (the view's
 * own data: position first, in chart units) is read from them; otherwise the positions, in
 * metres, are scaled back.
 */
export function simFramePositions(backend: SimFrameSource, points: number, metresPerUnit: number): Float32Array {
  const out = new Float32Array(points * 3);
  if (backend.hasRenderVertData?.() && backend.getRenderVertData) {
    const data = backend.getRenderVertData();
    if (data.length !== points * RENDER_VERTEX_FLOATS) {
      throw new Error(
        `There are ${data.length / RENDER_VERTEX_FLOATS} simulated yarn points where the centrelines have ${points}.`,
      );
    }
    for (let p = 0; p < points; p++) {
      out[p * 3] = data[p * RENDER_VERTEX_FLOATS]!;
      out[p * 3 + 1] = data[p * RENDER_VERTEX_FLOATS + 1]!;
      out[p * 3 + 2] = data[p * RENDER_VERTEX_FLOATS + 2]!;
    }
    return out;
  }
  const metres = backend.getPositions();
  const stride = metres.length === points * 4 ? 4 : 3;
  if (metres.length !== points * stride) {
    throw new Error(`There are ${metres.length / 3} simulated yarn points where the centrelines have ${points}.`);
  }
  for (let p = 0; p < points; p++) {
    out[p * 3] = metres[p * stride]! / metresPerUnit;
    out[p * 3 + 1] = metres[p * stride + 1]! / metresPerUnit;
    out[p * 3 + 2] = metres[p * stride + 2]! / metresPerUnit;
  }
  return out;
}

function rgbOf(yarn: ExportYarnColour): [number, number, number] {
  if (!HEX_COLOUR.test(yarn.color)) {
    throw new Error(
      `The yarn "${yarn.name}" has the colour ${JSON.stringify(yarn.color)}, which is not of the form #rrggbb.`,
    );
  }
  const byte = (at: number) => parseInt(yarn.color.slice(at, at + 2), 16) / 255;
  return [byte(1), byte(3), byte(5)];
}

export function exportedYarn(source: ExportedYarnSource): YarnCurves {
  const { centre, centerlines: lines } = source;
  if (!centre) throw new Error(exportTexts.notSettled);
  if (!lines || lines.positions.length === 0) throw new Error(exportTexts.noYarn);
  const points = lines.positions.length / 3;
  if (points > source.maxPoints) {
    throw new Error(`The yarn has ${points} points, more than the ${source.maxPoints} this memory tier allows.`);
  }
  const frame = source.frame ?? lines.positions;
  if (frame.length !== lines.positions.length) {
    throw new Error(`There are ${frame.length / 3} simulated yarn points where the centrelines have ${points}.`);
  }
  for (let i = 0; i < frame.length; i++) {
    if (!Number.isFinite(frame[i]!)) {
      throw new Error(`The yarn to export has a non-finite coordinate at point ${Math.floor(i / 3)}.`);
    }
  }
  const metresPerUnit = metresPerUnitOf(source.unit);
  const positions = toExportFrame(frame, { centre, metresPerUnit });
  const radius = lines.yarnRadius * metresPerUnit;
  const radii = new Float32Array(lines.curveLengths.length).fill(radius);
  const colors = new Float32Array(points * 3);
  const byId = new Map(source.yarns.map((yarn) => [yarn.id, yarn]));
  let at = 0;
  lines.colorRunLengths.forEach((count, run) => {
    const id = lines.colorRunYarnIds[run]!;
    const yarn = byId.get(id);
    if (!yarn) throw new Error(`The yarn refers to a yarn, "${id}", that the chart does not have.`);
    const [r, g, b] = rgbOf(yarn);
    for (let p = at; p < Math.min(at + count, points); p++) {
      colors[p * 3] = r;
      colors[p * 3 + 1] = g;
      colors[p * 3 + 2] = b;
    }
    at += count;
  });
  if (at !== points) throw new Error(`The yarn colours cover ${at} points where ${points} are needed.`);
  return { positions, curveLengths: lines.curveLengths.slice(), radii, colors };
}
