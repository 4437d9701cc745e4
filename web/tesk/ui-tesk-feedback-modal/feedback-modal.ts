// tesk-feedback-modal: subject, message and reply address, checked in the page and posted to
// the maker's web service; then a thank-you view or an error line with the texts kept. In a
// copy without the service's address a line says so and nothing is ever sent.
import { css, html, nothing } from 'lit';
import { requestModalClose } from '../modal-service/api.ts';
import { I18nAwareElement } from '../system-i18n/api.ts';
import { feedbackOrigin, isValidEmail, sendFeedback, type FeedbackFields } from './feedback-request.ts';

export class TeskFeedbackModal extends I18nAwareElement {
  static override properties = {
    ...I18nAwareElement.properties,
    submitting: { state: true },
    result: { state: true },
    emailInvalid: { state: true },
  };

  static override styles = [
    I18nAwareElement.styles,
    css`
      .body {
        display: flex;
        flex-direction: column;
        gap: var(--tolva-space-3, 12px);
        width: 400px;
        max-width: 100%;
      }
      label {
        display: flex;
        flex-direction: column;
        gap: var(--tolva-space-1, 4px);
        font-size: var(--tolva-text-sm, 13px);
        color: var(--tesk-properties-panel-panel-text-muted, rgba(255, 255, 255, 0.6));
      }
      textarea {
        box-sizing: border-box;
        resize: vertical;
        font: inherit;
        font-size: var(--tolva-input-font-size, 13px);
        padding: var(--tolva-input-padding, 6px 8px);
        color: inherit;
        background: var(--tolva-control-bg, transparent);
        border: 1px solid var(--tolva-control-border, rgba(128, 128, 128, 0.4));
        border-radius: var(--tolva-radius-sm, 4px);
      }
      .thanks {
        text-align: center;
        white-space: normal;
      }
      .error,
      .unavailable {
        font-size: var(--tolva-text-xs, 12px);
      }
      .error {
        color: var(--tesk-feedback-modal-error-text, #ef4444);
      }
      .buttons {
        display: flex;
        justify-content: flex-end;
        gap: var(--tolva-space-2, 8px);
      }
    `,
  ];

  declare submitting: boolean;
  declare result: 'success' | 'error' | null;
  declare emailInvalid: boolean;
  private readonly fields: FeedbackFields = { subject: '', body: '', email: '' };
  private readonly origin = feedbackOrigin();

  constructor() {
    super();
    this.submitting = false;
    this.result = null;
    this.emailInvalid = false;
  }

  protected override firstUpdated(): void {
    this.renderRoot.querySelector('tolva-modal')?.trapFocus();
  }

  close(): void {
    requestModalClose(this);
  }

  async submit(): Promise<void> {
    const { subject, body, email } = this.fields;
    this.emailInvalid = !isValidEmail(email);
    if (subject.trim() === '' || body.trim() === '' || this.emailInvalid) return;
    this.submitting = true;
    this.result = null;
    // A closed dialog's request still completes; its outcome lands on the detached element.
    const outcome = await sendFeedback(this.origin, { subject, body, email });
    this.submitting = false;
    this.result = outcome;
  }

  private field(name: keyof FeedbackFields) {
    return (event: CustomEvent<{ value: string }>) => {
      this.fields[name] = event.detail.value;
      if (name === 'email') this.emailInvalid = false;
    };
  }

  protected override render() {
    if (!this.hasI18n) return nothing;
    const t = (key: string) => this.t(key);
    return html`<tolva-modal
      open
      glass
      close-on-backdrop
      header-title=${t('tesk_feedback.title')}
      @tolva-modal-close=${() => this.close()}
    >
      <div class="body">
        ${this.result === 'success'
          ? html`<p class="thanks">${t('tesk_feedback.thanks')}</p>
              <div class="buttons">
                <tolva-button
                  size="sm"
                  variant="primary"
                  label=${t('tesk_feedback.close')}
                  @tolva-button-click=${() => this.close()}
                ></tolva-button>
              </div>`
          : this.renderForm()}
      </div>
    </tolva-modal>`;
  }

  private renderForm() {
    const t = (key: string) => this.t(key);
    // Without a feedback address nothing can be sent: Send is off, and says why.
    const unavailable = this.origin === '';
    return html`${unavailable
        ? html`<div class="unavailable" id="feedback-unavailable" role="note">${t('tesk_feedback.unavailable')}</div>`
        : nothing}
      <label
        >${t('tesk_feedback.subject')}
        <tolva-input
          id="feedback-subject"
          type="text"
          placeholder=${t('tesk_feedback.subject_placeholder')}
          @tolva-input-input=${this.field('subject')}
        ></tolva-input>
      </label>
      <label
        >${t('tesk_feedback.message')}
        <textarea
          id="feedback-body"
          rows="5"
          placeholder=${t('tesk_feedback.message_placeholder')}
          @input=${(event: Event) => (this.fields.body = (event.target as HTMLTextAreaElement).value)}
        ></textarea>
      </label>
      <label
        >${t('tesk_feedback.email')}
        <tolva-input
          id="feedback-email"
          type="email"
          placeholder=${t('tesk_feedback.email_placeholder')}
          ?invalid=${this.emailInvalid}
          @tolva-input-input=${this.field('email')}
        ></tolva-input>
      </label>
      ${this.result === 'error' ? html`<div class="error" role="alert">${t('tesk_feedback.error')}</div>` : nothing}
      <div class="buttons">
        <tolva-button
          size="sm"
          variant="secondary"
          label=${t('tesk_feedback.cancel')}
          ?disabled=${this.submitting}
          @tolva-button-click=${() => this.close()}
        ></tolva-button>
        <tolva-button
          size="sm"
          variant="primary"
          label=${this.submitting ? t('tesk_feedback.sending') : t('tesk_feedback.submit')}
          title=${unavailable ? t('tesk_feedback.unavailable') : nothing}
          aria-describedby=${unavailable ? 'feedback-unavailable' : nothing}
          ?disabled=${this.submitting || unavailable}
          @tolva-button-click=${() => void this.submit()}
        ></tolva-button>
      </div>`;
  }
}
