// The instructions dialog's choices over an InstructionStyle: the presets, which preset the
// current rules equal, and how many rows of a chart have problems. Pure.
import { INSTRUCTION_PRESETS, STANDARD_STYLE, type InstructionStyle } from '../chart-instructions/api.ts';

export const initialRules = (): InstructionStyle => ({ ...STANDARD_STYLE });

/** The preset whose style the rules equal, compared as JSON text, or null. */
export function activePreset(rules: InstructionStyle): string | null {
  const text = JSON.stringify(rules);
  return INSTRUCTION_PRESETS.find((preset) => JSON.stringify(preset.style) === text)?.id ?? null;
}

/** Rows with problems, consecutive problems of one row counting once. */
export function problemRowCount(problems: readonly { row: number }[]): number {
  let count = 0;
  let previous: number | null = null;
  for (const { row } of problems) {
    if (row !== previous) count++;
    previous = row;
  }
  return count;
}

/** The preview text of generated lines. */
export const previewText = (lines: readonly unknown[]) =>
  lines.map((line) => (line as { text: string }).text).join('\n');

/** How many of the lines, from the first, fit in `chars` characters with their line breaks;
 *  at least one while there are lines, so a single long line still shows. */
export function linesWithin(lines: readonly string[], chars: number): number {
  let used = 0;
  for (let i = 0; i < lines.length; i++) {
    used += lines[i]!.length + (i > 0 ? 1 : 0);
    if (used > chars) return Math.max(1, i);
  }
  return lines.length;
}
