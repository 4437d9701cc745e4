// The pattern library's document section: saving writes the custom patterns; opening only
// checks them and never changes the library (patterns come in through the pattern-set reader,
// when the user asks). A bad section is logged and skipped so the document still opens.
import { PATTERN_LIBRARY_SECTION, readPatternLibraryFile } from '../stitch-patterns/api.ts';
import type { SerializablePlugin } from '../chart-model/api.ts';
import type { TeskPatternLibraryImpl } from './pattern-library.ts';

export const PATTERN_SECTION_PRIORITY = 10;

function sectionData(data: unknown): unknown {
  const entry = data as { pluginName?: unknown; data?: unknown } | null;
  return entry !== null && typeof entry === 'object' && entry.pluginName === PATTERN_LIBRARY_SECTION
    ? entry.data
    : data;
}

export function patternLibrarySerializer(
  library: TeskPatternLibraryImpl,
  warn: (message: string) => void,
): SerializablePlugin {
  return {
    getPluginName: () => PATTERN_LIBRARY_SECTION,
    getSerializationPriority: () => PATTERN_SECTION_PRIORITY,
    serialize: async () => ({
      serializedData: { pluginName: PATTERN_LIBRARY_SECTION, version: '1.0.0', data: library.export() },
    }),
    deserialize: async (data) => {
      try {
        readPatternLibraryFile(sectionData(data));
      } catch (error) {
        warn(`The document's pattern library section was skipped: ${(error as Error).message}`);
      }
    },
  };
}
