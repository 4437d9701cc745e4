// tesk-ops-popover-body: the content of an operations popover with its own styles. An open
// tolva-popover moves its children to a layer on the page's body, out of the tab's shadow
// root and its styles; this element carries the styles along and draws the template it is
// given.
import { LitElement, css, nothing, type TemplateResult } from 'lit';
import { panelSharedStyles } from './panel-styles.ts';

export const OPS_POPOVER_BODY_TAG = 'tesk-ops-popover-body';

export class TeskOpsPopoverBody extends LitElement {
  static override properties = { content: { attribute: false } };

  static override styles = [
    panelSharedStyles,
    css`
      :host {
        display: flex;
        flex-direction: column;
        gap: 8px;
        color: var(--tesk-properties-panel-panel-text, #ffffff);
        font-size: var(--tolva-text-sm, 13px);
      }
      .title {
        font-weight: 700;
      }
      .note,
      .muted {
        font-size: var(--tolva-text-xs, 12px);
        color: var(--tesk-properties-panel-panel-text-muted, rgba(255, 255, 255, 0.7));
      }
      .cells {
        display: grid;
        gap: 3px;
        overflow-y: auto;
      }
      .cell {
        box-sizing: border-box;
        aspect-ratio: 1;
        display: flex;
        align-items: center;
        justify-content: center;
        padding: 3px;
        font: inherit;
        color: inherit;
        background: transparent;
        border: 1px solid var(--tesk-properties-panel-swatch-border, rgba(255, 255, 255, 0.2));
        border-radius: 4px;
        cursor: pointer;
        min-width: 0;
        overflow: hidden;
      }
      .cell:hover {
        border-color: var(--tesk-properties-panel-swatch-hover-border, rgba(255, 255, 255, 0.5));
      }
      .cell[aria-pressed='true'] {
        outline: 2px solid var(--tesk-properties-panel-toggle-on-border, #4caf50);
        outline-offset: -1px;
      }
      .cell[data-disallowed] {
        opacity: 0.25;
        cursor: not-allowed;
      }
      .cell .text-symbol {
        font-size: 12px;
        max-inline-size: 100%;
        overflow: hidden;
        text-overflow: ellipsis;
        white-space: nowrap;
      }
      .cell .unknown-id {
        font-size: 9px;
        overflow-wrap: anywhere;
      }
      .colours {
        display: grid;
        grid-template-columns: repeat(8, 24px);
        gap: 3px;
      }
      .colour {
        inline-size: 24px;
        block-size: 24px;
        padding: 0;
        border: 1px solid var(--tesk-properties-panel-swatch-border, rgba(255, 255, 255, 0.2));
        border-radius: 4px;
        cursor: pointer;
      }
      .colour[aria-pressed='true'] {
        outline: 2px solid var(--tesk-properties-panel-toggle-on-border, #4caf50);
        outline-offset: 1px;
      }
      .choice {
        display: flex;
        gap: 8px;
        align-items: flex-start;
      }
      .chosen {
        display: flex;
        flex-direction: column;
        gap: 4px;
      }
      .big-swatch {
        inline-size: 51px;
        block-size: 51px;
        padding: 0;
        border: 1px solid var(--tesk-properties-panel-swatch-border, rgba(255, 255, 255, 0.2));
        border-radius: 4px;
        cursor: pointer;
      }
      .catalog {
        inline-size: 51px;
        block-size: 20px;
        padding: 0;
        font: inherit;
        font-size: 10px;
        color: inherit;
        background: transparent;
        border: 1px solid var(--tesk-properties-panel-swatch-border, rgba(255, 255, 255, 0.2));
        border-radius: 4px;
        cursor: pointer;
      }
      .modes {
        display: flex;
        gap: 4px;
      }
      input[type='number'] {
        font: inherit;
        color: inherit;
        background: transparent;
        border: 1px solid var(--tesk-properties-panel-swatch-border, rgba(255, 255, 255, 0.2));
        border-radius: 4px;
        padding: 3px 6px;
        inline-size: 6em;
      }
    `,
  ];

  declare content: TemplateResult | null;

  constructor() {
    super();
    this.content = null;
  }

  protected override render() {
    return this.content ?? nothing;
  }
}

export function defineOpsPopoverBody(registry: CustomElementRegistry = customElements): void {
  if (!registry.get(OPS_POPOVER_BODY_TAG)) registry.define(OPS_POPOVER_BODY_TAG, TeskOpsPopoverBody);
}

declare global {
  interface HTMLElementTagNameMap {
    'tesk-ops-popover-body': TeskOpsPopoverBody;
  }
}
