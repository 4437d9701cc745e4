// morvale-sim-notice: one card saying why the yarn simulation cannot start, could not start or
// stopped, and what to do. It shows the notice it is given (property `notice`) and nothing
// without one. Every text is bound as text.
import { LitElement, css, html, nothing } from 'lit';
import { defineStyles, semantic, text } from '../../tolva/tokens/index.ts';
import type { SimNotice } from './simulation-notice.ts';

export const SIM_NOTICE_TAG = 'morvale-sim-notice';

/** The card's style table (--morvale-sim-notice-<key>), registered with the theme by the panel. */
export const simNoticeStyles = defineStyles(SIM_NOTICE_TAG, {
  titleText: text('primary'),
  bodyText: text('secondary'),
  accent: semantic('state.error'),
  warningAccent: semantic('state.warning'),
});

export class MorvaleSimNotice extends LitElement {
  static override properties = { notice: { attribute: false } };

  static override styles = css`
    :host {
      display: block;
    }
    .notice {
      border-inline-start: 3px solid var(--morvale-sim-notice-accent, #ef4444);
      padding: 6px 10px;
      display: flex;
      flex-direction: column;
      gap: 4px;
      font-size: 0.9em;
      overflow-wrap: anywhere;
    }
    .notice.warning {
      border-inline-start-color: var(--morvale-sim-notice-warning-accent, #f59e0b);
    }
    .title {
      font-weight: 700;
      color: var(--morvale-sim-notice-title-text, inherit);
    }
    .sentence,
    .action {
      color: var(--morvale-sim-notice-body-text, inherit);
      opacity: 0.9;
    }
  `;

  declare notice: SimNotice | null | undefined;

  protected override render() {
    const notice = this.notice;
    if (!notice) return nothing;
    return html`<div class="notice ${notice.level}" role=${notice.level === 'error' ? 'alert' : 'status'}>
      <div class="title">${notice.title}</div>
      <div class="sentence">[${notice.label}] ${notice.sentence}</div>
      <div class="action">${notice.action}</div>
    </div>`;
  }
}

export function defineSimNotice(registry: CustomElementRegistry = customElements): void {
  if (!registry.get(SIM_NOTICE_TAG)) registry.define(SIM_NOTICE_TAG, MorvaleSimNotice);
}
