// The language button (ui-locale-picker) and the language modal (ui-locale-picker-modal).
// The modal runs common.locale.set with the chosen code and closes.
import { css, html, nothing } from 'lit';
import { buildSettings } from '../build-settings.ts';
import { SYSTEM_COMMANDS } from '../system-command-registry/api.ts';
import { I18N, I18nAwareElement, LOCALE_INFO } from '../system-i18n/api.ts';
import { LOGGER } from '../system-logger/api.ts';
import { LOCALE_PICKER_MODAL, flagUrl } from './api.ts';
import { manifest } from './manifest.ts';

export class UiLocalePicker extends I18nAwareElement {
  static override styles = [
    I18nAwareElement.styles,
    css`
      button {
        all: unset;
        box-sizing: border-box;
        display: inline-flex;
        align-items: center;
        gap: 6px;
        height: 28px;
        padding: 0 8px;
        border: var(--ui-locale-picker-btn-border);
        border-radius: 6px;
        cursor: pointer;
        font-size: 12px;
        font-weight: 600;
      }
      button:hover {
        background: var(--ui-locale-picker-btn-hover-bg);
      }
      button:focus-visible {
        outline: 2px solid var(--tolva-element-focus-ring, #4a90e2);
      }
      img {
        width: 18px;
        height: 18px;
        border-radius: 50%;
        object-fit: cover;
      }
    `,
  ];

  open(): void {
    if (!this.registry) throw new Error('ui-locale-picker: service registry not provided');
    this.registry.consume(LOCALE_PICKER_MODAL).show();
  }

  protected override render() {
    const i18n = this.registry?.tryConsume(I18N);
    if (!i18n || i18n.getSupportedLocales().length <= 1) return nothing;
    const code = i18n.getLocale();
    const info = LOCALE_INFO.find((entry) => entry.code === code);
    return html`<button type="button" aria-label=${info?.name ?? code} @click=${() => this.open()}>
      <img src=${flagUrl(code)} alt="" width="18" height="18" /><span>${info?.shortLabel ?? code}</span>
    </button>`;
  }
}

export class UiLocalePickerModal extends I18nAwareElement {
  private choose(event: CustomEvent<string>): void {
    const registry = this.registry;
    if (!registry) return;
    const logger = registry.consume(LOGGER).getLogger(manifest.name);
    void registry
      .consume(SYSTEM_COMMANDS)
      .executeCommand('common.locale.set', event.detail)
      .catch((error: unknown) => logger.error('switching the language failed', error));
    registry.consume(LOCALE_PICKER_MODAL).hide();
  }

  protected override firstUpdated(): void {
    // Opened through show() so the focus moves into the modal and returns on closing.
    this.renderRoot.querySelector('tolva-modal')?.show();
  }

  private close(): void {
    this.registry?.tryConsume(LOCALE_PICKER_MODAL)?.hide();
  }

  protected override render() {
    const i18n = this.registry?.tryConsume(I18N);
    if (!i18n) return nothing;
    return html`<tolva-modal
      open
      glass
      header-title=${this.t('ui_locale_picker.title')}
      @tolva-modal-close=${() => this.close()}
    >
      <ui-locale-dropdown
        .locales=${i18n.getSupportedLocales()}
        current=${i18n.getLocale()}
        feedback-text=${this.t('ui_locale_picker.feedback')}
        feedback-email=${buildSettings.translationFeedbackEmail}
        @locale-select=${this.choose}
      ></ui-locale-dropdown>
    </tolva-modal>`;
  }
}
