// Pieces the controls share: var() references to a style table, the swallowed clicks of
// disabled and loading buttons, and the colour rules of the four button variants.
import { unsafeCSS, type CSSResult } from 'lit';
import { BUTTON_STATES, BUTTON_VARIANTS } from '../tokens/compound.ts';
import { kebab, type DefinedStyles, type StyleTable } from '../tokens/values.ts';

// A function that writes var(--<table>-<key>) for a key of the table.
export function varsOf<T extends StyleTable>(table: DefinedStyles<T>): (key: keyof T & string) => CSSResult {
  return (key) => unsafeCSS(`var(${table.vars[key]})`);
}

// A disabled or loading button-like host stops clicks on itself before any other listener
// (the listener is capturing and on the host, so it runs first) and cancels their default.
export function swallowClicksWhile(host: HTMLElement, blocked: () => boolean): void {
  host.addEventListener(
    'click',
    (event) => {
      if (!blocked()) return;
      event.stopImmediatePropagation();
      event.preventDefault();
    },
    { capture: true },
  );
}

const buttonVar = (variant: string, state: string, property: string) =>
  `var(--tolva-button-${variant}-${kebab(state)}-${kebab(property)})`;

// The button colours for `part` inside a host with a variant attribute. Unknown variants
// ("ghost") keep the action colours. Order gives the precedence: hover and pressed, then the
// selected (toggled) states, then disabled.
export function buttonColorRules(part: string): CSSResult {
  const declare = (variant: string, state: string) =>
    [
      `background: ${buttonVar(variant, state, 'bg')};`,
      `border-color: ${buttonVar(variant, state, 'borderColor')};`,
      `color: ${buttonVar(variant, state, 'text')};`,
      `opacity: ${buttonVar(variant, state, 'opacity')};`,
      `--tolva-icon-color: ${buttonVar(variant, state, 'iconColor')};`,
    ].join(' ');
  const rules: string[] = [];
  for (const variant of BUTTON_VARIANTS) {
    const host = (extra = '') =>
      variant === 'action' ? (extra ? `:host(${extra})` : ':host') : `:host([variant='${variant}']${extra})`;
    const selectors: Record<(typeof BUTTON_STATES)[number], string> = {
      default: `${host()} ${part}`,
      hover: `${host()} ${part}:hover`,
      pressed: `${host()} ${part}:active, ${host('[pressed]')} ${part}`,
      selected: `${host('[toggled]')} ${part}`,
      selectedHover: `${host('[toggled]')} ${part}:hover`,
      selectedPressed: `${host('[toggled]')} ${part}:active`,
      disabled: `${host('[disabled]')} ${part}, ${host('[loading]')} ${part}`,
    };
    for (const state of BUTTON_STATES) rules.push(`${selectors[state]} { ${declare(variant, state)} }`);
  }
  return unsafeCSS(rules.join('\n'));
}

export const CONTROL_SIZES = ['sm', 'md', 'lg', 'xl'] as const;
export type ControlSize = (typeof CONTROL_SIZES)[number];

// Host rules that set private variables from a table's per-size keys: `names` maps a
// variable (e.g. "--_height") to the key's suffix (e.g. "Height" for "smHeight"). md is the
// default; sizes the table lacks are skipped.
export function sizeVariableRules<T extends StyleTable>(
  table: DefinedStyles<T>,
  names: Readonly<Record<string, string>>,
  fallbackSize: ControlSize = 'md',
): CSSResult {
  const vars = table.vars as Readonly<Record<string, string>>;
  const block = (size: ControlSize) =>
    Object.entries(names)
      .filter(([, suffix]) => vars[`${size}${suffix}`] !== undefined)
      .map(([name, suffix]) => `${name}: var(${vars[`${size}${suffix}`]});`)
      .join(' ');
  const rules = [`:host { ${block(fallbackSize)} }`];
  for (const size of CONTROL_SIZES) rules.push(`:host([size='${size}']) { ${block(size)} }`);
  return unsafeCSS(rules.join('\n'));
}
