// The reset confirmation's plug-in: the plain modal pattern at order 994.
import { createModalPlugin, MODAL_ORDER, ModalService } from '../modal-service/api.ts';
import { RESET_MODAL_TAG, TESK_RESET_MODAL } from './api.ts';

export default createModalPlugin({
  tag: RESET_MODAL_TAG,
  token: TESK_RESET_MODAL,
  elements: () => import('./reset-modal.ts').then((m) => ({ element: m.TeskResetModal })),
  createService: (ui) => new ModalService(ui, RESET_MODAL_TAG, MODAL_ORDER.reset),
});
