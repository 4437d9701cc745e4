// Argument checks for command definitions. A check knows what its command expects, as a phrase
// completing "<command> expects …", and whether a value is such an argument. The registry runs
// a definition's check before the handler (and before any undo bracket opens), so a run with a
// missing or wrong argument is refused with one sentence and changes nothing.

export interface CommandArgument<Arg = unknown> {
  /** A phrase completing "<command> expects …": "true or false", "a stitch id". */
  readonly expects: string;
  accepts(value: unknown): value is Arg;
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
  return new Error(`${commandId} expects ${check.expects}; it was given ${describeArgument(value)}.`);
}

const listed = (items: readonly string[]) =>
  items.length < 2 ? (items[0] ?? '') : `${items.slice(0, -1).join(', ')} or ${items[items.length - 1]}`;

const isRecord = (value: unknown): value is Record<string, unknown> =>
  typeof value === 'object' && value !== null && !Array.isArray(value);

type Checked<C> = C extends CommandArgument<infer A> ? A : never;

function argumentCheck<Arg>(expects: string, accepts: (value: unknown) => boolean): CommandArgument<Arg> {
  return { expects, accepts: (value: unknown): value is Arg => accepts(value) };
}

/** The common checks; `argumentOf.check(expects, accepts)` makes any other one. */
export const argumentOf = {
  check: argumentCheck,

  boolean: argumentCheck<boolean>('true or false', (value) => typeof value === 'boolean'),

  oneOf<T extends string>(values: readonly T[]): CommandArgument<T> {
    return argumentCheck(
      listed(values.map((value) => JSON.stringify(value))),
      (value) => typeof value === 'string' && (values as readonly string[]).includes(value),
    );
  },

  text(expects = 'a text', accepts: (text: string) => boolean = () => true): CommandArgument<string> {
    return argumentCheck(expects, (value) => typeof value === 'string' && accepts(value));
  },

  number: argumentCheck<number>('a number', (value) => typeof value === 'number' && Number.isFinite(value)),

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
    );
  },

  /** An object with these fields (others are ignored), each passing its own check. */
  record<F extends Record<string, CommandArgument>>(fields: F): CommandArgument<{ [K in keyof F]: Checked<F[K]> }> {
    const entries = Object.entries(fields);
    return argumentCheck(
      `an object {${entries.map(([name, check]) => `${name}: ${check.expects}`).join('; ')}}`,
      (value) => isRecord(value) && entries.every(([name, check]) => check.accepts(value[name])),
    );
  },

  /** The check, or no argument at all. */
  optional<Arg>(check: CommandArgument<Arg>): CommandArgument<Arg | undefined> {
    return argumentCheck(`${check.expects}, or nothing`, (value) => value === undefined || check.accepts(value));
  },

  file: argumentCheck<Blob>('a file', (value) => typeof Blob !== 'undefined' && value instanceof Blob),
};
