// The base class of every design-system element: an open shadow root that delegates focus
// (or none with the attribute no-shadow), the shared base sheets, composed events and a
// focus trap for dialogs.
import { LitElement, type CSSResultGroup } from 'lit';
import { property } from 'lit/decorators.js';
import { baseStyles } from './base-styles.ts';

const FOCUSABLE = 'button, [href], input, select, textarea, [tabindex]:not([tabindex="-1"])';

export class TolvaElement extends LitElement {
  static override shadowRootOptions: ShadowRootInit = {
    ...LitElement.shadowRootOptions,
    mode: 'open',
    delegatesFocus: true,
  };
  static override styles: CSSResultGroup = baseStyles;

  @property({ type: Boolean, reflect: true }) disabled = false;

  private m_focusBeforeTrap: Element | null = null;
  private m_trapHandler: ((event: KeyboardEvent) => void) | undefined;

  // With no-shadow the template renders into the element itself, without the element's sheets.
  protected override createRenderRoot(): HTMLElement | DocumentFragment {
    return this.hasAttribute('no-shadow') ? this : super.createRenderRoot();
  }

  override connectedCallback(): void {
    super.connectedCallback();
    this.classList.add(this.localName);
  }

  override disconnectedCallback(): void {
    super.disconnectedCallback();
    this.removeTrapHandler();
  }

  // Dispatches an event that bubbles across shadow boundaries; options override those.
  emitEvent<T>(name: string, detail?: T, options: CustomEventInit<T> = {}): boolean {
    return this.dispatchEvent(
      new CustomEvent<T>(name, { bubbles: true, composed: true, cancelable: false, detail, ...options }),
    );
  }

  getCSSProperty(name: string, fallback?: string): string {
    const value = getComputedStyle(this).getPropertyValue(name).trim();
    return value || fallback || '';
  }

  setCSSProperty(name: string, value: string): void {
    this.style.setProperty(name, value);
  }

  // Keeps Tab and Shift+Tab among the focusable elements of the element's own tree and
  // focuses the first one on the next frame.
  trapFocus(): void {
    this.m_focusBeforeTrap = this.ownerDocument.activeElement;
    const root = this.renderRoot as ParentNode;
    const focusable = Array.from(root.querySelectorAll<HTMLElement>(FOCUSABLE));
    if (focusable.length === 0) return;
    this.removeTrapHandler();
    const first = focusable[0]!;
    const last = focusable[focusable.length - 1]!;
    this.m_trapHandler = (event: KeyboardEvent) => {
      if (event.key !== 'Tab') return;
      const active = this.shadowRoot?.activeElement ?? this.ownerDocument.activeElement;
      if (event.shiftKey && active === first) {
        event.preventDefault();
        last.focus();
      } else if (!event.shiftKey && active === last) {
        event.preventDefault();
        first.focus();
      }
    };
    this.addEventListener('keydown', this.m_trapHandler);
    requestAnimationFrame(() => first.focus());
  }

  releaseFocus(): void {
    this.removeTrapHandler();
    const previous = this.m_focusBeforeTrap;
    this.m_focusBeforeTrap = null;
    if (previous instanceof HTMLElement && previous.isConnected) previous.focus();
  }

  private removeTrapHandler(): void {
    if (this.m_trapHandler) this.removeEventListener('keydown', this.m_trapHandler);
    this.m_trapHandler = undefined;
  }
}
