// Written instructions' public surface: import from this file only. The generator turns a
// chart into row-by-row instructions under a style; the importer reads pasted instructions
// into rows and writes them into a chart state. Pure TypeScript, no DOM, no module state
// beyond the importer's vocabulary (built once from the built-in stitches).
export { INSTRUCTION_PRESETS, STANDARD_STYLE, type InstructionStyle } from './instruction-style.ts';
export { generateInstructionLines, type InstructionLine } from './generate.ts';
export {
  createInstructionsGenerator,
  writeInstructionsInSlices,
  type SlicedWriting,
} from './instructions-generator.ts';

export { IMPORT_STRINGS_EN, ImportError, type ImportWarning } from './import-strings-en.ts';
export { MAX_TEXT_LENGTH, type ParseResult, type ParsedRow as ParsedInstructionRow } from './parsed-row.ts';
export { parseInstructions } from './parse-instructions.ts';
export { applyImportedInstructions } from './apply-instructions.ts';
