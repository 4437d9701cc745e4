// The translation plug-in: chooses the page's language (the system configuration's, else the
// stored `morvale-locale`, else the browser's) and provides I18N@1.
import { appSettings } from '../app-storage/api.ts';
import type { Plugin, PluginContext } from '../kernel/manifest.ts';
import { serviceToken } from '../kernel/service-token.ts';
import { LOGGER, type PluginLogger } from '../system-logger/api.ts';
import { I18N, LOCALE_SETTING } from './api.ts';
import { checkAppLocales, I18nServiceImpl, type LanguageHolder } from './i18n-service.ts';
import { initialLocale } from './locale-detection.ts';
import { FALLBACK_APP_LOCALES } from './locales.ts';

// Provided by the system configuration plug-in when it exists.
const SYSTEM_CONFIG = serviceToken<LanguageHolder>('SYSTEM_CONFIG@1');

export default class SystemI18nPlugin implements Plugin {
  private logger: PluginLogger | null = null;

  constructor(private readonly context: PluginContext) {}

  activate(): void {
    const { registry, manifest } = this.context;
    const logger = registry.consume(LOGGER).getLogger(manifest.name);
    this.logger = logger;
    const appLocales = registry.getConfig().locales ?? [...FALLBACK_APP_LOCALES];
    checkAppLocales(appLocales);
    const config = () => registry.tryConsume(SYSTEM_CONFIG);
    const settings = appSettings();
    const initial = initialLocale(
      [config()?.getState().language, settings.get(LOCALE_SETTING)],
      globalThis.navigator,
      appLocales,
    );
    const service = new I18nServiceImpl({
      appLocales,
      locale: initial,
      logger,
      root: globalThis.document?.documentElement ?? null,
      settings,
      languageHolder: config,
    });
    registry.provide(I18N, () => service);
    const holder = config();
    if (holder && holder.getState().language !== initial) holder.setLanguage(initial);
    logger.log(`activated (locale=${initial})`);
  }

  deactivate(): void {
    this.context.registry.unprovide(I18N);
    this.logger?.log('deactivated');
  }
}
