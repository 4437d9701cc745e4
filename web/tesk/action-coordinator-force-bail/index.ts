// The emergency unlock command `common.coordinator.forceBail`.
import type { Plugin, PluginContext } from '../kernel/manifest.ts';
import { SERVICE_NOTIFICATIONS } from '../service-notifications/api.ts';
import { SYSTEM_COMMANDS } from '../system-command-registry/api.ts';
import { SYSTEM_COORDINATOR } from '../system-coordinator/api.ts';
import { EVENTS } from '../system-events/api.ts';
import { I18N } from '../system-i18n/api.ts';
import { LOGGER } from '../system-logger/api.ts';
import { forceBail } from './force-bail.ts';
import { translations } from './translations.ts';

export default class ForceBailPlugin implements Plugin {
  private dispose: (() => void) | null = null;

  constructor(private readonly context: PluginContext) {}

  activate(): void {
    const { registry, manifest } = this.context;
    const logger = registry.consume(LOGGER).getLogger(manifest.name);
    const text = (name: 'confirm' | 'done' | 'failed') => {
      const key = `action_coordinator_force_bail.${name}`;
      return registry.tryConsume(I18N)?.t(key) ?? translations.en?.[key] ?? key;
    };
    this.dispose = registry.consume(SYSTEM_COMMANDS).registerCommandDefs([
      {
        id: 'common.coordinator.forceBail',
        title: 'Emergency: Unlock Save',
        titleKey: 'action_coordinator_force_bail.title',
        category: 'System',
        categoryKey: 'action_coordinator_force_bail.category',
        icon: 'placeholder',
        tooltip: 'Force-release locks and cancel pending ops to enable Save',
        tooltipKey: 'action_coordinator_force_bail.tooltip',
        history: 'none',
        alwaysEnabled: true,
        handler: () =>
          forceBail({
            confirm: (question) => window.confirm(question),
            coordinator: registry.consume(SYSTEM_COORDINATOR),
            bus: registry.consume(EVENTS),
            notifications: registry.consume(SERVICE_NOTIFICATIONS),
            logger,
            now: () => Date.now(),
            text,
          }),
      },
    ]);
  }

  deactivate(): void {
    this.dispose?.();
    this.dispose = null;
  }
}
