// The font subsetter: HarfBuzz's subset library compiled to WebAssembly (it imports nothing).
// Glyph ids are retained, so the PDF's identity CID-to-glyph map stays right. Synchronous; it
// runs on the page's thread and nothing else touches its memory meanwhile.
import type { FontSubsetter } from '../pdf-writer/api.ts';

const REQUIRED_EXPORTS = [
  'malloc',
  'free',
  'memory',
  'hb_blob_create',
  'hb_blob_destroy',
  'hb_face_create',
  'hb_face_destroy',
  'hb_subset_input_create_or_fail',
  'hb_subset_input_destroy',
  'hb_subset_input_glyph_set',
  'hb_subset_input_set_flags',
  'hb_set_add',
  'hb_subset_or_fail',
  'hb_face_reference_blob',
  'hb_blob_get_data',
  'hb_blob_get_length',
] as const;

type Fn = (...args: number[]) => number;
type HbExports = Record<Exclude<(typeof REQUIRED_EXPORTS)[number], 'memory'>, Fn> & { memory: WebAssembly.Memory };

/** HarfBuzz's published constants. */
const MEMORY_MODE_WRITABLE = 2;
const SUBSET_FLAGS_RETAIN_GIDS = 2;

export function hbSubsetterFromExports(exports: WebAssembly.Exports): FontSubsetter {
  for (const name of REQUIRED_EXPORTS) {
    if (!(name in exports)) throw new Error(`font subset: hb-subset wasm missing export ${JSON.stringify(name)}`);
  }
  const hb = exports as unknown as HbExports;
  return {
    subset(fontBytes, glyphIds) {
      if (glyphIds.length === 0) throw new Error('font subset: at least one glyph id is required');
      for (const id of glyphIds) {
        if (!(Number.isInteger(id) && id >= 0 && id <= 0xffff)) throw new Error(`font subset: invalid glyph id ${id}`);
      }
      const buffer = hb.malloc(fontBytes.length);
      if (buffer === 0) throw new Error('font subset: failed to allocate source buffer');
      let blob = 0;
      let face = 0;
      let input = 0;
      let subsetFace = 0;
      let output = 0;
      try {
        new Uint8Array(hb.memory.buffer, buffer, fontBytes.length).set(fontBytes);
        blob = hb.hb_blob_create(buffer, fontBytes.length, MEMORY_MODE_WRITABLE, 0, 0);
        if (blob === 0) throw new Error('font subset: hb_blob_create returned null');
        face = hb.hb_face_create(blob, 0);
        input = hb.hb_subset_input_create_or_fail();
        if (input === 0) throw new Error('font subset: hb_subset_input_create_or_fail returned null');
        const glyphs = hb.hb_subset_input_glyph_set(input);
        hb.hb_set_add(glyphs, 0);
        for (const id of glyphIds) hb.hb_set_add(glyphs, id);
        hb.hb_subset_input_set_flags(input, SUBSET_FLAGS_RETAIN_GIDS);
        subsetFace = hb.hb_subset_or_fail(face, input);
        if (subsetFace === 0) throw new Error('font subset: hb_subset_or_fail returned null');
        output = hb.hb_face_reference_blob(subsetFace);
        const data = hb.hb_blob_get_data(output, 0);
        const length = hb.hb_blob_get_length(output);
        // The memory may have grown during the subset: take a fresh view.
        return new Uint8Array(hb.memory.buffer, data, length).slice();
      } finally {
        if (output !== 0) hb.hb_blob_destroy(output);
        if (subsetFace !== 0) hb.hb_face_destroy(subsetFace);
        if (input !== 0) hb.hb_subset_input_destroy(input);
        if (face !== 0) hb.hb_face_destroy(face);
        if (blob !== 0) hb.hb_blob_destroy(blob);
        hb.free(buffer);
      }
    },
  };
}

export async function instantiateSubsetter(wasm: BufferSource): Promise<FontSubsetter> {
  const { instance } = await WebAssembly.instantiate(wasm, {});
  return hbSubsetterFromExports(instance.exports);
}
