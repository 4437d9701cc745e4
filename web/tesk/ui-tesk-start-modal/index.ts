// The start dialog's plug-in. Its activation does not wait for the boot splash: that would
// hold back every plug-in activated after it, and on a page without a splash the barrier is
// never reached, so the interface would never appear. The dialog shows once the barrier is,
// unless a document has been opened by then: a file handed over from the command line, a
// second launch or the file manager is what the user asked to see. One opened while the
// dialog is up closes it. Documents replaced before the page is interactive are the start's
// own recovery, not an opening.
import { createModalPlugin, MODAL_ORDER, ModalService } from '../modal-service/api.ts';
import { Barrier, SYSTEM_COORDINATOR } from '../system-coordinator/api.ts';
import { EVENTS } from '../system-events/api.ts';
import { DOCUMENT_REPLACED } from '../system-tesk-document-lifecycle/api.ts';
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
    let documentOpened = false;
    const current = () => registry.tryConsume(TESK_START_MODAL) === service;
    const coordinator = registry.consume(SYSTEM_COORDINATOR);
    coordinator
      .awaitBarrier(Barrier.APP_INTERACTIVE)
      .then(() => {
        const events = registry.tryConsume(EVENTS);
        const stop = events?.subscribe(DOCUMENT_REPLACED, () => {
          if (!current()) return stop?.();
          documentOpened = true;
          if (service.isVisible) {
            service.dismiss();
            logger.log('start modal closed — a document was opened');
          }
        });
      })
      .catch((error) => logger.error('The start dialog could not wait for the page:', error));
    coordinator
      .awaitBarrier(Barrier.BOOT_SPLASH_DISMISSED)
      .then(() => {
        // Only once per page, and not after the plug-in went away meanwhile.
        if (shown || !current()) return;
        shown = true;
        if (documentOpened) {
          logger.log('start modal not shown — a document was opened');
          return;
        }
        service.show();
        logger.log('activated — start modal shown');
      })
      .catch((error) => logger.error('The start dialog could not wait for the splash:', error));
  },
});
