// What the palette lists: every command of the registry whose `when` condition holds, each
// with its title, category, first key binding, whether it can run and how a person gives its
// argument, and the filter over them. A command that needs an argument asks for each part of
// it in turn: a choice, a number, a text, a file, or a structured value written as JSON.
import {
  argumentRefusal,
  type ArgumentPrompt,
  type CommandArgument,
  type CommandMeta,
  type NumberReading,
} from '../system-command-registry/api.ts';
import { Barrier } from '../system-coordinator/api.ts';

export interface PaletteChoice {
  label: string;
  value: unknown;
}

/** One question of the second step. */
export type PaletteQuestion =
  /** `empty`: why there is nothing to choose, where the command says. */
  | { kind: 'choose'; choices: readonly PaletteChoice[]; empty?: string }
  /** `reading`: the text is read the way the user numbers the thing (a row's label). */
  | { kind: 'number'; min: number; max: number; whole: boolean; reading?: NumberReading }
  /** `json`: the text is read as JSON when it is JSON, else passed as it stands. */
  | { kind: 'text'; json: boolean }
  | { kind: 'file'; accept?: string };

/** A part of the argument: the whole of it (`name` null) or one field of an object. */
export interface PaletteField {
  name: string | null;
  /** What the field is called, "" for the whole argument. */
  label: string;
  question: PaletteQuestion;
  /** The question once the fields before it are answered, where it depends on them. */
  follows?(earlier: Readonly<Record<string, unknown>>): PaletteQuestion;
  /** The check the answer must pass: the field's own, or the command's for the whole. */
  check?: CommandArgument;
}

/** Why the palette did not take an answer: the command's own sentence, or one of the
 *  palette's, by its translation key and values. */
export type PaletteRefusal =
  | { readonly text: string }
  | { readonly key: string; readonly values: Readonly<Record<string, string | number>> };

const REFUSAL = 'ui_command_palette.refusal';
const refusedAs = (reason: string, values: Record<string, string | number> = {}): PaletteRefusal => ({
  key: `${REFUSAL}.${reason}`,
  values,
});

/** What choosing a row does: run it with this argument (none included), or ask for its
 *  parts one after the other and run it with them. */
export type PaletteStep =
  | { kind: 'run'; arg: unknown }
  /** `preset`: a ready argument offered, by its label, before the fields are asked for. */
  | {
      kind: 'ask';
      fields: readonly PaletteField[];
      preset?: PalettePreset;
      /** The argument of the answers by field name, where the fields are not its own. */
      compose?(answers: Readonly<Record<string, unknown>>): unknown;
      /** The command's check, which the palette runs before it hands the argument on. */
      check?: CommandArgument;
    };

export interface PalettePreset {
  label: string;
  arg: unknown;
}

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
  /** The translation of a key with its values filled in, or null when the page has none. */
  translate?(key: string, values?: Readonly<Record<string, string | number>>): string | null;
}

/** The translation key of a field's name, as the second step shows it. */
export const fieldLabelKey = (name: string) => `ui_command_palette.field.${name}`;

function question(prompt: ArgumentPrompt, labels: ToggleLabels): PaletteQuestion {
  switch (prompt.kind) {
    case 'toggle':
      return {
        kind: 'choose',
        choices: [
          { label: labels.on, value: prompt.value(true) },
          { label: labels.off, value: prompt.value(false) },
        ],
      };
    case 'choice': {
      const label = (choice: string) => {
        const own = prompt.labels?.[choice];
        if (own !== undefined) return own;
        const key = prompt.labelKeys?.[choice];
        return (key === undefined ? null : labels.translate?.(key)) ?? choice;
      };
      return { kind: 'choose', choices: prompt.choices.map((choice) => ({ label: label(choice), value: choice })) };
    }
    case 'pick': {
      const choices = prompt.options().map(({ label, labelKey, value, values }) => ({
        label: (labelKey === undefined ? null : labels.translate?.(labelKey, values)) ?? label,
        value,
      }));
      const empty = prompt.emptyKey === undefined ? null : labels.translate?.(prompt.emptyKey);
      return { kind: 'choose', choices, ...(empty ? { empty } : {}) };
    }
    case 'number': {
      const reading = prompt.reading?.();
      return { kind: 'number', min: prompt.min, max: prompt.max, whole: prompt.whole, ...(reading ? { reading } : {}) };
    }
    case 'text':
      return { kind: 'text', json: false };
    case 'file':
      return prompt.accept === undefined ? { kind: 'file' } : { kind: 'file', accept: prompt.accept };
    // A nested object is written out whole.
    case 'fields':
    case 'json':
      return { kind: 'text', json: true };
  }
}

/** The step for a command's declared argument and toggle state. A yes/no setting flips; without
 *  a toggle state it offers on and off. An argument without a prompt is written as JSON. */
export function paletteStep(
  argument: CommandArgument | undefined,
  toggled: boolean | undefined,
  labels: ToggleLabels,
): PaletteStep {
  if (argument === undefined || argument.accepts(undefined)) return { kind: 'run', arg: undefined };
  const prompt: ArgumentPrompt = argument.prompt ?? { kind: 'json' };
  if (prompt.kind === 'toggle' && toggled !== undefined) return { kind: 'run', arg: prompt.value(!toggled) };
  if (prompt.kind !== 'fields')
    return {
      kind: 'ask',
      fields: [{ name: null, label: '', question: question(prompt, labels), check: argument }],
      check: argument,
    };
  const fields = prompt.fields.map(
    ({ name, prompt: part, follows, check }): PaletteField => ({
      name,
      label:
        labels.translate?.(
          (part.kind === 'number' || part.kind === 'pick' ? part.labelKey : undefined) ?? fieldLabelKey(name),
        ) ?? name,
      question: question(part, labels),
      ...(follows ? { follows: (earlier) => question(follows(earlier), labels) } : {}),
      ...(check ? { check } : {}),
    }),
  );
  const preset = prompt.preset?.();
  const label = preset ? labels.translate?.(preset.labelKey, preset.values) : null;
  const compose = prompt.compose;
  return {
    kind: 'ask',
    fields,
    check: argument,
    ...(compose ? { compose: (answers) => compose(answers) } : {}),
    ...(preset && label ? { preset: { label, arg: preset.arg } } : {}),
  };
}

/** The argument made of the answers, in the fields' order; `compose` makes it of the answers
 *  by field name where the fields are not the argument's own. */
export function argumentOfAnswers(
  fields: readonly PaletteField[],
  answers: readonly unknown[],
  compose?: (answers: Readonly<Record<string, unknown>>) => unknown,
): unknown {
  if (fields.length === 1 && fields[0]!.name === null) return answers[0];
  const named = Object.fromEntries(fields.map((field, index) => [field.name, answers[index]]));
  return compose ? compose(named) : named;
}

/** The check's own sentence for a value it refuses, if it words one. */
const ownRefusal = (check: CommandArgument | undefined, value: unknown): PaletteRefusal | null => {
  if (check === undefined || check.accepts(value)) return null;
  const text = check.refusal?.(value);
  return text === undefined ? null : { text };
};

/** Why an answer to this field is refused, or null when it is taken: the field's check, in
 *  its own words where it has them, else the palette's. */
export function answerRefusal(field: PaletteField, value: unknown, typed: string): PaletteRefusal | null {
  const check = field.check;
  if (check === undefined || check.accepts(value)) return null;
  return ownRefusal(check, value) ?? refusedAs('not_accepted', { text: typed });
}

/** Why the command refuses the argument made of the answers, in its declared check's words
 *  (those the registry would refuse it in), or null when it takes it. */
export function commandRefusal(
  commandId: string,
  check: CommandArgument | undefined,
  arg: unknown,
): PaletteRefusal | null {
  if (check === undefined || check.accepts(arg)) return null;
  return { text: argumentRefusal(commandId, check, arg).message };
}

/** The fields as asked at `index`: that field's question follows from the answers before it. */
export function fieldsAsked(
  fields: readonly PaletteField[],
  index: number,
  answers: readonly unknown[],
): readonly PaletteField[] {
  const field = fields[index];
  if (field?.follows === undefined) return fields;
  const earlier = Object.fromEntries(fields.slice(0, index).map((f, i) => [f.name, answers[i]]));
  return fields.map((f, i) => (i === index ? { ...f, question: field.follows!(earlier) } : f));
}

/** A typed answer, or why it is refused: an empty field; where a number is asked, a text that
 *  is not one (a decimal comma allowed), not whole where a whole one is asked, or outside the
 *  range (in the check's own words where it has them); where the question's reading reads the
 *  text (a row's label), one it does not know; a text as it stands, or read as JSON where the
 *  question says so and it is JSON. */
export function typedAnswer(
  question: PaletteQuestion,
  text: string,
  check?: CommandArgument,
): { value: unknown } | { refusal: PaletteRefusal } {
  const trimmed = text.trim();
  if (trimmed === '') return { refusal: ownRefusal(check, '') ?? refusedAs('blank') };
  if (question.kind === 'number' && question.reading) {
    const { reading } = question;
    const value = reading.read(trimmed);
    if (value !== null) return { value };
    return { refusal: refusedAs('not_listed', { text: trimmed, first: reading.first, last: reading.last }) };
  }
  if (question.kind === 'number') {
    const value = Number(trimmed.replace(',', '.'));
    if (Number.isNaN(value)) return { refusal: refusedAs('not_number', { text: trimmed }) };
    const generic =
      question.whole && !Number.isInteger(value)
        ? refusedAs('not_whole', { text: trimmed })
        : value < question.min
          ? refusedAs('too_small', { text: trimmed, min: question.min })
          : value > question.max
            ? refusedAs('too_large', { text: trimmed, max: question.max })
            : null;
    if (generic === null) return { value };
    return { refusal: ownRefusal(check, value) ?? generic };
  }
  if (question.kind === 'text' && question.json) {
    try {
      return { value: JSON.parse(text) };
    } catch {
      return { value: text };
    }
  }
  return { value: text };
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
    .map((meta) => ({
      id: meta.id,
      title: meta.title || meta.id,
      category: meta.category ?? '',
      kb: sources.binding(meta.id),
      disabled: !sources.isEnabled(meta.id),
      step: paletteStep(sources.argument(meta.id), sources.isToggled(meta.id), sources.toggleLabels),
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
