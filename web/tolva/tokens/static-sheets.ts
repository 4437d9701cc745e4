// The two sheets whose text never changes: the layer variables and the root token scale.
import { primitives } from './primitives.ts';

export function zIndexSheetText(): string {
  const lines = Object.entries(primitives.zIndex).map(([name, value]) => `  --z-${name}: ${value};`);
  return `:root {\n${lines.join('\n')}\n}`;
}

const ROOT_TOKENS: ReadonlyArray<readonly [string, Readonly<Record<string, string>>]> = [
  [
    'space',
    {
      0: '0px',
      '0-5': '2px',
      1: '4px',
      '1-5': '6px',
      2: '8px',
      '2-5': '10px',
      3: '12px',
      '3-5': '14px',
      4: '16px',
      '4-5': '18px',
      6: '24px',
      8: '32px',
      12: '48px',
      16: '64px',
    },
  ],
  [
    'radius',
    {
      none: '0px',
      xs: '2px',
      sm: '4px',
      base: '6px',
      md: '8px',
      lg: '12px',
      xl: '16px',
      '2xl': '24px',
      full: '9999px',
    },
  ],
  ['text', { xs: '11px', sm: '12px', base: '13px', md: '14px', lg: '16px', xl: '18px', '2xl': '20px', '3xl': '24px' }],
  ['text-weight', { normal: '400', medium: '500', semibold: '600', bold: '700' }],
  ['text-leading', { none: '1', tight: '1.25', normal: '1.5', relaxed: '1.75' }],
  ['text-family', { sans: primitives.fontFamily.sans, mono: primitives.fontFamily.mono }],
  [
    'text-tracking',
    {
      tighter: '-0.05em',
      tight: '-0.025em',
      normal: '0',
      wide: '0.025em',
      wider: '0.05em',
      widest: '0.1em',
    },
  ],
  // A scale of its own, not the primitive icon scale.
  ['icon-size', { xs: '12px', sm: '16px', base: '18px', md: '20px', lg: '24px', xl: '32px' }],
  ['border-width', { hairline: '0.5px', thin: '1px', medium: '2px', thick: '4px' }],
];

// Steps are listed in scale order; JavaScript would put the integer-like keys first.
const SPACE_ORDER = ['0', '0-5', '1', '1-5', '2', '2-5', '3', '3-5', '4', '4-5', '6', '8', '12', '16'];

export function rootTokenSheetText(): string {
  const lines: string[] = [];
  for (const [group, steps] of ROOT_TOKENS) {
    const order = group === 'space' ? SPACE_ORDER : Object.keys(steps);
    for (const step of order) lines.push(`  --tolva-${group}-${step}: ${steps[step]};`);
  }
  lines.push('  --tolva-logical-rotation: ;', '  --tolva-inline-sign: 1;', '  --tolva-inline-end-side: right;');
  const rtl = [
    '  --tolva-logical-rotation: matrix(-1, 0, 0, 1, 0, 0);',
    '  --tolva-inline-sign: -1;',
    '  --tolva-inline-end-side: left;',
  ];
  return `:root {\n${lines.join('\n')}\n}\n:root[dir="rtl"] {\n${rtl.join('\n')}\n}`;
}
