import { test } from 'node:test';
import assert from 'node:assert/strict';
import { topic } from './api.ts';
import { TopicBus } from './event-bus.ts';

const t = topic<unknown>('t');

test('a publication reaches the handlers subscribed when it began, in order, past a failing one', () => {
  const errors: unknown[][] = [];
  const bus = new TopicBus({ error: (...args: unknown[]) => errors.push(args) });
  const heard: string[] = [];
  const late = () => heard.push('late');
  let stopSelf = () => {};
  stopSelf = bus.subscribe(t, () => {
    heard.push('self');
    stopSelf();
    bus.subscribe(t, late);
  });
  bus.subscribe(t, () => {
    throw new Error('boom');
  });
  bus.subscribe(t, (payload) => heard.push(`last ${JSON.stringify(payload)}`));
  bus.publish(t, { n: 1 });
  assert.deepEqual(heard, ['self', 'last {"n":1}']);
  assert.equal(errors.length, 1);
  assert.equal(errors[0]?.[0], '[EVENTS] handler error for t:');
  heard.length = 0;
  bus.publish(t, 2);
  assert.deepEqual(
    heard,
    ['last 2', 'late'],
    'the self-removed handler is gone; the one added during publish hears the next',
  );
  bus.publish(topic<number>('nobody-listens'), 3);
});

test('a handler subscribed twice is called twice until one subscription ends', () => {
  const bus = new TopicBus();
  let calls = 0;
  const handler = () => calls++;
  const first = bus.subscribe(t, handler);
  bus.subscribe(t, handler);
  bus.publish(t, undefined);
  first();
  first();
  bus.publish(t, undefined);
  assert.equal(calls, 3);
});

test('a topic carries its payload type to publish and subscribe, and its name is the topic', () => {
  const bus = new TopicBus();
  const added = topic<{ point: string }>('ui:registry:added');
  const heard: string[] = [];
  bus.subscribe(added, (payload) => heard.push(payload.point));
  bus.publish(topic<{ point: string }>('ui:registry:added'), { point: 'foreground-layer' });
  // @ts-expect-error the payload must be the topic's
  bus.publish(added, { place: 'foreground-layer' });
  // @ts-expect-error a handler takes the topic's payload
  bus.subscribe(added, (payload: number) => payload);
  assert.deepEqual(heard, ['foreground-layer', undefined]);
});
