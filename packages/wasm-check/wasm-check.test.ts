import { test } from 'node:test';
import assert from 'node:assert/strict';
import { readFileSync } from 'node:fs';
import { fileURLToPath } from 'node:url';

const built = new URL('../../build/wasm/', import.meta.url);

test('the WebAssembly build loads in Node and computes', async () => {
  const { default: createModule } = await import(fileURLToPath(new URL('wasm-check.mjs', built)));
  const module = await createModule({ wasmBinary: readFileSync(new URL('wasm-check.wasm', built)) });
  const values = new Float32Array([1.5, 2.25, -0.75, 4]);
  const ptr = module._malloc(values.byteLength);
  module.HEAPF32.set(values, ptr / 4);
  assert.equal(module._wasm_check_sum(ptr, values.length), 7);
  module._free(ptr);
});
