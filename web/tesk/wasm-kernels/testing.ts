// Loads built modules from build/wasm for Node tests and tools, their bytes passed in.
import { readFileSync } from 'node:fs';
import { fileURLToPath } from 'node:url';
import { CurveResampleKernel } from './curve-resample.ts';
import { ImageFormatModule } from './image-format.ts';

export const builtWasm = new URL('../../../build/wasm/', import.meta.url);

export function loadBuiltCodecs(): Promise<ImageFormatModule> {
  return ImageFormatModule.load({
    baseUrl: builtWasm,
    wasm: readFileSync(fileURLToPath(new URL('image_format_wasm.wasm', builtWasm))),
  });
}

export function loadBuiltCurveResample(): Promise<CurveResampleKernel> {
  return CurveResampleKernel.load({
    baseUrl: builtWasm,
    wasm: readFileSync(fileURLToPath(new URL('curve_resample.wasm', builtWasm))),
  });
}
