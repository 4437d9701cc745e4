// Small yarns for the export tests and benches.
import type { YarnCurves } from '../api.ts';

/** Two curves of 3 and 4 points with exactly written values and colours. */
export function twoCurveYarn(): YarnCurves {
  return {
    positions: new Float32Array([
      0, 0, 0, 0.01, 0, 0, 0.02, 0.001, 0, 0, 0.01, 0, 0.01, 0.01, 1e-7, 0.02, 0.012, 0, 0.03, 0.01, -0.5,
    ]),
    curveLengths: new Uint32Array([3, 4]),
    radii: new Float32Array([0.001, 0.0015]),
    colors: new Float32Array([1, 1, 1, 0.5, 0.5, 0.5, 0, 0, 0, 1, 0, 0, 0, 1, 0, 0, 0, 1, 0.2, 0.4, 0.6]),
  };
}

/** Curves shaped as loops of a knitted row: helices along x, each with its own colour. */
export function helixYarn(curves: number, pointsPerCurve: number): YarnCurves {
  const points = curves * pointsPerCurve;
  const positions = new Float32Array(points * 3);
  const colors = new Float32Array(points * 3);
  for (let c = 0; c < curves; c++) {
    for (let i = 0; i < pointsPerCurve; i++) {
      const p = c * pointsPerCurve + i;
      const a = i * 0.35;
      positions.set([i * 0.0008, c * 0.006 + 0.002 * Math.cos(a), 0.0015 * Math.sin(a)], p * 3);
      colors.set([(c * 0.37) % 1, 0.25 + (i % 5) * 0.1, 0.8], p * 3);
    }
  }
  return {
    positions,
    curveLengths: new Uint32Array(curves).fill(pointsPerCurve),
    radii: new Float32Array(curves).fill(0.0007),
    colors,
  };
}
