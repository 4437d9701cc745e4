import { test } from 'node:test';
import assert from 'node:assert/strict';
import { argumentOf, type CommandArgument, type CommandMeta } from '../system-command-registry/api.ts';
import {
  argumentOfAnswers,
  fieldsAsked,
  filterItems,
  paletteItems,
  paletteStep,
  typedAnswer,
  whenHolds,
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
  assert.deepEqual(items, [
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
  ]);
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
    assert.deepEqual(paletteStep(argument, toggled, LABELS), step, name);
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
  const cases: Array<[string, Parameters<typeof typedAnswer>[0], string, { value: unknown } | null]> = [
    ['decimal comma', NUMBER, ' 2,5 ', { value: 2.5 }],
    ['not a number', NUMBER, 'two', null],
    ['empty', NUMBER, '  ', null],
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
  assert.equal(typedAnswer(question, '2'), null, 'a text the reading does not know keeps the palette asking');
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
