// The 3-D export writers (USD and OBJ curves, glTF tubes) and the exported yarn: pure, no page
// and no service, for the simulation's export command, the yarn viewer and the export dialog.
export { type TriangleMesh, type YarnCurves } from './yarn-curves.ts';
export { buildTubeMesh } from './tube-mesh.ts';
export {
  BROWSER_SAVE_LIMIT_BYTES,
  DESKTOP_SAVE_LIMIT_BYTES,
  buildExportFile,
  type Export3dTarget,
} from './export-file.ts';
export { exportedYarn, simFramePositions } from './exported-yarn.ts';
