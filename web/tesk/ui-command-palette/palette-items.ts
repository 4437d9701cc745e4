// What the palette lists: the registry's commands whose `when` condition holds, each with its
// title, category, first key binding, whether it can run and how a person gives its argument,
// and the filter over them. A command the palette cannot give an argument to (an object, a
// file, a stitch id) is not listed: run bare it could only fail.
import type { CommandArgument, CommandMeta } from '../system-command-registry/api.ts';
import { Barrier } from '../system-coordinator/api.ts';

export interface PaletteChoice {
  label: string;
  value: unknown;
}

/** What choosing a row does: run it with this argument (none included), list choices in a
 *  second step, or ask for a number. */
export type PaletteStep =
  | { kind: 'run'; arg: unknown }
  | { kind: 'choose'; choices: readonly PaletteChoice[] }
  | { kind: 'number'; min: number; max: number; whole: boolean };

export interface PaletteItem {
  id: string;
  title: string;
  category: string;
  kb: string;
  disabled: boolean;
  step: PaletteStep;
}

export interface ToggleLabels {
  on: string;
  off: string;
  /** The translation of a key, or null when the page has none for it. */
  translate?(key: string): string | null;
}

/** The step for a command's declared argument and toggle state, or null when the palette
 *  cannot give it. A yes/no setting flips; without a toggle state it offers on and off. */
export function paletteStep(
  argument: CommandArgument | undefined,
  toggled: boolean | undefined,
  labels: ToggleLabels,
): PaletteStep | null {
  if (argument === undefined || argument.accepts(undefined)) return { kind: 'run', arg: undefined };
  const prompt = argument.prompt;
  switch (prompt?.kind) {
    case 'toggle':
      return toggled === undefined
        ? {
            kind: 'choose',
            choices: [
              { label: labels.on, value: prompt.value(true) },
              { label: labels.off, value: prompt.value(false) },
            ],
          }
        : { kind: 'run', arg: prompt.value(!toggled) };
    case 'choice': {
      const label = (choice: string) => {
        const own = prompt.labels?.[choice];
        if (own !== undefined) return own;
        const key = prompt.labelKeys?.[choice];
        return (key === undefined ? null : labels.translate?.(key)) ?? choice;
      };
      return { kind: 'choose', choices: prompt.choices.map((choice) => ({ label: label(choice), value: choice })) };
    }
    case 'number':
      return { kind: 'number', min: prompt.min, max: prompt.max, whole: prompt.whole };
    default:
      return null;
  }
}

// The condition's terms that name start-up barriers.
const BARRIER_TERMS: Readonly<Record<string, string>> = {
  hasDocument: Barrier.DOC_LOADED,
  appInteractive: Barrier.APP_INTERACTIVE,
};

// "a && !b": every term must hold; "!" negates one. Unknown terms count as true, so a negated
// unknown term hides the command.
export function whenHolds(condition: string | undefined, reached: (barrier: string) => boolean): boolean {
  const text = condition?.trim() ?? '';
  if (text === '' || text === 'true') return true;
  return text.split('&&').every((raw) => {
    let term = raw.trim();
    const negated = term.startsWith('!');
    if (negated) term = term.slice(1).trim();
    const barrier = BARRIER_TERMS[term];
    const value = barrier !== undefined ? reached(barrier) : term !== 'false';
    return negated ? !value : value;
  });
}

export interface PaletteSources {
  reached(barrier: string): boolean;
  isEnabled(id: string): boolean;
  // The formatted first binding of the command, or "".
  binding(id: string): string;
  argument(id: string): CommandArgument | undefined;
  isToggled(id: string): boolean | undefined;
  toggleLabels: ToggleLabels;
}

export function paletteItems(commands: readonly CommandMeta[], sources: PaletteSources): PaletteItem[] {
  return commands
    .filter((meta) => meta.id && !meta.id.startsWith('internal.') && whenHolds(meta.when, sources.reached))
    .flatMap((meta) => {
      const step = paletteStep(sources.argument(meta.id), sources.isToggled(meta.id), sources.toggleLabels);
      if (step === null) return [];
      return [
        {
          id: meta.id,
          title: meta.title || meta.id,
          category: meta.category ?? '',
          kb: sources.binding(meta.id),
          disabled: !sources.isEnabled(meta.id),
          step,
        },
      ];
    });
}

// Keeps the registry's order; no ranking.
export function filterItems(items: readonly PaletteItem[], filter: string): PaletteItem[] {
  const needle = filter.trim().toLowerCase();
  if (needle === '') return [...items];
  return items.filter(
    (item) => item.title.toLowerCase().includes(needle) || item.category.toLowerCase().includes(needle),
  );
}
