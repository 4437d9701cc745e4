// The chart export dialog's plug-in: the parameterised modal pattern at order 992, opened on
// a format ("png" unless told).
import { MODAL_ORDER, ParameterizedModalService, createModalPlugin } from '../modal-service/api.ts';
import { EXPORT_MODAL_TAG, TESK_EXPORT_MODAL } from './api.ts';

export default createModalPlugin({
  tag: EXPORT_MODAL_TAG,
  token: TESK_EXPORT_MODAL,
  elements: () => import('./export-modal.ts').then((m) => ({ element: m.TeskExportModal })),
  createService: (ui) => new ParameterizedModalService(ui, EXPORT_MODAL_TAG, MODAL_ORDER.export, 'format', 'png'),
});
