// The colour catalogue's plug-in: the plain modal pattern at order 997, with the grid's
// element and its style table.
import { MODAL_ORDER, ModalService, createModalPlugin } from '../modal-service/api.ts';
import { COLOR_CATALOG_MODAL_TAG, TESK_COLOR_CATALOG_MODAL } from './api.ts';

export default createModalPlugin({
  tag: COLOR_CATALOG_MODAL_TAG,
  token: TESK_COLOR_CATALOG_MODAL,
  elements: () =>
    Promise.all([import('./color-catalog-grid.ts'), import('./color-catalog-modal.ts')]).then(([grid, modal]) => ({
      element: modal.TeskColorCatalogModal,
      parts: { [grid.COLOR_CATALOG_GRID_TAG]: grid.MorvaleColorCatalog },
      styles: grid.colorCatalogStyles,
    })),
  createService: (ui) => new ModalService(ui, COLOR_CATALOG_MODAL_TAG, MODAL_ORDER.colorCatalog),
});
