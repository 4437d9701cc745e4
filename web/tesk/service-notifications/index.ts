// The notification plug-in: provides SERVICE_NOTIFICATIONS@1 (no element; the snackbar shows
// the messages).
import type { Plugin, PluginContext } from '../kernel/manifest.ts';
import { EVENTS } from '../system-events/api.ts';
import { I18N } from '../system-i18n/api.ts';
import { LOGGER, type PluginLogger } from '../system-logger/api.ts';
import { SERVICE_NOTIFICATIONS } from './api.ts';
import { NotificationServiceImpl } from './notification-service.ts';
import { translations } from './translations.ts';

export default class ServiceNotificationsPlugin implements Plugin {
  private logger: PluginLogger | null = null;
  private service: NotificationServiceImpl | null = null;

  constructor(private readonly context: PluginContext) {}

  activate(): void {
    const { registry, manifest } = this.context;
    this.logger = registry.consume(LOGGER).getLogger(manifest.name);
    const text = (key: string) => registry.tryConsume(I18N)?.t(key) ?? translations.en?.[key] ?? key;
    const service = new NotificationServiceImpl(
      registry.consume(EVENTS),
      {
        now: () => Date.now(),
        setTimeout: (callback, ms) => setTimeout(callback, ms),
        clearTimeout: (handle) => clearTimeout(handle as ReturnType<typeof setTimeout>),
        setInterval: (callback, ms) => setInterval(callback, ms),
        clearInterval: (handle) => clearInterval(handle as ReturnType<typeof setInterval>),
      },
      {
        message: () => text('service_notifications.autosave_reminder'),
        action: () => text('service_notifications.save_now'),
      },
    );
    this.service = service;
    registry.provide(SERVICE_NOTIFICATIONS, () => service);
    this.logger.log('activated');
  }

  deactivate(): void {
    this.service?.shutdown();
    this.service = null;
    this.context.registry.unprovide(SERVICE_NOTIFICATIONS);
    this.logger?.log('deactivated');
  }
}
