// Turns one style value into CSS text for a mode's semantics, recording every token it passes.
import { darken, lighten, withAlpha } from './color.ts';
import {
  BUTTON_PROPERTIES,
  compoundTables,
  CONTROL_PROPERTIES,
  MODAL_PROPERTIES,
  SURFACE_PROPERTIES,
  type CompoundValue,
} from './compound.ts';
import { isObject, lookupPrimitive, primitives, walkPath } from './primitives.ts';
import type { SemanticTokens } from './semantics.ts';
import { kebab, type PrimitiveRef, type SemanticRef } from './values.ts';

export type ResolutionLevel = 'plugin' | 'semantic' | 'primitive' | 'compound' | 'raw';

export interface ResolutionStep {
  level: ResolutionLevel;
  name: string;
  value: unknown;
  type?: string;
}

export interface ResolvedStyle {
  css: string;
  // The value before it became CSS text (a scale figure, a text style's size and weight ...).
  raw: unknown;
  chain: ResolutionStep[];
  // Values a single property cannot carry, such as the image of a background or border.
  additionalCSS?: Record<string, string>;
}

interface Resolution {
  css: string;
  raw?: unknown;
  additionalCSS?: Record<string, string>;
}

// One resolution's semantics and the chain it records.
class Resolver {
  readonly chain: ResolutionStep[] = [];
  constructor(readonly semantics: SemanticTokens) {}

  semantic(path: string): unknown {
    const value = walkPath(
      this.semantics,
      path,
      (p) => `Invalid semantic path: ${p}`,
      (p) => `Semantic not found: ${p}`,
    );
    this.chain.push({ level: 'semantic', name: path, value });
    return value;
  }

  primitive(path: string): unknown {
    const value = lookupPrimitive(path);
    this.chain.push({ level: 'primitive', name: path, value });
    return value;
  }

  // Follows references until a plain value is reached.
  deref(value: unknown): unknown {
    if (isPrimitiveRef(value)) return this.deref(this.primitive(value.path));
    if (isSemanticRef(value)) return this.deref(this.semantic(value.path));
    return value;
  }

  color(value: unknown): string {
    if (typeof value === 'string') {
      if (value.startsWith('#') || value.startsWith('rgb') || value === 'transparent') return value;
      if (!value.includes('.')) return value; // a CSS colour name
      const found = this.deref(this.semantic(value));
      if (typeof found === 'string') return found;
      if (isObject(found) && 'color' in found) {
        const member = this.deref(found.color);
        if (typeof member === 'string') return member;
      }
      throw new Error(`Cannot resolve color from semantic path: ${value}`);
    }
    if (isColorAdjustment(value)) return this.adjusted(value);
    if (isPrimitiveRef(value) || isSemanticRef(value)) {
      const found = this.deref(value);
      if (typeof found === 'string') return found;
      if (isObject(found) && 'color' in found) {
        const member = this.deref(found.color);
        if (typeof member === 'string') return member;
      }
    }
    throw new Error(`Cannot resolve color value: ${json(value)}`);
  }

  adjusted(adjustment: ColorAdjustmentShape): string {
    const base = this.color(adjustment.$semantic);
    if (typeof adjustment.opacity === 'number') return withAlpha(base, adjustment.opacity);
    if (typeof adjustment.darken === 'number') return darken(base, adjustment.darken);
    if (typeof adjustment.lighten === 'number') return lighten(base, adjustment.lighten);
    return base;
  }

  // A name of one of the mode's semantic scales, or a figure.
  semanticScale(scale: 'spacing' | 'radius' | 'blur' | 'duration', value: unknown): number {
    if (typeof value === 'number') return value;
    if (typeof value === 'string' && Object.hasOwn(this.semantics[scale], value)) {
      return Number(this.semantic(`${scale}.${value}`));
    }
    throw new Error(`Unknown scale value: ${describe(value)}`);
  }

  // A name of a primitive scale, or a figure.
  primitiveScale(scale: keyof typeof primitives, value: unknown, unknown: string): number {
    if (typeof value === 'number') return value;
    if (typeof value === 'string' && Object.hasOwn(primitives[scale], value)) {
      return Number(this.primitive(`${scale}.${value}`));
    }
    throw new Error(`${unknown}: ${describe(value)}`);
  }

  variant<G extends 'background' | 'border' | 'text' | 'shadow'>(
    group: G,
    name: unknown,
    unknown: string,
  ): SemanticTokens[G][keyof SemanticTokens[G]] {
    if (typeof name !== 'string' || !Object.hasOwn(this.semantics[group], name)) {
      throw new Error(`${unknown}: ${describe(name)}`);
    }
    return this.semantic(`${group}.${name}`) as SemanticTokens[G][keyof SemanticTokens[G]];
  }
}

type ColorAdjustmentShape = { $semantic: string; opacity?: number; darken?: number; lighten?: number };

export function resolveEntry(key: string, value: unknown, semantics: SemanticTokens): ResolvedStyle {
  const resolver = new Resolver(semantics);
  const first: ResolutionStep = { level: 'plugin', name: key, value };
  if (isObject(value) && '$type' in value && 'value' in value) first.type = String(value.$type);
  resolver.chain.push(first);
  const result = resolveValue(resolver, key, value);
  const resolved: ResolvedStyle = { css: result.css, raw: result.raw ?? result.css, chain: resolver.chain };
  if (result.additionalCSS) resolved.additionalCSS = result.additionalCSS;
  return resolved;
}

function resolveValue(r: Resolver, key: string, value: unknown): Resolution {
  if (isObject(value)) {
    if ('$raw' in value) {
      r.chain.push({ level: 'raw', name: 'escape', value: value.$raw });
      return { css: String(value.$raw), raw: value.$raw };
    }
    if (isPrimitiveRef(value)) {
      const found = r.primitive(value.path);
      return { css: String(found), raw: found };
    }
    if (isSemanticRef(value)) {
      const found = r.deref(r.semantic(value.path));
      if (typeof found === 'string') return { css: found };
      if (isObject(found) && 'color' in found) return { css: String(r.deref(found.color)), raw: found };
      return { css: String(found), raw: found };
    }
    if (value.$ref === 'compound' && typeof value.path === 'string') {
      return resolveCompoundPath(r, value.path);
    }
    if ('$type' in value && 'value' in value) return resolveTyped(r, String(value.$type), value.value);
  }
  throw new Error(`Invalid style value for "${key}": ${json(value)}`);
}

const px = (n: number) => `${n}px`;

function resolveTyped(r: Resolver, type: string, value: unknown): Resolution {
  switch (type) {
    case 'background':
      return resolveBackground(r, value);
    case 'backgroundImage': {
      const variant = r.variant('background', value, 'Unknown background variant');
      return { css: variant.image ?? 'none' };
    }
    case 'border':
      return resolveBorder(r, value);
    case 'shadow':
      return resolveShadow(r, value);
    case 'text':
      return resolveText(r, value);
    case 'radius':
    case 'spacing': {
      const n = r.semanticScale(type, value);
      return { css: px(n), raw: n };
    }
    case 'duration': {
      const n = r.semanticScale('duration', value);
      return { css: `${n}ms`, raw: n };
    }
    case 'blur': {
      const n = r.semanticScale('blur', value);
      return { css: n === 0 ? 'none' : `blur(${n}px)`, raw: n };
    }
    case 'opacity': {
      const n = resolveOpacity(r, value);
      return { css: String(n), raw: n };
    }
    case 'zIndex': {
      const n = r.primitiveScale('zIndex', value, 'Unknown z-index');
      return { css: String(n), raw: n };
    }
    case 'transition':
      return { css: resolveTransition(r, value) };
    case 'cursor':
      return { css: cursorKeyword(value) };
    case 'fontSize':
    case 'iconSize':
    case 'componentHeight':
    case 'borderWidth': {
      const [scale, unknown] = PIXEL_SCALES[type];
      const n = r.primitiveScale(scale, value, unknown);
      return { css: px(n), raw: n };
    }
    case 'fontWeight': {
      const n = r.primitiveScale('fontWeight', value, 'Unknown font weight');
      return { css: String(n), raw: n };
    }
    case 'lineHeight': {
      const n = r.primitiveScale('lineHeight', value, 'Unknown line height');
      return { css: String(n), raw: n };
    }
    case 'fontFamily':
    case 'letterSpacing': {
      if (typeof value === 'string' && Object.hasOwn(primitives[type], value)) {
        return { css: String(r.primitive(`${type}.${value}`)) };
      }
      return { css: String(value) };
    }
    case 'easing': {
      if (typeof value === 'string' && Object.hasOwn(r.semantics.easing, value)) {
        return { css: String(r.semantic(`easing.${value}`)) };
      }
      throw new Error(`Unknown scale value: ${describe(value)}`);
    }
    default:
      throw new Error(`Unknown style type: ${type}`);
  }
}

const PIXEL_SCALES = {
  fontSize: ['fontSize', 'Unknown font size'],
  iconSize: ['icon', 'Unknown icon size'],
  componentHeight: ['componentHeight', 'Unknown component height'],
  borderWidth: ['borderWidth', 'Unknown border width'],
} as const;

function resolveBackground(r: Resolver, value: unknown): Resolution {
  if (value === 'transparent') return { css: 'transparent' };
  if (typeof value === 'string') {
    const variant = r.variant('background', value, 'Unknown background variant');
    const color = r.color(variant.color);
    const result: Resolution = { css: variant.opacity < 1 ? withAlpha(color, variant.opacity) : color };
    if (variant.image && variant.image !== 'none') {
      result.additionalCSS = {
        image: variant.image,
        size: variant.imageSize ?? 'cover',
        position: variant.imagePosition ?? 'center',
        repeat: variant.imageRepeat ?? 'no-repeat',
      };
    }
    return result;
  }
  if (isObject(value)) {
    if (value.type === 'solid' && 'color' in value) {
      const alpha = typeof value.opacity === 'number' ? value.opacity : 1;
      return { css: withAlpha(r.color(value.color), alpha) };
    }
    if (value.type === 'gradient' && Array.isArray(value.stops)) {
      const stops = value.stops.map((stop: unknown) => {
        if (!isObject(stop)) throw new Error(`Invalid background style: ${json(value)}`);
        return `${r.color(stop.color)} ${stop.position}%`;
      });
      return { css: `linear-gradient(${gradientDirection(value.direction)}, ${stops.join(', ')})` };
    }
    if (value.type === 'image' && typeof value.url === 'string') {
      const size = pair(value.size, 'width', 'height') ?? 'cover';
      const position = pair(value.position, 'x', 'y') ?? 'center';
      const repeat =
        value.repeat === 'none' ? 'no-repeat' : value.repeat === 'tile' ? 'repeat' : (value.repeat ?? 'no-repeat');
      return { css: `url(${value.url}) ${position} / ${size} ${repeat}` };
    }
  }
  throw new Error(`Invalid background style: ${json(value)}`);
}

function gradientDirection(direction: unknown): string {
  if (typeof direction === 'number') return `${direction}deg`;
  const text = String(direction);
  return text.startsWith('to-') ? text.replaceAll('-', ' ') : text;
}

// {width, height} or {x, y} as "<a>px <b>px"; a text as it is; nothing when absent.
function pair(value: unknown, a: string, b: string): string | undefined {
  if (isObject(value)) return `${value[a]}px ${value[b]}px`;
  return value === undefined ? undefined : String(value);
}

interface BorderParts {
  style: unknown;
  width: unknown;
  color: unknown;
  image?: unknown;
  imageSlice?: unknown;
  imageFill?: unknown;
  imageRepeat?: unknown;
}

function resolveBorder(r: Resolver, value: unknown): Resolution {
  if (value === 'none') return { css: 'none' };
  if (typeof value === 'string') {
    return formatBorder(r, r.variant('border', value, 'Unknown border variant'));
  }
  if (isObject(value) && 'base' in value) {
    const base = r.variant('border', value.base, 'Unknown border base');
    const parts: BorderParts = { ...base };
    if (value.style !== undefined) parts.style = value.style;
    if (value.width !== undefined) parts.width = value.width;
    if (value.color !== undefined) parts.color = value.color;
    const opacity = typeof value.opacity === 'number' ? value.opacity : 1;
    return formatBorder(r, parts, opacity);
  }
  if (isObject(value) && 'style' in value && 'width' in value && 'color' in value) {
    return formatBorder(r, { style: value.style, width: value.width, color: value.color });
  }
  throw new Error(`Invalid border style: ${json(value)}`);
}

function formatBorder(r: Resolver, parts: BorderParts, opacity = 1): Resolution {
  const width = borderWidthOf(r, parts.width);
  if (typeof parts.image === 'string' && parts.image !== 'none') {
    const slice = parts.imageSlice ?? 1;
    const repeat = parts.imageRepeat ?? 'stretch';
    return {
      css: `${width}px solid transparent`,
      additionalCSS: { image: `${parts.image} ${slice}${parts.imageFill ? ' fill' : ''} ${repeat}` },
    };
  }
  if (parts.style === 'none') return { css: 'none' };
  return { css: `${width}px ${parts.style} ${withAlpha(r.color(parts.color), opacity)}` };
}

function borderWidthOf(r: Resolver, width: unknown): number {
  const found = r.deref(width);
  return r.primitiveScale('borderWidth', found, 'Unknown border width');
}

interface ShadowParts {
  x: unknown;
  y: unknown;
  blur: unknown;
  spread: unknown;
  color: unknown;
}

const shadowText = (s: ShadowParts, color: string) => `${s.x}px ${s.y}px ${s.blur}px ${s.spread}px ${color}`;

function resolveShadow(r: Resolver, value: unknown): Resolution {
  if (typeof value === 'string') {
    const scale = r.variant('shadow', value, 'Unknown shadow scale');
    return { css: shadowText(scale, withAlpha(r.color(scale.color), 0.25)) };
  }
  if (isObject(value) && 'base' in value) {
    const scale = r.variant('shadow', value.base, 'Unknown shadow base');
    const color = r.color(value.color ?? scale.color);
    const alpha = typeof value.opacity === 'number' ? value.opacity : 0.25;
    return { css: shadowText(scale, withAlpha(color, alpha)) };
  }
  if (isObject(value) && ['x', 'y', 'blur', 'spread', 'color'].every((k) => k in value)) {
    const parts = value as unknown as ShadowParts;
    return { css: shadowText(parts, r.color(parts.color)) };
  }
  throw new Error(`Unknown shadow scale: ${describe(value)}`);
}

function resolveText(r: Resolver, value: unknown): Resolution {
  if (typeof value === 'string') {
    return { css: r.color(r.variant('text', value, 'Unknown text variant')) };
  }
  if (isObject(value)) {
    const named = typeof value.color === 'string' && Object.hasOwn(r.semantics.text, value.color);
    const color =
      value.color === undefined
        ? r.color(r.semantic('text.primary'))
        : named
          ? r.color(r.variant('text', value.color, 'Unknown text variant'))
          : r.color(value.color);
    const raw: Record<string, unknown> = { color };
    if (value.size !== undefined) raw.size = r.primitiveScale('fontSize', value.size, 'Unknown font size');
    if (value.weight !== undefined) raw.weight = r.primitiveScale('fontWeight', value.weight, 'Unknown font weight');
    if (value.height !== undefined) raw.height = r.primitiveScale('lineHeight', value.height, 'Unknown line height');
    return { css: color, raw };
  }
  throw new Error(`Unknown text variant: ${describe(value)}`);
}

function resolveOpacity(r: Resolver, value: unknown): number {
  const key = typeof value === 'number' || typeof value === 'string' ? String(value) : undefined;
  if (key !== undefined && Object.hasOwn(primitives.opacity, key)) return Number(r.primitive(`opacity.${key}`));
  if (typeof value === 'number') return value <= 1 ? value : value / 100;
  throw new Error(`Unknown scale value: ${describe(value)}`);
}

function resolveTransition(r: Resolver, value: unknown): string {
  const parts =
    typeof value === 'string' ? { property: 'all', duration: value, easing: 'default' } : isObject(value) ? value : {};
  const property = parts.property ?? 'all';
  const durationMs = r.semanticScale('duration', parts.duration ?? 'base');
  const easingName = parts.easing ?? 'default';
  const easingCurve =
    typeof easingName === 'string' && Object.hasOwn(r.semantics.easing, easingName)
      ? String(r.semantic(`easing.${easingName}`))
      : String(easingName);
  const delay = parts.delay === undefined ? '' : ` ${r.semanticScale('duration', parts.delay)}ms`;
  return `${property} ${durationMs}ms ${easingCurve}${delay}`;
}

const CURSOR_KEYWORDS = new Set(['default', 'pointer', 'text', 'grab', 'grabbing', 'not-allowed', 'crosshair', 'move']);

function cursorKeyword(value: unknown): string {
  const text = String(value);
  if (CURSOR_KEYWORDS.has(text)) return text;
  const resize = /^resize-(n|s|e|w|ne|nw|se|sw)$/.exec(text);
  return resize ? `${resize[1]}-resize` : text;
}

// ---- compound tables --------------------------------------------------------------------

const COMPOUND_FORMATS = {
  button: { parts: 4, format: 'button.{variant}.{state}.{property}', properties: BUTTON_PROPERTIES },
  control: { parts: 3, format: 'control.{state}.{property}', properties: CONTROL_PROPERTIES },
  surface: { parts: 3, format: 'surface.{variant}.{property}', properties: SURFACE_PROPERTIES },
  modal: { parts: 2, format: 'modal.{property}', properties: MODAL_PROPERTIES },
} as const;

// A "button.…", "control.…", "surface.…" or "modal.…" path named by a style value.
function resolveCompoundPath(r: Resolver, path: string): Resolution {
  const parts = path.split('.');
  const kind = parts[0]!;
  if (!Object.hasOwn(COMPOUND_FORMATS, kind)) throw new Error(`Unknown compound semantic path: ${path}`);
  const shape = COMPOUND_FORMATS[kind as keyof typeof COMPOUND_FORMATS];
  if (parts.length !== shape.parts) {
    throw new Error(`Invalid ${kind} compound path: ${path}. Expected format: ${shape.format}`);
  }
  const property = parts[parts.length - 1]!;
  let table: unknown = compoundTables[kind as keyof typeof compoundTables];
  for (const part of parts.slice(1, -1)) {
    table = isObject(table) && Object.hasOwn(table, part) ? table[part] : undefined;
    if (!isObject(table)) throw new Error(`Compound semantic not found: ${path}`);
  }
  if (!(shape.properties as readonly string[]).includes(property)) {
    throw new Error(`Unknown ${kind} property: ${property}`);
  }
  const value = (table as Record<string, CompoundValue | undefined>)[property];
  r.chain.push({ level: 'compound', name: path, value });
  if (value === undefined) return { css: 'none' }; // a surface without blur
  if (kind === 'modal' && !isPrimitiveRef(value) && !isSemanticRef(value)) {
    throw new Error(`Modal property ${property} is not a SemanticRef or PrimitiveRef`);
  }
  const formatted = formatCompound(r, property, value, kind === 'button' || kind === 'control');
  return formatted.extraImage === undefined
    ? { css: formatted.css }
    : { css: formatted.css, additionalCSS: { image: formatted.extraImage } };
}

export interface FormattedCompound {
  css: string;
  extraImage?: string;
}

// Formats one compound table value as the generator writes it. Figures reached through a
// reference get their unit from the property, unless the caller wants them unitless.
function formatCompound(r: Resolver, property: string, value: CompoundValue, unitless = false): FormattedCompound {
  if (typeof value === 'number' || typeof value === 'string') return { css: String(value) };
  if (isColorAdjustment(value)) return { css: r.adjusted(value) };
  if (!isPrimitiveRef(value) && !isSemanticRef(value)) {
    throw new Error(`Cannot resolve compound property "${property}": ${json(value)}`);
  }
  const found = r.deref(value);
  if (typeof found === 'number') {
    if (unitless || property === 'opacity' || property === 'titleFontWeight') return { css: String(found) };
    if (property === 'transitionDuration') return { css: `${found}ms` };
    if (property === 'blur') return { css: found === 0 ? 'none' : `blur(${found}px)` };
    return { css: px(found) };
  }
  if (typeof found === 'string') return { css: found };
  if (isObject(found)) {
    if ('style' in found && 'width' in found && 'color' in found) {
      if (property === 'borderColor' || property === 'headerBorderColor') return { css: r.color(found.color) };
      const border = formatBorder(r, found as unknown as BorderParts);
      return border.additionalCSS ? { css: border.css, extraImage: border.additionalCSS.image } : { css: border.css };
    }
    if (['x', 'y', 'blur', 'spread', 'color'].every((k) => k in found)) {
      const shadow = found as unknown as ShadowParts;
      if (shadow.blur === 0) return { css: 'none' };
      return { css: shadowText(shadow, withAlpha(r.color(shadow.color), 0.25)) };
    }
    if ('color' in found) return { css: r.color(found.color) };
  }
  throw new Error(`Cannot resolve compound property "${property}": ${json(found)}`);
}

export interface CompoundDeclaration {
  name: string;
  css: string;
}

// Every compound variable in the sheet's order, with the extra "-image" variable a border
// image needs.
export function compoundDeclarations(semantics: SemanticTokens): CompoundDeclaration[] {
  const r = new Resolver(semantics);
  const out: CompoundDeclaration[] = [];
  const emit = (name: string, property: string, value: CompoundValue | undefined) => {
    if (value === undefined) {
      out.push({ name, css: 'none' });
      return;
    }
    const formatted = formatCompound(r, property, value);
    out.push({ name, css: formatted.css });
    if (formatted.extraImage !== undefined) out.push({ name: `${name}-image`, css: formatted.extraImage });
  };
  for (const [variant, states] of Object.entries(compoundTables.button)) {
    for (const [state, props] of Object.entries(states)) {
      for (const property of BUTTON_PROPERTIES) {
        emit(`--tolva-button-${kebab(variant)}-${kebab(state)}-${kebab(property)}`, property, props[property]);
      }
    }
  }
  for (const [state, props] of Object.entries(compoundTables.control)) {
    for (const property of CONTROL_PROPERTIES) {
      emit(`--tolva-control-${kebab(state)}-${kebab(property)}`, property, props[property]);
    }
  }
  for (const [variant, props] of Object.entries(compoundTables.surface)) {
    for (const property of SURFACE_PROPERTIES) {
      emit(
        `--tolva-surface-${kebab(variant)}-${kebab(property)}`,
        property,
        (props as Record<string, CompoundValue>)[property],
      );
    }
  }
  for (const property of MODAL_PROPERTIES) {
    emit(`--tolva-modal-${kebab(property)}`, property, compoundTables.modal[property]);
  }
  return out;
}

// ---- shapes -----------------------------------------------------------------------------

function isPrimitiveRef(value: unknown): value is PrimitiveRef {
  return isObject(value) && value.$ref === 'primitive' && typeof value.path === 'string';
}

function isSemanticRef(value: unknown): value is SemanticRef {
  return isObject(value) && value.$ref === 'semantic' && typeof value.path === 'string';
}

function isColorAdjustment(value: unknown): value is ColorAdjustmentShape {
  return isObject(value) && typeof value.$semantic === 'string';
}

function json(value: unknown): string {
  return JSON.stringify(value) ?? String(value);
}

function describe(value: unknown): string {
  return typeof value === 'string' ? value : json(value);
}
