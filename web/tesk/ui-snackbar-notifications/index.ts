// The snackbar plug-in: one `tolva-snackbar` on the page body shows the notification service's
// messages (it exists before the root element, so messages raised during start-up show too),
// registered as the overlay `overlay.snackbar`.
import type { Plugin, PluginContext } from '../kernel/manifest.ts';
import { SERVICE_NOTIFICATIONS } from '../service-notifications/api.ts';
import { SYSTEM_COMMANDS } from '../system-command-registry/api.ts';
import { EVENTS } from '../system-events/api.ts';
import { LOGGER } from '../system-logger/api.ts';
import { UI_REGISTRY } from '../system-ui-registry/api.ts';
import { defineTolvaSnackbar, tolvaSnackbarStyles, type TolvaSnackbar } from '../../tolva/elements/tolva-snackbar.ts';
import { SnackbarHost } from './snackbar-host.ts';

const OVERLAY = { id: 'overlay.snackbar', tag: 'tolva-snackbar', order: 9999 };

export default class UiSnackbarNotificationsPlugin implements Plugin {
  private element: TolvaSnackbar | null = null;
  private host: SnackbarHost | null = null;

  constructor(private readonly context: PluginContext) {}

  activate(): void {
    const { registry, manifest } = this.context;
    const logger = registry.consume(LOGGER).getLogger(manifest.name);
    defineTolvaSnackbar();
    const element = document.createElement('tolva-snackbar');
    // Part of the application for the input manager's overlay rules.
    element.setAttribute('data-pv-overlay-root', '');
    element.style.touchAction = 'none';
    // Clear of a docked side panel (which sets the size on the page's root), not over its tabs.
    element.style.insetInlineEnd = `calc(var(--tesk-docked-panel-size, 0px) + var(${tolvaSnackbarStyles.vars.edgeOffset}))`;
    document.body.append(element);
    this.element = element;
    registry.consume(UI_REGISTRY).registerOverlay(OVERLAY);
    this.host = new SnackbarHost(element, {
      bus: registry.consume(EVENTS),
      notifications: registry.consume(SERVICE_NOTIFICATIONS),
      commands: () => registry.tryConsume(SYSTEM_COMMANDS),
      logger,
    });
    this.host.connect();
  }

  deactivate(): void {
    this.host?.disconnect();
    this.host = null;
    this.context.registry.tryConsume(UI_REGISTRY)?.unregisterOverlay(OVERLAY.id);
    this.element?.remove();
    this.element = null;
  }
}
