// The local-database plug-in: picks the adapter for where the page runs, watches the settings
// store for failed writes, opens the storage and provides the service. A storage that cannot
// be opened fails the activation (and with it the start).
import { appSettings, LocalDbConnection, NativeBlobStore } from '../app-storage/api.ts';
import { buildSettings } from '../build-settings.ts';
import type { Plugin, PluginContext } from '../kernel/manifest.ts';
import { isDesktopShell, nativeInvoke } from '../native-shell/api.ts';
import { SERVICE_NOTIFICATIONS } from '../service-notifications/api.ts';
import { I18N } from '../system-i18n/api.ts';
import { LOGGER } from '../system-logger/api.ts';
import { LOCAL_DB_SERVICE, LOCAL_DB_STORES, type LocalDbService } from './api.ts';
import { IndexedDbLocalDb, NativeLocalDb, openBufferStorage } from './local-db-adapters.ts';
import { watchSettingsWrites } from './settings-warning.ts';

export default class SystemLocalDbPlugin implements Plugin {
  private stopWatching: (() => void) | null = null;

  constructor(private readonly context: PluginContext) {}

  async activate(): Promise<void> {
    const { registry, manifest } = this.context;
    const logger = registry.consume(LOGGER).getLogger(manifest.name);
    const notifications = registry.consume(SERVICE_NOTIFICATIONS);
    const i18n = registry.tryConsume(I18N);
    const t = (key: string, params?: Record<string, string>) => (i18n ? i18n.t(key, params) : key);
    let service: LocalDbService;
    if (isDesktopShell()) {
      service = new NativeLocalDb(new NativeBlobStore(await nativeInvoke()));
      logger.log('local data in the app data folder (desktop)');
    } else {
      const storageLogger = {
        warn: (m: string, ...d: unknown[]) => logger.warn(m, ...d),
        error: (m: string, e?: unknown) => logger.error(m, e),
      };
      service = new IndexedDbLocalDb(
        new LocalDbConnection(() => openBufferStorage(LOCAL_DB_STORES, storageLogger), storageLogger),
      );
      logger.log('local data in IndexedDB');
    }
    const email = buildSettings.supportEmail;
    this.stopWatching = watchSettingsWrites(
      appSettings(),
      notifications,
      (message, error) => logger.error(message, error),
      () => (email ? t('local_db.settings_not_saved', { email }) : t('local_db.settings_not_saved_no_email')),
    );
    try {
      await service.initialize_dbs();
    } catch (error) {
      notifications.error(t('local_db.upgrade_blocked'), { duration: 8000 });
      throw error;
    }
    registry.provide(LOCAL_DB_SERVICE, () => service);
    logger.log('activated');
  }

  deactivate(): void {
    this.stopWatching?.();
    this.stopWatching = null;
    this.context.registry.unprovide(LOCAL_DB_SERVICE);
  }
}
