// tolva-icon-selection-button-group: a radio group over its slotted icon buttons. A child's
// key is its value attribute, else its icon.
import { css, html, type PropertyValues } from 'lit';
import { customElement, property } from 'lit/decorators.js';
import { TolvaElement } from '../base/tolva-element.ts';
import type { TolvaIconButton } from './tolva-icon-button.ts';

@customElement('tolva-icon-selection-button-group')
export class TolvaIconSelectionButtonGroup extends TolvaElement {
  static override styles = [
    TolvaElement.styles,
    css`
      :host {
        display: inline-flex;
        gap: 4px;
      }
    `,
  ];

  @property() selected = '';
  @property() name = 'icon-selection-group';
  @property({
    converter: { fromAttribute: (value: string | null) => value !== 'false' },
  })
  required = true;

  constructor() {
    super();
    this.addEventListener('tolva-icon-button-click', (event) => {
      const child = (event as CustomEvent)
        .composedPath()
        .find((node): node is TolvaIconButton => node instanceof HTMLElement && node.parentElement === this);
      if (!child) return;
      event.stopPropagation();
      const key = keyOf(child);
      if (key === this.selected && this.required) return;
      const previousSelected = this.selected;
      this.selected = key === this.selected ? '' : key;
      this.updateChildren();
      this.emitEvent('tolva-selection-change', { selected: this.selected, previousSelected, name: this.name });
    });
  }

  override connectedCallback(): void {
    super.connectedCallback();
    this.setAttribute('role', 'radiogroup');
    this.setAttribute('aria-label', this.name);
  }

  private get children_(): TolvaIconButton[] {
    return Array.from(this.children).filter((c): c is TolvaIconButton => c.localName === 'tolva-icon-button');
  }

  protected override firstUpdated(): void {
    const first = this.children_[0];
    if (this.required && this.selected === '' && first) this.selected = keyOf(first);
    this.updateChildren();
  }

  protected override updated(changed: PropertyValues): void {
    if (changed.has('selected') || changed.has('disabled')) this.updateChildren();
    if (changed.has('name')) this.setAttribute('aria-label', this.name);
  }

  private updateChildren(): void {
    for (const child of this.children_) {
      const on = keyOf(child) === this.selected;
      child.selectionItem = true;
      child.toggled = on;
      child.setAttribute('aria-pressed', String(on));
      child.setAttribute('role', 'radio');
      child.setAttribute('aria-checked', String(on));
      child.toggleAttribute('disabled', this.disabled);
    }
  }

  protected override render() {
    return html`<slot @slotchange=${() => this.updateChildren()}></slot>`;
  }
}

function keyOf(child: Element): string {
  return child.getAttribute('value') ?? (child as TolvaIconButton).icon ?? '';
}

export function defineTolvaIconSelectionButtonGroup(registry: CustomElementRegistry = customElements): void {
  if (!registry.get('tolva-icon-selection-button-group')) {
    registry.define('tolva-icon-selection-button-group', TolvaIconSelectionButtonGroup);
  }
}

declare global {
  interface HTMLElementTagNameMap {
    'tolva-icon-selection-button-group': TolvaIconSelectionButtonGroup;
  }
}
