// The command `common.locale.set` (argument: a locale code), which the language picker runs.
// The language's texts are fetched and registered before the locale changes, so the page never
// draws a frame in the new language without its texts; when they cannot be fetched the language
// stays as it was and a notification says why.
import type { Plugin, PluginContext } from '../kernel/manifest.ts';
import { SYSTEM_COMMANDS } from '../system-command-registry/api.ts';
import { SERVICE_NOTIFICATIONS } from '../service-notifications/api.ts';
import { I18N, pageLocaleTables } from '../system-i18n/api.ts';
import { LOGGER } from '../system-logger/api.ts';
import { LOCALE_ARGUMENT } from './locale-argument.ts';

export default class LocaleSetPlugin implements Plugin {
  private dispose: (() => void) | null = null;
  // Counts the switches asked for: when a slower fetch ends after a later choice, the later
  // choice stands.
  private switches = 0;

  constructor(private readonly context: PluginContext) {}

  activate(): void {
    const { registry, manifest } = this.context;
    const logger = registry.consume(LOGGER).getLogger(manifest.name);
    const i18n = registry.consume(I18N);
    this.dispose = registry.consume(SYSTEM_COMMANDS).registerCommandDefs([
      {
        id: 'common.locale.set',
        title: 'Set Language',
        titleKey: 'action_locale_set.title',
        category: 'System',
        categoryKey: 'action_locale_set.category',
        history: 'none',
        alwaysEnabled: true,
        argument: LOCALE_ARGUMENT,
        handler: async (locale: string) => {
          const request = ++this.switches;
          try {
            await pageLocaleTables.ensure(locale, i18n);
          } catch (error) {
            const message = error instanceof Error ? error.message : String(error);
            if (request === this.switches) registry.tryConsume(SERVICE_NOTIFICATIONS)?.show(message, 'error');
            logger.warn(`Language stays ${i18n.getLocale()}: ${message}`);
            throw error;
          }
          if (request !== this.switches) {
            logger.log(`Language ${locale} not set: a later choice replaced it`);
            return;
          }
          i18n.setLocale(locale);
          logger.log(`Language set to ${locale}`);
        },
      },
    ]);
  }

  deactivate(): void {
    this.dispose?.();
    this.dispose = null;
  }
}
