// The platform-profile plug-in: detects the device class once and provides its profile.
import { appSettings } from '../app-storage/api.ts';
import type { Plugin, PluginContext } from '../kernel/manifest.ts';
import { LOGGER } from '../system-logger/api.ts';
import { PROFILE_OVERRIDE_SETTING, SYSTEM_PLATFORM_PROFILE } from './api.ts';
import { detectDeviceClass, markDeviceClass, profileFor } from './device-class.ts';

export default class SystemPlatformProfilePlugin implements Plugin {
  constructor(private readonly context: PluginContext) {}

  activate(): void {
    const { registry, manifest } = this.context;
    const logger = registry.consume(LOGGER).getLogger(manifest.name);
    const { deviceClass, path } = detectDeviceClass({
      query: () => location.search,
      setting: () => appSettings().get(PROFILE_OVERRIDE_SETTING),
      userAgent: () => navigator.userAgent,
      platform: () => navigator.platform,
      maxTouchPoints: () => navigator.maxTouchPoints,
      matchMedia: (query) => matchMedia(query).matches,
      screen: () => ({ width: screen.width, height: screen.height }),
    });
    markDeviceClass(document.documentElement, deviceClass);
    const profile = profileFor(deviceClass);
    registry.provide(SYSTEM_PLATFORM_PROFILE, () => ({ getProfile: () => profile }));
    logger.log(`device class ${deviceClass} (${path})`);
  }

  deactivate(): void {
    this.context.registry.unprovide(SYSTEM_PLATFORM_PROFILE);
  }
}
