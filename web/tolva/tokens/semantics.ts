// The two semantic tables, one per theme mode. Colours are primitive references so that the
// resolution chain shows where each comes from.
import { deepFreeze, primitives } from './primitives.ts';
import { ref, type PrimitiveRef } from './values.ts';

export type ThemeMode = 'light' | 'dark';
export const THEME_MODES: readonly ThemeMode[] = ['light', 'dark'];

type Color = PrimitiveRef | string;
type Scale = Readonly<Record<string, number | string>>;

export interface BackgroundVariant {
  color: Color;
  opacity: number;
  image: string;
  imageSize: string;
  imagePosition: string;
  imageRepeat: string;
}
export interface BorderVariant {
  style: string;
  width: PrimitiveRef | number;
  color: Color;
  image: string;
  imageSlice: number;
  imageFill: boolean;
  imageRepeat: string;
}
export interface ShadowValue {
  x: number;
  y: number;
  blur: number;
  spread: number;
  color: Color;
}

export interface SemanticTokens {
  background: Record<'primary' | 'secondary' | 'accent' | 'negative', BackgroundVariant>;
  text: Record<'primary' | 'secondary' | 'accent' | 'negative' | 'onAccent', Color>;
  border: Record<'primary' | 'secondary' | 'accent' | 'negative', BorderVariant>;
  state: Record<'success' | 'warning' | 'error' | 'info', Color>;
  spacing: Scale;
  radius: Scale;
  blur: Scale;
  duration: Scale;
  easing: Scale;
  shadow: Record<'none' | 'xs' | 'sm' | 'base' | 'md' | 'lg' | 'xl' | '2xl' | '3xl', ShadowValue>;
  focus: { ring: { width: number; offset: number; color: Color } };
}

const backgroundVariant = (path: string): BackgroundVariant => ({
  color: ref(`colors.${path}`),
  opacity: 1,
  image: 'none',
  imageSize: 'cover',
  imagePosition: 'center',
  imageRepeat: 'no-repeat',
});

const borderVariant = (path: string): BorderVariant => ({
  style: 'solid',
  width: ref('borderWidth.thin'),
  color: ref(`colors.${path}`),
  image: 'none',
  imageSlice: 1,
  imageFill: false,
  imageRepeat: 'stretch',
});

const shadowOf = (x: number, y: number, blur: number, spread: number): ShadowValue => ({
  x,
  y,
  blur,
  spread,
  color: ref('colors.black'),
});

const shadows: SemanticTokens['shadow'] = {
  none: { x: 0, y: 0, blur: 0, spread: 0, color: ref('colors.transparent') },
  xs: shadowOf(0, 1, 2, 0),
  sm: shadowOf(0, 1, 3, 0),
  base: shadowOf(0, 2, 4, -1),
  md: shadowOf(0, 4, 6, -2),
  lg: shadowOf(0, 8, 16, -4),
  xl: shadowOf(0, 12, 24, -6),
  '2xl': shadowOf(0, 16, 32, -8),
  '3xl': shadowOf(0, 24, 48, -12),
};

const c = (path: string) => ref(`colors.${path}`);

export const darkSemantics: SemanticTokens = deepFreeze({
  background: {
    primary: backgroundVariant('gray.900'),
    secondary: backgroundVariant('gray.800'),
    accent: backgroundVariant('blue.500'),
    negative: backgroundVariant('white'),
  },
  text: {
    primary: c('gray.50'),
    secondary: c('gray.200'),
    accent: c('blue.400'),
    negative: c('gray.900'),
    onAccent: c('white'),
  },
  border: {
    primary: borderVariant('gray.700'),
    secondary: borderVariant('gray.600'),
    accent: borderVariant('blue.500'),
    negative: borderVariant('gray.300'),
  },
  state: { success: c('green.500'), warning: c('yellow.500'), error: c('red.500'), info: c('blue.400') },
  spacing: primitives.spacing,
  radius: primitives.radius,
  blur: primitives.blur,
  duration: primitives.duration,
  easing: primitives.easing,
  shadow: shadows,
  focus: { ring: { width: 2, offset: 2, color: c('blue.500') } },
});

export const lightSemantics: SemanticTokens = deepFreeze({
  background: {
    primary: backgroundVariant('white'),
    secondary: backgroundVariant('gray.100'),
    accent: backgroundVariant('blue.500'),
    negative: backgroundVariant('gray.900'),
  },
  text: {
    primary: c('gray.900'),
    secondary: c('gray.600'),
    accent: c('blue.600'),
    negative: c('white'),
    onAccent: c('white'),
  },
  border: {
    primary: borderVariant('gray.200'),
    secondary: borderVariant('gray.300'),
    accent: borderVariant('blue.500'),
    negative: borderVariant('gray.700'),
  },
  state: { success: c('green.600'), warning: c('yellow.600'), error: c('red.600'), info: c('blue.600') },
  // The scales are the dark table's own objects.
  spacing: darkSemantics.spacing,
  radius: darkSemantics.radius,
  blur: darkSemantics.blur,
  duration: darkSemantics.duration,
  easing: darkSemantics.easing,
  shadow: shadows,
  focus: { ring: { width: 2, offset: 2, color: c('blue.600') } },
});

export const builtInSemantics = (mode: ThemeMode): SemanticTokens =>
  mode === 'light' ? lightSemantics : darkSemantics;
