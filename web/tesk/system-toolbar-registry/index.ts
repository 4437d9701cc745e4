// The toolbar registry plug-in: provides TOOLBAR_REGISTRY@1, takes the manifests' tools through
// the 'tools' point, and announces the selection again whenever command states change, so a
// toolbar redraws its enabled buttons.
import type { Plugin, PluginContext } from '../kernel/manifest.ts';
import { SYSTEM_COMMANDS } from '../system-command-registry/api.ts';
import { I18N } from '../system-i18n/api.ts';
import { LOGGER } from '../system-logger/api.ts';
import { TOOLBAR_REGISTRY } from './api.ts';
import { ToolbarRegistryImpl } from './toolbar-registry.ts';
import { toolsPoint } from './tools-point.ts';

export default class SystemToolbarRegistryPlugin implements Plugin {
  private disposers: Array<() => void> = [];

  constructor(private readonly context: PluginContext) {}

  activate(): void {
    const { registry, manifest } = this.context;
    const toolbar = new ToolbarRegistryImpl(registry.consume(LOGGER).getLogger(manifest.name));
    registry.provide(TOOLBAR_REGISTRY, () => toolbar);
    this.disposers.push(registry.registerContributionPoint(toolsPoint(toolbar, () => registry.tryConsume(I18N))));
    const commands = registry.tryConsume(SYSTEM_COMMANDS);
    if (commands) this.disposers.push(commands.subscribe(() => toolbar.ping()));
  }

  deactivate(): void {
    for (const dispose of this.disposers.splice(0)) dispose();
    this.context.registry.unprovide(TOOLBAR_REGISTRY);
  }
}
