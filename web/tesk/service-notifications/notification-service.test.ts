import { test } from 'node:test';
import assert from 'node:assert/strict';
import { TopicBus } from '../system-events/event-bus.ts';
import {
  AUTOSAVE_REQUESTED,
  NOTIFICATION_ADDED,
  NOTIFICATION_REMOVED,
  NOTIFICATION_UPDATED,
  NOTIFICATIONS_CLEARED,
} from './api.ts';
import { NotificationServiceImpl, type NotificationTimers } from './notification-service.ts';

function setup() {
  let now = 0;
  let nextHandle = 0;
  const due = new Map<number, { at: number; every?: number; callback: () => void }>();
  const timers: NotificationTimers = {
    now: () => now,
    setTimeout: (callback, ms) => (due.set(++nextHandle, { at: now + ms, callback }), nextHandle),
    clearTimeout: (handle) => void due.delete(handle as number),
    setInterval: (callback, ms) => (due.set(++nextHandle, { at: now + ms, every: ms, callback }), nextHandle),
    clearInterval: (handle) => void due.delete(handle as number),
  };
  const advance = (ms: number) => {
    const end = now + ms;
    for (;;) {
      const next = [...due.entries()].filter(([, timer]) => timer.at <= end).sort((a, b) => a[1].at - b[1].at)[0];
      if (!next) break;
      const [handle, timer] = next;
      now = timer.at;
      if (timer.every) timer.at += timer.every;
      else due.delete(handle);
      timer.callback();
    }
    now = end;
  };
  const bus = new TopicBus();
  const heard: string[] = [];
  bus.subscribe(NOTIFICATION_ADDED, (record) => heard.push(`added ${record.id}`));
  bus.subscribe(NOTIFICATION_REMOVED, (record) => heard.push(`removed ${record.id}`));
  bus.subscribe(NOTIFICATION_UPDATED, (record) => heard.push(`updated ${record.id} ${record.progress}`));
  bus.subscribe(NOTIFICATIONS_CLEARED, (records) => heard.push(`cleared ${records.length}`));
  bus.subscribe(AUTOSAVE_REQUESTED, ({ commandId }) => heard.push(`save ${commandId}`));
  const service = new NotificationServiceImpl(bus, timers, {
    message: () => 'Remember to save your work!',
    action: () => 'Save Now',
  });
  return { service, heard, advance };
}

test('ids count from 1; the default time-out removes once; duration 0 stays until dismissed', () => {
  const { service, heard, advance } = setup();
  const ids = [
    service.info('a'),
    service.error('b', { duration: 0 }),
    service.show('c', 'success', { duration: 100, extra: 1 }),
  ];
  assert.deepEqual(ids, ['notification-1', 'notification-2', 'notification-3']);
  assert.deepEqual(
    service.getActiveNotifications().map((r) => r.id),
    ['notification-3', 'notification-2', 'notification-1'],
  );
  assert.deepEqual(service.getActiveNotifications()[0]?.options, { duration: 100, dismissible: true, extra: 1 });
  service.dismiss('notification-3');
  advance(5000);
  service.dismiss('notification-1');
  service.dismiss('nobody');
  assert.deepEqual(heard, [
    'added notification-1',
    'added notification-2',
    'added notification-3',
    'removed notification-3',
    'removed notification-1',
  ]);
  advance(60_000);
  assert.deepEqual(
    service.getActiveNotifications().map((r) => r.id),
    ['notification-2'],
  );
  service.clear();
  assert.equal(heard.at(-1), 'cleared 1');
});

test('progress is clamped to 0..100', () => {
  const { service, heard } = setup();
  const id = service.info('loading', { duration: 0 });
  service.updateProgress(id, 140, 'almost');
  service.updateProgress(id, -5);
  service.updateProgress('missing', 50);
  assert.deepEqual(heard.slice(1), [`updated ${id} 100`, `updated ${id} 0`]);
  assert.equal(service.getActiveNotifications()[0]?.progressLabel, 'almost');
});

test('reminders show only once a save command is set, every interval, and their action asks for the save', () => {
  const { service, heard, advance } = setup();
  service.enableAutosaveReminders(300_000);
  advance(300_000);
  service.showAutosaveReminder();
  assert.equal(heard.length, 0, 'no save command, no reminder');
  assert.throws(() => service.setAutosaveCommandId(''), {
    message: '[service-notifications] setAutosaveCommandId requires a command id',
  });
  service.setAutosaveCommandId('tesk.file.save');
  advance(300_000);
  const [reminder] = service.getActiveNotifications();
  assert.deepEqual(
    [reminder?.type, reminder?.message, reminder?.options.duration, reminder?.options.action?.label],
    ['warning', 'Remember to save your work!', 8000, 'Save Now'],
  );
  reminder?.options.action?.callback();
  assert.equal(heard.at(-1), 'save tesk.file.save');
  service.disableAutosaveReminders();
  advance(3_000_000);
  assert.equal(heard.filter((line) => line.startsWith('added')).length, 1);
});
