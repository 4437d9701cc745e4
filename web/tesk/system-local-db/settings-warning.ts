// While the page's settings cannot be written, one warning stays on screen; the next write that
// succeeds takes it away.
import type { NotificationService } from '../service-notifications/api.ts';

export interface SettingsWriteEvents {
  onWriteError(listener: (error: unknown) => void): () => void;
  onWriteRecovered(listener: () => void): () => void;
}

export function watchSettingsWrites(
  settings: SettingsWriteEvents,
  notifications: Pick<NotificationService, 'warning' | 'dismiss'>,
  logError: (message: string, error: unknown) => void,
  warningText: () => string,
): () => void {
  let shown: string | null = null;
  const stopErrors = settings.onWriteError((error) => {
    logError('saving the app settings failed; retrying', error);
    if (shown === null) shown = notifications.warning(warningText(), { duration: 0, dismissible: true });
  });
  const stopRecovered = settings.onWriteRecovered(() => {
    if (shown === null) return;
    notifications.dismiss(shown);
    shown = null;
  });
  return () => {
    stopErrors();
    stopRecovered();
  };
}
