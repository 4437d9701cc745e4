// TESK_PATTERN_LIBRARY@1: the built-in stitch patterns and the user's own, kept on the device.
import { serviceToken } from '../kernel/service-token.ts';
import type { TeskPatternLibraryImpl } from './pattern-library.ts';

export type { PatternStatus } from './pattern-library.ts';
export { containerSectionsReader } from './container-reader.ts';
export { readPatternSetFile, TeskPatternSetError } from '../stitch-patterns/api.ts';

export type TeskPatternLibrary = Pick<
  TeskPatternLibraryImpl,
  | 'load'
  | 'all'
  | 'custom'
  | 'isBuiltIn'
  | 'get'
  | 'save'
  | 'remove'
  | 'status'
  | 'import'
  | 'export'
  | 'subscribe'
  | 'freshId'
>;

export const TESK_PATTERN_LIBRARY = serviceToken<TeskPatternLibrary>('TESK_PATTERN_LIBRARY@1');
