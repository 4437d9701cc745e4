// Provides the entry registry and the modal service, defines the modal element and registers
// common.additionalPlugins.toggle. The modal is shown by registering its contribution and
// hidden when a `modal-closed` comes from inside it.
import type { Plugin, PluginContext } from '../kernel/manifest.ts';
import { SYSTEM_COMMANDS } from '../system-command-registry/api.ts';
import { LOGGER, type PluginLogger } from '../system-logger/api.ts';
import { FOREGROUND_LAYER, UI_REGISTRY, type UiContribution, type UiRegistry } from '../system-ui-registry/api.ts';
import { ADDITIONAL_PLUGINS_REGISTRY, UI_ADDITIONAL_PLUGINS_MODAL, type AdditionalPluginsModal } from './api.ts';
import { ADDITIONAL_PLUGINS_MODAL_TAG, UiAdditionalPluginsModal } from './modal-element.ts';
import { AdditionalPluginsRegistryImpl } from './plugins-registry.ts';

const CONTRIBUTION: UiContribution = {
  point: FOREGROUND_LAYER,
  componentTag: ADDITIONAL_PLUGINS_MODAL_TAG,
  order: 2000,
};

export class AdditionalPluginsModalService implements AdditionalPluginsModal {
  private shown = false;

  constructor(
    private readonly ui: UiRegistry,
    private readonly doc: Document,
  ) {}

  show(): void {
    if (this.shown) return;
    this.shown = true;
    this.ui.register(CONTRIBUTION);
    this.doc.addEventListener('modal-closed', this.onModalClosed);
  }

  hide(): void {
    this.doc.removeEventListener('modal-closed', this.onModalClosed);
    if (!this.shown) return;
    this.shown = false;
    this.ui.unregister(CONTRIBUTION);
  }

  toggle(): void {
    if (this.isVisible()) this.hide();
    else this.show();
  }

  isVisible(): boolean {
    return this.ui.getComponentInstance(ADDITIONAL_PLUGINS_MODAL_TAG) !== undefined;
  }

  private readonly onModalClosed = (event: Event) => {
    const modal = this.ui.getComponentInstance(ADDITIONAL_PLUGINS_MODAL_TAG);
    if (modal && event.composedPath().includes(modal)) this.hide();
  };
}

export default class UiAdditionalPluginsModalPlugin implements Plugin {
  private logger: PluginLogger | null = null;
  private modal: AdditionalPluginsModalService | null = null;
  private disposeCommands: (() => void) | null = null;

  constructor(private readonly context: PluginContext) {}

  activate(): void {
    const { registry, manifest } = this.context;
    this.logger = registry.consume(LOGGER).getLogger(manifest.name);
    if (!customElements.get(ADDITIONAL_PLUGINS_MODAL_TAG))
      customElements.define(ADDITIONAL_PLUGINS_MODAL_TAG, UiAdditionalPluginsModal);
    const entries = new AdditionalPluginsRegistryImpl();
    const modal = new AdditionalPluginsModalService(registry.consume(UI_REGISTRY), document);
    this.modal = modal;
    registry.provide(ADDITIONAL_PLUGINS_REGISTRY, () => entries);
    registry.provide(UI_ADDITIONAL_PLUGINS_MODAL, () => modal);
    this.disposeCommands = registry.consume(SYSTEM_COMMANDS).registerCommandDefs([
      {
        id: 'common.additionalPlugins.toggle',
        title: 'Additional Plugins',
        titleKey: 'ui_additional_plugins_modal.command.title',
        category: 'View',
        categoryKey: 'ui_additional_plugins_modal.command.category',
        icon: 'star',
        tooltip: 'Additional plugins',
        tooltipKey: 'ui_additional_plugins_modal.command.tooltip',
        history: 'none',
        alwaysEnabled: true,
        isToggled: () => modal.isVisible(),
        handler: () => modal.toggle(),
      },
    ]);
    this.logger.log('activated');
  }

  deactivate(): void {
    this.disposeCommands?.();
    this.disposeCommands = null;
    this.modal?.hide();
    this.context.registry.unprovide(ADDITIONAL_PLUGINS_REGISTRY);
    this.context.registry.unprovide(UI_ADDITIONAL_PLUGINS_MODAL);
    this.logger?.log('deactivated');
  }
}
