// The command palette plug-in (lazy: on its command or once the application is interactive):
// one `ui-command-palette` on the page body, the overlay `overlay.commandPalette` and the
// command `common.commandPalette.show`, which lists the commands and opens the palette. The
// palette closes as it runs the chosen command, so a command that fails says why in an error
// notification.
import type { Plugin, PluginContext } from '../kernel/manifest.ts';
import { SYSTEM_COMMANDS, type CommandRegistry } from '../system-command-registry/api.ts';
import { SYSTEM_COORDINATOR, type Coordinator } from '../system-coordinator/api.ts';
import { SERVICE_NOTIFICATIONS, type NotificationService } from '../service-notifications/api.ts';
import { KEYBOARD_SHORTCUTS, type KeyboardShortcuts } from '../system-keyboard-shortcuts/api.ts';
import { I18N, type I18nService } from '../system-i18n/api.ts';
import { LOGGER, type PluginLogger } from '../system-logger/api.ts';
import { UI_REGISTRY } from '../system-ui-registry/api.ts';
import { paletteItems } from './palette-items.ts';
import {
  defineUiCommandPalette,
  PALETTE_EXECUTE,
  PALETTE_TAG,
  UiCommandPalette,
  type PaletteExecuteDetail,
} from './ui-command-palette.ts';

export const SHOW_PALETTE_COMMAND = 'common.commandPalette.show';
const OVERLAY = { id: 'overlay.commandPalette', tag: PALETTE_TAG, order: 10000 };

export default class UiCommandPalettePlugin implements Plugin {
  private element: UiCommandPalette | null = null;
  private disposers: Array<() => void> = [];

  constructor(private readonly context: PluginContext) {}

  activate(): void {
    const { registry, manifest } = this.context;
    const logger = registry.consume(LOGGER).getLogger(manifest.name);
    const commands = registry.consume(SYSTEM_COMMANDS);
    const ui = registry.consume(UI_REGISTRY);
    const shortcuts = registry.consume(KEYBOARD_SHORTCUTS);
    const coordinator = registry.consume(SYSTEM_COORDINATOR);

    defineUiCommandPalette();
    const element = document.createElement(PALETTE_TAG);
    if (!(element instanceof UiCommandPalette))
      throw new Error('ui-command-palette element is not registered as UiCommandPalette');
    element.setAttribute('data-pv-overlay-root', '');
    // On the body, outside the root element: it receives the registry here, not by context.
    element.registry = registry;
    document.body.append(element);
    this.element = element;
    ui.registerOverlay(OVERLAY);

    const notifications = registry.consume(SERVICE_NOTIFICATIONS);
    const onExecute = (event: Event) => {
      const { id, arg } = (event as CustomEvent<PaletteExecuteDetail>).detail;
      this.execute(commands, logger, notifications, id, arg);
    };
    element.addEventListener(PALETTE_EXECUTE, onExecute);
    this.disposers = [
      () => element.removeEventListener(PALETTE_EXECUTE, onExecute),
      commands.registerCommandDefs([
        {
          id: SHOW_PALETTE_COMMAND,
          history: 'none',
          alwaysEnabled: true,
          handler: () => this.show(commands, shortcuts, coordinator, registry.consume(I18N)),
        },
      ]),
    ];
  }

  deactivate(): void {
    for (const dispose of this.disposers.splice(0)) dispose();
    this.context.registry.tryConsume(UI_REGISTRY)?.unregisterOverlay(OVERLAY.id);
    this.element?.remove();
    this.element = null;
  }

  private show(
    commands: CommandRegistry,
    shortcuts: KeyboardShortcuts,
    coordinator: Coordinator,
    i18n: Pick<I18nService, 't' | 'hasKey'>,
  ): void {
    const items = paletteItems(commands.listCommands(), {
      reached: (barrier) => coordinator.getBarrierState(barrier).reached,
      isEnabled: (id) => commands.getState(id).isEnabled,
      binding: (id) => {
        const binding = shortcuts.getBinding(id);
        return binding ? shortcuts.formatShortcut(binding) : '';
      },
      argument: (id) => commands.getArgument(id),
      isToggled: (id) => commands.getState(id).isToggled,
      toggleLabels: {
        on: i18n.t('ui_command_palette.choice.on'),
        off: i18n.t('ui_command_palette.choice.off'),
        translate: (key, values) => (i18n.hasKey(key) || i18n.hasKey(key, 'en') ? i18n.t(key, values) : null),
      },
    });
    void this.element?.openWith(items);
  }

  private execute(
    commands: CommandRegistry,
    logger: PluginLogger,
    notifications: NotificationService,
    id: string,
    arg: unknown,
  ): void {
    if (!commands.getState(id).isEnabled) return;
    commands.executeCommand(id, arg).catch((error: unknown) => {
      logger.warn(`Command failed: ${id}`, error);
      notifications.error(error instanceof Error ? error.message : `Command failed: ${id}`);
    });
  }
}
