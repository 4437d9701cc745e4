// The save dialog's plug-in: the plain modal pattern at order 991.
import { createModalPlugin, MODAL_ORDER, ModalService } from '../modal-service/api.ts';
import { SAVE_MODAL_TAG, TESK_SAVE_MODAL } from './api.ts';

export default createModalPlugin({
  tag: SAVE_MODAL_TAG,
  token: TESK_SAVE_MODAL,
  elements: () => import('./save-modal.ts').then((m) => ({ element: m.TeskSaveModal, styles: m.saveModalStyles })),
  createService: (ui) => new ModalService(ui, SAVE_MODAL_TAG, MODAL_ORDER.save),
});
