// The chart state's generateInstructions hook: the generator with the standard style as its
// default, its result kept per chart change and style (the instructions dialog asks again on
// every change, often with the same style). The same kept lines serve a caller on the page
// that writes them in slices between which the page answers; a later call to the hook then
// returns them at once.
import type { ChartInstructionsGenerator, ChartStateReader, TeskChartStateImpl } from '../chart-model/api.ts';
import { generateInstructionLines, instructionSteps, type GenerateOptions, type InstructionLine } from './generate.ts';
import { STANDARD_STYLE, styleKey, type InstructionStyle } from './instruction-style.ts';

interface CachedLines {
  readonly revision: number;
  readonly byStyle: Map<string, readonly InstructionLine[]>;
}

/** What the kept lines are keyed by: the chart and its revision. */
type RevisedChart = Pick<ChartStateReader, 'revision'>;

// Per chart. The options only share work with other services (the lines do not depend on
// them), so one store serves every generator.
const kept = new WeakMap<RevisedChart, CachedLines>();

function keptFor(chart: RevisedChart): Map<string, readonly InstructionLine[]> {
  let entry = kept.get(chart);
  if (entry === undefined || entry.revision !== chart.revision) {
    entry = { revision: chart.revision, byStyle: new Map() };
    kept.set(chart, entry);
  }
  return entry.byStyle;
}

/** A style as the hook receives it: absent means the standard preset. */
function styleOf(style: unknown): InstructionStyle {
  return style === undefined || style === null ? STANDARD_STYLE : (style as InstructionStyle);
}

/** Install as the chart state's `instructions` option. Pass the problems service's report to
 *  share its walk of the chart (for charts with brioche stitches). */
export function createInstructionsGenerator(options: GenerateOptions = {}): ChartInstructionsGenerator {
  return (chart: TeskChartStateImpl, style) => {
    const chosen = styleOf(style);
    const byStyle = keptFor(chart);
    const key = styleKey(chosen);
    let lines = byStyle.get(key);
    if (lines === undefined) {
      lines = Object.freeze(generateInstructionLines(chart, chosen, options));
      byStyle.set(key, lines);
    }
    return lines;
  };
}

export interface SlicedWriting {
  /** Hands the thread back to the page until it next has time (a task or a scheduler yield). */
  readonly pause: () => Promise<void>;
  /** Once aborted, the writing stops at its next pause and answers null. */
  readonly signal?: AbortSignal;
  /** Milliseconds of work between pauses (6 by default: a row may run past it by a
   *  millisecond or two, and the frame keeps room for the page's own work). */
  readonly sliceMs?: number;
  readonly now?: () => number;
}

/**
 * The chart's lines under a style, as the chart state's hook answers them, written in slices
 * of about `sliceMs` with a pause between. Answers null when aborted, and when the chart
 * changed meanwhile (its lines are then for a chart that no longer is; the caller asks again
 * for the new revision). Lines written to the end are kept for the hook.
 */
export async function writeInstructionsInSlices(
  chart: ChartStateReader,
  style: InstructionStyle,
  writing: SlicedWriting,
  options: GenerateOptions = {},
): Promise<readonly InstructionLine[] | null> {
  const key = styleKey(style);
  const revision = chart.revision;
  const ready = keptFor(chart).get(key);
  if (ready !== undefined) return ready;
  const now = writing.now ?? (() => performance.now());
  const sliceMs = writing.sliceMs ?? 6;
  const steps = instructionSteps(chart, style, options);
  let sliceEnd = now() + sliceMs;
  for (;;) {
    const step = steps.next();
    if (step.done === true) {
      const lines = Object.freeze(step.value);
      keptFor(chart).set(key, lines);
      return lines;
    }
    if (now() < sliceEnd) continue;
    await writing.pause();
    if (writing.signal?.aborted === true || chart.revision !== revision) return null;
    sliceEnd = now() + sliceMs;
  }
}
