// TESK_COLOR_CATALOG_MODAL@1: the colour catalogue dialog (`tesk-color-catalog-modal`). A colour
// the user picks there reaches the page as the window event CATALOG_COLOR_SELECTED of
// system-events ("#rrggbb"); whoever opened the catalogue decides what the colour is for.
import { serviceToken } from '../kernel/service-token.ts';
import type { ModalService } from '../modal-service/api.ts';

export const COLOR_CATALOG_MODAL_TAG = 'tesk-color-catalog-modal';
export const TESK_COLOR_CATALOG_MODAL = serviceToken<ModalService>('TESK_COLOR_CATALOG_MODAL@1');
