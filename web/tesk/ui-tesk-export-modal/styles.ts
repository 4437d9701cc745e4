// Style sheets: the labelled settings rows the dialogs share, and the export dialog's own sheet.
import { css } from 'lit';

export const settingsRowStyles = css`
  .prop-label {
    display: flex;
    align-items: center;
    gap: 6px;
    min-width: 0;
    flex-shrink: 1;
    white-space: nowrap;
    font-size: var(--tolva-text-xs, 12px);
    color: var(--tesk-properties-panel-panel-text-muted, rgba(255, 255, 255, 0.6));
  }
  .prop-label .label-text {
    overflow: hidden;
    text-overflow: ellipsis;
  }
  .prop-label::after {
    content: '';
    flex: 1;
    border-bottom: 1px dashed currentColor;
    opacity: 0.4;
  }
  .chart-grid {
    display: grid;
    grid-template-columns: 6.5em 1fr 6.5em 1fr;
    gap: var(--tolva-space-2, 8px);
    align-items: center;
  }
  .chart-cell {
    display: contents;
  }
  .chart-cell tolva-input,
  .chart-cell tolva-select {
    --tolva-control-height: 28px;
    height: 28px;
    font-size: 12px;
  }
  .chart-row {
    grid-column: 1 / -1;
    display: grid;
    grid-template-columns: subgrid;
    align-items: center;
  }
  .chart-row > tolva-select,
  .chart-row > tolva-slider {
    grid-column: 2 / -1;
  }
  .chart-row > tolva-select {
    --tolva-control-height: 28px;
    height: 28px;
    font-size: 12px;
  }
  /* A titled group of settings rows. */
  .group {
    display: flex;
    flex-direction: column;
    gap: var(--tolva-space-1, 4px);
  }
  .group.chart-grid {
    display: grid;
    row-gap: var(--tolva-space-1, 4px);
    /* Labels as wide as their words up to almost half the row, then on two lines: a dialog's
       labels run far longer in some languages than in English. */
    grid-template-columns: fit-content(45%) 1fr 6.5em 1fr;
  }
  .group.chart-grid .prop-label {
    min-inline-size: 6.5em;
    white-space: normal;
  }
  .group-title {
    font-size: var(--tolva-text-xs, 12px);
    font-weight: 600;
    letter-spacing: 0.04em;
    text-transform: uppercase;
    opacity: 0.7;
  }
`;

export const exportModalStyles = css`
  :host {
    display: contents;
  }
  .body {
    display: grid;
    grid-template-columns: minmax(0, 1fr) 260px;
    gap: var(--tolva-space-4, 16px);
    width: min(calc(78 * var(--tolva-vw, 1vw)), 880px);
  }
  .preview {
    display: flex;
    flex-direction: column;
    /* "safe": content wider or taller than the pane starts at its edge and scrolls, instead
       of being cut off on both sides. */
    align-items: safe center;
    justify-content: safe center;
    gap: var(--tolva-space-2, 8px);
    min-width: 0;
    min-height: 320px;
    max-height: calc(60 * var(--tolva-vh, 1vh));
    overflow: auto;
    padding: var(--tolva-space-3, 12px);
    border-radius: var(--tolva-radius-md, 8px);
    background-color: transparent;
    background-image: repeating-conic-gradient(rgba(128, 128, 128, 0.12) 0% 25%, transparent 0% 50%);
    background-size: 32px 32px;
  }
  /* Tiled pages stack at a readable width and the pane scrolls through them. */
  .preview.tiled {
    justify-content: flex-start;
  }
  .preview canvas.png {
    direction: ltr;
    max-width: min(100%, var(--preview-width, 100%));
    max-height: calc(56 * var(--tolva-vh, 1vh));
    width: auto;
    height: auto;
    box-shadow: 0 2px 12px rgba(0, 0, 0, 0.35);
  }
  .preview .document {
    width: 100%;
    max-height: min(calc(58 * var(--tolva-vh, 1vh)), 640px);
    object-fit: contain;
    border: none;
    border-radius: var(--tolva-radius-sm, 4px);
    background: #ffffff;
  }
  .preview .pdf-page {
    direction: ltr;
    flex: none;
    max-height: calc(56 * var(--tolva-vh, 1vh));
    max-width: min(100%, var(--preview-width, 100%));
    width: auto;
    height: auto;
    border-radius: var(--tolva-radius-sm, 4px);
    background: #ffffff;
    box-shadow: 0 2px 12px rgba(0, 0, 0, 0.35);
  }
  .preview.tiled .pdf-page {
    max-height: none;
    width: min(100%, var(--preview-width, 100%));
  }
  .preview .building {
    display: flex;
    flex-direction: column;
    align-items: center;
    gap: var(--tolva-space-1, 4px);
  }
  .preview progress {
    width: 12em;
    max-width: 100%;
  }
  .settings {
    display: flex;
    flex-direction: column;
    gap: var(--tolva-space-3, 12px);
  }
  .wide {
    grid-column: 1 / -1;
  }
  .formats {
    display: grid;
    grid-template-columns: repeat(3, 1fr);
    gap: var(--tolva-space-1, 4px);
  }
  .readout {
    font-size: var(--tolva-text-xs, 12px);
    opacity: 0.65;
    line-height: 1.5;
  }
  .warning {
    font-size: var(--tolva-text-xs, 12px);
    line-height: 1.5;
    color: var(--tesk-save-modal-error-text, #ef5350);
  }
  .actions {
    display: flex;
    flex-direction: column;
    gap: var(--tolva-space-2, 8px);
    margin-top: auto;
  }
`;
