// The yarn viewer as other plug-ins reach it: the element's tag and type (through
// UI_REGISTRY@1 getComponentInstance) and the renderers and matrix helpers the export
// preview draws with.
export { YARN_VIEWER_TAG } from '../sim-orchestration/api.ts';
export { curveLineIndices, lookAt, multiply, perspective } from './mat4.ts';
export type { CapturedImage } from './capture.ts';
export { GROUND_FILL, SKY_FILL, YARN_LIGHT_DIR } from './shading-glsl.ts';
