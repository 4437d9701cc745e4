// The kinds of value a style table may hold, the helpers that build them, and defineStyles.
// Every kind is a plain object so that tables stay data.

export interface PrimitiveRef {
  $ref: 'primitive';
  path: string;
}
export interface SemanticRef {
  $ref: 'semantic';
  path: string;
}
export interface CompoundRef {
  $ref: 'compound';
  path: string;
}
export interface RawValue {
  $raw: unknown;
}
export interface TypedStyleValue<T extends StyleType = StyleType, V = unknown> {
  $type: T;
  value: V;
}
export type ColorAdjustment =
  | { $semantic: string; opacity: number }
  | { $semantic: string; darken: number }
  | { $semantic: string; lighten: number };

export type StyleValue = PrimitiveRef | SemanticRef | CompoundRef | RawValue | TypedStyleValue;
export type StyleTable = Readonly<Record<string, StyleValue>>;

export const STYLE_TYPES = [
  'background',
  'backgroundImage',
  'border',
  'borderWidth',
  'shadow',
  'text',
  'radius',
  'spacing',
  'blur',
  'opacity',
  'duration',
  'easing',
  'zIndex',
  'transition',
  'cursor',
  'fontSize',
  'fontWeight',
  'lineHeight',
  'fontFamily',
  'letterSpacing',
  'iconSize',
  'componentHeight',
] as const;
export type StyleType = (typeof STYLE_TYPES)[number];

export const ref = (path: string): PrimitiveRef => ({ $ref: 'primitive', path });
export const semantic = (path: string): SemanticRef => ({ $ref: 'semantic', path });
export const raw = (value: unknown): RawValue => ({ $raw: value });

function typed<T extends StyleType>(type: T) {
  return (value: unknown): TypedStyleValue<T> => ({ $type: type, value });
}

export const background = typed('background');
export const backgroundImage = typed('backgroundImage');
export const border = typed('border');
export const borderWidth = typed('borderWidth');
export const shadow = typed('shadow');
export const text = typed('text');
export const radius = typed('radius');
export const spacing = typed('spacing');
export const blur = typed('blur');
export const opacity = typed('opacity');
export const duration = typed('duration');
export const easing = typed('easing');
export const zIndex = typed('zIndex');
export const cursor = typed('cursor');
export const fontSize = typed('fontSize');
export const fontWeight = typed('fontWeight');
export const lineHeight = typed('lineHeight');
export const fontFamily = typed('fontFamily');
export const letterSpacing = typed('letterSpacing');
export const iconSize = typed('iconSize');
export const componentHeight = typed('componentHeight');

// A bare string is a duration name or figure; the other parts take their defaults.
export function transition(value: unknown): TypedStyleValue<'transition'> {
  if (typeof value === 'string') {
    return { $type: 'transition', value: { property: 'all', duration: value, easing: 'default' } };
  }
  return { $type: 'transition', value };
}

// The helper of each style type, by name; the override language builds its values through these.
export const TYPED_HELPERS: Readonly<Record<StyleType, (value: unknown) => TypedStyleValue>> = {
  background,
  backgroundImage,
  border,
  borderWidth,
  shadow,
  text,
  radius,
  spacing,
  blur,
  opacity,
  duration,
  easing,
  zIndex,
  transition,
  cursor,
  fontSize,
  fontWeight,
  lineHeight,
  fontFamily,
  letterSpacing,
  iconSize,
  componentHeight,
};

export function isTypedValue(x: unknown): x is TypedStyleValue {
  return typeof x === 'object' && x !== null && '$type' in x && 'value' in x;
}

// The seven entries every labelled field shares.
export function fieldChrome() {
  return {
    fieldLabelFontSize: fontSize('sm'),
    fieldLabelFontWeight: fontWeight('medium'),
    fieldLabelColor: text('primary'),
    fieldLabelDisabledColor: text('secondary'),
    fieldErrorColor: semantic('state.error'),
    fieldHelperColor: text('secondary'),
    fieldGap: spacing('xs'),
  };
}

// "smPaddingY" -> "sm-padding-y", "bgSelected" -> "bg-selected", "URLField" -> "url-field".
// Digits stay joined to their neighbours.
export function kebab(key: string): string {
  return key
    .replace(/([A-Z]+)([A-Z][a-z])/g, '$1-$2')
    .replace(/([a-z])([A-Z])/g, '$1-$2')
    .toLowerCase();
}

export function variableName(pluginId: string, key: string): string {
  return `--${pluginId}-${kebab(key)}`;
}

export interface DefinedStyles<T extends StyleTable> {
  pluginId: string;
  styles: T;
  vars: { readonly [K in keyof T]: string };
}

// Names the variables of a table without registering it.
export function defineStyles<T extends StyleTable>(pluginId: string, styles: T): DefinedStyles<T> {
  const vars = Object.fromEntries(Object.keys(styles).map((key) => [key, variableName(pluginId, key)]));
  return { pluginId, styles, vars: vars as DefinedStyles<T>['vars'] };
}
