// ui-locale-dropdown: the application's languages in up to three columns, each with its flag
// and own name, and the translation feedback line below when there is an address to send it to. Choosing one dispatches
// `locale-select` with the code; the element changes nothing itself.
import { LitElement, css, html, nothing } from 'lit';
import { LOCALE_INFO, type LocaleInfo } from '../system-i18n/api.ts';
import { flagUrl } from './api.ts';

// The application's locales by picker column, columns without one of them left out.
export function pickerColumns(locales: readonly string[]): LocaleInfo[][] {
  const missing = locales.filter((code) => !LOCALE_INFO.some((info) => info.code === code));
  if (missing.length > 0) throw new Error(`ui-locale-dropdown: no picker column for ${missing.join(', ')}`);
  return ([1, 2, 3] as const)
    .map((column) => LOCALE_INFO.filter((info) => info.pickerColumn === column && locales.includes(info.code)))
    .filter((column) => column.length > 0);
}

// The text before the address takes a blank, unless it already ends with a full-width colon.
export const feedbackSeparator = (text: string) => (text.endsWith('：') ? '' : ' ');

export class UiLocaleDropdown extends LitElement {
  static override properties = {
    locales: { attribute: false },
    current: { type: String },
    feedbackText: { type: String, attribute: 'feedback-text' },
    feedbackEmail: { type: String, attribute: 'feedback-email' },
  };

  static override styles = css`
    :host {
      display: block;
    }
    .grid {
      display: grid;
      gap: 4px 12px;
    }
    @media (max-width: 640px) {
      .grid {
        grid-template-columns: 1fr !important;
      }
    }
    .column {
      display: flex;
      flex-direction: column;
      gap: 2px;
    }
    button {
      all: unset;
      box-sizing: border-box;
      display: flex;
      align-items: center;
      gap: 10px;
      padding: 6px 10px;
      border-radius: 6px;
      cursor: pointer;
      color: var(--tolva-text-primary, inherit);
    }
    button:hover {
      background: rgba(127, 127, 127, 0.12);
    }
    button:focus-visible {
      outline: 2px solid var(--tolva-element-focus-ring, #4a90e2);
    }
    button.current {
      font-weight: 700;
      background: rgba(127, 127, 127, 0.2);
    }
    img {
      width: 22px;
      height: 22px;
      border-radius: 50%;
      object-fit: cover;
      flex: none;
    }
    .feedback {
      margin-top: 16px;
      text-align: center;
      font-size: 12px;
      opacity: 0.7;
    }
  `;

  locales: readonly string[] = [];
  current = '';
  feedbackText = '';
  feedbackEmail = '';

  private choose(code: string): void {
    this.dispatchEvent(new CustomEvent('locale-select', { detail: code, bubbles: true, composed: true }));
  }

  protected override render() {
    const columns = pickerColumns(this.locales);
    const email = this.feedbackEmail;
    return html`<div class="grid" style="grid-template-columns: repeat(${columns.length}, 1fr)">
        ${columns.map(
          (column) =>
            html`<div class="column">
              ${column.map((info) => {
                const current = info.code === this.current;
                return html`<button
                  type="button"
                  lang=${info.code}
                  class=${current ? 'current' : ''}
                  aria-current=${current ? 'true' : nothing}
                  @click=${() => this.choose(info.code)}
                >
                  <img src=${flagUrl(info.code)} alt="" width="22" height="22" /><span>${info.name}</span>
                </button>`;
              })}
            </div>`,
        )}
      </div>
      ${email
        ? html`<p class="feedback">
            ${this.feedbackText}${feedbackSeparator(this.feedbackText)}<a href="mailto:${email}">${email}</a>
          </p>`
        : nothing}`;
  }
}
