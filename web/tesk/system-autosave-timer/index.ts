// Switches on the notification service's save reminders every 300 s, once the start-up plan
// has finished (a lazy plug-in). They show only once a save command is set with the service,
// which nothing in this application does.
import type { Plugin, PluginContext } from '../kernel/manifest.ts';
import { SERVICE_NOTIFICATIONS } from '../service-notifications/api.ts';
import { LOGGER } from '../system-logger/api.ts';

export const SAVE_REMINDER_INTERVAL_MS = 300_000;

export default class AutosaveTimerPlugin implements Plugin {
  constructor(private readonly context: PluginContext) {}

  activate(): void {
    const { registry, manifest } = this.context;
    registry.consume(SERVICE_NOTIFICATIONS).enableAutosaveReminders(SAVE_REMINDER_INTERVAL_MS);
    registry.consume(LOGGER).getLogger(manifest.name).log('activated');
  }

  deactivate(): void {
    this.context.registry.tryConsume(SERVICE_NOTIFICATIONS)?.disableAutosaveReminders();
  }
}
