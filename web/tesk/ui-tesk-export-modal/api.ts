// TESK_EXPORT_MODAL@1: the chart export dialog (`tesk-export-modal`), opened on a format by the
// command tesk.file.exportModal. Showing another format while it is open replaces it by a
// fresh dialog. Also the settings-row style sheet the dialogs and panels share.
import { serviceToken } from '../kernel/service-token.ts';
import type { ParameterizedModalService } from '../modal-service/api.ts';

export const EXPORT_MODAL_TAG = 'tesk-export-modal';
export const TESK_EXPORT_MODAL = serviceToken<ParameterizedModalService>('TESK_EXPORT_MODAL@1');
export { settingsRowStyles } from './styles.ts';
