// The pattern-set reader's way into a saved document: the serialization manager reads the
// .tesk file with its own worker, size caps and checks, and hands back only the sections.
import type { DocumentSectionsReader } from '../stitch-patterns/api.ts';
import type { SerializationManager } from '../system-serialization/api.ts';

export function containerSectionsReader(
  manager: Pick<SerializationManager, 'readDocumentSections'>,
): DocumentSectionsReader {
  return async (file) => {
    const sections = await manager.readDocumentSections(file);
    return sections === null ? null : Object.fromEntries(sections);
  };
}
