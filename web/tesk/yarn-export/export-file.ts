// The file of one 3-D export: the target's writer over the exported yarn, its Blob type and
// name parts. The file's size is bounded from the point and tube counts before any array is
// made, and a file larger than the save path carries is refused with its size.
import { srgbToLinear } from './export-numbers.ts';
import { glbSizeBound, writeGlb } from './glb-writer.ts';
import { objParts, yarnObjObjects } from './obj-writer.ts';
import { buildTubeMesh, tubeMeshCounts } from './tube-mesh.ts';
import { usdaParts, yarnUsdStage } from './usda-writer.ts';
import { checkYarnCurves, type YarnCurves } from './yarn-curves.ts';

export type Export3dTarget = 'yarn-usda' | 'yarn-obj' | 'yarn-tubes-glb';

export interface Export3dArgument {
  target: Export3dTarget;
  tubeSides?: number | undefined;
}

export interface ExportFile {
  blob: Blob;
  prefix: string;
  ext: string;
}

export const GLB_GENERATOR = 'Morvale Tesk';

// The desktop shell's save route takes the file as base64 (4 characters for 3 bytes) inside one
// JSON body of at most 512 MiB, and the page's engine caps a string just under 2^29 characters.
export const DESKTOP_SAVE_LIMIT_BYTES = Math.floor((2 ** 29 - 24 - 8192) / 4) * 3;
// A browser download is one Blob; 2 GiB stays inside every engine's largest single array.
export const BROWSER_SAVE_LIMIT_BYTES = 2 ** 31 - 1;

// The longest number the text form writes: a sign and 21 digits (magnitudes below 1e21).
const NUMBER_MAX = 22;

/** An upper bound of the target's file size, from the counts alone. */
export function exportSizeBound(arg: Export3dArgument, yarn: Pick<YarnCurves, 'curveLengths' | 'positions'>): number {
  const points = yarn.positions.length / 3;
  const curves = yarn.curveLengths.length;
  switch (arg.target) {
    case 'yarn-usda':
      // point and colour tuples, one width, the count list; the fixed lines.
      return points * (2 * (3 * NUMBER_MAX + 8) + NUMBER_MAX + 2) + curves * 12 + 1024;
    case 'yarn-obj':
      // a "v" line of six numbers and one index of an "l" line per point; "o" and "l" per curve.
      return points * (2 + 6 * (NUMBER_MAX + 1) + 12) + curves * 32 + 256;
    case 'yarn-tubes-glb': {
      const counts = tubeMeshCounts(yarn, arg.tubeSides ?? 8);
      return glbSizeBound([{ vertices: counts.vertices, indices: counts.triangles * 3 }]);
    }
  }
}

const mib = (bytes: number) => `${(bytes / 1048576).toFixed(1)} MiB`;

/** Refuses a file that would be larger than the save path carries. */
export function checkExportSize(arg: Export3dArgument, yarn: YarnCurves, maxBytes: number): void {
  const bytes = exportSizeBound(arg, yarn);
  if (bytes <= maxBytes) return;
  throw new Error(
    `The 3D file would be up to ${mib(bytes)}, more than the ${mib(maxBytes)} a file can have when saved here; choose fewer tube sides or a curves format (USD or OBJ).`,
  );
}

export function buildExportFile(arg: Export3dArgument, yarn: YarnCurves, maxBytes = Infinity): ExportFile {
  checkYarnCurves(yarn);
  checkExportSize(arg, yarn, maxBytes);
  switch (arg.target) {
    case 'yarn-usda':
      return {
        blob: new Blob(usdaParts(yarnUsdStage(yarn)), { type: 'text/plain' }),
        prefix: 'tesk-yarn',
        ext: 'usda',
      };
    case 'yarn-obj':
      return { blob: new Blob(objParts(yarnObjObjects(yarn)), { type: 'model/obj' }), prefix: 'tesk-yarn', ext: 'obj' };
    case 'yarn-tubes-glb': {
      const mesh = buildTubeMesh(yarn, arg.tubeSides ?? 8);
      // The tubes are this export's own arrays: their colours turn linear in place.
      for (let i = 0; i < mesh.colors.length; i++) mesh.colors[i] = srgbToLinear(mesh.colors[i]!);
      const bytes = writeGlb([{ name: 'Yarn', ...mesh, doubleSided: false }], GLB_GENERATOR);
      return {
        blob: new Blob([bytes as Uint8Array<ArrayBuffer>], { type: 'model/gltf-binary' }),
        prefix: 'tesk-yarn-tubes',
        ext: 'glb',
      };
    }
  }
}
