import { test } from 'node:test';
import assert from 'node:assert/strict';
import { argumentOf, type CommandArgument, type CommandMeta } from '../system-command-registry/api.ts';
import {
  answerRefusal,
  argumentOfAnswers,
  commandRefusal,
  fieldsAsked,
  filterItems,
  paletteItems,
  paletteStep,
  typedAnswer,
  whenHolds,
  type PaletteField,
} from './palette-items.ts';

test('`when` conditions: barrier terms, literals, negation and unknown terms', () => {
  const reached = new Set(['APP_INTERACTIVE']);
  const cases: Array<[string | undefined, boolean]> = [
    [undefined, true],
    ['  ', true],
    ['true', true],
    ['false', false],
    ['hasDocument', false],
    ['!hasDocument', true],
    ['appInteractive', true],
    ['appInteractive && !hasDocument', true],
    ['appInteractive&&hasDocument', false],
    ['! appInteractive', false],
    ['someFlag', true],
    ['!someFlag', false],
    ['true && !false', true],
  ];
  for (const [condition, holds] of cases)
    assert.equal(
      whenHolds(condition, (barrier) => reached.has(barrier)),
      holds,
      String(condition),
    );
});

const commands: CommandMeta[] = [
  { id: 'view.zoom-in', title: 'Zoom In', category: 'View' },
  { id: 'internal.debug', title: 'Debug' },
  { id: 'file.open', title: 'Open Chart', category: 'File', when: 'hasDocument' },
  { id: 'file.new', title: 'New Chart', category: 'File', when: '!hasDocument' },
  { id: 'chart.preview', title: 'Preview view', category: 'Chart' },
  { id: 'chart.untitled' },
  { id: 'view.reset', title: 'Reset', category: 'view' },
  { id: 'chart.resize', title: 'Resize Chart', category: 'Chart' },
];

const RUN = { kind: 'run', arg: undefined } as const;
const NAMES: Record<string, string> = { 'tool.pan': 'Pan', 'ui_command_palette.field.row': 'Row' };
const LABELS = { on: 'On', off: 'Off', translate: (key: string) => NAMES[key] ?? null };
/** The step of one question about the whole argument. */
const ask = (question: unknown) => ({ kind: 'ask', fields: [{ name: null, label: '', question }] });

const NUMBER = { kind: 'number', min: -Infinity, max: Infinity, whole: false } as const;

/** A step as the knitter meets it: the checks it carries along are compared apart. */
const withoutChecks = (step: unknown): unknown => {
  if (typeof step !== 'object' || step === null || !('kind' in step) || step.kind !== 'ask') return step;
  const { check: _check, ...rest } = step as unknown as { check?: unknown; fields: Array<{ check?: unknown }> };
  return { ...rest, fields: rest.fields.map(({ check: _field, ...field }) => field) };
};

const items = paletteItems(commands, {
  reached: () => false,
  isEnabled: (id) => id !== 'chart.preview',
  binding: (id) => (id === 'view.zoom-in' ? 'Ctrl+=' : ''),
  argument: (id) =>
    id === 'chart.resize'
      ? argumentOf.record({ castOnWidth: argumentOf.number, numRows: argumentOf.number })
      : undefined,
  isToggled: () => undefined,
  toggleLabels: LABELS,
});

test('the palette lists every command that passes the filters, in registry order with binding and state', () => {
  assert.deepEqual(
    items.map((item) => ({ ...item, step: withoutChecks(item.step) })),
    [
      { id: 'view.zoom-in', title: 'Zoom In', category: 'View', kb: 'Ctrl+=', disabled: false, step: RUN },
      { id: 'file.new', title: 'New Chart', category: 'File', kb: '', disabled: false, step: RUN },
      { id: 'chart.preview', title: 'Preview view', category: 'Chart', kb: '', disabled: true, step: RUN },
      { id: 'chart.untitled', title: 'chart.untitled', category: '', kb: '', disabled: false, step: RUN },
      { id: 'view.reset', title: 'Reset', category: 'view', kb: '', disabled: false, step: RUN },
      {
        id: 'chart.resize',
        title: 'Resize Chart',
        category: 'Chart',
        kb: '',
        disabled: false,
        step: {
          kind: 'ask',
          fields: [
            { name: 'castOnWidth', label: 'castOnWidth', question: NUMBER },
            { name: 'numRows', label: 'numRows', question: NUMBER },
          ],
        },
      },
    ],
  );
});

test('each declared argument is flipped, chosen, typed, picked from a file, or asked for field by field', () => {
  const cases: Array<[string, CommandArgument | undefined, boolean | undefined, unknown]> = [
    ['no argument', undefined, undefined, RUN],
    ['optional', argumentOf.optional(argumentOf.oneOf(['image', '3d'])), undefined, RUN],
    ['yes/no, on', argumentOf.boolean, true, { kind: 'run', arg: false }],
    ['yes/no, off', argumentOf.boolean, false, { kind: 'run', arg: true }],
    [
      'yes/no field, on',
      argumentOf.record({ enabled: argumentOf.boolean }),
      true,
      { kind: 'run', arg: { enabled: false } },
    ],
    [
      'yes/no without a state',
      argumentOf.boolean,
      undefined,
      ask({
        kind: 'choose',
        choices: [
          { label: 'On', value: true },
          { label: 'Off', value: false },
        ],
      }),
    ],
    [
      'choice',
      argumentOf.oneOf(['light', 'dark']),
      true,
      ask({
        kind: 'choose',
        choices: [
          { label: 'light', value: 'light' },
          { label: 'dark', value: 'dark' },
        ],
      }),
    ],
    [
      'named choices',
      argumentOf.oneOf(['en', 'pan', 'zoom'], {
        labels: { en: 'English' },
        labelKeys: { pan: 'tool.pan', zoom: 'tool.none' },
      }),
      undefined,
      ask({
        kind: 'choose',
        choices: [
          { label: 'English', value: 'en' },
          { label: 'Pan', value: 'pan' },
          { label: 'zoom', value: 'zoom' },
        ],
      }),
    ],
    [
      "the document's own things",
      argumentOf.prompting(argumentOf.text(), { kind: 'pick', options: () => [{ value: 'y1', label: 'Main' }] }),
      undefined,
      ask({ kind: 'choose', choices: [{ label: 'Main', value: 'y1' }] }),
    ],
    ['whole number', argumentOf.wholeNumber(2, 50), undefined, ask({ kind: 'number', min: 2, max: 50, whole: true })],
    [
      'record: each field by its name, a nested check without a prompt as JSON',
      argumentOf.record({ row: argumentOf.wholeNumber(), model: argumentOf.check('a model', () => true) }),
      undefined,
      {
        kind: 'ask',
        fields: [
          { name: 'row', label: 'Row', question: { kind: 'number', min: -Infinity, max: Infinity, whole: true } },
          { name: 'model', label: 'model', question: { kind: 'text', json: true } },
        ],
      },
    ],
    [
      'file',
      argumentOf.prompting(argumentOf.file, { kind: 'file', accept: '.tesk' }),
      undefined,
      ask({ kind: 'file', accept: '.tesk' }),
    ],
    ['text', argumentOf.text('a stitch id'), undefined, ask({ kind: 'text', json: false })],
    ['no prompt', argumentOf.check('a drawing', () => false), undefined, ask({ kind: 'text', json: true })],
  ];
  for (const [name, argument, toggled, step] of cases)
    assert.deepEqual(withoutChecks(paletteStep(argument, toggled, LABELS)), step, name);
});

test('filtering matches title or category, case-blind and trimmed, keeping the order', () => {
  const cases: Array<[string, string[]]> = [
    ['', ['view.zoom-in', 'file.new', 'chart.preview', 'chart.untitled', 'view.reset', 'chart.resize']],
    ['  VIEW ', ['view.zoom-in', 'chart.preview', 'view.reset']],
    ['chart', ['file.new', 'chart.preview', 'chart.untitled', 'chart.resize']],
    ['zoom-in', []],
    ['nothing like it', []],
  ];
  for (const [filter, ids] of cases)
    assert.deepEqual(
      filterItems(items, filter).map((item) => item.id),
      ids,
      filter,
    );
});

test('typed answers become numbers, texts or JSON values, and make the argument in field order', () => {
  const refused = (reason: string, values: Record<string, string | number> = {}) => ({
    refusal: { key: `ui_command_palette.refusal.${reason}`, values },
  });
  const WHOLE = { kind: 'number', min: 1, max: 100, whole: true } as const;
  const cases: Array<[string, Parameters<typeof typedAnswer>[0], string, ReturnType<typeof typedAnswer>]> = [
    ['decimal comma', NUMBER, ' 2,5 ', { value: 2.5 }],
    ['not a number', NUMBER, 'two', refused('not_number', { text: 'two' })],
    ['empty', NUMBER, '  ', refused('blank')],
    ['not whole', WHOLE, '2.5', refused('not_whole', { text: '2.5' })],
    ['below the range', WHOLE, '0', refused('too_small', { text: '0', min: 1 })],
    ['above the range', WHOLE, '101', refused('too_large', { text: '101', max: 100 })],
    ['empty text', { kind: 'text', json: false }, '', refused('blank')],
    ['text as it stands', { kind: 'text', json: false }, '{"a":1}', { value: '{"a":1}' }],
    ['JSON', { kind: 'text', json: true }, '{"cells":[]}', { value: { cells: [] } }],
    ['not JSON: the text', { kind: 'text', json: true }, 'cells', { value: 'cells' }],
  ];
  for (const [name, question, text, answer] of cases) assert.deepEqual(typedAnswer(question, text), answer, name);
  const whole = { name: null, label: '', question: NUMBER };
  assert.equal(argumentOfAnswers([whole], [4]), 4);
  const fields = ['row', 'col'].map((name) => ({ name, label: name, question: NUMBER }));
  assert.deepEqual(argumentOfAnswers(fields, [1, 2]), { row: 1, col: 2 });
});

test('an object may offer a ready argument first, labelled with its values, and read numbers its own way', () => {
  const reading = { read: (text: string) => (text === '2b' ? 2 : null), first: '1', last: '3' };
  const row = argumentOf.prompting(argumentOf.wholeNumber(), {
    kind: 'number',
    min: -Infinity,
    max: Infinity,
    whole: true,
    labelKey: 'chart.after_row',
    reading: () => reading,
  });
  const texts: Record<string, string> = { 'chart.after_row': 'After row', 'chart.rows': 'Rows {first}–{last}' };
  const translate = (key: string, values?: Readonly<Record<string, string | number>>) =>
    texts[key]?.replace(/\{(\w+)\}/g, (_, name: string) => String(values?.[name])) ?? null;
  const offered = (preset: unknown) =>
    paletteStep(
      argumentOf.offering(argumentOf.record({ gapIndex: row }), () => preset as never),
      undefined,
      { ...LABELS, translate },
    );
  const step = offered({ labelKey: 'chart.rows', values: { first: '2a', last: '2c' }, arg: { gapIndex: 1 } });
  assert.equal(step.kind, 'ask');
  if (step.kind !== 'ask') return;
  assert.deepEqual(step.preset, { label: 'Rows 2a–2c', arg: { gapIndex: 1 } });
  assert.equal(step.fields[0]!.label, 'After row');
  const question = step.fields[0]!.question;
  assert.deepEqual(typedAnswer(question, ' 2b '), { value: 2 });
  assert.deepEqual(
    typedAnswer(question, '999'),
    { refusal: { key: 'ui_command_palette.refusal.not_listed', values: { text: '999', first: '1', last: '3' } } },
    'a text the reading does not know is refused with the range it knows',
  );
  // Nothing selected: the fields only.
  const none = offered(null);
  assert.equal(none.kind === 'ask' && none.preset, undefined);
  assert.throws(() => argumentOf.offering(argumentOf.number, () => null), /does not ask field by field/);
});

test('a field that follows the ones before it is asked with what they answered', () => {
  const ranges: Record<string, { min: number; max: number }> = {
    tension: { min: 0, max: 0.5 },
    steps: { min: 1, max: 9 },
  };
  const valueOf = (key: unknown) => ({ kind: 'number' as const, whole: false, ...(ranges[String(key)] ?? NUMBER) });
  const argument = argumentOf.prompting(
    argumentOf.check('a setting', () => false),
    {
      kind: 'fields',
      fields: [
        { name: 'key', prompt: { kind: 'choice', choices: Object.keys(ranges) } },
        { name: 'value', prompt: valueOf(undefined), follows: ({ key }) => valueOf(key) },
      ],
    },
  );
  const step = paletteStep(argument, undefined, LABELS);
  assert.equal(step.kind, 'ask');
  if (step.kind !== 'ask') return;
  assert.equal(fieldsAsked(step.fields, 0, []), step.fields, 'a field that follows nothing is asked as declared');
  for (const [key, range] of Object.entries(ranges)) {
    const asked = fieldsAsked(step.fields, 1, [key]);
    assert.deepEqual(asked[1]!.question, { kind: 'number', whole: false, ...range }, key);
    assert.equal(asked[0], step.fields[0]);
  }
  assert.deepEqual(step.fields[1]!.question, { ...NUMBER }, 'the declared fields stay as they were');
});

test('a refused answer is refused in its check’s own words where it has them, else in the palette’s', () => {
  const interval = argumentOf.refusing(argumentOf.wholeNumber(2, 50), (value) => `Invalid interval: ${String(value)}`);
  const [field] = (paletteStep(interval, undefined, LABELS) as { fields: readonly PaletteField[] }).fields;
  assert.deepEqual(typedAnswer(field!.question, '51', field!.check), { refusal: { text: 'Invalid interval: 51' } });
  const name = argumentOf.refusing(
    argumentOf.text('a name', (text) => text.trim() !== ''),
    () => 'Name it.',
  );
  assert.deepEqual(typedAnswer({ kind: 'text', json: false }, ' ', name), { refusal: { text: 'Name it.' } });
  // A field's check without words of its own.
  const stitch = { name: 'stitchId', label: 'Stitch', question: NUMBER, check: argumentOf.text('a stitch') };
  assert.deepEqual(answerRefusal(stitch, 4, '4'), {
    key: 'ui_command_palette.refusal.not_accepted',
    values: { text: '4' },
  });
  assert.equal(answerRefusal(stitch, 'knit', 'knit'), null);
  // The whole argument, in the words the registry would refuse it in.
  const span = argumentOf.record({ row: argumentOf.wholeNumber(), startCol: argumentOf.wholeNumber() });
  assert.equal(commandRefusal('chart.span', span, { row: 1, startCol: 0 }), null);
  assert.deepEqual(commandRefusal('chart.span', span, { row: 1 }), {
    text: 'chart.span expects an object {row: a whole number; startCol: a whole number}; it was given {"row":1}.',
  });
});

test('fields asked in other terms than the argument holds make it through the command’s compose', () => {
  const arg = argumentOf.prompting(
    argumentOf.record({ startCol: argumentOf.wholeNumber(), endCol: argumentOf.wholeNumber() }),
    {
      kind: 'fields',
      fields: [
        { name: 'a', prompt: NUMBER },
        { name: 'b', prompt: NUMBER },
      ],
      compose: (answers) => ({
        startCol: Math.min(Number(answers.a), Number(answers.b)),
        endCol: Math.max(Number(answers.a), Number(answers.b)) + 1,
      }),
    },
  );
  const step = paletteStep(arg, undefined, LABELS);
  assert.equal(step.kind, 'ask');
  if (step.kind !== 'ask') return;
  assert.deepEqual(argumentOfAnswers(step.fields, [5, 2], step.compose), { startCol: 2, endCol: 6 });
  assert.equal(commandRefusal('x', step.check, argumentOfAnswers(step.fields, [5, 2], step.compose)), null);
  // A pick's options by translated labels, and why the list is empty.
  const picked = paletteStep(
    argumentOf.prompting(argumentOf.text(), {
      kind: 'pick',
      options: () => [],
      emptyKey: 'tool.pan',
    }),
    undefined,
    LABELS,
  );
  assert.deepEqual(withoutChecks(picked), ask({ kind: 'choose', choices: [], empty: 'Pan' }));
});
