import { test } from 'node:test';
import assert from 'node:assert/strict';
import { readFileSync } from 'node:fs';
import { scanChartText } from './chart-file-scan.ts';

test('scanned chart files equal what JSON.parse reads, equal cells shared', () => {
  for (const name of ['chart-v1.json', 'chart-v2.json', 'chart-v3.json', 'chart-v4.json', 'chart-v5.json']) {
    const text = readFileSync(new URL(`./fixtures/${name}`, import.meta.url), 'utf8');
    const scanned = scanChartText(text);
    assert.notEqual(scanned, undefined, name);
    assert.deepEqual(scanned, JSON.parse(text), name);
  }
  const compact =
    '{"version":4,"rows":[[{"s":"knit","y":"a"},{"s":"knit","y":"a"}],[{"c":[0,1]},{}]],"n":[1,{"x":"]"}]}';
  const record = scanChartText(compact) as { rows: unknown[][] };
  assert.deepEqual(record, JSON.parse(compact));
  assert.equal(record.rows[0]![0], record.rows[0]![1]);
  // A wide stitch's cells after its first all name one place and share one value; the next
  // place, though written as long, is its own.
  const cable = '{"rows":[[{"s":"c"},{"c":[0,0]},{"c":[0,0]},{"c":[0,0]},{"c":[0,1]},{"c":[0,1]},{"c":[10,0]}]]}';
  const cables = scanChartText(cable) as { rows: unknown[][] };
  assert.deepEqual(cables, JSON.parse(cable));
  assert.equal(cables.rows[0]![1], cables.rows[0]![3]);
  assert.notEqual(cables.rows[0]![3], cables.rows[0]![4]);
  // Hundreds of distinct cells, met in a scattered order and again: every one is read as
  // itself and shared with its equals.
  const cells = Array.from({ length: 700 }, (_, i) => ({ s: `st${i % 23}`, y: `id_${(i * 37) % 700}` }));
  const rows = Array.from({ length: 30 }, (_, r) => cells.map((_, c) => cells[(c * 13 + r * 101) % 700]!));
  const many = JSON.stringify({ version: 4, rows });
  const read = scanChartText(many) as { rows: { s: string; y: string }[][] };
  assert.deepEqual(read, JSON.parse(many));
  assert.equal(read.rows[0]![0], read.rows[29]![rows[29]!.indexOf(cells[0]!)]);
});

test('texts laid out otherwise are left to JSON.parse', () => {
  const cases: [string, string, 'scanned' | 'left'][] = [
    [
      'spaces, escapes, a BOM',
      '\ufeff {\n "rows" : [ [ {"s" : "kn\\u0069t\\""} ,{}, {"c":[1,2]}, {"c":[1e0,2]} ] ] , "__proto__": {"a": 1} }\n',
      'scanned',
    ],
    ['a v1 cell list', '{"version":1,"cells":[{"s":"purl"},{}],"dimensions":{"numStitches":2,"numRows":1}}', 'scanned'],
    ['rows given twice', '{"rows":[[{}]],"rows":null}', 'left'],
    ['a cell that is no object', '{"rows":[[{"s":"k"},7]]}', 'left'],
    ['rows that are not a list', '{"rows":{"0":[]}}', 'left'],
    ['text after the record', '{"rows":[[{}]]} x', 'left'],
    ['not JSON', '{"rows":[[{"s":}]]}', 'left'],
    ['cut short inside a cell', '{"rows":[[{"s":"knit","y":"id_1"},{"s":"knit","y":"id', 'left'],
    ['no cell list', '{"version":5}', 'left'],
    ['a number JSON refuses', '{"rows":[[{"c":[01,2]}]]}', 'left'],
    ['a brace inside a cell string', '{"rows":[[{"s":"a}b"}]]}', 'left'],
    ['a nested object in a cell', '{"rows":[[{"m":{"a":1},"s":"k"}]]}', 'left'],
  ];
  for (const [name, text, outcome] of cases) {
    const scanned = scanChartText(text);
    if (outcome === 'left') assert.equal(scanned, undefined, name);
    else assert.deepEqual(scanned, JSON.parse(text.replace(/^\ufeff/, '')), name);
  }
});
