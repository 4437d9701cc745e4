// Loads the built codec module from build/wasm for Node tests and tools, its bytes passed in.
import { readFileSync } from 'node:fs';
import { fileURLToPath } from 'node:url';
import { ImageFormatModule } from './image-format.ts';

export const builtWasm = new URL('../../../build/wasm/', import.meta.url);

export function loadBuiltCodecs(): Promise<ImageFormatModule> {
  return ImageFormatModule.load({
    baseUrl: builtWasm,
    wasm: readFileSync(fileURLToPath(new URL('image_format_wasm.wasm', builtWasm))),
  });
}
