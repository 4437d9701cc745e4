// The command `common.locale.set` (argument: a locale code), which the language picker runs.
import type { Plugin, PluginContext } from '../kernel/manifest.ts';
import { argumentOf, SYSTEM_COMMANDS } from '../system-command-registry/api.ts';
import { I18N, KNOWN_LOCALES } from '../system-i18n/api.ts';
import { LOGGER } from '../system-logger/api.ts';

export default class LocaleSetPlugin implements Plugin {
  private dispose: (() => void) | null = null;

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
        argument: argumentOf.oneOf(KNOWN_LOCALES),
        handler: (locale: string) => {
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
