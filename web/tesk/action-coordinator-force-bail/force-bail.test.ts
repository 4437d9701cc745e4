import { test } from 'node:test';
import assert from 'node:assert/strict';
import { TopicBus } from '../system-events/event-bus.ts';
import { recordingLogger } from '../system-logger/testing/recording-logger.ts';
import { COORDINATOR_STATE_CHANGED } from './api.ts';
import { forceBail, type ForceBailDeps } from './force-bail.ts';

function deps(answer: boolean, cleanup: () => void = () => undefined) {
  const notices: string[] = [];
  const states: unknown[] = [];
  const bus = new TopicBus();
  bus.subscribe(COORDINATOR_STATE_CHANGED, (state) => states.push(state));
  const logger = recordingLogger();
  const given: ForceBailDeps = {
    confirm: () => answer,
    coordinator: { cleanup },
    bus,
    notifications: {
      warning: (message, options) => (notices.push(`warning ${message} ${options?.duration}`), 'n'),
      error: (message, options) => (notices.push(`error ${message} ${options?.duration}`), 'n'),
    },
    logger,
    now: () => 42,
    text: (name) => name,
  };
  return { given, notices, states, logger };
}

test('declined, nothing happens; accepted, the coordinator is reset and the page told it runs degraded', () => {
  let cleanups = 0;
  const declined = deps(false, () => cleanups++);
  forceBail(declined.given);
  assert.deepEqual([cleanups, declined.notices, declined.states], [0, [], []]);
  const accepted = deps(true, () => cleanups++);
  forceBail(accepted.given);
  assert.equal(cleanups, 1);
  assert.deepEqual(accepted.states, [
    {
      hasActivities: false,
      exclusiveOperation: null,
      operationQueueLength: 0,
      degraded: true,
      degradedReason: 'emergency-force-bail',
      degradedAt: 42,
    },
  ]);
  assert.deepEqual(accepted.notices, ['warning done 5000']);
  assert.ok(accepted.logger.lines.includes('warn: [emergency] Forcing coordinator cleanup'));
});

test('a failing reset is logged, shown and passed on', () => {
  const failing = deps(true, () => {
    throw new Error('stuck');
  });
  assert.throws(() => forceBail(failing.given), { message: 'stuck' });
  assert.deepEqual(failing.notices, ['error failed 5000']);
  assert.ok(failing.logger.lines.includes('error: Coordinator force-bail failed'));
});
