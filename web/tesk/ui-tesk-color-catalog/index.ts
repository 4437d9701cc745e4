// The colour catalogue's plug-in: the plain modal pattern at order 997, with the grid's
// element and its style table.
import { MODAL_ORDER, ModalService, createModalPlugin } from '../modal-service/api.ts';
import { COLOR_CATALOG_MODAL_TAG, TESK_COLOR_CATALOG_MODAL } from './api.ts';
import { COLOR_CATALOG_GRID_TAG, MorvaleColorCatalog, colorCatalogStyles } from './color-catalog-grid.ts';
import { TeskColorCatalogModal } from './color-catalog-modal.ts';

export default createModalPlugin({
  tag: COLOR_CATALOG_MODAL_TAG,
  token: TESK_COLOR_CATALOG_MODAL,
  element: TeskColorCatalogModal,
  styles: colorCatalogStyles,
  createService: (ui) => new ModalService(ui, COLOR_CATALOG_MODAL_TAG, MODAL_ORDER.colorCatalog),
  afterActivate: () => {
    if (!customElements.get(COLOR_CATALOG_GRID_TAG)) customElements.define(COLOR_CATALOG_GRID_TAG, MorvaleColorCatalog);
  },
});
