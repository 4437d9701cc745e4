// TESK_START_MODAL@1: the welcome dialog (`tesk-start-modal`), shown once per page load when
// the boot splash has gone. It closes through dismiss(); it has no close event.
import { serviceToken } from '../kernel/service-token.ts';
import type { ModalLike } from '../modal-service/api.ts';

export const START_MODAL_TAG = 'tesk-start-modal';

export interface StartModal extends ModalLike {
  show(): void;
  dismiss(): void;
}

export const TESK_START_MODAL = serviceToken<StartModal>('TESK_START_MODAL@1');
