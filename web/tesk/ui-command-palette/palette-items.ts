// What the palette lists: the registry's commands whose `when` condition holds, each with its
// title, category, first key binding and whether it can run, and the filter over them.
import type { CommandMeta } from '../system-command-registry/api.ts';
import { Barrier } from '../system-coordinator/api.ts';

export interface PaletteItem {
  id: string;
  title: string;
  category: string;
  kb: string;
  disabled: boolean;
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
}

export function paletteItems(commands: readonly CommandMeta[], sources: PaletteSources): PaletteItem[] {
  return commands
    .filter((meta) => meta.id && !meta.id.startsWith('internal.') && whenHolds(meta.when, sources.reached))
    .map((meta) => ({
      id: meta.id,
      title: meta.title || meta.id,
      category: meta.category ?? '',
      kb: sources.binding(meta.id),
      disabled: !sources.isEnabled(meta.id),
    }));
}

// Keeps the registry's order; no ranking.
export function filterItems(items: readonly PaletteItem[], filter: string): PaletteItem[] {
  const needle = filter.trim().toLowerCase();
  if (needle === '') return [...items];
  return items.filter(
    (item) => item.title.toLowerCase().includes(needle) || item.category.toLowerCase().includes(needle),
  );
}
