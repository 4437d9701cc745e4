// The WebAssembly kernels as the rest of the client uses them: the image codec module with
// its encoder registry, the CPU compute kernel, the GPU engine module on the page's WebGPU,
// and the shared loader (streaming compilation, one load per page).
export {
  createEncoderRegistry,
  type EncodeOptions,
  type EncoderRegistry,
  type ImageEncoder,
} from './encoder-registry.ts';
export { ImageFormatModule, type DecodedImage } from './image-format.ts';
export { convertBitDepth, discardAlpha, flattenAlpha, type RasterImage, type Rgb } from './raster-transforms.ts';
export { defaultWasmBase, fetchFailureText, shareLoad, type KernelLoadOptions } from './wasm-loader.ts';
export {
  TeskEngine,
  type JsYarnChunkResult,
  type SolverInputs,
  type TeskEngineLoadOptions,
  type YarnSimInputs,
  type YarnSimSetting,
} from './tesk-engine.ts';
export {
  YarnSimGpu,
  type DeviceLostInfo,
  type GpuStitchRelax,
  type GpuYarnSim,
  type RelaxBatchResult,
  type SimPageError,
  type YarnSimGpuLoadOptions,
} from './yarn-sim-gpu.ts';
export { pageTeskEngine, pageYarnSimGpu } from './page-kernels.ts';
