// The pattern library plug-in: custom patterns in the shell's binary store on the desktop, in
// the page's database otherwise; provides TESK_PATTERN_LIBRARY@1 and the document section,
// and starts loading the stored patterns without waiting for them.
import { NativeBlobStore } from '../app-storage/api.ts';
import { pageStoreSweep } from '../chart-model/api.ts';
import type { Plugin, PluginContext } from '../kernel/manifest.ts';
import { isDesktopShell, nativeInvoke } from '../native-shell/api.ts';
import { registerDocumentSection } from '../store-chart-state/api.ts';
import { LOGGER, type PluginLogger } from '../system-logger/api.ts';
import { TESK_PATTERN_LIBRARY } from './api.ts';
import { BrowserPatternStore } from './browser-pattern-store.ts';
import { DesktopPatternStore } from './desktop-pattern-store.ts';
import { TeskPatternLibraryImpl, type PatternStore } from './pattern-library.ts';
import { patternLibrarySerializer } from './pattern-section.ts';

function deviceStore(): PatternStore {
  if (!isDesktopShell()) return new BrowserPatternStore(indexedDB);
  const blobs = nativeInvoke().then((invoke) => new NativeBlobStore(invoke));
  return new DesktopPatternStore({
    get: async (store, key) => (await blobs).get(store, key),
    put: async (store, key, bytes) => (await blobs).put(store, key, bytes),
    delete: async (store, key) => (await blobs).delete(store, key),
    list: async (store) => (await blobs).list(store),
  });
}

export default class StorePatternLibraryPlugin implements Plugin {
  private logger: PluginLogger | null = null;

  constructor(private readonly context: PluginContext) {}

  activate(): void {
    const { registry, manifest } = this.context;
    const logger = registry.consume(LOGGER).getLogger(manifest.name);
    this.logger = logger;
    const library = new TeskPatternLibraryImpl(deviceStore(), pageStoreSweep(), (message) => logger.log(message));
    registry.provide(TESK_PATTERN_LIBRARY, () => library);
    registerDocumentSection(
      registry,
      patternLibrarySerializer(library, (message) => logger.warn(message)),
    );
    library.load().catch((error: unknown) => logger.error('Failed to load the custom stitch patterns', error));
    logger.log('activated');
  }

  deactivate(): void {
    this.context.registry.unprovide(TESK_PATTERN_LIBRARY);
    this.logger?.log('deactivated');
  }
}
