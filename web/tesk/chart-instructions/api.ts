// Written instructions' public surface: import from this file only. The generator turns a
// chart into row-by-row instructions under a style; the importer reads pasted instructions
// into rows and writes them into a chart state. Pure TypeScript, no DOM, no module state
// beyond the importer's vocabulary (built once from the built-in stitches).
export {
  COMPACT_STYLE,
  INSTRUCTION_PRESETS,
  RAW_STYLE,
  STANDARD_STYLE,
  styleKey,
  type HeaderStyle,
  type InstructionPreset,
  type InstructionPresetId,
  type InstructionStyle,
  type RepeatSyntax,
  type RoundLabel,
  type StitchCountStyle,
} from './instruction-style.ts';
export {
  HAT_FINISHING_LINE,
  generateInstructionLines,
  type GenerateOptions,
  type InstructionLine,
  type InstructionSide,
  type InstructionsChart,
} from './generate.ts';
export { createInstructionsGenerator } from './instructions-generator.ts';

export {
  IMPORT_STRINGS_EN,
  ImportError,
  importMessage,
  type ImportParams,
  type ImportWarning,
} from './import-strings-en.ts';
export {
  MAX_LINE_LENGTH,
  MAX_TEXT_LENGTH,
  type ImportRepeatAnalysis,
  type ParseResult,
  type ParsedRow,
  type ParsedRow as ParsedInstructionRow,
  type RowSide,
  type StitchRun,
} from './parsed-row.ts';
export { FILLER_WORDS, PHRASE_RULES, STITCH_ALIASES } from './import-vocabulary.ts';
export { parseInstructions } from './parse-instructions.ts';
export { analyzeImportRepeats, analyzeImportRepeats as analyzeRepeats } from './import-repeats.ts';
export {
  applyImportedInstructions,
  applyInstructions,
  checkImportArguments,
  type ImportArgumentCheck,
} from './apply-instructions.ts';
