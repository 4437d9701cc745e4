// tesk-section: a title row with a disclosure triangle over a body that a click on the row
// shows or hides. With a section id the state is remembered per section in the settings and
// read again on every connection; without one nothing is read or written. Collapsing hides
// the body with display: none only, so the slotted controls keep their state.
import { LitElement, css, html } from 'lit';
import { appSettings } from '../app-storage/api.ts';
import { initialCollapsed, sectionSettingKey, type SectionSettings } from './section-state.ts';

export const TESK_SECTION_TAG = 'tesk-section';

export class TeskSection extends LitElement {
  static override properties = {
    sectionId: { attribute: 'section-id' },
    sectionTitle: { attribute: 'section-title' },
    defaultOpen: {
      attribute: 'default-open',
      converter: { fromAttribute: (value: string | null) => value !== 'false' },
    },
    collapsed: { state: true },
  };

  static override styles = css`
    :host {
      display: block;
      padding: var(--tolva-space-2, 8px) 0;
      border-bottom: 1px solid var(--tesk-properties-panel-section-divider, rgba(128, 128, 128, 0.25));
    }
    :host(:first-of-type) {
      padding-top: 0;
    }
    :host(:last-of-type) {
      border-bottom: none;
      padding-bottom: 0;
    }
    .section-header {
      display: flex;
      align-items: center;
      gap: var(--tolva-space-2, 8px);
      cursor: pointer;
      user-select: none;
      font-size: var(--tolva-text-xs, 12px);
      font-weight: 700;
      text-transform: uppercase;
      letter-spacing: 0.03em;
      color: var(--tesk-properties-panel-section-title, inherit);
      opacity: 0.85;
    }
    .section-header:hover {
      opacity: 1;
    }
    .disclosure-triangle {
      display: inline-block;
      font-size: 12px;
      line-height: 1;
      transform: rotate(90deg);
      transition: transform 120ms ease;
    }
    :host([collapsed]) .disclosure-triangle {
      transform: none;
    }
    :host([collapsed]:dir(rtl)) .disclosure-triangle {
      transform: scaleX(-1);
    }
    .section-content {
      padding-top: var(--tolva-space-2, 8px);
    }
    :host([collapsed]) .section-content {
      display: none;
    }
  `;

  declare sectionId: string;
  declare sectionTitle: string;
  declare defaultOpen: boolean;
  declare collapsed: boolean;

  // The settings store; replaceable for a page without the application's storage.
  settings: SectionSettings = appSettings();

  constructor() {
    super();
    this.sectionId = '';
    this.sectionTitle = '';
    this.defaultOpen = true;
    this.collapsed = false;
  }

  override connectedCallback(): void {
    super.connectedCallback();
    if (this.sectionId === '') return;
    this.collapsed = initialCollapsed(this.settings.get(sectionSettingKey(this.sectionId)), this.defaultOpen);
    this.toggleAttribute('collapsed', this.collapsed);
  }

  private toggle(): void {
    this.collapsed = !this.collapsed;
    this.toggleAttribute('collapsed', this.collapsed);
    if (this.sectionId !== '') this.settings.set(sectionSettingKey(this.sectionId), String(this.collapsed));
  }

  protected override render() {
    return html`<div
        class="section-header"
        role="button"
        tabindex="0"
        aria-expanded=${String(!this.collapsed)}
        @click=${() => this.toggle()}
        @keydown=${(event: KeyboardEvent) => {
          if (event.key !== 'Enter' && event.key !== ' ') return;
          event.preventDefault();
          this.toggle();
        }}
      >
        <span class="disclosure-triangle" aria-hidden="true">▶</span>
        <span class="section-title">${this.sectionTitle}</span>
      </div>
      <div class="section-content"><slot></slot></div>`;
  }
}

export function defineTeskSection(registry: CustomElementRegistry = customElements): void {
  if (!registry.get(TESK_SECTION_TAG)) registry.define(TESK_SECTION_TAG, TeskSection);
}

declare global {
  interface HTMLElementTagNameMap {
    'tesk-section': TeskSection;
  }
}
