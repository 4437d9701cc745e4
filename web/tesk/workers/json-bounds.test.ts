import { test } from 'node:test';
import assert from 'node:assert/strict';
import { JsonBoundsScanner, JsonTooLargeError, type JsonBoundsPlan } from './json-bounds.ts';

// Weights: a container 32, a number or literal 16, a text 24 plus its bytes.
const small = { depth: 3, weight: 100, textBytes: 5 };
const plan: JsonBoundsPlan = {
  whole: { depth: 4, weight: 400, textBytes: 8 },
  sections: (name) =>
    name === 'big'
      ? { depth: 3, weight: 200, textBytes: 8, unread: false }
      : { ...small, unread: name.startsWith('u') },
  oddlyNamed: small,
  unreadWeight: 100,
  maxSections: 4,
  message: ({ kind, limit, section }) => `${section ?? 'whole'} ${kind} ${limit}`,
};

// The text fed whole and also one byte at a time, so a piece boundary anywhere (inside a
// text, an escape, a number or a name) gives the same answer.
function verdicts(text: string, scanPlan = plan): string[] {
  const bytes = new TextEncoder().encode(text);
  const feeds = [[bytes], [...bytes].map((byte) => Uint8Array.of(byte))];
  return feeds.map((pieces) => {
    const scanner = new JsonBoundsScanner(scanPlan);
    try {
      for (const piece of pieces) scanner.push(piece);
      return 'ok';
    } catch (error) {
      assert.ok(error instanceof JsonTooLargeError);
      return error.message;
    }
  });
}

test('a text is refused at the first bound it passes, by section, however it is cut', () => {
  const cases: Array<[string, string]> = [
    ['{"a":[1,2],"big":{"x":"abcd"}}', 'ok'],
    // Structure inside texts, escaped quotes and multi-byte characters are text, not structure.
    ['{"a":"{\\"]","b":"abcde"}', 'ok'],
    ['{"a":"ééé"}', 'a text 5'],
    ['{"a":"a\\\\"}', 'ok'],
    ['{"a":"\\"\\"\\""}', 'a text 5'],
    ['{"big":[[[[1]]]]}', 'big depth 3'],
    // What values weigh, not how many there are: four numbers pass where three empty arrays
    // or objects do not, and a text weighs its bytes.
    ['{"a":[1,2,3,4]}', 'ok'],
    ['{"a":[[],[],[]]}', 'a weight 100'],
    ['{"a":[{},{},{}]}', 'a weight 100'],
    ['{"a":[true,false,null,-1.5e3,0,""]}', 'a weight 100'],
    ['{"a":["abcd","abcd","abcd"]}', 'a weight 100'],
    ['{"big":[1,2,3,4,5,6,7,8]}', 'ok'],
    // Each section weighs on its own; the whole text weighs them all, names included.
    ['{"a":[1,2,3,4],"b":[1,2,3,4],"c":[1,2,3,4],"d":[1,2,3,4]}', 'whole weight 400'],
    // The sections no reader takes weigh together, oddly named ones among them; and the
    // sections are counted.
    ['{"u1":[1,2,3],"a":[1,2,3,4]}', 'ok'],
    ['{"u1":[1,2,3],"a":[1],"u2":[1,2,3]}', 'whole unread 100'],
    ['{"\\"":[1,2,3],"\\/":[1,2,3]}', 'whole unread 100'],
    ['{"a":1,"b":2,"c":3,"d":4,"e":5}', 'whole sections 4'],
    // Outside any section (a root that is not an object) the whole text's bounds hold.
    ['[[[[[1]]]]]', 'whole depth 4'],
    ['"abcdefghi"', 'whole text 8'],
  ];
  for (const [text, expected] of cases) assert.deepEqual(verdicts(text), [expected, expected], text);
});

test('with sections as records, a member that is not an object is refused as it begins, by its name', () => {
  const records: JsonBoundsPlan = { ...plan, notAnObject: (name) => `not a record: ${name}` };
  const cases: Array<[string, string]> = [
    ['{"a":{"x":1},"big":{"r":[[]]}}', 'ok'],
    [' { "a" : \n {} }', 'ok'],
    ['{"a":[]}', 'not a record: a'],
    ['{"a":{},"big":[[],[]]}', 'not a record: big'],
    ['{"a":"text"}', 'not a record: a'],
    ['{"a": 12}', 'not a record: a'],
    ['{"a":null}', 'not a record: a'],
    ['{"a":true}', 'not a record: a'],
    // Named as a parser reads the name.
    ['{"\u0061b":[]}', 'not a record: ab'],
  ];
  for (const [text, expected] of cases) {
    const bytes = new TextEncoder().encode(text);
    for (const pieces of [[bytes], [...bytes].map((byte) => Uint8Array.of(byte))]) {
      const scanner = new JsonBoundsScanner(records);
      let verdict = 'ok';
      try {
        for (const piece of pieces) scanner.push(piece);
      } catch (error) {
        assert.ok(!(error instanceof JsonTooLargeError), text);
        verdict = (error as Error).message;
      }
      assert.equal(verdict, expected, text);
    }
  }
});

test('without sections the whole text is one unit; a text that is not JSON is left to the parser', () => {
  const whole: JsonBoundsPlan = { whole: small, message: ({ kind }) => kind };
  const deep: JsonBoundsPlan = { whole: { ...small, weight: 1000 }, message: ({ kind }) => kind };
  assert.deepEqual(verdicts('[[[[1]]]]', deep), ['depth', 'depth']);
  assert.deepEqual(verdicts('[1,2,3,4,5,6,7]', whole), ['weight', 'weight']);
  assert.deepEqual(verdicts('{"a": not json', whole), ['ok', 'ok']);
  assert.deepEqual(verdicts(']]]]}}}', whole), ['ok', 'ok']);
});

test('the sections are named as their stores write them', async () => {
  const { SMALL_SECTIONS, LARGE_SECTIONS } = await import('./document-bounds.ts');
  const { LAYOUT_SECTION } = await import('../store-layout-manager/api.ts');
  const { SIM_SECTION_NAME } = await import('../store-tesk-sim/sim-state.ts');
  const { SYSTEM_CONFIG_SECTION } = await import('../system-config/api.ts');
  const { CHART_SECTION_NAME } = await import('../chart-model/api.ts');
  const { PATTERN_LIBRARY_SECTION } = await import('../stitch-patterns/api.ts');
  assert.deepEqual([...SMALL_SECTIONS].sort(), [LAYOUT_SECTION, SIM_SECTION_NAME, SYSTEM_CONFIG_SECTION].sort());
  assert.deepEqual([...LARGE_SECTIONS].sort(), [CHART_SECTION_NAME, PATTERN_LIBRARY_SECTION].sort());
});

test('the largest chart, every cell at its widest and an old thumbnail, is within the document bounds', async () => {
  const { documentJsonBounds } = await import('./document-bounds.ts');
  const { CHART_LIMITS, CHART_SECTION_NAME } = await import('../chart-model/api.ts');
  const encode = (text: string) => new TextEncoder().encode(text);
  const cell = '{"s":"8/8 LPC kkkkkkkkpppppppp","y":"id_9007199254740991"}';
  const row = encode(`[${Array(CHART_LIMITS.maxColumns).fill(cell).join(',')}]`);
  const comma = encode(',');
  // Fed a row at a time, as the inflating entry gives its bytes.
  const scanner = new JsonBoundsScanner(documentJsonBounds(new Set([CHART_SECTION_NAME])));
  const thumbnail = 'x'.repeat(16 * 1024 * 1024 - 1);
  scanner.push(
    encode(
      `{"${CHART_SECTION_NAME}":{"pluginName":"${CHART_SECTION_NAME}","version":"1.0.0","data":{"version":5,"thumbnail":"${thumbnail}","rows":[`,
    ),
  );
  for (let r = 0; r < CHART_LIMITS.maxRows; r++) {
    if (r > 0) scanner.push(comma);
    scanner.push(row);
  }
  scanner.push(encode(']}}}'));
});

test('a shape bounds each list and record where it stands, names read as a parser reads them, however the text is cut', () => {
  const scalar = { kind: 'scalar' } as const;
  const free = { kind: 'free' } as const;
  const grid = {
    kind: 'array',
    items: 2,
    element: { kind: 'array', items: 3, element: scalar, tooMany: 'cells' },
    tooMany: 'rows',
  } as const;
  const shaped: JsonBoundsPlan = {
    whole: {
      depth: 8,
      weight: 10_000,
      textBytes: 100,
      spaceBytes: 4,
      shape: {
        root: { kind: 'object', items: 3, members: { grid }, other: free, tooMany: 'members' },
        freeWeight: 200,
        misplaced: 'misplaced',
        tooHeavy: 'heavy',
      },
    },
    message: ({ kind, limit, label }) => `${label ?? kind} ${limit}`,
  };
  const cases: Array<[string, string]> = [
    ['{"grid":[[1,"a",null],[]],"x":{"free":[[[]]]}}', 'ok'],
    ['{"grid":[[],[],[]]}', 'rows 2'],
    ['{"grid":[[1,2,3,4]]}', 'cells 3'],
    ['{"gr\\u0069d":[[1,2,3,4]]}', 'cells 3'],
    ['{"grid":[[[]]]}', 'misplaced 0'],
    ['{"grid":{}}', 'misplaced 0'],
    // A scalar where a list stands is left to the reader, and weighs as free.
    ['{"grid":"abcd"}', 'ok'],
    ['{"grid":7,"a":1,"b":2,"c":3}', 'members 3'],
    // Free parts weigh together; a name of another member is not the shaped one.
    ['{"a":[[],[],[]],"b":[[],[],[]]}', 'heavy 200'],
    ['{"gridx":[[1,2,3,4]]}', 'ok'],
    ['{ "grid" : [ [1] ] }', 'space 4'],
  ];
  for (const [text, expected] of cases) assert.deepEqual(verdicts(text, shaped), [expected, expected], text);
});

// A row of cells as a chart holds them: a cell a record of scalars, but for its "c", a pair.
const scalar = { kind: 'scalar' } as const;
const cellRecord = {
  kind: 'object',
  items: 3,
  members: { c: { kind: 'array', items: 2, element: scalar, tooMany: 'pair' } },
  other: scalar,
  tooMany: 'cell',
} as const;
const rowPlan = (weight: number, depth = 4, textBytes = 8): JsonBoundsPlan => ({
  whole: {
    depth,
    weight,
    textBytes,
    shape: {
      root: { kind: 'array', items: 3, element: cellRecord, tooMany: 'cells' },
      freeWeight: 100,
      misplaced: 'misplaced',
      tooHeavy: 'heavy',
    },
  },
  message: ({ kind, limit, label }) => `${label ?? kind} ${limit}`,
});

test('records of scalars read in one go give what the walk value by value gives', () => {
  const encode = (text: string) => new TextEncoder().encode(text);
  const long = 'n'.repeat(65);
  // Each text whole (the records read in one go) and a byte at a time (value by value).
  const cases: Array<[string, string, JsonBoundsPlan?]> = [
    ['[{"s":"knit","y":"id_2"},{},{"s":-1.5e3,"y":true}]', 'ok'],
    ['[{},{},{},{}]', 'cells 3'],
    ['[{"s":1,"y":2,"z":3,"w":4}]', 'cell 3'],
    ['[{"c":[1,2]},{"c":[1,2,3]}]', 'pair 2'],
    ['[{"s":"k","c":{}}]', 'misplaced 0'],
    ['[{"s":[]}]', 'misplaced 0'],
    // Names as a parser reads them: escaped, past the looked-up length, led by U+FEFF.
    ['[{"\\u0063":[1,2,3]}]', 'pair 2'],
    [`[{"${long}":[1,2,3]}]`, 'misplaced 0', rowPlan(1000, 4, 100)],
    ['[{"\uFEFFc":[1,2,3]}]', 'misplaced 0'],
    ['[{"s":"abcdefgh"},{"s":"abcdefghi"}]', 'text 8'],
    ['[{"abcdefghi":1}]', 'text 8'],
    ['[{"s":"a\\"b"},{ "s" : 1 }]', 'ok'],
    // The weight passed inside a record is found where the walk value by value finds it:
    // 32 + 32 + 25 + 16 = 105 for the row and one cell.
    ['[{"s":1}]', 'ok', rowPlan(105)],
    ['[{"s":1}]', 'weight 104', rowPlan(104)],
    ['[{"s":1}]', 'ok', rowPlan(1000, 2)],
    ['[{"s":1}]', 'depth 1', rowPlan(1000, 1)],
  ];
  for (const [text, expected, plan = rowPlan(1000)] of cases) {
    assert.deepEqual(verdicts(text, plan), [expected, expected], text);
  }
  // Cut anywhere into two pieces, a record runs over the cut and is walked value by value.
  const row = '[{"s":"knit","y":"id_2"},{"s":"yo"},{"c":[1,2,3]}]';
  for (let cut = 0; cut <= encode(row).length; cut++) {
    const bytes = encode(row);
    const scanner = new JsonBoundsScanner(rowPlan(1000));
    assert.throws(
      () => {
        scanner.push(bytes.subarray(0, cut));
        scanner.push(bytes.subarray(cut));
      },
      { message: 'pair 2' },
    );
  }
});

test('the walk gives one verdict however a text of cells, names and escapes is cut (seeded)', () => {
  const tokens = [
    '{',
    '}',
    '[',
    ']',
    ',',
    ':',
    '"s"',
    '"c"',
    '"\\u0063"',
    '"k\\"2"',
    '"yarn_id"',
    '1',
    '-2.5',
    'true',
    ' ',
  ];
  const cell = () => `{"s":"knit","y":"id_${next() % 10}"}`;
  let seed = 7;
  const next = () => (seed = (seed * 1103515245 + 12345) >>> 0) % 1000;
  const pick = () => (next() % 3 === 0 ? cell() : tokens[next() % tokens.length]!);
  for (let round = 0; round < 3000; round++) {
    const text = `[${Array.from({ length: 1 + (next() % 12) }, pick).join(next() % 2 === 0 ? ',' : '')}]`;
    const plan = rowPlan(80 + (next() % 400), 2 + (next() % 3));
    const bytes = new TextEncoder().encode(text);
    const cut = next() % (bytes.length + 1);
    const feeds = [
      [bytes],
      [...bytes].map((byte) => Uint8Array.of(byte)),
      [bytes.subarray(0, cut), bytes.subarray(cut)],
    ];
    const seen = feeds.map((pieces) => {
      const scanner = new JsonBoundsScanner(plan);
      try {
        for (const piece of pieces) scanner.push(piece);
        return 'ok';
      } catch (error) {
        return (error as Error).message;
      }
    });
    assert.deepEqual(seen, [seen[0], seen[0], seen[0]], text);
  }
});

test("a section's data is found where a parser finds it, or not at all", () => {
  const roomy = { depth: 8, weight: 1000, textBytes: 100 };
  const spanned: JsonBoundsPlan = { ...plan, whole: roomy, sections: () => ({ ...roomy, unread: false }) };
  const data = '{"x":[1,{"y":"}"}]}';
  const cases: Array<[string, string | undefined]> = [
    [`{"a":{"pluginName":"a","data":${data},"v":1},"b":{"data":{}}}`, data],
    [`{ "a" : { "data" :\n${data} } }`, data],
    [`{"b":{"data":1},"a":{"version":1,"data":{}}}`, '{}'],
    // A parser keeps the last of a name: a section or its data named twice is not told.
    [`{"a":{"data":{}},"a":{"data":{}}}`, undefined],
    [`{"a":{"data":{},"data":{}}}`, undefined],
    // Names written with escapes, data that is not a record, a list where the record stands.
    [`{"a":{"d\\u0061ta":{}}}`, undefined],
    [`{"\\u0061":{"data":{}}}`, undefined],
    [`{"a":{"data":null}}`, undefined],
    [`{"a":{"x":{"data":{}}}}`, undefined],
    [`{"a":["data",{}]}`, undefined],
  ];
  for (const [text, expected] of cases) {
    const bytes = new TextEncoder().encode(text);
    const found = (pieces: Uint8Array[]) => {
      const scanner = new JsonBoundsScanner(spanned);
      for (const piece of pieces) scanner.push(piece);
      const span = scanner.dataSpan('a');
      return span === undefined ? undefined : new TextDecoder().decode(bytes.subarray(span.start, span.end));
    };
    assert.equal(found([bytes]), expected, text);
    // Cut anywhere, it is that span or none.
    for (let cut = 0; cut <= bytes.length; cut++) {
      const seen = found([bytes.subarray(0, cut), bytes.subarray(cut)]);
      assert.ok(seen === undefined || seen === expected, `${text} cut at ${cut}: ${seen}`);
    }
  }
});
