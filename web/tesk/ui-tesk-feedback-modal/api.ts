// TESK_FEEDBACK_MODAL@1: the feedback form (`tesk-feedback-modal`), opened by the info tab.
import { serviceToken } from '../kernel/service-token.ts';
import type { ModalService } from '../modal-service/api.ts';

export const FEEDBACK_MODAL_TAG = 'tesk-feedback-modal';
export const TESK_FEEDBACK_MODAL = serviceToken<ModalService>('TESK_FEEDBACK_MODAL@1');
