import assert from 'node:assert/strict';
import { it } from 'node:test';
import { SimPacer } from './sim-pacer.ts';

// A clock that moves only when work takes time, and a task queue run by hand.
function fakeClock() {
  const clock = { ms: 0, tasks: [] as (() => void)[] };
  return {
    clock,
    pacerClock: { now: () => clock.ms, post: (task: () => void) => void clock.tasks.push(task) },
    runOne: () => clock.tasks.shift()!(),
  };
}

it('runs units in slices of its own, letting queued tasks (a drawn frame) in between', () => {
  const { clock, pacerClock, runOne } = fakeClock();
  const log: string[] = [];
  let left = 7;
  const pacer = new SimPacer(pacerClock, () => {
    clock.ms += 5;
    log.push(`unit ${left}`);
    // A frame falls due during the slice: it runs before the next slice.
    if (left === 6) clock.tasks.push(() => log.push('frame'));
    return --left > 0;
  });
  pacer.wake();
  pacer.wake();
  assert.equal(clock.tasks.length, 1, 'one slice queued, however often it is woken');
  runOne();
  runOne();
  runOne();
  runOne();
  assert.deepEqual(log, ['unit 7', 'unit 6', 'unit 5', 'frame', 'unit 4', 'unit 3', 'unit 2', 'unit 1']);
  assert.equal(pacer.busyMs, 35);
  assert.deepEqual([clock.tasks.length, pacer.isScheduled], [0, false], 'idle once the work answers no more');
});

it('gives a unit longer than a slice a slice to itself, and waits idle for an answer to wake it', () => {
  const { clock, pacerClock, runOne } = fakeClock();
  const table: [number, number][] = [
    // ms a unit takes, units a slice runs
    [79, 1],
    [12, 1],
    [4, 3],
    [0.5, 24],
  ];
  for (const [ms, expected] of table) {
    let units = 0;
    const pacer = new SimPacer(pacerClock, () => {
      clock.ms += ms;
      units++;
      return true;
    });
    pacer.wake();
    runOne();
    pacer.stop();
    runOne();
    assert.equal(units, expected, `${ms} ms a unit`);
  }
  // An asynchronous chunk: the unit starts it and answers false; its answer wakes the pacer.
  let answer: () => void = () => {};
  let started = 0;
  const pacer = new SimPacer(pacerClock, () => {
    started++;
    answer = () => pacer.wake();
    return false;
  });
  pacer.wake();
  runOne();
  assert.deepEqual([started, clock.tasks.length], [1, 0]);
  answer();
  runOne();
  assert.equal(started, 2);
});
