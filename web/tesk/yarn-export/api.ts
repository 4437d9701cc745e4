// The 3-D export writers (USD and OBJ curves, glTF tubes) and the exported yarn: pure, no page
// and no service, for the simulation's export command, the yarn viewer and the export dialog.
export { exportNumber, srgbToLinear } from './export-numbers.ts';
export {
  boundsCentre,
  checkTriangleMesh,
  checkYarnCurves,
  toExportFrame,
  type ExportFrame,
  type TriangleMesh,
  type YarnCurves,
} from './yarn-curves.ts';
export { exportYarnUsda, usdaParts, yarnUsdStage, type UsdStage, type UsdCurvesPrim } from './usda-writer.ts';
export { exportYarnObj, objParts, yarnObjObjects, OBJ_COMMENT, type ObjPolylineObject } from './obj-writer.ts';
export { TUBE_SIDES, buildTubeMesh, tubeMeshCounts } from './tube-mesh.ts';
export { glbSizeBound, writeGlb, type GlbMesh } from './glb-writer.ts';
export {
  BROWSER_SAVE_LIMIT_BYTES,
  DESKTOP_SAVE_LIMIT_BYTES,
  GLB_GENERATOR,
  buildExportFile,
  checkExportSize,
  exportSizeBound,
  type Export3dArgument,
  type Export3dTarget,
  type ExportFile,
} from './export-file.ts';
export {
  RENDER_VERTEX_FLOATS,
  exportTexts,
  exportedYarn,
  simFramePositions,
  type ExportYarnColour,
  type ExportedYarnSource,
  type ShownCenterlines,
  type SimFrameSource,
} from './exported-yarn.ts';
