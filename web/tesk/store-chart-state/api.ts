// TESK_CHART_STATE@1: the one chart document of the page. Also the way a store plug-in hands
// its document section to the serialization manager, as far as the stores use it.
import type { SerializablePlugin, TeskChartStateImpl } from '../chart-model/api.ts';
import type { ServiceRegistry } from '../kernel/manifest.ts';
import { serviceToken } from '../kernel/service-token.ts';

export const TESK_CHART_STATE = serviceToken<TeskChartStateImpl>('TESK_CHART_STATE@1');

/** The part of SERIALIZATION_MANAGER@1 the stores call. */
export interface DocumentSectionRegistry {
  registerSerializablePlugin(provider: SerializablePlugin): unknown;
}

export const DOCUMENT_SECTIONS = serviceToken<DocumentSectionRegistry>('SERIALIZATION_MANAGER@1');

/** Registers the section when the page has a serialization manager; answers whether it did. */
export function registerDocumentSection(registry: ServiceRegistry, provider: SerializablePlugin): boolean {
  const manager = registry.tryConsume(DOCUMENT_SECTIONS);
  manager?.registerSerializablePlugin(provider);
  return manager !== null;
}
