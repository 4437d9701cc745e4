import { test } from 'node:test';
import assert from 'node:assert/strict';
import { BUDGET_WAKE_MS, POLL_MS, STALL_MS, StallWatch } from './pipeline-support.ts';

function watch() {
  const clock = { now: 0 };
  let hidden: (hidden: boolean) => void = () => {};
  const stall = new StallWatch(
    () => clock.now,
    (phase) => `stalled during ${phase}`,
    (listener) => {
      hidden = listener;
      return () => {};
    },
  );
  // Looks at the watch every `every` ms until `until`; answers the time it threw at, or null.
  const poll = (every: number, until: number): number | null => {
    while (clock.now < until) {
      clock.now += every;
      try {
        stall.check('extraction');
      } catch (error) {
        assert.equal((error as Error).message, 'stalled during extraction');
        return clock.now;
      }
    }
    return null;
  };
  return { clock, stall, poll, setHidden: (value: boolean) => hidden(value) };
}

test('the stall watch counts only the silence the page was listening through', () => {
  // A silent worker fails once STALL_MS pass, whether the page looks often or waits on budget.
  for (const every of [POLL_MS, BUDGET_WAKE_MS]) {
    const { poll } = watch();
    const at = poll(every, 2 * STALL_MS);
    assert.ok(at !== null && at > STALL_MS && at <= STALL_MS + every, `looking every ${every} ms: ${at}`);
  }

  // The page thread blocked for 20 s (a long parse) right after the worker's last message: the
  // worker's progress notes were waiting in the queue, so that is no silence of the worker's.
  const blocked = watch();
  blocked.clock.now = 20000;
  blocked.stall.check('extraction');
  assert.equal(blocked.poll(POLL_MS, 20000 + STALL_MS - POLL_MS), null);
  blocked.stall.heard();
  const heardAt = blocked.clock.now;
  assert.equal(blocked.poll(POLL_MS, heardAt + STALL_MS), null, 'a message starts the count again');
  assert.equal(blocked.poll(POLL_MS, heardAt + 2 * STALL_MS), heardAt + STALL_MS + POLL_MS);

  // Time the page is hidden does not count either.
  const hidden = watch();
  hidden.poll(POLL_MS, 5000);
  hidden.setHidden(true);
  assert.equal(hidden.poll(POLL_MS, 30000), null);
  hidden.setHidden(false);
  assert.ok(hidden.poll(POLL_MS, 60000)! > 30000 + STALL_MS - 5000 - POLL_MS);
});
