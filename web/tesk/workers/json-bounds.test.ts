import { test } from 'node:test';
import assert from 'node:assert/strict';
import { JsonBoundsScanner, JsonTooLargeError, type JsonBoundsPlan } from './json-bounds.ts';

const small = { depth: 3, values: 6, textBytes: 5 };
const plan: JsonBoundsPlan = {
  whole: { depth: 4, values: 12, textBytes: 8 },
  sections: (name) => (name === 'big' ? { depth: 3, values: 9, textBytes: 8 } : small),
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
    ['{"a":[[[[1]]]]}', 'a depth 3'],
    ['{"big":[[[[1]]]]}', 'big depth 3'],
    ['{"a":[1,2,3,4,5,6]}', 'a values 6'],
    ['{"a":[true,false,null,-1.5e3,0,""]}', 'a values 6'],
    ['{"big":[1,2,3,4,5,6,7,8]}', 'ok'],
    // Each section counts on its own; the whole text counts them all.
    ['{"a":[1,2,3],"b":[1,2,3],"c":[1,2,3]}', 'whole values 12'],
    // Outside any section (a root that is not an object) the whole text's bounds hold.
    ['[[[[[1]]]]]', 'whole depth 4'],
    ['"abcdefghi"', 'whole text 8'],
  ];
  for (const [text, expected] of cases) assert.deepEqual(verdicts(text), [expected, expected], text);
});

test('without sections the whole text is one unit; a text that is not JSON is left to the parser', () => {
  const whole: JsonBoundsPlan = { whole: small, message: ({ kind }) => kind };
  assert.deepEqual(verdicts('[[[[1]]]]', whole), ['depth', 'depth']);
  assert.deepEqual(verdicts('[1,2,3,4,5,6,7]', whole), ['values', 'values']);
  assert.deepEqual(verdicts('{"a": not json', whole), ['ok', 'ok']);
  assert.deepEqual(verdicts(']]]]}}}', whole), ['ok', 'ok']);
});

test('the small sections are named as their stores write them', async () => {
  const { SMALL_SECTIONS } = await import('./document-bounds.ts');
  const { LAYOUT_SECTION } = await import('../store-layout-manager/api.ts');
  const { SIM_SECTION_NAME } = await import('../store-tesk-sim/sim-state.ts');
  const { SYSTEM_CONFIG_SECTION } = await import('../system-config/api.ts');
  assert.deepEqual([...SMALL_SECTIONS].sort(), [LAYOUT_SECTION, SIM_SECTION_NAME, SYSTEM_CONFIG_SECTION].sort());
});
