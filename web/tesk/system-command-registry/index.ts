// The command-registry plug-in: provides SYSTEM_COMMANDS@1, owns the manifests' 'actions'
// point, and follows the coordinator's activities and the page's pagehide.
import type { Plugin, PluginContext } from '../kernel/manifest.ts';
import { ACTIVITY_ENDED, ACTIVITY_STARTED } from '../system-coordinator/api.ts';
import { EVENTS } from '../system-events/api.ts';
import { I18N } from '../system-i18n/api.ts';
import { LOGGER, type PluginLogger } from '../system-logger/api.ts';
import { SYSTEM_RUNTIME_PROFILE } from '../system-runtime-profile/api.ts';
import { TELEMETRY } from '../system-telemetry/api.ts';
import { actionsPoint } from './actions-point.ts';
import { SYSTEM_COMMANDS } from './api.ts';
import { CommandRegistryServiceImpl } from './command-registry.ts';
import { CommandTelemetry } from './command-telemetry.ts';

export default class SystemCommandRegistryPlugin implements Plugin {
  private logger: PluginLogger | null = null;
  private undo: Array<() => void> = [];

  constructor(private readonly context: PluginContext) {}

  activate(): void {
    const { registry, manifest } = this.context;
    const logger = registry.consume(LOGGER).getLogger(manifest.name);
    this.logger = logger;
    const telemetry = registry.consume(TELEMETRY);
    const source = telemetry.registerSource({
      pluginName: '@pv/system-command-registry',
      version: '1.0.0',
      metadata: { description: 'System command registry', category: 'system', priority: 'low' },
    });
    registry.consume(SYSTEM_RUNTIME_PROFILE).getProfile();
    const i18n = registry.consume(I18N);
    const reports = new CommandTelemetry(
      () => registry.tryConsume(TELEMETRY),
      () => performance.now(),
    );
    const commands = new CommandRegistryServiceImpl({
      logger,
      telemetry: reports,
      i18n: () => registry.tryConsume(I18N),
      now: () => performance.now(),
      queueMicrotask: (callback) => queueMicrotask(callback),
    });
    registry.provide(SYSTEM_COMMANDS, () => commands);
    const events = registry.consume(EVENTS);
    const endChain = () => reports.endCoalesce();
    addEventListener('pagehide', endChain);
    this.undo = [
      () => telemetry.unregisterSource(source.sourceId),
      () => registry.unprovide(SYSTEM_COMMANDS),
      () => commands.dispose(),
      endChain,
      i18n.subscribe(() => commands.ping()),
      () => removeEventListener('pagehide', endChain),
      events.subscribe(ACTIVITY_STARTED, ({ type }) => commands.activityStarted(type)),
      events.subscribe(ACTIVITY_ENDED, ({ type }) => commands.activityEnded(type)),
      registry.registerContributionPoint(actionsPoint(commands, () => registry.tryConsume(I18N))),
    ];
    logger.log('Command registry activated');
  }

  deactivate(): void {
    for (const step of this.undo.reverse()) step();
    this.undo = [];
    this.logger?.log('Command registry deactivated');
  }
}
