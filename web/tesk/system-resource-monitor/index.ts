// The resource-monitor plug-in: provides both monitors, checks memory every 5 s and storage
// every 10 s, and installs window.memoryDebug and window.storageDebug for the console.
import type { Plugin, PluginContext } from '../kernel/manifest.ts';
import { EVENTS } from '../system-events/api.ts';
import { LOGGER, type PluginLogger } from '../system-logger/api.ts';
import { SYSTEM_PLATFORM_PROFILE } from '../system-platform-profile/api.ts';
import { MEMORY_MONITOR, MEMORY_MONITOR_READY, STORAGE_MONITOR_READY, SYSTEM_STORAGE_MONITOR } from './api.ts';
import { MemoryMonitorImpl, StorageMonitorImpl } from './monitors.ts';
import { formatSize } from './sizes.ts';

const MEMORY_CHECK_MS = 5000;
const STORAGE_CHECK_MS = 10000;

type DebugWindow = Record<'memoryDebug' | 'storageDebug', unknown>;

export default class SystemResourceMonitorPlugin implements Plugin {
  private undo: Array<() => void> = [];

  constructor(private readonly context: PluginContext) {}

  activate(): void {
    const { registry, manifest } = this.context;
    const logger: PluginLogger = registry.consume(LOGGER).getLogger(manifest.name);
    const bus = registry.consume(EVENTS);
    const profile = registry.consume(SYSTEM_PLATFORM_PROFILE).getProfile();
    const deps = { bus, logger, now: () => Date.now() };
    const memory = new MemoryMonitorImpl(deps, profile, {
      deviceMemoryGb: () => (navigator as Navigator & { deviceMemory?: unknown }).deviceMemory,
      usedHeapBytes: () =>
        (performance as Performance & { memory?: { usedJSHeapSize?: number } }).memory?.usedJSHeapSize,
    });
    const storage = new StorageMonitorImpl(deps, async () => navigator.storage?.estimate?.());
    registry.provide(MEMORY_MONITOR, () => memory);
    registry.provide(SYSTEM_STORAGE_MONITOR, () => storage);
    const memoryTimer = setInterval(() => void memory.check(), MEMORY_CHECK_MS);
    const storageTimer = setInterval(() => void storage.check(), STORAGE_CHECK_MS);
    const debug = window as unknown as DebugWindow;
    const aid = (name: string, monitor: MemoryMonitorImpl | StorageMonitorImpl) => ({
      getSnapshot: () => monitor.getSnapshot(),
      getPressure: () => monitor.getPressureLevel(),
      logState: () => {
        const snapshot = monitor.getSnapshot();
        console.groupCollapsed(`[${name}] ${formatSize(snapshot.totalTracked)} tracked, pressure ${snapshot.pressure}`);
        console.table(monitor.table());
        console.groupEnd();
      },
    });
    debug.memoryDebug = aid('memory', memory);
    debug.storageDebug = aid('storage', storage);
    this.undo = [
      () => clearInterval(memoryTimer),
      () => clearInterval(storageTimer),
      () => memory.forget(),
      () => storage.forget(),
      () => delete (debug as Partial<DebugWindow>).memoryDebug,
      () => delete (debug as Partial<DebugWindow>).storageDebug,
      () => registry.unprovide(MEMORY_MONITOR),
      () => registry.unprovide(SYSTEM_STORAGE_MONITOR),
    ];
    logger.log('System resource monitor activated');
    bus.publish(MEMORY_MONITOR_READY, { pressure: memory.getPressureLevel() });
    bus.publish(STORAGE_MONITOR_READY, { pressure: storage.getPressureLevel() });
  }

  deactivate(): void {
    for (const step of this.undo) step();
    this.undo = [];
  }
}
