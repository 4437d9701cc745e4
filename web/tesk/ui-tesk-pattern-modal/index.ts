// The pattern library dialog's plug-in: the modal pattern at order 998, opened on a pattern id
// or on none.
import { MODAL_ORDER, OpenOnModalService, createModalPlugin } from '../modal-service/api.ts';
import { PATTERN_LIBRARY_MODAL_TAG, TESK_PATTERN_LIBRARY_MODAL } from './api.ts';

export default createModalPlugin({
  tag: PATTERN_LIBRARY_MODAL_TAG,
  token: TESK_PATTERN_LIBRARY_MODAL,
  elements: () => import('./pattern-library-modal.ts').then((m) => ({ element: m.TeskPatternLibraryModal })),
  createService: (ui) => new OpenOnModalService<string>(ui, PATTERN_LIBRARY_MODAL_TAG, MODAL_ORDER.patternLibrary),
});
