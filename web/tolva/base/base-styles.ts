// Sheets every element adopts before its own: a reset, the host defaults and the utility
// classes that element templates use.
import { css, unsafeCSS } from 'lit';
import { tolvaElementStyles as element, tolvaScrollbarStyles as scrollbar } from './base-tables.ts';

const v = (name: string) => unsafeCSS(`var(${name})`);

export const resetStyles = css`
  *,
  *::before,
  *::after {
    box-sizing: border-box;
    margin: 0;
    user-select: none;
    -webkit-user-select: none;
  }
  img,
  picture,
  video,
  canvas,
  svg {
    display: block;
    max-width: 100%;
  }
  table {
    border-collapse: collapse;
  }
  ::-webkit-scrollbar {
    width: var(--tolva-scrollbar-width-spacing, 8px);
    height: var(--tolva-scrollbar-width-spacing, 8px);
  }
  ::-webkit-scrollbar-track {
    background: ${v(scrollbar.vars.trackColor)};
  }
  ::-webkit-scrollbar-thumb {
    background: ${v(scrollbar.vars.thumbColor)};
    border-radius: ${v(scrollbar.vars.thumbRadius)};
  }
  ::-webkit-scrollbar-thumb:hover {
    background: ${v(scrollbar.vars.thumbHoverColor)};
  }
  @supports not selector(::-webkit-scrollbar) {
    * {
      scrollbar-width: thin;
      scrollbar-color: ${v(scrollbar.vars.thumbColor)} ${v(scrollbar.vars.trackColor)};
    }
  }
`;

export const hostStyles = css`
  :host {
    box-sizing: border-box;
    font-family: ${v(element.vars.fontFamily)};
    font-size: ${v(element.vars.fontSize)};
    line-height: ${v(element.vars.lineHeight)};
    color: ${v(element.vars.textColor)};
    --tolva-logical-rotation: ;
    --tolva-inline-sign: 1;
    --tolva-inline-end-side: right;
  }
  :host(:dir(rtl)) {
    --tolva-logical-rotation: matrix(-1, 0, 0, 1, 0, 0);
    --tolva-inline-sign: -1;
    --tolva-inline-end-side: left;
  }
  :host([disabled]) {
    pointer-events: none;
    opacity: 0.6;
    cursor: not-allowed;
  }
  :host(:focus-visible) {
    outline: 2px solid ${v(element.vars.focusRing)};
    outline-offset: 2px;
  }
  :host(:focus:not(:focus-visible)) {
    outline: none;
  }
`;

export const utilityStyles = css`
  .tolva-button-reset {
    all: unset;
    display: inline-flex;
    align-items: center;
    justify-content: center;
    cursor: pointer;
    font: inherit;
  }
  .tolva-button-reset:disabled {
    cursor: not-allowed;
    opacity: 0.6;
  }
  .tolva-input-reset {
    all: unset;
    font: inherit;
    color: inherit;
  }
  .tolva-focus-ring:focus-visible {
    outline: 2px solid ${v(element.vars.focusRing)};
    outline-offset: 2px;
  }
  .tolva-transition {
    transition: all 200ms ease-out;
  }
  .tolva-transition-fast {
    transition: all 150ms ease-out;
  }
  .tolva-transition-slow {
    transition: all 300ms ease-out;
  }
  .tolva-sr-only {
    position: absolute;
    width: 1px;
    height: 1px;
    padding: 0;
    margin: -1px;
    overflow: hidden;
    clip: rect(0, 0, 0, 0);
    white-space: nowrap;
    border: 0;
  }
`;

export const baseStyles = [resetStyles, hostStyles, utilityStyles];
