// TESK_IMPORT_MODAL@1: the dialog that imports pasted written instructions into the chart
// (`tesk-import-modal`), opened by tesk.file.importModal.
import { serviceToken } from '../kernel/service-token.ts';
import type { ModalService } from '../modal-service/api.ts';

export const IMPORT_MODAL_TAG = 'tesk-import-modal';
export const TESK_IMPORT_MODAL = serviceToken<ModalService>('TESK_IMPORT_MODAL@1');
