// The token engine's public face: helpers and pure functions, and the per-page TolvaTheme.
export {
  background,
  backgroundImage,
  blur,
  border,
  borderWidth,
  componentHeight,
  cursor,
  defineStyles,
  duration,
  easing,
  fieldChrome,
  fontFamily,
  fontSize,
  fontWeight,
  iconSize,
  isTypedValue,
  kebab,
  letterSpacing,
  lineHeight,
  opacity,
  radius,
  raw,
  ref,
  semantic,
  shadow,
  spacing,
  text,
  transition,
  variableName,
  zIndex,
  type ColorAdjustment,
  type CompoundRef,
  type DefinedStyles,
  type PrimitiveRef,
  type RawValue,
  type SemanticRef,
  type StyleTable,
  type StyleType,
  type StyleValue,
  type TypedStyleValue,
} from './values.ts';
export { primitives, lookupPrimitive } from './primitives.ts';
export { darkSemantics, lightSemantics, type SemanticTokens, type ThemeMode } from './semantics.ts';
export type { ResolutionStep, ResolvedStyle } from './resolver.ts';
export type { AuditReport } from './audit.ts';
export { getValidHelpers, isDSLSyntax, parseDSL, ParseError, type ParseResult } from './override-language.ts';
export { StyleOverrideStore, type OverrideResult, type StyleOverride } from './override-store.ts';
export { unsafeStyleValueReason } from './css-value-safety.ts';
export { createTolvaTheme, TolvaTheme, tolvaThemeOf, type TolvaThemeOptions } from './theme.ts';
