// Defines the pane wrapper element; the wrapper takes everything else from the registry its
// root element hands down.
import type { Plugin, PluginContext } from '../kernel/manifest.ts';
import { LOGGER } from '../system-logger/api.ts';
import { defineUiComponentPane } from './pane-element.ts';

export default class UiComponentPanePlugin implements Plugin {
  constructor(private readonly context: PluginContext) {}

  activate(): void {
    defineUiComponentPane();
    this.context.registry.consume(LOGGER).getLogger(this.context.manifest.name).log('activated');
  }

  deactivate(): void {}
}
