// tolva-icon: one icon of the fixed icon table, by name. The markup comes only from the
// generated table; the name is never more than a key.
import { css, html, nothing, unsafeCSS } from 'lit';
import { property } from 'lit/decorators.js';
import { unsafeHTML } from 'lit/directives/unsafe-html.js';
import { TolvaElement } from '../base/tolva-element.ts';
import { ICON_TABLE } from '../icons/icon-table.generated.ts';
import { defineStyles, semantic, iconSize, text } from '../tokens/index.ts';

export const tolvaIconStyles = defineStyles('tolva-icon', {
  sm: iconSize(16),
  md: iconSize(20),
  lg: iconSize(24),
  xl: iconSize(32),
  primary: text('primary'),
  secondary: text('secondary'),
  accent: text('accent'),
  negative: semantic('state.error'),
});

const v = (key: keyof typeof tolvaIconStyles.vars) => unsafeCSS(`var(${tolvaIconStyles.vars[key]})`);

export function iconMarkup(name: string): string | undefined {
  return ICON_TABLE.get(`svg_${name}`);
}

export class TolvaIcon extends TolvaElement {
  static override styles = [
    TolvaElement.styles,
    css`
      :host {
        display: inline-flex;
        align-items: center;
        justify-content: center;
        flex-shrink: 0;
        width: var(--tolva-icon-size, ${v('md')});
        height: var(--tolva-icon-size, ${v('md')});
        color: ${v('primary')};
      }
      :host([size='sm']) {
        width: ${v('sm')};
        height: ${v('sm')};
      }
      :host([size='lg']) {
        width: ${v('lg')};
        height: ${v('lg')};
      }
      :host([size='xl']) {
        width: ${v('xl')};
        height: ${v('xl')};
      }
      :host([color='secondary']) {
        color: ${v('secondary')};
      }
      :host([color='accent']) {
        color: ${v('accent')};
      }
      :host([color='negative']) {
        color: ${v('negative')};
      }
      span {
        display: contents;
      }
      svg {
        display: block;
        width: 100%;
        height: 100%;
        flex-shrink: 0;
        max-width: none;
        color: var(--tolva-icon-color, currentColor);
        fill: currentColor;
        stroke: none;
      }
    `,
  ];

  @property({ reflect: true }) size: 'sm' | 'md' | 'lg' | 'xl' = 'md';
  @property() icon = '';
  @property() label = '';
  @property({ reflect: true }) color: 'primary' | 'secondary' | 'accent' | 'negative' = 'primary';

  protected override render() {
    if (!this.icon) return nothing;
    const markup = iconMarkup(this.icon);
    if (markup === undefined) {
      throw new Error(`[@tolva/ui-component-core-library/tolva-icon] Icon with name "${this.icon}" not found.`);
    }
    return html`<span role="img" aria-label=${this.label || nothing}>${unsafeHTML(markup)}</span>`;
  }
}

export function defineTolvaIcon(registry: CustomElementRegistry = customElements): void {
  if (!registry.get('tolva-icon')) registry.define('tolva-icon', TolvaIcon);
}

declare global {
  interface HTMLElementTagNameMap {
    'tolva-icon': TolvaIcon;
  }
}
