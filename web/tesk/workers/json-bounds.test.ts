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
