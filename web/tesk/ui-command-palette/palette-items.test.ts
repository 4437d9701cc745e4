import { test } from 'node:test';
import assert from 'node:assert/strict';
import { argumentOf, type CommandArgument, type CommandMeta } from '../system-command-registry/api.ts';
import { filterItems, paletteItems, paletteStep, whenHolds } from './palette-items.ts';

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
const LABELS = { on: 'On', off: 'Off', translate: (key: string) => (key === 'tool.pan' ? 'Pan' : null) };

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

test('the palette lists the commands it can run in registry order with binding and state', () => {
  assert.deepEqual(items, [
    { id: 'view.zoom-in', title: 'Zoom In', category: 'View', kb: 'Ctrl+=', disabled: false, step: RUN },
    { id: 'file.new', title: 'New Chart', category: 'File', kb: '', disabled: false, step: RUN },
    { id: 'chart.preview', title: 'Preview view', category: 'Chart', kb: '', disabled: true, step: RUN },
    { id: 'chart.untitled', title: 'chart.untitled', category: '', kb: '', disabled: false, step: RUN },
    { id: 'view.reset', title: 'Reset', category: 'view', kb: '', disabled: false, step: RUN },
  ]);
});

test('each declared argument is flipped, chosen, typed, or keeps its command off the list', () => {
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
      {
        kind: 'choose',
        choices: [
          { label: 'On', value: true },
          { label: 'Off', value: false },
        ],
      },
    ],
    [
      'choice',
      argumentOf.oneOf(['light', 'dark']),
      true,
      {
        kind: 'choose',
        choices: [
          { label: 'light', value: 'light' },
          { label: 'dark', value: 'dark' },
        ],
      },
    ],
    [
      'named choices',
      argumentOf.oneOf(['en', 'pan', 'zoom'], {
        labels: { en: 'English' },
        labelKeys: { pan: 'tool.pan', zoom: 'tool.none' },
      }),
      undefined,
      {
        kind: 'choose',
        choices: [
          { label: 'English', value: 'en' },
          { label: 'Pan', value: 'pan' },
          { label: 'zoom', value: 'zoom' },
        ],
      },
    ],
    ['whole number', argumentOf.wholeNumber(2, 50), undefined, { kind: 'number', min: 2, max: 50, whole: true }],
    ['record', argumentOf.record({ row: argumentOf.wholeNumber(), col: argumentOf.wholeNumber() }), undefined, null],
    ['file', argumentOf.file, undefined, null],
    ['text', argumentOf.text('a stitch id'), undefined, null],
  ];
  for (const [name, argument, toggled, step] of cases)
    assert.deepEqual(paletteStep(argument, toggled, LABELS), step, name);
});

test('filtering matches title or category, case-blind and trimmed, keeping the order', () => {
  const cases: Array<[string, string[]]> = [
    ['', ['view.zoom-in', 'file.new', 'chart.preview', 'chart.untitled', 'view.reset']],
    ['  VIEW ', ['view.zoom-in', 'chart.preview', 'view.reset']],
    ['chart', ['file.new', 'chart.preview', 'chart.untitled']],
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
