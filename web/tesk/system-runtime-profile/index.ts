// The runtime-profile plug-in: the application's mode and checked caps.
import type { Plugin, PluginContext } from '../kernel/manifest.ts';
import { LOGGER } from '../system-logger/api.ts';
import { SYSTEM_PLATFORM_PROFILE } from '../system-platform-profile/api.ts';
import { SYSTEM_RUNTIME_PROFILE } from './api.ts';
import { runtimeProfile } from './runtime-profile.ts';

export default class SystemRuntimeProfilePlugin implements Plugin {
  constructor(private readonly context: PluginContext) {}

  activate(): void {
    const { registry, manifest } = this.context;
    const logger = registry.consume(LOGGER).getLogger(manifest.name);
    const profile = runtimeProfile(registry.consume(SYSTEM_PLATFORM_PROFILE).getProfile());
    registry.provide(SYSTEM_RUNTIME_PROFILE, () => ({ getProfile: () => profile }));
    const { normalFpsCap, ecoFpsCap } = profile.performance;
    logger.log(`profile ${profile.id} (normal ${normalFpsCap} fps, eco ${ecoFpsCap} fps)`);
  }

  deactivate(): void {
    this.context.registry.unprovide(SYSTEM_RUNTIME_PROFILE);
  }
}
