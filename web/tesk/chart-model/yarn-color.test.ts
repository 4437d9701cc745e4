import { test } from 'node:test';
import assert from 'node:assert/strict';
import { readFileSync } from 'node:fs';
import { chartContentsFromFile } from './api.ts';
import { DEFAULT_YARN_COLOR, parseCssColor } from './yarn-color.ts';

// What a browser reads a colour text as, and what it refuses (null).
const COLOURS: [unknown, string | null][] = [
  ['#3366cc', '#3366cc'],
  ['#3366CC', '#3366cc'],
  [' #36c ', '#3366cc'],
  ['#36cf', '#3366cc'],
  ['#3366cc80', '#3366cc'],
  ['rgb(51, 102, 204)', '#3366cc'],
  ['rgba(51,102,204,0.5)', '#3366cc'],
  ['rgb(51 102 204 / 50%)', '#3366cc'],
  ['rgb(20%, 40%, 80%)', '#3366cc'],
  ['rgb(300, -4, 12.6)', '#ff000d'],
  ['hsl(220, 60%, 50%)', '#3366cc'],
  ['hsl(0.5turn 100% 50%)', '#00ffff'],
  ['RebeccaPurple', '#663399'],
  ['red', '#ff0000'],
  ['grey', '#808080'],
  ['#ff00', '#ffff00'],
  ['#12345', null],
  ['#gg0000', null],
  ['magenta-ish', null],
  ['rgb(20%, 40, 80%)', null],
  ['hsl(220, 60, 50)', null],
  ['url(x)', null],
  ['', null],
  [12, null],
  [null, null],
  [undefined, null],
];

test('a colour is read as a browser reads it, or refused', () => {
  for (const [text, expected] of COLOURS) assert.equal(parseCssColor(text), expected, String(text));
});

test('a chart file keeps readable yarn colours as #rrggbb; the others take the default colour with a warning', () => {
  const file = JSON.parse(readFileSync(new URL('./fixtures/chart-v5.json', import.meta.url), 'utf8'));
  const cases: [unknown, string, boolean][] = [
    ['rgb(51, 102, 204)', '#3366cc', false],
    ['#ABC', '#aabbcc', false],
    ['not a colour', DEFAULT_YARN_COLOR, true],
    [42, DEFAULT_YARN_COLOR, true],
  ];
  for (const [color, expected, warned] of cases) {
    const record = structuredClone(file);
    // Yarn A takes a colour no other yarn has, so no merge hides the outcome.
    record.yarns[0].color = '#000001';
    record.yarns[0].model.color = '#000001';
    record.yarns[1].color = color;
    record.yarns[1].model.color = color;
    const warnings: string[] = [];
    const contents = chartContentsFromFile(record, { warn: (m) => warnings.push(m) });
    const yarn = contents.yarns.find((y) => y.name === 'Yarn B');
    assert.ok(yarn, String(color));
    assert.equal(yarn.color, expected, String(color));
    assert.equal(yarn.model.color, expected, String(color));
    assert.equal(
      warnings.some((w) => w.includes('"Yarn B"') && w.includes(DEFAULT_YARN_COLOR)),
      warned,
      `${String(color)}: ${warnings.join(' | ')}`,
    );
  }
});
