// Provides LOCALE_PICKER_MODAL@1 and defines the language button, modal and list.
import type { Plugin, PluginContext } from '../kernel/manifest.ts';
import { LOGGER, type PluginLogger } from '../system-logger/api.ts';
import { FOREGROUND_LAYER, UI_REGISTRY, type UiContribution } from '../system-ui-registry/api.ts';
import { LOCALE_PICKER_MODAL, type LocalePickerModal } from './api.ts';
import { UiLocaleDropdown } from './locale-dropdown.ts';
import { UiLocalePicker, UiLocalePickerModal } from './locale-picker.ts';

const ELEMENTS: ReadonlyArray<[string, CustomElementConstructor]> = [
  ['ui-locale-picker', UiLocalePicker],
  ['ui-locale-picker-modal', UiLocalePickerModal],
  ['ui-locale-dropdown', UiLocaleDropdown],
];

export default class UiLocalePickerPlugin implements Plugin {
  private logger: PluginLogger | null = null;

  constructor(private readonly context: PluginContext) {}

  activate(): void {
    const { registry, manifest } = this.context;
    this.logger = registry.consume(LOGGER).getLogger(manifest.name);
    for (const [tag, element] of ELEMENTS) if (!customElements.get(tag)) customElements.define(tag, element);
    const ui = registry.consume(UI_REGISTRY);
    const contribution: UiContribution = {
      point: FOREGROUND_LAYER,
      componentTag: 'ui-locale-picker-modal',
      order: 1000,
    };
    let shown = false;
    const modal: LocalePickerModal = {
      show: () => {
        if (shown) return;
        shown = true;
        ui.register(contribution);
      },
      hide: () => {
        if (!shown) return;
        shown = false;
        ui.unregister(contribution);
      },
    };
    registry.provide(LOCALE_PICKER_MODAL, () => modal);
    this.logger.log('activated');
  }

  deactivate(): void {
    this.context.registry.tryConsume(LOCALE_PICKER_MODAL)?.hide();
    this.context.registry.unprovide(LOCALE_PICKER_MODAL);
    this.logger?.log('deactivated');
  }
}
