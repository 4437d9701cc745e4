// The eco-mode plug-in (lazy: on CORE_READY or on its command): provides SERVICE_ECO_MODE@1
// and the command `common.eco.toggle`.
import type { Plugin, PluginContext } from '../kernel/manifest.ts';
import { SYSTEM_COMMANDS } from '../system-command-registry/api.ts';
import { EVENTS } from '../system-events/api.ts';
import { LOGGER } from '../system-logger/api.ts';
import { RENDER_LOOP } from '../system-render-loop/api.ts';
import { SYSTEM_RUNTIME_PROFILE } from '../system-runtime-profile/api.ts';
import { SERVICE_ECO_MODE } from './api.ts';
import { EcoMode } from './eco-mode.ts';
import { ACTIVITY_TOPICS, isActivity } from './input-activity.ts';

export default class ServiceEcoModePlugin implements Plugin {
  private eco: EcoMode | null = null;
  private disposeCommand: (() => void) | null = null;

  constructor(private readonly context: PluginContext) {}

  activate(): void {
    const { registry, manifest } = this.context;
    const logger = registry.consume(LOGGER).getLogger(manifest.name);
    registry.consume(SYSTEM_RUNTIME_PROFILE).getProfile();
    const bus = registry.consume(EVENTS);
    const eco = new EcoMode(
      registry.consume(RENDER_LOOP),
      bus,
      {
        now: () => Date.now(),
        setTimeout: (callback, ms) => setTimeout(callback, ms),
        clearTimeout: (handle) => clearTimeout(handle as ReturnType<typeof setTimeout>),
      },
      logger,
    );
    this.eco = eco;
    for (const activity of ACTIVITY_TOPICS) {
      eco.own(
        bus.subscribe(activity, (payload) => (isActivity(activity.name, payload) ? eco.onActivity() : undefined)),
      );
    }
    const onVisibility = () => (document.hidden ? eco.enable(true) : eco.disable());
    const onBlur = () => eco.enable(true);
    const onFocus = () => eco.disable();
    document.addEventListener('visibilitychange', onVisibility);
    addEventListener('blur', onBlur);
    addEventListener('focus', onFocus);
    eco.own(() => document.removeEventListener('visibilitychange', onVisibility));
    eco.own(() => removeEventListener('blur', onBlur));
    eco.own(() => removeEventListener('focus', onFocus));
    registry.provide(SERVICE_ECO_MODE, () => eco);
    this.disposeCommand =
      registry.tryConsume(SYSTEM_COMMANDS)?.registerCommandDefs([
        {
          id: 'common.eco.toggle',
          title: 'Eco Mode',
          titleKey: 'service_eco_mode.title',
          category: 'System',
          categoryKey: 'service_eco_mode.category',
          tooltip: 'Toggle Eco Mode',
          tooltipKey: 'service_eco_mode.tooltip',
          history: 'none',
          alwaysEnabled: true,
          isToggled: () => eco.isEnabled(),
          handler: () => (eco.isEnabled() ? eco.disable() : eco.enable()),
        },
      ]) ?? null;
    logger.log('activated');
  }

  deactivate(): void {
    this.disposeCommand?.();
    this.disposeCommand = null;
    this.context.registry.unprovide(SERVICE_ECO_MODE);
    this.eco?.destroy();
    this.eco = null;
  }
}
