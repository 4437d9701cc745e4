// The chrome of labelled fields: a label (with " *" when required), then under the control
// the error text or else the helper text, which describes the control. Every text is bound
// as text.
import { html, nothing, unsafeCSS, type PropertyValues, type TemplateResult } from 'lit';

export interface FieldChromeTexts {
  label: string;
  required: boolean;
  error: string;
  helperText: string;
}

// Ids inside one shadow root, so one pair serves every field.
export const FIELD_DESCRIPTION_ID = 'field-description';
export const FIELD_CONTROL_ID = 'field-control';

export function fieldLabel({ label, required }: FieldChromeTexts, forId = FIELD_CONTROL_ID) {
  if (!label) return nothing;
  return html`<label class="field-label" for=${forId}
    >${label}${required ? html`<span class="field-required"> *</span>` : nothing}</label
  >`;
}

export function fieldMessage({ error, helperText }: FieldChromeTexts): TemplateResult | typeof nothing {
  if (error) return html`<div class="field-error" id=${FIELD_DESCRIPTION_ID} role="alert">${error}</div>`;
  if (helperText) return html`<div class="field-helper" id=${FIELD_DESCRIPTION_ID}>${helperText}</div>`;
  return nothing;
}

export const describedBy = (texts: FieldChromeTexts) =>
  texts.error || texts.helperText ? FIELD_DESCRIPTION_ID : nothing;

// The field chrome rules over the seven chrome entries of a table named `table`.
export function fieldChromeStyles(table: string) {
  const v = (key: string) => `var(--${table}-${key})`;
  return unsafeCSS(`
    .field { display: flex; flex-direction: column; gap: ${v('field-gap')}; min-width: 0; }
    .field-label { font-size: ${v('field-label-font-size')}; font-weight: ${v('field-label-font-weight')};
      color: ${v('field-label-color')}; }
    :host([disabled]) .field-label { color: ${v('field-label-disabled-color')}; }
    .field-required, .field-error { color: ${v('field-error-color')}; }
    .field-error, .field-helper { font-size: ${v('field-label-font-size')}; }
    .field-helper { color: ${v('field-helper-color')}; }
  `);
}

// Setting `error` to a text sets `invalid`; an empty one clears it.
export function syncInvalidFromError(field: { error: string; invalid: boolean }, changed: PropertyValues): void {
  if (changed.has('error')) field.invalid = field.error !== '';
}
