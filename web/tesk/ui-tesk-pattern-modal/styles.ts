// The pattern library dialog's style sheet. Its colours come from the properties panel's
// tokens (--tesk-properties-panel-*). Without them (a page without the panel) the fallbacks
// are the text colour at the panel's dark-look strengths, so both themes stay readable. The
// dialog is a fixed size so it never jumps as pages and categories change the tile count.
// Sizes by the window go through the design system's window units (--tolva-vw, --tolva-vh):
// viewport units in a shadow tree stay at the window's first size in the desktop's webview.
import { css } from 'lit';
import { patternGridStyles } from '../pattern-previews/api.ts';

const frameStyles = css`
  :host {
    display: contents;
  }
  .frame {
    box-sizing: border-box;
    display: grid;
    grid-template-columns: minmax(0, 1fr) minmax(0, 2fr) minmax(0, 1fr);
    gap: var(--tolva-space-4);
    width: min(920px, calc(94 * var(--tolva-vw, 1vw)), var(--tolva-modal-room-width, 100vw));
    height: min(600px, calc(82 * var(--tolva-vh, 1vh)));
    font-size: var(--tolva-text-sm);
  }
  .nav {
    display: flex;
    flex-direction: column;
    gap: var(--tolva-space-3);
    min-height: 0;
  }
  .categories {
    display: flex;
    flex-direction: column;
    gap: 2px;
    overflow-y: auto;
    min-height: 0;
  }
  .category {
    position: relative;
    padding: 5px 10px;
    border: none;
    border-radius: var(--tolva-radius-sm);
    background: transparent;
    color: var(--tesk-properties-panel-tab-text, color-mix(in srgb, currentColor 50%, transparent));
    font: inherit;
    text-align: start;
    cursor: pointer;
  }
  .category:hover {
    color: var(--tesk-properties-panel-tab-hover-text, color-mix(in srgb, currentColor 80%, transparent));
    background: color-mix(in srgb, currentColor 6%, transparent);
  }
  .category[data-active] {
    color: var(--tesk-properties-panel-tab-active-text, color-mix(in srgb, currentColor 90%, transparent));
    background: var(--tesk-properties-panel-tab-active-bg, color-mix(in srgb, currentColor 10%, transparent));
  }
  .category[data-active]::before {
    content: '';
    position: absolute;
    inset-block: 0;
    inset-inline-start: 0;
    width: 2px;
    background: var(--tesk-properties-panel-tab-active-border, #4ade80);
  }
  .actions {
    display: flex;
    flex-direction: column;
    gap: var(--tolva-space-2);
    margin-top: auto;
  }
  .pair {
    display: flex;
    gap: var(--tolva-space-2);
  }
  .pair > * {
    flex: 1;
  }
  .error-line,
  .disabled-reason {
    font-size: var(--tolva-text-xs);
    color: var(--tesk-properties-panel-panel-text-muted, color-mix(in srgb, currentColor 60%, transparent));
    overflow-wrap: anywhere;
  }
  .grid-column {
    overflow-y: auto;
    min-height: 0;
  }
  .grid-column .pattern-grid {
    grid-template-columns: repeat(4, minmax(0, 1fr));
    grid-auto-rows: auto;
    align-content: start;
  }
  .info {
    display: flex;
    flex-direction: column;
    gap: var(--tolva-space-2);
    min-height: 0;
    overflow-y: auto;
    padding-inline-start: var(--tolva-space-4);
    border-inline-start: 1px solid
      var(--tesk-properties-panel-section-divider, color-mix(in srgb, currentColor 8%, transparent));
  }
  .info-empty {
    margin: auto 0;
    text-align: center;
    color: var(--tesk-properties-panel-panel-text-muted, color-mix(in srgb, currentColor 60%, transparent));
  }
  .preview {
    width: 100%;
    max-width: 160px;
    margin: 0 auto;
  }
  .info-title {
    font-size: var(--tolva-text-md);
    font-weight: 600;
    overflow-wrap: anywhere;
  }
  .fact-label {
    font-size: var(--tolva-text-xs);
    text-transform: uppercase;
    letter-spacing: 0.04em;
    color: var(--tesk-properties-panel-panel-text-muted, color-mix(in srgb, currentColor 60%, transparent));
  }
  .fact-value {
    overflow-wrap: anywhere;
  }
  .info-buttons {
    display: flex;
    flex-direction: column;
    gap: var(--tolva-space-2);
    margin-top: auto;
  }
  @media (max-width: 860px) {
    .frame {
      grid-template-columns: minmax(0, 1fr);
      width: min(560px, calc(92 * var(--tolva-vw, 1vw)));
      height: auto;
    }
    .actions,
    .info-buttons {
      margin-top: 0;
    }
    .info {
      padding-inline-start: 0;
      padding-top: var(--tolva-space-4);
      border-inline-start: none;
      border-top: 1px solid
        var(--tesk-properties-panel-section-divider, color-mix(in srgb, currentColor 8%, transparent));
    }
  }
`;

const recoveryStyles = css`
  .recovery-body {
    box-sizing: border-box;
    display: flex;
    flex-direction: column;
    gap: var(--tolva-space-3);
    width: min(560px, calc(86 * var(--tolva-vw, 1vw)));
    max-height: calc(70 * var(--tolva-vh, 1vh));
    font-size: var(--tolva-text-sm);
  }
  .recovery-source {
    overflow-wrap: anywhere;
  }
  /* Only the rows in view are drawn: each row is one fixed stride tall (RECOVERY_ROW_STRIDE). */
  .recovery-list {
    overflow-y: auto;
    min-height: 0;
  }
  .recovery-rows {
    position: relative;
  }
  .recovery-row {
    box-sizing: border-box;
    height: 60px;
    margin-block-end: 4px;
    display: grid;
    grid-template-columns: auto 56px minmax(0, 1fr);
    gap: var(--tolva-space-2);
    align-items: center;
    padding: var(--tolva-space-1) var(--tolva-space-2);
    border-radius: var(--tolva-radius-sm);
    background: color-mix(in srgb, currentColor 4%, transparent);
  }
  /* The row's name is the checkbox's label for assistive technology; the text column shows it. */
  .row-check {
    --tolva-checkbox-max-width: 16px;
    --tolva-checkbox-flex-wrap: nowrap;
    overflow: hidden;
  }
  .recovery-name {
    font-weight: 600;
    overflow: hidden;
    text-overflow: ellipsis;
    white-space: nowrap;
  }
  .recovery-status {
    font-size: var(--tolva-text-xs);
    color: var(--tesk-properties-panel-panel-text-muted, color-mix(in srgb, currentColor 60%, transparent));
  }
  .recovery-row[data-status='present'] .recovery-status {
    color: var(--tesk-properties-panel-tab-active-border, #4ade80);
  }
  .recovery-footer {
    display: flex;
    align-items: center;
    gap: var(--tolva-space-2);
  }
  .grow {
    flex: 1;
  }
`;

export const patternModalStyles = [patternGridStyles, frameStyles, recoveryStyles];
