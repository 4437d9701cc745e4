// The simulation export dialog's plug-in: the parameterised modal pattern, opened on a start
// kind ("image" unless told); its element renders the dialog's preview element.
import { MODAL_ORDER, ParameterizedModalService, createModalPlugin } from '../modal-service/api.ts';
import { SIM_EXPORT_MODAL_TAG, SIM_EXPORT_PREVIEW_TAG, TESK_SIM_EXPORT_MODAL } from './api.ts';

export default createModalPlugin({
  tag: SIM_EXPORT_MODAL_TAG,
  token: TESK_SIM_EXPORT_MODAL,
  elements: () =>
    Promise.all([import('./export-preview.ts'), import('./sim-export-modal.ts')]).then(([preview, modal]) => ({
      element: modal.TeskSimExportModal,
      parts: { [SIM_EXPORT_PREVIEW_TAG]: preview.TeskSimExportPreview },
    })),
  createService: (ui) =>
    new ParameterizedModalService(ui, SIM_EXPORT_MODAL_TAG, MODAL_ORDER.simExport, 'start', 'image'),
});
