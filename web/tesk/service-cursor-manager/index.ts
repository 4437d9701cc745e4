// The cursor manager plug-in (lazy, once the application is interactive): provides
// CURSOR_MANAGER@1, turns the manifests' cursor policies into tool policies and updates the
// cursor on every tool change and key press or release.
import { CURSOR_POLICIES_CATALOG } from '../kernel/catalogs.ts';
import type { Plugin, PluginContext } from '../kernel/manifest.ts';
import { EVENTS } from '../system-events/api.ts';
import { INPUT_KEY_DOWN, INPUT_KEY_UP, INPUT_MANAGER } from '../system-input-manager/api.ts';
import { LOGGER } from '../system-logger/api.ts';
import { ACTIVE_TOOL_STATE, CURSOR_TARGET } from '../system-tesk-infrastructure/api.ts';
import { CURSOR_MANAGER, type CursorSpec } from './api.ts';
import { CursorManagerImpl, ROTATION_CURSOR } from './cursor-manager.ts';

const MODIFIERS = ['shift', 'alt', 'ctrl', 'meta', 'space'] as const;

export default class ServiceCursorManagerPlugin implements Plugin {
  private manager: CursorManagerImpl | null = null;
  private unsubscribers: Array<() => void> = [];

  constructor(private readonly context: PluginContext) {}

  activate(): void {
    const { registry, manifest } = this.context;
    const logger = registry.consume(LOGGER).getLogger(manifest.name);
    const target = registry.consume(CURSOR_TARGET);
    const tools = registry.consume(ACTIVE_TOOL_STATE);
    const input = registry.consume(INPUT_MANAGER);
    const bus = registry.consume(EVENTS);
    const manager = new CursorManagerImpl({
      setCursor: (cursor) => target.setCursor(cursor),
      activeTool: () => tools.getActiveTool(),
      modifiers: () =>
        Object.fromEntries(MODIFIERS.map((name) => [name, input.isModifierDown(name)])) as Record<
          (typeof MODIFIERS)[number],
          boolean
        >,
    });
    this.manager = manager;
    manager.registerAsset('rotation', ROTATION_CURSOR);
    for (const { toolId, cursor } of registry.consume(CURSOR_POLICIES_CATALOG).list()) {
      if (!manager.hasPolicy(toolId)) manager.registerPolicy(toolId, () => cursor as CursorSpec);
    }
    this.unsubscribers = [
      tools.subscribe(() => manager.update()),
      bus.subscribe(INPUT_KEY_DOWN, () => manager.update()),
      bus.subscribe(INPUT_KEY_UP, () => manager.update()),
    ];
    manager.update();
    registry.provide(CURSOR_MANAGER, () => manager);
    logger.log('Cursor manager activated');
  }

  deactivate(): void {
    for (const unsubscribe of this.unsubscribers.splice(0)) unsubscribe();
    this.manager?.reset();
    this.manager = null;
    this.context.registry.unprovide(CURSOR_MANAGER);
  }
}
