// The written-instructions dialog's plug-in: the plain modal pattern at order 993.
import { createModalPlugin, MODAL_ORDER, ModalService } from '../modal-service/api.ts';
import { INSTRUCTIONS_MODAL_TAG, TESK_INSTRUCTIONS_MODAL } from './api.ts';

export default createModalPlugin({
  tag: INSTRUCTIONS_MODAL_TAG,
  token: TESK_INSTRUCTIONS_MODAL,
  elements: () => import('./instructions-modal.ts').then((m) => ({ element: m.TeskInstructionsModal })),
  createService: (ui) => new ModalService(ui, INSTRUCTIONS_MODAL_TAG, MODAL_ORDER.instructions),
});
