// TESK_SIM_EXPORT_MODAL@1: the simulation export dialog (`tesk-sim-export-modal`), opened on
// "image" or "3d" by the command tesk.sim.exportModal. Showing the other kind while it is open
// replaces it by a fresh dialog.
import { serviceToken } from '../kernel/service-token.ts';
import type { ParameterizedModalService } from '../modal-service/api.ts';

export const SIM_EXPORT_MODAL_TAG = 'tesk-sim-export-modal';
export const SIM_EXPORT_PREVIEW_TAG = 'tesk-sim-export-preview';
export const TESK_SIM_EXPORT_MODAL = serviceToken<ParameterizedModalService>('TESK_SIM_EXPORT_MODAL@1');
