// The simulation export dialog's plug-in: the parameterised modal pattern, opened on a start
// kind ("image" unless told); also defines the dialog's preview element.
import { MODAL_ORDER, ParameterizedModalService, createModalPlugin } from '../modal-service/api.ts';
import { SIM_EXPORT_MODAL_TAG, SIM_EXPORT_PREVIEW_TAG, TESK_SIM_EXPORT_MODAL } from './api.ts';
import { TeskSimExportPreview } from './export-preview.ts';
import { TeskSimExportModal } from './sim-export-modal.ts';

if (!customElements.get(SIM_EXPORT_PREVIEW_TAG)) customElements.define(SIM_EXPORT_PREVIEW_TAG, TeskSimExportPreview);

export default createModalPlugin({
  tag: SIM_EXPORT_MODAL_TAG,
  token: TESK_SIM_EXPORT_MODAL,
  element: TeskSimExportModal,
  createService: (ui) =>
    new ParameterizedModalService(ui, SIM_EXPORT_MODAL_TAG, MODAL_ORDER.simExport, 'start', 'image'),
});
