// TESK_SAVE_MODAL@1: the "Save, Import, & Export" dialog (`tesk-save-modal`), opened by the
// command tesk.file.saveModal (the toolbar's save button and the command palette).
import { serviceToken } from '../kernel/service-token.ts';
import type { ModalService } from '../modal-service/api.ts';

export const SAVE_MODAL_TAG = 'tesk-save-modal';
export const TESK_SAVE_MODAL = serviceToken<ModalService>('TESK_SAVE_MODAL@1');
