// The system-configuration plug-in: the store is created on first use and then registers itself
// as the document's first section.
import type { Plugin, PluginContext } from '../kernel/manifest.ts';
import { pageData } from '../native-shell/api.ts';
import { KNOWN_LOCALES } from '../system-i18n/api.ts';
import { LOGGER } from '../system-logger/api.ts';
import { SYSTEM_PLATFORM_PROFILE } from '../system-platform-profile/api.ts';
import { SERIALIZATION_MANAGER } from '../system-serialization/api.ts';
import { SYSTEM_CONFIG } from './api.ts';
import { probeColorSpace } from './color-space.ts';
import { SystemConfigServiceImpl } from './system-config.ts';

export default class SystemConfigPlugin implements Plugin {
  constructor(private readonly context: PluginContext) {}

  activate(): void {
    const { registry, manifest } = this.context;
    const logger = registry.consume(LOGGER).getLogger(manifest.name);
    registry.provide(SYSTEM_CONFIG, () => {
      const desktop = registry.consume(SYSTEM_PLATFORM_PROFILE).getProfile().deviceClass === 'desktop';
      let colorSpace: 'srgb' | 'display-p3' | null = null;
      const service = new SystemConfigServiceImpl(
        {
          locales: KNOWN_LOCALES,
          newId: () => crypto.randomUUID(),
          search: globalThis.location?.search ?? '',
          apiBaseUrl: pageData()?.apiBaseUrl,
          canvas: desktop ? { dpi: 300, width: 3000, height: 2400 } : { dpi: 300, width: 1500, height: 1200 },
          colorSpace: () => (colorSpace ??= probeColorSpace()),
        },
        logger,
      );
      registry.consume(SERIALIZATION_MANAGER).registerSerializablePlugin(service);
      logger.log('Registered with serialization manager');
      return service;
    });
  }

  deactivate(): void {
    this.context.registry.unprovide(SYSTEM_CONFIG);
  }
}
