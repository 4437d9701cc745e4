// TESK_RESET_MODAL@1: the confirmation before the chart is replaced by a new one
// (`tesk-reset-modal`), opened by tesk.chart.resetConfirm.
import { serviceToken } from '../kernel/service-token.ts';
import type { ModalService } from '../modal-service/api.ts';

export const RESET_MODAL_TAG = 'tesk-reset-modal';
export const TESK_RESET_MODAL = serviceToken<ModalService>('TESK_RESET_MODAL@1');
