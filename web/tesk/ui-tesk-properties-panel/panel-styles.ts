// Styles every tab of the properties panel shares: the two-column field grid (a muted label
// with a dashed leader, then its control), the On/Off toggle buttons and colour swatches.
// Colours come from the panel's style table (--tesk-properties-panel-*) with dark fallbacks.
import { LitElement, css } from 'lit';

// A click on a tab's text leaves the focus where it was; it must not land in the first field
// (where the tracker keys and the panel's own keys would stop working).
export const tabShadowRootOptions: ShadowRootInit = { ...LitElement.shadowRootOptions, delegatesFocus: false };

export const panelSharedStyles = css`
  .fields {
    display: grid;
    grid-template-columns: auto minmax(0, 1fr) auto minmax(0, 1fr);
    gap: 6px 8px;
    align-items: center;
  }
  .fields .span {
    grid-column: 1 / -1;
    display: grid;
    grid-template-columns: auto minmax(0, 1fr);
    gap: 8px;
    align-items: center;
  }
  .label {
    display: flex;
    align-items: center;
    gap: 4px;
    color: var(--tesk-properties-panel-panel-text-muted, rgba(255, 255, 255, 0.7));
    font-size: 0.85em;
    white-space: nowrap;
  }
  .label::after {
    content: '';
    flex: 1;
    min-width: 8px;
    border-bottom: 1px dashed var(--tesk-properties-panel-section-divider, rgba(255, 255, 255, 0.2));
  }
  button.toggle {
    font: inherit;
    color: var(--tesk-properties-panel-panel-text, #ffffff);
    background: transparent;
    border: 1px solid var(--tesk-properties-panel-toggle-border, rgba(255, 255, 255, 0.7));
    border-radius: 4px;
    padding: 2px 8px;
    cursor: pointer;
  }
  button.toggle:hover {
    border-color: var(--tesk-properties-panel-toggle-hover-border, #ffffff);
  }
  button.toggle[aria-pressed='true'] {
    background: var(--tesk-properties-panel-toggle-on-bg, rgba(76, 175, 80, 0.15));
    border-color: var(--tesk-properties-panel-toggle-on-border, #4caf50);
    color: var(--tesk-properties-panel-toggle-on-text, #4caf50);
  }
  button:disabled {
    opacity: 0.5;
    cursor: not-allowed;
  }
  .swatch {
    inline-size: 24px;
    block-size: 24px;
    padding: 0;
    border-radius: 4px;
    border: 1px solid var(--tesk-properties-panel-swatch-border, rgba(255, 255, 255, 0.2));
    cursor: pointer;
  }
  .swatch:hover {
    border-color: var(--tesk-properties-panel-swatch-hover-border, rgba(255, 255, 255, 0.5));
  }
  .swatch[aria-pressed='true'] {
    border: 2px solid var(--tesk-properties-panel-swatch-active-border, #ffffff);
  }
`;
