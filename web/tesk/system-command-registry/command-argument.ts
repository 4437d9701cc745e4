// Argument checks for command definitions. A check knows what its command expects, as a phrase
// completing "<command> expects …", and whether a value is such an argument. The registry runs
// a definition's check before the handler (and before any undo bracket opens), so a run with a
// missing or wrong argument is refused with one sentence and changes nothing.
//
// Where a command words its own refusal ("Unknown knitting mode: zig"), the check carries it as
// `refusal` (`argumentOf.refusing`), so the registry refuses in the command's words and the
// generic sentence stays for commands that have none. A check also says how a person gives the
// argument from the command palette (`prompt`): a setting to flip, a choice, a number, a text,
// a file, or an object's fields one by one.

/** A number that the user types and reads as something other than the value itself: a row
 *  index as the row's label ("3", "2b"), a column as its stitch number. */
export interface NumberReading {
  /** The value the typed text names, or null when it names none. */
  read(text: string): number | null;
  /** The first and last texts it accepts, as the palette's hint shows them. */
  readonly first: string;
  readonly last: string;
}

/** One thing of the document the palette offers: its value and how it is named. */
export interface PickOption {
  readonly value: unknown;
  readonly label: string;
  readonly labelKey?: string;
  readonly values?: Readonly<Record<string, string | number>>;
}

/** A ready argument the palette offers before asking for the fields: its label's key, the
 *  label's values, and the argument. */
export interface ArgumentPreset {
  readonly labelKey: string;
  readonly values: Readonly<Record<string, string | number>>;
  readonly arg: unknown;
}

/** A field of an object the palette asks for. `follows`, where the field depends on the ones
 *  before it (a value's range on the parameter chosen), gives its prompt once those are
 *  answered; `prompt` stands for it until then. */
export interface ArgumentField {
  readonly name: string;
  readonly prompt: ArgumentPrompt;
  /** The field's own check, which the palette runs on the answer before it asks the next. */
  readonly check?: CommandArgument;
  follows?(earlier: Readonly<Record<string, unknown>>): ArgumentPrompt;
}

/** How the command palette asks for an argument. */
export type ArgumentPrompt =
  /** A yes/no setting: the palette flips it, running the command with `value(!isToggled)`. */
  | { readonly kind: 'toggle'; value(on: boolean): unknown }
  /** One of these values, listed in a second palette step, each shown by its label: a text
   *  as it stands (`labels`), else the translation of its key (`labelKeys`), else the value. */
  | {
      readonly kind: 'choice';
      readonly choices: readonly string[];
      readonly labels?: Readonly<Record<string, string>>;
      readonly labelKeys?: Readonly<Record<string, string>>;
    }
  /** One of the document's own things (its yarns, its stitches, its repeats), read when the
   *  palette asks: each with the name the user gave it, or a translated label (`labelKey` with
   *  its `values`, `label` standing in where the page has no translation). `emptyKey` says
   *  why there is nothing to choose; `labelKey` names the field. */
  | {
      readonly kind: 'pick';
      options(): ReadonlyArray<PickOption>;
      readonly emptyKey?: string;
      readonly labelKey?: string;
    }
  /** A number typed into the palette's field; `reading`, asked when the palette opens, reads
   *  it the way the user numbers the thing, and `labelKey` names the field. */
  | {
      readonly kind: 'number';
      readonly min: number;
      readonly max: number;
      readonly whole: boolean;
      readonly labelKey?: string;
      reading?(): NumberReading;
    }
  /** A text typed into the palette's field, as it stands. */
  | { readonly kind: 'text' }
  /** A file, from the system's file chooser; `accept` narrows what it offers (".tesk"). */
  | { readonly kind: 'file'; readonly accept?: string }
  /** An object whose fields the palette asks for one after the other, each by its own prompt;
   *  `preset`, asked when the palette opens, may offer a ready argument first (the selection).
   *  `compose`, where the fields are asked in other terms than the argument holds (a span by
   *  its two end stitches), makes the argument of the answers by field name; without it the
   *  answers are the argument's fields. */
  | {
      readonly kind: 'fields';
      readonly fields: ReadonlyArray<ArgumentField>;
      preset?(): ArgumentPreset | null;
      compose?(answers: Readonly<Record<string, unknown>>): unknown;
    }
  /** A structured value written out as JSON in the palette's field (a drawing, a yarn model):
   *  text that is not JSON goes to the command as text, which refuses it in its own words. */
  | { readonly kind: 'json' };

export interface CommandArgument<Arg = unknown> {
  /** A phrase completing "<command> expects …": "true or false", "a stitch id". */
  readonly expects: string;
  accepts(value: unknown): value is Arg;
  /** The command's own sentence for a value the check refuses; nothing gives the generic one. */
  refusal?(value: unknown): string | undefined;
  /** How the palette asks for the argument; for a check without one it is written as JSON. */
  readonly prompt?: ArgumentPrompt;
}

const MAX_SHOWN = 80;

/** A value as a refusal quotes it: "nothing" for a missing one, JSON text otherwise. */
export function describeArgument(value: unknown): string {
  if (value === undefined) return 'nothing';
  if (typeof Blob !== 'undefined' && value instanceof Blob) return 'a file';
  let text: string;
  try {
    text = JSON.stringify(value) ?? String(value);
  } catch {
    text = String(value);
  }
  return text.length > MAX_SHOWN ? `${text.slice(0, MAX_SHOWN - 1)}…` : text;
}

export function argumentRefusal(commandId: string, check: CommandArgument, value: unknown): Error {
  const own = check.refusal?.(value);
  return new Error(own ?? `${commandId} expects ${check.expects}; it was given ${describeArgument(value)}.`);
}

const listed = (items: readonly string[]) =>
  items.length < 2 ? (items[0] ?? '') : `${items.slice(0, -1).join(', ')} or ${items[items.length - 1]}`;

const isRecord = (value: unknown): value is Record<string, unknown> =>
  typeof value === 'object' && value !== null && !Array.isArray(value);

type Checked<C> = C extends CommandArgument<infer A> ? A : never;

function argumentCheck<Arg>(
  expects: string,
  accepts: (value: unknown) => boolean,
  prompt?: ArgumentPrompt,
): CommandArgument<Arg> {
  return { expects, accepts: (value: unknown): value is Arg => accepts(value), ...(prompt ? { prompt } : {}) };
}

/** The common checks; `argumentOf.check(expects, accepts)` makes any other one. */
export const argumentOf = {
  check: <Arg>(expects: string, accepts: (value: unknown) => boolean): CommandArgument<Arg> =>
    argumentCheck<Arg>(expects, accepts),

  /** The check, refusing in the command's own words: `refusal(value)` gives the sentence. */
  refusing<Arg>(check: CommandArgument<Arg>, refusal: (value: unknown) => string | undefined): CommandArgument<Arg> {
    return { ...check, refusal };
  },

  /** The object check, with the palette offering `preset` before it asks for the fields. */
  offering<Arg>(check: CommandArgument<Arg>, preset: () => ArgumentPreset | null): CommandArgument<Arg> {
    if (check.prompt?.kind !== 'fields') throw new Error('argumentOf.offering: the check does not ask field by field');
    return { ...check, prompt: { ...check.prompt, preset } };
  },

  /** The check, with the palette asking for it as the prompt says. */
  prompting<Arg>(check: CommandArgument<Arg>, prompt: ArgumentPrompt): CommandArgument<Arg> {
    return { ...check, prompt };
  },

  boolean: argumentCheck<boolean>('true or false', (value) => typeof value === 'boolean', {
    kind: 'toggle',
    value: (on) => on,
  }),

  /** One of these texts; `naming` gives the palette's labels of the choices. */
  oneOf<T extends string>(
    values: readonly T[],
    naming: { labels?: Readonly<Record<string, string>>; labelKeys?: Readonly<Record<string, string>> } = {},
  ): CommandArgument<T> {
    return argumentCheck(
      listed(values.map((value) => JSON.stringify(value))),
      (value) => typeof value === 'string' && (values as readonly string[]).includes(value),
      { kind: 'choice', choices: values, ...naming },
    );
  },

  text(expects = 'a text', accepts: (text: string) => boolean = () => true): CommandArgument<string> {
    return argumentCheck(expects, (value) => typeof value === 'string' && accepts(value), { kind: 'text' });
  },

  number: argumentCheck<number>('a number', (value) => typeof value === 'number' && Number.isFinite(value), {
    kind: 'number',
    min: -Infinity,
    max: Infinity,
    whole: false,
  }),

  wholeNumber(min = -Infinity, max = Infinity): CommandArgument<number> {
    const range =
      min > -Infinity && max < Infinity
        ? ` from ${min} to ${max}`
        : min > -Infinity
          ? ` of ${min} or more`
          : max < Infinity
            ? ` of ${max} or less`
            : '';
    return argumentCheck(
      `a whole number${range}`,
      (value) => typeof value === 'number' && Number.isInteger(value) && value >= min && value <= max,
      { kind: 'number', min, max, whole: true },
    );
  },

  /** An object with these fields (others are ignored), each passing its own check. A field
   *  that words its own refusal refuses the object in those words; an object of one yes/no
   *  field is flipped by the palette like that field, any other is asked for field by field
   *  (a field without a prompt as JSON). */
  record<F extends Record<string, CommandArgument>>(fields: F): CommandArgument<{ [K in keyof F]: Checked<F[K]> }> {
    const entries = Object.entries(fields);
    const [only] = entries;
    const onlyPrompt = entries.length === 1 && only ? only[1].prompt : undefined;
    const prompt: ArgumentPrompt =
      only && onlyPrompt?.kind === 'toggle'
        ? { kind: 'toggle', value: (on) => ({ [only[0]]: onlyPrompt.value(on) }) }
        : {
            kind: 'fields',
            fields: entries.map(([name, check]) => ({ name, prompt: check.prompt ?? { kind: 'json' }, check })),
          };
    return {
      ...argumentCheck<{ [K in keyof F]: Checked<F[K]> }>(
        `an object {${entries.map(([name, check]) => `${name}: ${check.expects}`).join('; ')}}`,
        (value) => isRecord(value) && entries.every(([name, check]) => check.accepts(value[name])),
        prompt,
      ),
      refusal: (value) => {
        if (!isRecord(value)) return undefined;
        const failing = entries.find(([name, check]) => !check.accepts(value[name]));
        return failing?.[1].refusal?.(value[failing[0]]);
      },
    };
  },

  /** The check, or no argument at all. */
  optional<Arg>(check: CommandArgument<Arg>): CommandArgument<Arg | undefined> {
    return {
      ...argumentCheck<Arg | undefined>(
        `${check.expects}, or nothing`,
        (value) => value === undefined || check.accepts(value),
      ),
      ...(check.refusal ? { refusal: (value: unknown) => check.refusal?.(value) } : {}),
    };
  },

  file: argumentCheck<Blob>('a file', (value) => typeof Blob !== 'undefined' && value instanceof Blob, {
    kind: 'file',
  }),
};
