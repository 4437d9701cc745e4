// The file commands' dialog services as this plug-in calls them: each dialog plug-in provides
// its token with a show(argument?) operation.
import { serviceToken } from '../kernel/service-token.ts';
import type { DialogName, DialogService } from './file-commands.ts';

export const DIALOG_TOKENS = Object.freeze({
  save: serviceToken<DialogService>('TESK_SAVE_MODAL@1'),
  import: serviceToken<DialogService>('TESK_IMPORT_MODAL@1'),
  export: serviceToken<DialogService>('TESK_EXPORT_MODAL@1'),
  instructions: serviceToken<DialogService>('TESK_INSTRUCTIONS_MODAL@1'),
  reset: serviceToken<DialogService>('TESK_RESET_MODAL@1'),
} satisfies Record<DialogName, unknown>);
