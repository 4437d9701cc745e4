import { test } from 'node:test';
import assert from 'node:assert/strict';
import {
  assertJsonStorable,
  decodeBinaryValue,
  decodeJsonValue,
  encodeBinaryValue,
  encodeJsonValue,
} from './stored-value.ts';

test('stored values carry their kind byte and decode only as their own kind', () => {
  const json = encodeJsonValue({ name: 'Æ', rows: [1, 2] });
  assert.equal(json[0], 74);
  assert.deepEqual(decodeJsonValue(json, 'S/k'), { name: 'Æ', rows: [1, 2] });
  const binary = encodeBinaryValue(new Uint8Array([9, 8, 7]).subarray(1));
  assert.deepEqual([...binary], [66, 8, 7]);
  assert.deepEqual(new Uint8Array(decodeBinaryValue(binary, 'S/k')), new Uint8Array([8, 7]));
  assert.throws(() => decodeJsonValue(binary, 'SERIALIZED_BLOB/auto'), {
    message: 'SERIALIZED_BLOB/auto does not hold a JSON value',
  });
  assert.throws(() => decodeBinaryValue(json, 'S/k'), { message: 'S/k does not hold binary data' });
});

test('values JSON would change are refused with their path', () => {
  class Point {}
  const cases: Array<[unknown, string]> = [
    [{ a: NaN }, 'value.a is NaN, which JSON cannot store'],
    [[1, Infinity], 'value[1] is Infinity, which JSON cannot store'],
    [{ a: { b: undefined } }, 'value.a.b is undefined, which JSON cannot store'],
    [{ when: new Date(0) }, 'value.when is a Date, which JSON cannot store'],
    [new Point(), 'value is a Point, which JSON cannot store'],
    [{ n: 1n }, 'value.n is bigint, which JSON cannot store'],
  ];
  for (const [value, message] of cases) assert.throws(() => assertJsonStorable(value), { message });
  assertJsonStorable({ a: [null, true, 'x', 0], b: Object.create(null) });
});
