// The WebAssembly kernels as the rest of the client uses them: the image codec module with
// its encoder registry, the CPU compute kernel, the GPU engine module on the page's WebGPU,
// the topology's curve resampling, and the shared loader (streaming compilation, one load per
// page).
export { ImageFormatModule } from './image-format.ts';
export { defaultWasmBase } from './wasm-loader.ts';
export { TeskEngine, type SolverInputs, type YarnSimSetting } from './tesk-engine.ts';
export { type GpuStitchRelax, type GpuYarnSim } from './yarn-sim-gpu.ts';
export { CurveResampleKernel } from './curve-resample.ts';
export { pageCurveResample, pageTeskEngine, pageYarnSimGpu } from './page-kernels.ts';
