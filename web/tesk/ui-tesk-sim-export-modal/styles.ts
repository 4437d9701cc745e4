// The simulation export dialog's own sheet; its option rows use the shared settings-row sheet.
// Sizes by the window go through the design system's window units (--tolva-vw, --tolva-vh):
// viewport units in a shadow tree stay at the window's first size in the desktop's webview.
import { css } from 'lit';

export const simExportModalStyles = css`
  :host {
    display: contents;
  }
  .body {
    display: grid;
    grid-template-columns: minmax(0, 2fr) minmax(0, 1fr);
    gap: var(--tolva-space-4, 16px);
    width: min(calc(78 * var(--tolva-vw, 1vw)), 880px);
    box-sizing: border-box;
  }
  .preview {
    height: min(calc(60 * var(--tolva-vh, 1vh)), 480px);
    display: flex;
    align-items: center;
    justify-content: center;
    overflow: hidden;
    border-radius: var(--tolva-radius-md, 8px);
    background: #ffffff;
    color: #555;
    font-size: var(--tolva-text-sm, 13px);
  }
  .preview img {
    max-width: 100%;
    max-height: 100%;
    object-fit: contain;
  }
  .settings {
    display: flex;
    flex-direction: column;
    gap: var(--tolva-space-3, 12px);
    min-width: 0;
  }
  .group-title {
    grid-column: 1 / -1;
  }
  .kinds {
    display: grid;
    grid-template-columns: 1fr 1fr;
    gap: var(--tolva-space-1, 4px);
  }
  .actions {
    display: flex;
    flex-direction: column;
    gap: var(--tolva-space-2, 8px);
    margin-top: auto;
  }
  @media (max-width: 768px) {
    .body {
      grid-template-columns: minmax(0, 1fr);
    }
    .preview {
      height: calc(40 * var(--tolva-vh, 1vh));
    }
  }
`;
