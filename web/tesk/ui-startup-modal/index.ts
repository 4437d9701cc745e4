// The boot-splash plug-in: writes the start-up plan's progress into the start page's splash
// and removes the splash at APP_INTERACTIVE, then reaches BOOT_SPLASH_DISMISSED.
import type { Plugin, PluginContext } from '../kernel/manifest.ts';
import { SYSTEM_COORDINATOR } from '../system-coordinator/api.ts';
import { I18N } from '../system-i18n/api.ts';
import { LOGGER } from '../system-logger/api.ts';
import { BootSplash } from './boot-splash.ts';

export default class UiStartupModalPlugin implements Plugin {
  private splash: BootSplash | null = null;

  constructor(private readonly context: PluginContext) {}

  activate(): void {
    const { registry, manifest } = this.context;
    const logger = registry.consume(LOGGER).getLogger(manifest.name);
    this.splash = new BootSplash({
      root: document,
      coordinator: () => registry.tryConsume(SYSTEM_COORDINATOR),
      logger,
      text: (key, english) => {
        const i18n = registry.tryConsume(I18N);
        return i18n?.hasKey(key, 'en') ? i18n.t(key) : english;
      },
    });
    this.splash.start();
  }

  deactivate(): void {
    this.splash?.stop();
    this.splash = null;
  }
}
