import { test } from 'node:test';
import assert from 'node:assert/strict';
import { TopicBus } from '../system-events/event-bus.ts';
import { AUTOSAVE_REQUESTED, type NotificationRecord } from '../service-notifications/api.ts';
import { NotificationServiceImpl } from '../service-notifications/notification-service.ts';
import type { CommandRegistry } from '../system-command-registry/api.ts';
import { SnackbarHost, type SnackbarView } from './snackbar-host.ts';

class FakeSnackbar extends EventTarget implements SnackbarView {
  readonly calls: string[] = [];
  addNotification(record: NotificationRecord): void {
    this.calls.push(`add ${record.id}`);
  }
  removeNotification(id: string): void {
    this.calls.push(`remove ${id}`);
  }
  updateNotification(record: NotificationRecord): void {
    this.calls.push(`update ${record.id} ${record.progress}`);
  }
  clearAllNotifications(): void {
    this.calls.push('clear');
  }
}

function setup(commands: Partial<CommandRegistry> | null = null) {
  const busErrors: string[] = [];
  const bus = new TopicBus({
    error: (message: string, error: unknown) => busErrors.push(`${message} ${(error as Error).message}`),
  });
  const never = () => 0;
  const service = new NotificationServiceImpl(
    bus,
    { now: () => 0, setTimeout: never, clearTimeout: () => {}, setInterval: never, clearInterval: () => {} },
    { message: () => 'Remember to save your work!', action: () => 'Save Now' },
  );
  const view = new FakeSnackbar();
  const logged: unknown[][] = [];
  const host = new SnackbarHost(view, {
    bus,
    notifications: service,
    commands: () => commands as CommandRegistry | null,
    logger: { error: (...args: unknown[]) => logged.push(args) },
  });
  return { bus, busErrors, service, view, host, logged };
}

test("the service's announcements drive the element; earlier messages join newest first", () => {
  const { service, view, host } = setup();
  service.info('one', { duration: 0 });
  service.warning('two', { duration: 0 });
  host.connect();
  const third = service.error('three', { duration: 0 });
  service.updateProgress(third, 140);
  service.dismiss('notification-1');
  service.clear();
  assert.deepEqual(view.calls, [
    'add notification-2',
    'add notification-1',
    'add notification-3',
    'update notification-3 100',
    'remove notification-1',
    'clear',
  ]);
  host.disconnect();
  service.info('after', { duration: 0 });
  assert.equal(view.calls.length, 6);
});

test('a message the user closes in the element leaves the active list', () => {
  const { service, view, host } = setup();
  host.connect();
  const kept = service.info('kept', { duration: 0 });
  const closed = service.info('closed', { duration: 0 });
  view.dispatchEvent(new CustomEvent('tolva-snackbar-dismiss', { detail: { id: closed } }));
  assert.deepEqual(
    service.getActiveNotifications().map((record) => record.id),
    [kept],
  );
  assert.equal(view.calls.at(-1), `remove ${closed}`);
});

test("the save reminder's action runs its command; a missing id or a failing command is reported", async () => {
  const ran: string[] = [];
  const commands = {
    executeCommand: async (id: string) => {
      ran.push(id);
      if (id === 'broken.save') throw new Error('disk full');
    },
  };
  const { bus, busErrors, host, logged } = setup(commands as Partial<CommandRegistry>);
  host.connect();
  bus.publish(AUTOSAVE_REQUESTED, { commandId: 'file.save' });
  bus.publish(AUTOSAVE_REQUESTED, { commandId: 'broken.save' });
  bus.publish(AUTOSAVE_REQUESTED, {} as { commandId: string });
  await new Promise((resolve) => setTimeout(resolve, 0));
  assert.deepEqual(ran, ['file.save', 'broken.save']);
  assert.deepEqual(
    logged.map(([message, error]) => `${message} ${(error as Error).message}`),
    ['Failed to execute autosave action disk full'],
  );
  assert.deepEqual(busErrors, [
    '[EVENTS] handler error for autosave-requested: [ui-snackbar-notifications] autosave-requested payload missing commandId',
  ]);
});
