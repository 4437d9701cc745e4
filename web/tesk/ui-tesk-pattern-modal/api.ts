// TESK_PATTERN_LIBRARY_MODAL@1: the stitch pattern library dialog (`tesk-pattern-library-modal`),
// opened by the properties panel on the pattern selected there (`show(id)`) or on none. The id
// given to the show that opened the dialog stays readable as `openOn` while it is open.
import { serviceToken } from '../kernel/service-token.ts';
import type { OpenOnModalService } from '../modal-service/api.ts';

export const PATTERN_LIBRARY_MODAL_TAG = 'tesk-pattern-library-modal';
export const TESK_PATTERN_LIBRARY_MODAL = serviceToken<OpenOnModalService<string>>('TESK_PATTERN_LIBRARY_MODAL@1');
