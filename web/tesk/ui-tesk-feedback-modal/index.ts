// The feedback form's plug-in: the plain modal pattern at order 996.
import { createModalPlugin, MODAL_ORDER, ModalService } from '../modal-service/api.ts';
import { FEEDBACK_MODAL_TAG, TESK_FEEDBACK_MODAL } from './api.ts';

export default createModalPlugin({
  tag: FEEDBACK_MODAL_TAG,
  token: TESK_FEEDBACK_MODAL,
  elements: () => import('./feedback-modal.ts').then((m) => ({ element: m.TeskFeedbackModal })),
  createService: (ui) => new ModalService(ui, FEEDBACK_MODAL_TAG, MODAL_ORDER.feedback),
});
