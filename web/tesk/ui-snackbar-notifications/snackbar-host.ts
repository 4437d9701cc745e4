// Joins the notification service to the snackbar element: the service's announcements add,
// update and remove the element's messages, a message the user closes is dismissed in the
// service, and a save reminder's action runs its command.
import type { CommandRegistry } from '../system-command-registry/api.ts';
import type { EventBus } from '../system-events/api.ts';
import type { PluginLogger } from '../system-logger/api.ts';
import {
  AUTOSAVE_REQUESTED,
  NOTIFICATION_ADDED,
  NOTIFICATION_REMOVED,
  NOTIFICATION_UPDATED,
  NOTIFICATIONS_CLEARED,
  type NotificationRecord,
  type NotificationService,
} from '../service-notifications/api.ts';

export const SNACKBAR_DISMISS_EVENT = 'tolva-snackbar-dismiss';

// What the host needs of `tolva-snackbar`.
export interface SnackbarView extends Pick<EventTarget, 'addEventListener' | 'removeEventListener'> {
  addNotification(notification: NotificationRecord): void;
  removeNotification(id: string): void;
  updateNotification(notification: NotificationRecord): void;
  clearAllNotifications(): void;
}

export interface SnackbarHostDeps {
  bus: EventBus;
  notifications: NotificationService;
  commands: () => CommandRegistry | null;
  logger: Pick<PluginLogger, 'error'>;
}

export class SnackbarHost {
  private unsubscribers: Array<() => void> = [];

  constructor(
    private readonly view: SnackbarView,
    private readonly deps: SnackbarHostDeps,
  ) {}

  connect(): void {
    const { bus, notifications } = this.deps;
    const onDismiss = (event: Event) => {
      const id = (event as CustomEvent<{ id?: unknown }>).detail?.id;
      if (typeof id === 'string') notifications.dismiss(id);
    };
    this.view.addEventListener(SNACKBAR_DISMISS_EVENT, onDismiss);
    this.unsubscribers = [
      () => this.view.removeEventListener(SNACKBAR_DISMISS_EVENT, onDismiss),
      bus.subscribe(NOTIFICATION_ADDED, (record) => this.view.addNotification(record)),
      bus.subscribe(NOTIFICATION_REMOVED, (record) => this.view.removeNotification(record.id)),
      bus.subscribe(NOTIFICATION_UPDATED, (record) => this.view.updateNotification(record)),
      bus.subscribe(NOTIFICATIONS_CLEARED, () => this.view.clearAllNotifications()),
      bus.subscribe(AUTOSAVE_REQUESTED, (payload) => this.runSaveAction(payload)),
    ];
    for (const record of notifications.getActiveNotifications()) this.view.addNotification(record);
  }

  disconnect(): void {
    for (const unsubscribe of this.unsubscribers) unsubscribe();
    this.unsubscribers = [];
  }

  private runSaveAction(payload: { commandId?: string } | undefined): void {
    const commandId = payload?.commandId;
    if (!commandId) throw new Error('[ui-snackbar-notifications] autosave-requested payload missing commandId');
    const commands = this.deps.commands();
    if (!commands) {
      this.deps.logger.error('Failed to execute autosave action', new Error('SYSTEM_COMMANDS@1 is not available'));
      return;
    }
    commands
      .executeCommand(commandId)
      .catch((error: unknown) => this.deps.logger.error('Failed to execute autosave action', error));
  }
}
