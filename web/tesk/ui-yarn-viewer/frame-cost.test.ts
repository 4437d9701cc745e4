import assert from 'node:assert/strict';
import { describe, it } from 'node:test';
import { FrameCost, SAMPLE_EVERY } from './frame-cost.ts';

// Feeds timed frames and reads the verdict after each: 'c' cheap moving frames, '.' full ones.
function verdicts(durations: readonly number[], judge = new FrameCost(50)): string {
  return durations
    .map((ms) => {
      judge.record(ms);
      return judge.overBudget ? 'c' : '.';
    })
    .join('');
}

describe('frame cost', () => {
  it('goes to cheap moving frames when most recent full frames are over the budget, and back well under it', () => {
    for (const [name, durations, expected] of [
      ['a fast device never trips', [4, 6, 5, 8, 7, 5], '......'],
      ['one slow first frame (shaders compiling) is not enough', [400, 6, 5, 7], '....'],
      ['a slow device trips on its second slow frame', [90, 80, 100, 95], '.ccc'],
      ['slow frames apart from each other by a fast one still trip', [90, 10, 80], '..c'],
      ['a cost just under the budget keeps cheap frames', [90, 80, 45, 40, 30], '.cccc'],
      ['two frames well under the budget end them', [90, 80, 20, 15, 10], '.cc..'],
      ['a cost at the budget is not over it', [50, 50, 50], '...'],
    ] as const) {
      assert.equal(verdicts(durations), expected, name);
    }
  });

  it('times the first frames, then a sample while they are cheap, and every frame while they are not', () => {
    const judge = new FrameCost(50);
    const pattern = (frames: number, ms: number) =>
      Array.from({ length: frames }, () => {
        const timed = judge.shouldTime();
        if (timed) judge.record(ms);
        return timed ? 't' : '-';
      }).join('');
    const cheapRun = pattern(3 + 2 * SAMPLE_EVERY, 5);
    assert.equal(cheapRun, `ttt${'-'.repeat(SAMPLE_EVERY - 1)}t${'-'.repeat(SAMPLE_EVERY - 1)}t`);
    // Gone slow: caught at the next two samples, then every frame is timed.
    const slowRun = pattern(2 * SAMPLE_EVERY + 3, 200);
    assert.equal(judge.overBudget, true);
    assert.equal(slowRun.slice(-3), 'ttt');
    // A new size times the next frames afresh but keeps the verdict until they decide.
    judge.restart();
    assert.equal(judge.overBudget, true);
    assert.equal(pattern(1, 5), 't');
    assert.equal(judge.overBudget, true);
    assert.equal(pattern(3, 5), 'tt-');
    assert.equal(judge.overBudget, false);
  });
});
