// tolva-tabs and tolva-tab-panel: a tab header over stacked panels. The arrow keys follow the
// writing direction: in a right-to-left page ArrowLeft moves to the next tab.
import { css, html, nothing, type PropertyValues } from 'lit';
import { customElement, property } from 'lit/decorators.js';
import { TolvaElement } from '../base/tolva-element.ts';

export interface TabRecord {
  id: string;
  label: string;
  icon?: string;
}

@customElement('tolva-tab-panel')
export class TolvaTabPanel extends TolvaElement {
  static override styles = [
    TolvaElement.styles,
    css`
      :host {
        display: block;
        grid-area: 1 / 1;
        padding: 16px;
        opacity: 0;
        visibility: hidden;
        transition: opacity 200ms ease-out;
      }
      :host([active]) {
        opacity: 1;
        visibility: visible;
      }
    `,
  ];

  @property({ reflect: true }) name = '';
  @property({ type: Boolean, reflect: true }) active = false;

  override connectedCallback(): void {
    super.connectedCallback();
    this.setAttribute('role', 'tabpanel');
  }

  protected override updated(changed: PropertyValues): void {
    if (changed.has('name')) {
      this.id = `panel-${this.name}`;
      this.setAttribute('aria-labelledby', `tab-${this.name}`);
    }
    this.setAttribute('aria-hidden', this.active ? 'false' : 'true');
    this.tabIndex = this.active ? 0 : -1;
  }

  protected override render() {
    return html`<slot></slot>`;
  }
}

@customElement('tolva-tabs')
export class TolvaTabs extends TolvaElement {
  static override styles = [
    TolvaElement.styles,
    css`
      :host {
        display: flex;
        flex-direction: column;
      }
      .header {
        display: flex;
        gap: 4px;
        padding: 8px 12px;
        background: var(--tolva-surface-glass-bg);
        border-bottom: 1px solid color-mix(in srgb, var(--tolva-control-default-border-color) 10%, transparent);
      }
      .tab {
        position: relative;
      }
      .tab.active::after {
        content: '';
        position: absolute;
        left: 8px;
        right: 8px;
        bottom: -2px;
        height: 2px;
        background: color-mix(in srgb, var(--tolva-button-primary-default-bg) 30%, transparent);
      }
      .content {
        display: grid;
      }
    `,
  ];

  @property({ attribute: false }) tabs: TabRecord[] = [];
  @property({ attribute: 'active-tab' }) activeTab = '';

  override connectedCallback(): void {
    super.connectedCallback();
    if (!this.activeTab && this.tabs[0]) this.activeTab = this.tabs[0].id;
  }

  protected override willUpdate(changed: PropertyValues): void {
    if (changed.has('tabs') && !this.activeTab && this.tabs[0]) this.activeTab = this.tabs[0].id;
  }

  protected override updated(changed: PropertyValues): void {
    if (!changed.has('activeTab') || this.activeTab === '') return;
    this.markPanels();
    this.emitEvent('tolva-tabs-change', { tabId: this.activeTab });
  }

  private markPanels(): void {
    for (const panel of Array.from(this.querySelectorAll(':scope > tolva-tab-panel'))) {
      (panel as TolvaTabPanel).active = (panel as TolvaTabPanel).name === this.activeTab;
    }
  }

  private onKeyDown(event: KeyboardEvent): void {
    const index = this.tabs.findIndex((t) => t.id === this.activeTab);
    if (this.tabs.length === 0 || index < 0) return;
    const rtl = getComputedStyle(this).direction === 'rtl';
    const [previous, next] = rtl ? ['ArrowRight', 'ArrowLeft'] : ['ArrowLeft', 'ArrowRight'];
    let target: number;
    if (event.key === next) target = (index + 1) % this.tabs.length;
    else if (event.key === previous) target = (index - 1 + this.tabs.length) % this.tabs.length;
    else if (event.key === 'Home') target = 0;
    else if (event.key === 'End') target = this.tabs.length - 1;
    else return;
    event.preventDefault();
    this.activeTab = this.tabs[target]!.id;
    void this.updateComplete.then(() =>
      (this.renderRoot.querySelector(`#tab-${CSS.escape(this.activeTab)}`) as HTMLElement | null)?.focus(),
    );
  }

  protected override render() {
    return html`<div class="header" role="tablist" @keydown=${this.onKeyDown}>
        ${this.tabs.map((tab) => {
          const active = tab.id === this.activeTab;
          return html`<tolva-button
            id="tab-${tab.id}"
            class="tab ${active ? 'active' : ''}"
            size="sm"
            variant="ghost"
            role="tab"
            .label=${tab.label}
            icon=${tab.icon ?? nothing}
            aria-selected=${active ? 'true' : 'false'}
            aria-controls="panel-${tab.id}"
            tabindex=${active ? 0 : -1}
            @tolva-button-click=${() => (this.activeTab = tab.id)}
          ></tolva-button>`;
        })}
      </div>
      <div class="content"><slot @slotchange=${() => this.markPanels()}></slot></div>`;
  }
}

export function defineTolvaTabs(registry: CustomElementRegistry = customElements): void {
  if (!registry.get('tolva-tabs')) registry.define('tolva-tabs', TolvaTabs);
}
export function defineTolvaTabPanel(registry: CustomElementRegistry = customElements): void {
  if (!registry.get('tolva-tab-panel')) registry.define('tolva-tab-panel', TolvaTabPanel);
}

declare global {
  interface HTMLElementTagNameMap {
    'tolva-tabs': TolvaTabs;
    'tolva-tab-panel': TolvaTabPanel;
  }
}
