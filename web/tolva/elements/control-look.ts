// The field look of text-like controls (input, textarea, select trigger): the compound
// control colours for hover, active, focus, invalid, readonly and disabled.
import { unsafeCSS } from 'lit';

const c = (state: string, property: string) => `var(--tolva-control-${state}-${property})`;
const look = (state: string) =>
  `background: ${c(state, 'bg')}; border-color: ${c(state, 'border-color')}; color: ${c(state, 'text')}; opacity: ${c(state, 'opacity')};`;

// `box` is the bordered part; `focused` selects it while focused (or armed, or open).
export function controlLookRules(box: string, focused: string) {
  return unsafeCSS(`
    ${box} { ${look('default')} border-width: 1px; border-style: solid; transition-property: background, border-color, color, opacity, transform, box-shadow; transition-duration: 150ms; transition-timing-function: ease-out; }
    ${box}:hover { ${look('hover')} }
    ${box}:active { ${look('active')} }
    ${focused} { ${look('focus')} box-shadow: 0 0 0 1px ${c('focus', 'focus-ring')}; }
    :host([invalid]) ${box} { ${look('invalid')} }
    :host([invalid]) ${focused} { ${look('invalid-focus')} box-shadow: 0 0 0 1px ${c('invalid-focus', 'focus-ring')}; }
    :host([readonly]) ${box} { ${look('readonly')} }
    :host([disabled]) ${box} { ${look('disabled')} }
  `);
}
