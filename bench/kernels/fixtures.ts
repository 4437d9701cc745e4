// The benchmark's inputs. gridMesh: a knitted-looking settle mesh, a grid of columns x rows
// nodes one stitch apart, with springs along rows and wales, a sub-quad per cell and a wale
// strut per node between two others of its column; the bottom row fixed, the rest stretched.
import type { SolverInputs } from '../../web/tesk/wasm-kernels/api.ts';
import { PAGE_SETTLE_SETTINGS } from '../../web/tesk/wasm-kernels/settle-testing.ts';

export interface SettleMesh {
  inputs: SolverInputs;
  positions: Float64Array;
}

export function gridMesh(columns: number, rows: number): SettleMesh {
  const node = (column: number, row: number) => row * columns + column;
  const springs: number[] = [];
  const quads: number[] = [];
  const struts: number[] = [];
  for (let row = 0; row < rows; row++) {
    for (let column = 0; column < columns; column++) {
      if (column + 1 < columns) springs.push(node(column, row), node(column + 1, row), 1);
      if (row + 1 < rows) springs.push(node(column, row), node(column, row + 1), 1);
      if (column + 1 < columns && row + 1 < rows) {
        quads.push(node(column, row), node(column + 1, row), node(column + 1, row + 1), node(column, row + 1));
      }
      if (row + 2 < rows) struts.push(node(column, row), node(column, row + 1), node(column, row + 2));
    }
  }
  const positions = new Float64Array(columns * rows * 3);
  let seed = 12345;
  const jitter = () => {
    seed = (seed * 1103515245 + 12345) % 2147483648;
    return (seed / 2147483648 - 0.5) * 0.1;
  };
  for (let row = 0; row < rows; row++) {
    for (let column = 0; column < columns; column++) {
      const at = node(column, row) * 3;
      positions[at] = column * 1.3 + (row > 0 ? jitter() : 0);
      positions[at + 1] = row * 1.3 + (row > 0 ? jitter() : 0);
      positions[at + 2] = row > 0 ? jitter() : 0;
    }
  }
  const fixed = new Uint8Array(columns * rows);
  fixed.fill(1, 0, columns);
  return {
    positions,
    inputs: {
      nodeCount: columns * rows,
      fixed,
      springs: Float64Array.from(springs),
      subQuads: Uint32Array.from(quads),
      subQuadRestAreas: new Float64Array(quads.length / 4).fill(1),
      waleStruts: Uint32Array.from(struts),
      strutRestBends: new Float64Array(struts.length / 3),
      radialGuards: new Float64Array(),
      ...PAGE_SETTLE_SETTINGS,
    },
  };
}

// The chart-like test image of the PNG figures, pixel for pixel as png_native.c draws it.
export function chartImage(width: number, height: number): Uint8Array {
  const palette = [
    [230, 57, 70],
    [241, 250, 238],
    [168, 218, 220],
    [69, 123, 157],
    [29, 53, 87],
  ] as const;
  const rgba = new Uint8Array(width * height * 4);
  for (let y = 0; y < height; y++) {
    for (let x = 0; x < width; x++) {
      const at = (y * width + x) * 4;
      const colour = palette[((x >> 4) + (y >> 4) * 7) % 5]!;
      const line = (x & 15) === 0 || (y & 15) === 0;
      for (let c = 0; c < 3; c++) rgba[at + c] = line ? 40 : colour[c]! ^ ((x ^ y) & 3);
      rgba[at + 3] = 255;
    }
  }
  return rgba;
}
