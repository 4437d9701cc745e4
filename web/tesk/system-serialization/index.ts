// The serialization plug-in: reports the load pipeline's memory (0 at rest) and provides the
// manager, created on first use, whose saves and loads run in the archive workers it keeps.
import type { Plugin, PluginContext } from '../kernel/manifest.ts';
import { EVENTS } from '../system-events/api.ts';
import { LOGGER } from '../system-logger/api.ts';
import { SYSTEM_PLATFORM_PROFILE } from '../system-platform-profile/api.ts';
import { MEMORY_MONITOR } from '../system-resource-monitor/api.ts';
import { startModuleWorker } from '../workers/api.ts';
import { SERIALIZATION_MANAGER } from './api.ts';
import { pageVisibility } from './pipeline-support.ts';
import { SerializationManagerImpl } from './serialization-manager.ts';

const LOAD_SOURCE = 'load-pipeline';

export default class SystemSerializationPlugin implements Plugin {
  private manager: SerializationManagerImpl | null = null;

  constructor(private readonly context: PluginContext) {}

  activate(): void {
    const { registry, manifest } = this.context;
    const logger = registry.consume(LOGGER).getLogger(manifest.name);
    const memory = registry.consume(MEMORY_MONITOR);
    memory.reportBulkUpdate(LOAD_SOURCE, 0);
    registry.provide(
      SERIALIZATION_MANAGER,
      () =>
        (this.manager = new SerializationManagerImpl({
          logger,
          bus: registry.consume(EVENTS),
          profile: () => registry.consume(SYSTEM_PLATFORM_PROFILE).getProfile(),
          createSaveWorker: () => startModuleWorker('zip-save-worker'),
          createUnzipWorker: () => startModuleWorker('zip-unzip-worker'),
          reportLoadBytes: (bytes) => memory.reportBulkUpdate(LOAD_SOURCE, bytes),
          watchVisibility: pageVisibility,
        })),
    );
  }

  deactivate(): void {
    this.context.registry.unprovide(SERIALIZATION_MANAGER);
    this.manager?.dispose();
    this.manager = null;
  }
}
