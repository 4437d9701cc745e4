// The chart state's generateInstructions hook: the generator with the standard style as its
// default, its result kept per chart change and style (the instructions dialog asks again on
// every change, often with the same style).
import type { ChartInstructionsGenerator, TeskChartStateImpl } from '../chart-model/api.ts';
import { generateInstructionLines, type GenerateOptions, type InstructionLine } from './generate.ts';
import { STANDARD_STYLE, styleKey, type InstructionStyle } from './instruction-style.ts';

interface CachedLines {
  readonly revision: number;
  readonly byStyle: Map<string, readonly InstructionLine[]>;
}

/** A style as the hook receives it: absent means the standard preset. */
function styleOf(style: unknown): InstructionStyle {
  return style === undefined || style === null ? STANDARD_STYLE : (style as InstructionStyle);
}

/** Install as the chart state's `instructions` option. Pass the problems service's report to
 *  share its walk of the chart (for charts with brioche stitches). */
export function createInstructionsGenerator(options: GenerateOptions = {}): ChartInstructionsGenerator {
  const cache = new WeakMap<TeskChartStateImpl, CachedLines>();
  return (chart, style) => {
    const chosen = styleOf(style);
    let entry = cache.get(chart);
    if (entry === undefined || entry.revision !== chart.revision) {
      entry = { revision: chart.revision, byStyle: new Map() };
      cache.set(chart, entry);
    }
    const key = styleKey(chosen);
    let lines = entry.byStyle.get(key);
    if (lines === undefined) {
      lines = Object.freeze(generateInstructionLines(chart, chosen, options));
      entry.byStyle.set(key, lines);
    }
    return lines;
  };
}
