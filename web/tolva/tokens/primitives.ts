// The fixed scales and colour ramps every style value finally comes down to.

const RAMP_STEPS = ['50', '100', '200', '300', '400', '500', '600', '700', '800', '900', '950'] as const;
export type RampStep = (typeof RAMP_STEPS)[number];
export type Ramp = Readonly<Record<RampStep, string>>;

function ramp(values: string): Ramp {
  const hexes = values.split(' ');
  return Object.freeze(Object.fromEntries(RAMP_STEPS.map((step, i) => [step, hexes[i]]))) as Ramp;
}

// Deep-freezes a constant table so no caller can edit the shared primitives.
export function deepFreeze<T extends object>(table: T): T {
  for (const value of Object.values(table)) {
    if (typeof value === 'object' && value !== null && !Object.isFrozen(value)) deepFreeze(value);
  }
  return Object.freeze(table);
}

export const primitives = deepFreeze({
  colors: {
    white: '#ffffff',
    black: '#000000',
    transparent: 'transparent',
    gray: ramp('#f9fafb #f3f4f6 #e5e7eb #d1d5db #9ca3af #6b7280 #4b5563 #374151 #1f2937 #111827 #030712'),
    blue: ramp('#eff6ff #dbeafe #bfdbfe #93c5fd #60a5fa #3b82f6 #2563eb #1d4ed8 #1e40af #1e3a8a #172554'),
    red: ramp('#fef2f2 #fee2e2 #fecaca #fca5a5 #f87171 #ef4444 #dc2626 #b91c1c #991b1b #7f1d1d #450a0a'),
    green: ramp('#f0fdf4 #dcfce7 #bbf7d0 #86efac #4ade80 #22c55e #16a34a #15803d #166534 #14532d #052e16'),
    yellow: ramp('#fefce8 #fef9c3 #fef08a #fde047 #facc15 #eab308 #ca8a04 #a16207 #854d0e #713f12 #422006'),
    orange: ramp('#fff7ed #ffedd5 #fed7aa #fdba74 #fb923c #f97316 #ea580c #c2410c #9a3412 #7c2d12 #431407'),
    purple: ramp('#faf5ff #f3e8ff #e9d5ff #d8b4fe #c084fc #a855f7 #9333ea #7e22ce #6b21a8 #581c87 #3b0764'),
    pink: ramp('#fdf2f8 #fce7f3 #fbcfe8 #f9a8d4 #f472b6 #ec4899 #db2777 #be185d #9d174d #831843 #500724'),
    teal: ramp('#f0fdfa #ccfbf1 #99f6e4 #5eead4 #2dd4bf #14b8a6 #0d9488 #0f766e #115e59 #134e4a #042f2e'),
    cyan: ramp('#ecfeff #cffafe #a5f3fc #67e8f9 #22d3ee #06b6d4 #0891b2 #0e7490 #155e75 #164e63 #083344'),
  },
  spacing: { none: 0, xs: 4, sm: 8, base: 12, md: 16, lg: 24, xl: 32, '2xl': 48, '3xl': 64 },
  radius: { none: 0, xs: 2, sm: 4, base: 6, md: 8, lg: 12, xl: 16, '2xl': 24, '3xl': 9999, full: 9999 },
  blur: { none: 0, xs: 2, sm: 4, base: 8, md: 12, lg: 16, xl: 24, '2xl': 40, '3xl': 64 },
  opacity: {
    0: 0,
    5: 0.05,
    10: 0.1,
    20: 0.2,
    30: 0.3,
    40: 0.4,
    50: 0.5,
    60: 0.6,
    70: 0.7,
    80: 0.8,
    90: 0.9,
    100: 1,
  },
  borderWidth: { none: 0, hairline: 0.5, thin: 1, base: 1, medium: 2, thick: 4 },
  fontSize: { none: 0, xs: 11, sm: 12, base: 13, md: 14, lg: 16, xl: 18, '2xl': 20, '3xl': 24 },
  fontWeight: { normal: 400, medium: 500, semibold: 600, bold: 700 },
  lineHeight: { none: 1, tight: 1.25, normal: 1.5, relaxed: 1.75 },
  fontFamily: {
    sans: '-apple-system, BlinkMacSystemFont, "Segoe UI", Roboto, "Helvetica Neue", Arial, sans-serif',
    mono: 'SF Mono, Monaco, "Cascadia Code", "Roboto Mono", Consolas, "Liberation Mono", Menlo, monospace',
  },
  letterSpacing: {
    tighter: '-0.05em',
    tight: '-0.025em',
    normal: '0',
    wide: '0.025em',
    wider: '0.05em',
    widest: '0.1em',
  },
  duration: {
    none: 0,
    xs: 50,
    sm: 100,
    base: 150,
    md: 200,
    lg: 300,
    xl: 400,
    '2xl': 500,
    '3xl': 700,
    '4xl': 1000,
    '5xl': 1500,
    '6xl': 2000,
  },
  easing: {
    default: 'cubic-bezier(0.4, 0, 0.2, 1)',
    in: 'cubic-bezier(0.4, 0, 1, 1)',
    out: 'cubic-bezier(0, 0, 0.2, 1)',
    inOut: 'cubic-bezier(0.4, 0, 0.2, 1)',
    bounce: 'cubic-bezier(0.68, -0.55, 0.265, 1.55)',
  },
  zIndex: { base: 0, dropdown: 100, sticky: 150, overlay: 200, popover: 300, modal: 400, tooltip: 500, toast: 600 },
  icon: { sm: 16, md: 24, lg: 32 },
  componentHeight: { sm: 28, md: 36, lg: 44 },
});

export type Primitives = typeof primitives;

// Walks a dotted path through a nested table. Every level before the last must be an object;
// the last must exist. The two failure texts differ per table, so the caller names them.
export function walkPath(
  table: unknown,
  path: string,
  invalidPath: (path: string) => string,
  notFound: (path: string) => string,
): unknown {
  const parts = path.split('.');
  let level: unknown = table;
  for (const part of parts.slice(0, -1)) {
    level = isObject(level) && Object.hasOwn(level, part) ? level[part] : undefined;
    // A reference stands for a value, not for a level of the table.
    if (!isObject(level) || '$ref' in level) throw new Error(invalidPath(path));
  }
  const leaf = parts[parts.length - 1]!;
  if (!isObject(level) || !Object.hasOwn(level, leaf) || level[leaf] === undefined) {
    throw new Error(notFound(path));
  }
  return level[leaf];
}

export function lookupPrimitive(path: string): unknown {
  return walkPath(
    primitives,
    path,
    (p) => `Invalid primitive path: ${p}`,
    (p) => `Primitive not found: ${p}`,
  );
}

export function isObject(value: unknown): value is Record<string, unknown> {
  return typeof value === 'object' && value !== null;
}
