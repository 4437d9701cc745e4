// DialogService: opens the ready-made dialogs (and any custom content) in a modal of its own,
// each in a portal at the modal layer, and answers with a promise. 250 ms after the answer
// the modal and its portal are removed, so the exit transition can play. One service per
// document (DialogService.getInstance(document)).
import { OverlayPortal } from '../base/overlay-portal.ts';
import { documentInteger } from '../elements/touch-first.ts';

export interface PromptOptions {
  title?: string;
  message?: string;
  placeholder?: string;
  defaultValue?: string;
  cancelText?: string;
  confirmText?: string;
}
export interface ConfirmOptions {
  title?: string;
  message?: string;
  cancelText?: string;
  confirmText?: string;
  variant?: 'default' | 'danger';
}
export interface AlertOptions {
  title?: string;
  message?: string;
  okText?: string;
  variant?: 'info' | 'warning' | 'error' | 'success';
}
export interface CustomDialogOptions {
  glass?: boolean;
  closeOnBackdrop?: boolean;
}

export const DIALOG_CLEANUP_MS = 250;

interface OpenRequest<T> {
  content: HTMLElement;
  resolveEvent: string;
  answerOf: (detail: unknown) => T;
  closedAnswer: T;
  glass?: boolean | undefined;
  closeOnBackdrop?: boolean | undefined;
}

const SERVICE_KEY = Symbol.for('tolva.dialog-service');
type DocumentWithService = Document & { [SERVICE_KEY]?: DialogService };

export class DialogService {
  constructor(private readonly m_document: Document) {}

  static getInstance(doc: Document = document): DialogService {
    const holder = doc as DocumentWithService;
    holder[SERVICE_KEY] ??= new DialogService(doc);
    return holder[SERVICE_KEY];
  }

  prompt(options: PromptOptions = {}): Promise<string | null> {
    const dialog = this.create('tolva-prompt-dialog', {
      title: options.title,
      message: options.message,
      placeholder: options.placeholder,
      value: options.defaultValue,
      cancelText: options.cancelText,
      confirmText: options.confirmText,
    });
    return this.open({
      content: dialog,
      resolveEvent: 'tolva-prompt-dialog-resolve',
      answerOf: (detail) => (detail as { value: string | null }).value,
      closedAnswer: null,
      glass: true,
    });
  }

  confirm(options: ConfirmOptions = {}): Promise<boolean> {
    const dialog = this.create('tolva-confirm-dialog', { ...options });
    return this.open({
      content: dialog,
      resolveEvent: 'tolva-confirm-dialog-resolve',
      answerOf: (detail) => (detail as { confirmed: boolean }).confirmed === true,
      closedAnswer: false,
      glass: true,
    });
  }

  alert(options: AlertOptions = {}): Promise<void> {
    const dialog = this.create('tolva-alert-dialog', { ...options });
    return this.open({
      content: dialog,
      resolveEvent: 'tolva-alert-dialog-resolve',
      answerOf: () => undefined,
      closedAnswer: undefined,
      glass: true,
    });
  }

  // Answers the detail of the first "custom-dialog-resolve" from inside the content, or null
  // when the modal closes first.
  showCustomDialog(content: HTMLElement, options: CustomDialogOptions = {}): Promise<unknown> {
    return this.open({
      content,
      resolveEvent: 'custom-dialog-resolve',
      answerOf: (detail) => detail,
      closedAnswer: null,
      glass: options.glass,
      closeOnBackdrop: options.closeOnBackdrop,
    });
  }

  closeAll(): void {
    for (const modal of Array.from(this.m_document.querySelectorAll('tolva-modal'))) {
      if (modal.open) modal.close();
    }
  }

  // Copies only the options given (a missing one keeps the element's default).
  private create(tag: string, options: Readonly<Record<string, unknown>>): HTMLElement {
    const element = this.m_document.createElement(tag);
    for (const [key, value] of Object.entries(options)) {
      if (value !== undefined) (element as unknown as Record<string, unknown>)[key] = value;
    }
    return element;
  }

  private async open<T>(request: OpenRequest<T>): Promise<T> {
    const zIndex = documentInteger(this.m_document, '--z-modal');
    if (zIndex === undefined) throw new Error('[DialogService] Expected --z-modal to resolve to a numeric z-index');
    const modal = this.m_document.createElement('tolva-modal');
    const portal = new OverlayPortal({
      host: modal,
      rootClassName: 'tolva-dialog-portal-root',
      contentClassName: 'tolva-dialog-portal-content',
      touchAction: 'none',
      resolveZIndex: () => zIndex,
    });
    if (request.glass !== undefined) modal.glass = request.glass;
    if (request.closeOnBackdrop !== undefined) modal.closeOnBackdrop = request.closeOnBackdrop;
    modal.append(request.content);
    portal.ensureContent().append(modal);

    // Custom content may send its answer from anywhere inside; the modal hears it bubble.
    const target = request.resolveEvent === 'custom-dialog-resolve' ? modal : request.content;
    return new Promise<T>((resolve) => {
      let answered = false;
      const answer = (value: T) => {
        if (answered) return;
        answered = true;
        target.removeEventListener(request.resolveEvent, onResolve);
        modal.removeEventListener('tolva-modal-close', onClose);
        resolve(value);
        if (modal.open) modal.close();
        const win = this.m_document.defaultView ?? window;
        win.setTimeout(() => {
          modal.remove();
          portal.destroy();
        }, DIALOG_CLEANUP_MS);
      };
      const onResolve = (event: Event) => answer(request.answerOf((event as CustomEvent).detail));
      const onClose = () => answer(request.closedAnswer);
      target.addEventListener(request.resolveEvent, onResolve);
      modal.addEventListener('tolva-modal-close', onClose);
      modal.show();
    });
  }
}
