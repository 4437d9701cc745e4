// SERVICE_NOTIFICATIONS@1: short messages to the user with a type, an optional action and an
// automatic time-out, announced on the event bus (the snackbar shows them), and timed save
// reminders.
import { serviceToken } from '../kernel/service-token.ts';
import { topic } from '../system-events/api.ts';

export type NotificationType = 'info' | 'success' | 'warning' | 'error';

export interface NotificationAction {
  label: string;
  callback: () => void;
}

export interface NotificationOptions {
  // Milliseconds; 0 or less keeps the notification until it is dismissed.
  duration?: number;
  dismissible?: boolean;
  action?: NotificationAction;
  [option: string]: unknown;
}

export interface NotificationRecord {
  id: string;
  message: string;
  type: NotificationType;
  timestamp: number;
  options: NotificationOptions & { duration: number; dismissible: boolean };
  progress?: number;
  progressLabel?: string;
}

export interface NotificationService {
  show(message: string, type?: NotificationType, options?: NotificationOptions): string;
  info(message: string, options?: NotificationOptions): string;
  success(message: string, options?: NotificationOptions): string;
  warning(message: string, options?: NotificationOptions): string;
  error(message: string, options?: NotificationOptions): string;
  dismiss(id: string): void;
  clear(): void;
  updateProgress(id: string, percent: number, label?: string): void;
  getActiveNotifications(): NotificationRecord[];
  setAutosaveCommandId(commandId: string): void;
  showAutosaveReminder(): void;
  enableAutosaveReminders(intervalMs: number): void;
  disableAutosaveReminders(): void;
}

export const SERVICE_NOTIFICATIONS = serviceToken<NotificationService>('SERVICE_NOTIFICATIONS@1');

export const NOTIFICATION_ADDED = topic<NotificationRecord>('notification-added');
export const NOTIFICATION_REMOVED = topic<NotificationRecord>('notification-removed');
export const NOTIFICATION_UPDATED = topic<NotificationRecord>('notification-updated');
export const NOTIFICATIONS_CLEARED = topic<NotificationRecord[]>('notifications-cleared');
export const AUTOSAVE_REQUESTED = topic<{ commandId: string }>('autosave-requested');
