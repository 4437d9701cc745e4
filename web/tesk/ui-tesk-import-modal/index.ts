// The import dialog's plug-in: the plain modal pattern at order 993.
import { createModalPlugin, MODAL_ORDER, ModalService } from '../modal-service/api.ts';
import { IMPORT_MODAL_TAG, TESK_IMPORT_MODAL } from './api.ts';

export default createModalPlugin({
  tag: IMPORT_MODAL_TAG,
  token: TESK_IMPORT_MODAL,
  elements: () =>
    import('./import-modal.ts').then((m) => ({ element: m.TeskImportModal, styles: m.importModalStyles })),
  createService: (ui) => new ModalService(ui, IMPORT_MODAL_TAG, MODAL_ORDER.import),
});
