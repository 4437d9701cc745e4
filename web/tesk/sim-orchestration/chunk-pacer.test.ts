import assert from 'node:assert/strict';
import { it } from 'node:test';
import { ChunkPacer, MAX_CHUNK_REPEAT } from './chunk-pacer.ts';

it('repeats a CPU chunk while its steps fit most of the frame, within bounds', () => {
  const pacer = new ChunkPacer();
  assert.equal(pacer.steps(1, 400), 1, 'nothing measured yet');
  const table: [number, number, number, number, number][] = [
    // base, steps last time, their ms, frame ms, steps now
    [1, 1, 3, 16.7, 5],
    [1, 1, 20, 16.7, 1],
    [1, 1, 20, 400, 18],
    [2, 4, 80, 400, 18],
    [1, 1, 0.5, 400, MAX_CHUNK_REPEAT],
    [1, 10, 200, 2000, 25],
  ];
  for (const [base, steps, ms, frameMs, expected] of table) {
    pacer.record(steps, ms);
    assert.equal(pacer.steps(base, frameMs), expected, `${base} ${steps} ${ms} ${frameMs}`);
  }
  pacer.reset();
  assert.equal(pacer.steps(2, 400), 2);
});
