// LOCALE_PICKER_MODAL@1: shows and hides the language modal (ui-locale-picker-modal). The
// language button (ui-locale-picker) opens it; choosing a language runs common.locale.set.
import { serviceToken } from '../kernel/service-token.ts';

export interface LocalePickerModal {
  show(): void;
  hide(): void;
}

export const LOCALE_PICKER_MODAL = serviceToken<LocalePickerModal>('LOCALE_PICKER_MODAL@1');

// The flag of a locale: drawn for this page, one file per locale code.
export const flagUrl = (code: string) => `/assets/flags/${code}.svg`;
