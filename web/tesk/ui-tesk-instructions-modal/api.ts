// TESK_INSTRUCTIONS_MODAL@1: the written-instructions dialog (`tesk-instructions-modal`),
// opened by tesk.file.exportText; and the instructions PDF it writes.
import { serviceToken } from '../kernel/service-token.ts';
import type { ModalService } from '../modal-service/api.ts';

export const INSTRUCTIONS_MODAL_TAG = 'tesk-instructions-modal';
export const TESK_INSTRUCTIONS_MODAL = serviceToken<ModalService>('TESK_INSTRUCTIONS_MODAL@1');
