// The notification service. Records live from show() until their time-out, a dismissal or
// clear(). Timers and the clock are passed in so tests can drive them.
import type { EventBus } from '../system-events/api.ts';
import {
  AUTOSAVE_REQUESTED,
  NOTIFICATION_ADDED,
  NOTIFICATION_REMOVED,
  NOTIFICATION_UPDATED,
  NOTIFICATIONS_CLEARED,
  type NotificationOptions,
  type NotificationRecord,
  type NotificationService,
  type NotificationType,
} from './api.ts';

export const DEFAULT_DURATION_MS = 5000;
export const REMINDER_DURATION_MS = 8000;

export interface NotificationTimers {
  now(): number;
  setTimeout(callback: () => void, ms: number): unknown;
  clearTimeout(handle: unknown): void;
  setInterval(callback: () => void, ms: number): unknown;
  clearInterval(handle: unknown): void;
}

export interface ReminderTexts {
  message(): string;
  action(): string;
}

export class NotificationServiceImpl implements NotificationService {
  private readonly active = new Map<string, NotificationRecord>();
  private readonly timeouts = new Map<string, unknown>();
  private next = 1;
  private autosaveCommandId: string | null = null;
  private reminderTimer: unknown;

  constructor(
    private readonly bus: EventBus,
    private readonly timers: NotificationTimers,
    private readonly texts: ReminderTexts,
  ) {}

  show(message: string, type: NotificationType = 'info', options: NotificationOptions = {}): string {
    const id = `notification-${this.next++}`;
    const record: NotificationRecord = {
      id,
      message,
      type,
      timestamp: this.timers.now(),
      options: {
        ...options,
        duration: options.duration ?? DEFAULT_DURATION_MS,
        dismissible: options.dismissible ?? true,
      },
    };
    this.active.set(id, record);
    this.bus.publish(NOTIFICATION_ADDED, record);
    if (record.options.duration > 0) {
      this.timeouts.set(
        id,
        this.timers.setTimeout(() => this.dismiss(id), record.options.duration),
      );
    }
    return id;
  }

  info(message: string, options?: NotificationOptions): string {
    return this.show(message, 'info', options);
  }

  success(message: string, options?: NotificationOptions): string {
    return this.show(message, 'success', options);
  }

  warning(message: string, options?: NotificationOptions): string {
    return this.show(message, 'warning', options);
  }

  error(message: string, options?: NotificationOptions): string {
    return this.show(message, 'error', options);
  }

  dismiss(id: string): void {
    const record = this.active.get(id);
    if (!record) return;
    this.active.delete(id);
    this.stopTimeout(id);
    this.bus.publish(NOTIFICATION_REMOVED, record);
  }

  clear(): void {
    const removed = [...this.active.values()];
    for (const id of this.active.keys()) this.stopTimeout(id);
    this.active.clear();
    this.bus.publish(NOTIFICATIONS_CLEARED, removed);
  }

  updateProgress(id: string, percent: number, label?: string): void {
    const record = this.active.get(id);
    if (!record) return;
    record.progress = Math.min(100, Math.max(0, percent));
    if (label !== undefined) record.progressLabel = label;
    this.bus.publish(NOTIFICATION_UPDATED, record);
  }

  getActiveNotifications(): NotificationRecord[] {
    return [...this.active.values()].reverse();
  }

  setAutosaveCommandId(commandId: string): void {
    if (!commandId) throw new Error('[service-notifications] setAutosaveCommandId requires a command id');
    this.autosaveCommandId = commandId;
  }

  showAutosaveReminder(): void {
    const commandId = this.autosaveCommandId;
    if (!commandId) return;
    this.warning(this.texts.message(), {
      duration: REMINDER_DURATION_MS,
      action: { label: this.texts.action(), callback: () => this.bus.publish(AUTOSAVE_REQUESTED, { commandId }) },
    });
  }

  enableAutosaveReminders(intervalMs: number): void {
    this.disableAutosaveReminders();
    this.reminderTimer = this.timers.setInterval(() => this.showAutosaveReminder(), intervalMs);
  }

  disableAutosaveReminders(): void {
    if (this.reminderTimer !== undefined) this.timers.clearInterval(this.reminderTimer);
    this.reminderTimer = undefined;
  }

  // At deactivation: reminders stop and every notification goes.
  shutdown(): void {
    this.disableAutosaveReminders();
    this.clear();
  }

  private stopTimeout(id: string): void {
    const handle = this.timeouts.get(id);
    if (handle !== undefined) this.timers.clearTimeout(handle);
    this.timeouts.delete(id);
  }
}
