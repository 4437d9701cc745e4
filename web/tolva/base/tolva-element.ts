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

  // Keeps Tab and Shift+Tab among the focusable elements of the element's own tree (slotted
  // content and the shadow trees inside it included, in the order they show) and focuses
  // the first one on the next frame. The list is taken at each key, so content that renders
  // after the call takes part.
  trapFocus(): void {
    this.m_focusBeforeTrap = deepActiveElement(this.ownerDocument);
    this.removeTrapHandler();
    this.m_trapHandler = (event: KeyboardEvent) => {
      if (event.key !== 'Tab') return;
      const focusable = this.focusableElements();
      const first = focusable[0];
      const last = focusable[focusable.length - 1];
      if (!first || !last) return;
      const active = deepActiveElement(this.ownerDocument);
      if (event.shiftKey && active === first) {
        event.preventDefault();
        last.focus();
      } else if (!event.shiftKey && active === last) {
        event.preventDefault();
        first.focus();
      }
    };
    this.addEventListener('keydown', this.m_trapHandler);
    // Content rendered by this frame counts; with nothing focusable the trap goes away.
    const handler = this.m_trapHandler;
    requestAnimationFrame(() => {
      if (this.m_trapHandler !== handler) return;
      const first = this.focusableElements()[0];
      if (first) first.focus();
      else this.removeTrapHandler();
    });
  }

  // The focusable elements of the element's rendered tree, in composed order.
  focusableElements(): HTMLElement[] {
    const found: HTMLElement[] = [];
    collectFocusable(this.renderRoot as ParentNode, found);
    return found;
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

// The focused element itself, looking through shadow roots.
function deepActiveElement(doc: Document): Element | null {
  let active = doc.activeElement;
  while (active?.shadowRoot?.activeElement) active = active.shadowRoot.activeElement;
  return active;
}

function collectFocusable(node: ParentNode, found: HTMLElement[]): void {
  for (const child of Array.from(node.children)) {
    if (child instanceof HTMLSlotElement) {
      for (const assigned of child.assignedElements({ flatten: true })) visit(assigned, found);
    } else {
      visit(child, found);
    }
  }
}

function visit(element: Element, found: HTMLElement[]): void {
  if (element instanceof HTMLElement && element.matches(FOCUSABLE) && !element.matches(':disabled')) {
    found.push(element);
  }
  if (element.shadowRoot) collectFocusable(element.shadowRoot, found);
  else collectFocusable(element, found);
}
