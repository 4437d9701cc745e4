// DIALOG_SERVICE@1: the design system's ready-made dialogs as promises.
import { serviceToken } from '../kernel/service-token.ts';
import type {
  AlertOptions,
  ConfirmOptions,
  CustomDialogOptions,
  PromptOptions,
} from '../../tolva/dialogs/dialog-service.ts';

export type { AlertOptions, ConfirmOptions, CustomDialogOptions, PromptOptions };

export interface DialogServiceApi {
  // The entered text, or null when cancelled or closed.
  prompt(options?: PromptOptions): Promise<string | null>;
  // False as well when the modal is closed another way.
  confirm(options?: ConfirmOptions): Promise<boolean>;
  alert(options?: AlertOptions): Promise<void>;
  // The detail of the first "custom-dialog-resolve" from inside the content, or null.
  showCustomDialog(content: HTMLElement, options?: CustomDialogOptions): Promise<unknown>;
  closeAll(): void;
}

export const DIALOG_SERVICE = serviceToken<DialogServiceApi>('DIALOG_SERVICE@1');
