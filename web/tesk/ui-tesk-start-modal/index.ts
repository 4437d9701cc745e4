// The start dialog's plug-in. Its activation does not wait for the boot splash: that would
// hold back every plug-in activated after it, and on a page without a splash the barrier is
// never reached, so the interface would never appear. The dialog shows once the barrier is.
import { createModalPlugin, MODAL_ORDER, ModalService } from '../modal-service/api.ts';
import { Barrier, SYSTEM_COORDINATOR } from '../system-coordinator/api.ts';
import { START_MODAL_TAG, TESK_START_MODAL, type StartModal } from './api.ts';
import { startModalStyles, TeskStartModal } from './start-modal.ts';

class StartModalService extends ModalService implements StartModal {
  dismiss(): void {
    this.hide();
  }
}

export default createModalPlugin<StartModal, StartModalService>({
  tag: START_MODAL_TAG,
  token: TESK_START_MODAL,
  // Shown on every start, right after the boot splash: its code comes with the start's.
  elements: { element: TeskStartModal, styles: startModalStyles },
  listensForClose: false,
  createService: (ui) => new StartModalService(ui, START_MODAL_TAG, MODAL_ORDER.start),
  afterActivate: (service, { registry }, logger) => {
    let shown = false;
    registry
      .consume(SYSTEM_COORDINATOR)
      .awaitBarrier(Barrier.BOOT_SPLASH_DISMISSED)
      .then(() => {
        // Only once per page, and not after the plug-in went away meanwhile.
        if (shown || registry.tryConsume(TESK_START_MODAL) !== service) return;
        shown = true;
        service.show();
        logger.log('activated — start modal shown');
      })
      .catch((error) => logger.error('The start dialog could not wait for the splash:', error));
  },
});
