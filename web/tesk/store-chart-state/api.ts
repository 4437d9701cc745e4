// TESK_CHART_STATE@1: the one chart document of the page, under two tokens for its two sides:
// TESK_CHART_READER for consumers that only read it, TESK_CHART_EDITOR for those that change it.
// Both name the same service (the registry keys on the id), so there is still one chart. Also
// the way a store plug-in hands its document section to the serialization manager.
import type { ChartEditor, ChartStateReader, SerializablePlugin } from '../chart-model/api.ts';
import type { ServiceRegistry } from '../kernel/manifest.ts';
import { serviceToken } from '../kernel/service-token.ts';
import { SERIALIZATION_MANAGER } from '../system-serialization/api.ts';

export const TESK_CHART_READER = serviceToken<ChartStateReader>('TESK_CHART_STATE@1');
export const TESK_CHART_EDITOR = serviceToken<ChartEditor>('TESK_CHART_STATE@1');

/** Registers a store's document section; a store whose section is not saved would lose its
 *  data, so the stores require the serialization manager. */
export function registerDocumentSection(registry: ServiceRegistry, provider: SerializablePlugin): void {
  registry.consume(SERIALIZATION_MANAGER).registerSerializablePlugin(provider);
}
