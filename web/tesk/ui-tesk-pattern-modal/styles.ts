// The pattern library dialog's style sheet. Its colours come from the properties panel's
// tokens (--tesk-properties-panel-*), with the dark look as fallbacks; the dialog is a fixed
// size so it never jumps as pages and categories change the tile count.
import { css } from 'lit';
import { patternGridStyles } from '../pattern-previews/api.ts';

const frameStyles = css`
  :host {
    display: contents;
  }
  .frame {
    display: grid;
    grid-template-columns: minmax(0, 1fr) minmax(0, 2fr) minmax(0, 1fr);
    gap: var(--tolva-space-4);
    width: min(920px, 94vw);
    height: min(600px, 82vh);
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
    color: var(--tesk-properties-panel-tab-text, rgba(255, 255, 255, 0.5));
    font: inherit;
    text-align: start;
    cursor: pointer;
  }
  .category:hover {
    color: var(--tesk-properties-panel-tab-hover-text, rgba(255, 255, 255, 0.8));
    background: rgba(255, 255, 255, 0.06);
  }
  .category[data-active] {
    color: var(--tesk-properties-panel-tab-active-text, rgba(255, 255, 255, 0.9));
    background: var(--tesk-properties-panel-tab-active-bg, rgba(255, 255, 255, 0.1));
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
    color: var(--tesk-properties-panel-panel-text-muted, rgba(255, 255, 255, 0.6));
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
    border-inline-start: 1px solid var(--tesk-properties-panel-section-divider, rgba(255, 255, 255, 0.08));
  }
  .info-empty {
    margin: auto 0;
    text-align: center;
    color: var(--tesk-properties-panel-panel-text-muted, rgba(255, 255, 255, 0.6));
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
    color: var(--tesk-properties-panel-panel-text-muted, rgba(255, 255, 255, 0.6));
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
      width: min(560px, 92vw);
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
      border-top: 1px solid var(--tesk-properties-panel-section-divider, rgba(255, 255, 255, 0.08));
    }
  }
`;

const recoveryStyles = css`
  .recovery-body {
    display: flex;
    flex-direction: column;
    gap: var(--tolva-space-3);
    width: min(560px, 86vw);
    max-height: 70vh;
    font-size: var(--tolva-text-sm);
  }
  .recovery-source {
    overflow-wrap: anywhere;
  }
  .recovery-list {
    display: flex;
    flex-direction: column;
    gap: var(--tolva-space-1);
    overflow-y: auto;
    min-height: 0;
  }
  .recovery-row {
    display: grid;
    grid-template-columns: auto 56px minmax(0, 1fr);
    gap: var(--tolva-space-2);
    align-items: center;
    padding: var(--tolva-space-1) var(--tolva-space-2);
    border-radius: var(--tolva-radius-sm);
    background: rgba(255, 255, 255, 0.04);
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
    color: var(--tesk-properties-panel-panel-text-muted, rgba(255, 255, 255, 0.6));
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
