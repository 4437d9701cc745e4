// The yarn viewer as other plug-ins reach it: the element's tag and type (through
// UI_REGISTRY@1 getComponentInstance) and the renderers and matrix helpers the export
// preview draws with.
export { YARN_VIEWER_TAG } from '../sim-orchestration/api.ts';
export type { TeskYarnViewer } from './tesk-yarn-viewer.ts';
export { YarnRenderer } from './yarn-renderer.ts';
export { StitchMeshRenderer } from './stitch-mesh-renderer.ts';
export type { StitchMeshDraw } from './fabric-geometry.ts';
export type { YarnRod, ColorRun } from './yarn-rod.ts';
export { YarnScene, type SceneView } from './yarn-scene.ts';
export { curveLineIndices, lookAt, mat4Invert, multiply, perspective } from './mat4.ts';
export { buildYarnRods, chartUnitInMetres } from './build-rods.ts';
export type { CapturedImage } from './capture.ts';
export { GROUND_FILL, SKY_FILL, YARN_LIGHT_DIR } from './shading-glsl.ts';
