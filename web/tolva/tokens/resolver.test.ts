import { test } from 'node:test';
import assert from 'node:assert/strict';
import { darken, lighten, withAlpha } from './color.ts';
import { lookupPrimitive } from './primitives.ts';
import { resolveEntry } from './resolver.ts';
import { darkSemantics, lightSemantics } from './semantics.ts';
import {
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
  zIndex,
} from './values.ts';

const dark = (value: unknown) => resolveEntry('key', value, darkSemantics);

test('typed values, references and raw values resolve to CSS text (dark mode)', () => {
  const cases: [unknown, string, Record<string, string>?][] = [
    [raw('calc(1px + 2px)'), 'calc(1px + 2px)'],
    [ref('colors.blue.500'), '#3b82f6'],
    [ref('spacing.md'), '16'],
    [semantic('state.error'), '#ef4444'],
    [semantic('background.accent'), '#3b82f6'],
    [semantic('spacing.sm'), '8'],
    [{ $ref: 'compound', path: 'button.primary.hover.bg' }, 'rgb(53, 117, 221)'],
    [{ $ref: 'compound', path: 'button.action.disabled.opacity' }, '0.5'],
    [{ $ref: 'compound', path: 'surface.glass.blur' }, 'blur(16px)'],
    [{ $ref: 'compound', path: 'surface.primary.blur' }, 'none'],
    [{ $ref: 'compound', path: 'surface.primary.shadow' }, '0px 8px 16px -4px rgba(0, 0, 0, 0.25)'],
    [{ $ref: 'compound', path: 'control.invalid.focusRing' }, '#ef4444'],
    [{ $ref: 'compound', path: 'modal.transitionDuration' }, '100ms'],
    [background('transparent'), 'transparent'],
    [background('secondary'), '#1f2937'],
    [background({ type: 'solid', color: 'background.accent', opacity: 0.2 }), 'rgba(59, 130, 246, 0.2)'],
    [background({ type: 'solid', color: semantic('text.primary') }), '#f9fafb'],
    [background({ type: 'solid', color: 'tomato', opacity: 0.5 }), 'tomato'],
    [
      background({
        type: 'gradient',
        direction: 90,
        stops: [
          { color: '#000000', position: 0 },
          { color: 'state.error', position: 100 },
        ],
      }),
      'linear-gradient(90deg, #000000 0%, #ef4444 100%)',
    ],
    [background({ type: 'gradient', direction: 'to-right', stops: [] }), 'linear-gradient(to right, )'],
    [
      background({
        type: 'image',
        url: 'data:image/png;base64,AA',
        size: { width: 4, height: 8 },
        position: { x: 1, y: 2 },
        repeat: 'tile',
      }),
      'url(data:image/png;base64,AA) 1px 2px / 4px 8px repeat',
    ],
    [background({ type: 'image', url: '/a.png', repeat: 'none' }), 'url(/a.png) center / cover no-repeat'],
    [backgroundImage('primary'), 'none'],
    [border('none'), 'none'],
    [border('primary'), '1px solid #374151'],
    [border({ base: 'accent', width: 2, opacity: 0.5 }), '2px solid rgba(59, 130, 246, 0.5)'],
    [border({ base: 'primary', style: 'none' }), 'none'],
    [border({ style: 'dashed', width: 'medium', color: 'state.warning' }), '2px dashed #eab308'],
    [shadow('none'), '0px 0px 0px 0px transparent'],
    [shadow('md'), '0px 4px 6px -2px rgba(0, 0, 0, 0.25)'],
    [shadow({ base: 'sm', color: '#ff0000', opacity: 0.5 }), '0px 1px 3px 0px rgba(255, 0, 0, 0.5)'],
    [shadow({ x: 1, y: 2, blur: 3, spread: 4, color: '#ff0000' }), '1px 2px 3px 4px #ff0000'],
    [text('secondary'), '#e5e7eb'],
    [text({ size: 'lg', weight: 'bold' }), '#f9fafb'],
    [text({ color: 'accent' }), '#60a5fa'],
    [radius('lg'), '12px'],
    [radius(3), '3px'],
    [spacing(2), '2px'],
    [duration('lg'), '300ms'],
    [blur('lg'), 'blur(16px)'],
    [blur(0), 'none'],
    [opacity(60), '0.6'],
    [opacity(0.35), '0.35'],
    [opacity(35), '0.35'],
    [opacity(1), '1'],
    [opacity('50'), '0.5'],
    [zIndex('modal'), '400'],
    [zIndex(7), '7'],
    [transition('lg'), 'all 300ms cubic-bezier(0.4, 0, 0.2, 1)'],
    [
      transition({ property: 'opacity', duration: 120, easing: 'out', delay: 'xs' }),
      'opacity 120ms cubic-bezier(0, 0, 0.2, 1) 50ms',
    ],
    [transition({ easing: 'linear' }), 'all 150ms linear'],
    [cursor('resize-ne'), 'ne-resize'],
    [cursor('not-allowed'), 'not-allowed'],
    [cursor('zoom-in'), 'zoom-in'],
    [fontSize('lg'), '16px'],
    [iconSize('md'), '24px'],
    [componentHeight('sm'), '28px'],
    [borderWidth('hairline'), '0.5px'],
    [fontWeight('semibold'), '600'],
    [lineHeight('tight'), '1.25'],
    [
      fontFamily('mono'),
      'SF Mono, Monaco, "Cascadia Code", "Roboto Mono", Consolas, "Liberation Mono", Menlo, monospace',
    ],
    [fontFamily('Georgia, serif'), 'Georgia, serif'],
    [letterSpacing('wide'), '0.025em'],
    [easing('bounce'), 'cubic-bezier(0.68, -0.55, 0.265, 1.55)'],
  ];
  for (const [value, css, additionalCSS] of cases) {
    const resolved = dark(value);
    assert.equal(resolved.css, css, JSON.stringify(value));
    assert.deepEqual(resolved.additionalCSS, additionalCSS, JSON.stringify(value));
  }
});

test('a text style keeps its size, weight and height in the raw value only', () => {
  assert.deepEqual(dark(text({ size: 'lg', weight: 'bold', height: 'tight' })).raw, {
    color: '#f9fafb',
    size: 16,
    weight: 700,
    height: 1.25,
  });
});

test('images of background and border variants become additional values', () => {
  const semantics = structuredClone(darkSemantics);
  semantics.background.secondary.image = 'url(data:,x)';
  semantics.border.accent.image = 'linear-gradient(red, blue)';
  semantics.border.accent.imageFill = true;
  assert.deepEqual(resolveEntry('k', background('secondary'), semantics), {
    css: '#1f2937',
    raw: '#1f2937',
    chain: resolveEntry('k', background('secondary'), semantics).chain,
    additionalCSS: { image: 'url(data:,x)', size: 'cover', position: 'center', repeat: 'no-repeat' },
  });
  const bordered = resolveEntry('k', border('accent'), semantics);
  assert.equal(bordered.css, '1px solid transparent');
  assert.deepEqual(bordered.additionalCSS, { image: 'linear-gradient(red, blue) 1 fill stretch' });
  assert.equal(resolveEntry('k', backgroundImage('secondary'), semantics).css, 'url(data:,x)');
});

test('the mode decides what the same value gives', () => {
  const value = { $ref: 'compound', path: 'button.danger.hover.bg' };
  assert.equal(resolveEntry('k', value, darkSemantics).css, 'rgb(215, 61, 61)');
  assert.equal(resolveEntry('k', value, lightSemantics).css, 'rgb(198, 34, 34)');
  assert.equal(resolveEntry('k', text('accent'), lightSemantics).css, '#2563eb');
});

test('the chain records every token a value passed, the table entry first', () => {
  assert.deepEqual(dark(spacing('sm')).chain, [
    { level: 'plugin', name: 'key', value: spacing('sm'), type: 'spacing' },
    { level: 'semantic', name: 'spacing.sm', value: 8 },
  ]);
  assert.deepEqual(dark(semantic('state.error')).chain, [
    { level: 'plugin', name: 'key', value: semantic('state.error') },
    { level: 'semantic', name: 'state.error', value: ref('colors.red.500') },
    { level: 'primitive', name: 'colors.red.500', value: '#ef4444' },
  ]);
  assert.deepEqual(dark(raw('x')).chain.at(-1), { level: 'raw', name: 'escape', value: 'x' });
  assert.equal(dark({ $ref: 'compound', path: 'modal.titleColor' }).chain[1]?.level, 'compound');
});

test('resolution errors carry the exact texts', () => {
  const cases: [unknown, string][] = [
    [{ nope: 1 }, 'Invalid style value for "key": {"nope":1}'],
    [{ $type: 'glow', value: 1 }, 'Unknown style type: glow'],
    [ref('colors.grey.500'), 'Invalid primitive path: colors.grey.500'],
    [ref('colors.gray.501'), 'Primitive not found: colors.gray.501'],
    [ref('fontSize.lg.x'), 'Invalid primitive path: fontSize.lg.x'],
    [semantic('text.primary.x'), 'Invalid semantic path: text.primary.x'],
    [semantic('state.fatal'), 'Semantic not found: state.fatal'],
    [spacing('huge'), 'Unknown scale value: huge'],
    [duration('forever'), 'Unknown scale value: forever'],
    [opacity('half'), 'Unknown scale value: half'],
    [easing('wobble'), 'Unknown scale value: wobble'],
    [fontSize('giant'), 'Unknown font size: giant'],
    [fontWeight('heavy'), 'Unknown font weight: heavy'],
    [lineHeight('loose'), 'Unknown line height: loose'],
    [borderWidth('fat'), 'Unknown border width: fat'],
    [iconSize('xl'), 'Unknown icon size: xl'],
    [componentHeight('xl'), 'Unknown component height: xl'],
    [zIndex('top'), 'Unknown z-index: top'],
    [background('tertiary'), 'Unknown background variant: tertiary'],
    [background({ type: 'pattern' }), 'Invalid background style: {"type":"pattern"}'],
    [border('dotted'), 'Unknown border variant: dotted'],
    [border({ base: 'fancy' }), 'Unknown border base: fancy'],
    [border({ width: 1 }), 'Invalid border style: {"width":1}'],
    [shadow('huge'), 'Unknown shadow scale: huge'],
    [shadow({ base: 'huge' }), 'Unknown shadow base: huge'],
    [text('loud'), 'Unknown text variant: loud'],
    [
      background({ type: 'solid', color: 'background.primary.opacity' }),
      'Cannot resolve color from semantic path: background.primary.opacity',
    ],
    [
      background({ type: 'solid', color: ref('spacing.sm') }),
      'Cannot resolve color value: {"$ref":"primitive","path":"spacing.sm"}',
    ],
    [
      { $ref: 'compound', path: 'button.primary.hover' },
      'Invalid button compound path: button.primary.hover. Expected format: button.{variant}.{state}.{property}',
    ],
    [
      { $ref: 'compound', path: 'control.focus' },
      'Invalid control compound path: control.focus. Expected format: control.{state}.{property}',
    ],
    [
      { $ref: 'compound', path: 'surface.glass' },
      'Invalid surface compound path: surface.glass. Expected format: surface.{variant}.{property}',
    ],
    [
      { $ref: 'compound', path: 'modal.a.b' },
      'Invalid modal compound path: modal.a.b. Expected format: modal.{property}',
    ],
    [{ $ref: 'compound', path: 'card.primary' }, 'Unknown compound semantic path: card.primary'],
    [{ $ref: 'compound', path: 'button.ghost.hover.bg' }, 'Compound semantic not found: button.ghost.hover.bg'],
    [{ $ref: 'compound', path: 'button.primary.hover.glow' }, 'Unknown button property: glow'],
    [{ $ref: 'compound', path: 'control.focus.glow' }, 'Unknown control property: glow'],
    [{ $ref: 'compound', path: 'surface.glass.glow' }, 'Unknown surface property: glow'],
    [{ $ref: 'compound', path: 'modal.glow' }, 'Unknown modal property: glow'],
  ];
  for (const [value, message] of cases) assert.throws(() => dark(value), { message }, JSON.stringify(value));
});

test('colour arithmetic', () => {
  assert.equal(withAlpha('#1f2937', 1), '#1f2937');
  assert.equal(withAlpha('transparent', 0.3), 'transparent');
  assert.equal(withAlpha('rgb(1, 2, 3)', 0.5), 'rgba(1, 2, 3, 0.5)');
  assert.equal(withAlpha('tomato', 0.5), 'tomato');
  assert.equal(darken('rgb(1, 2, 3)', 0.5), 'rgb(1, 2, 3)');
  assert.equal(darken('transparent', 0.5), 'transparent');
  assert.equal(darken('#3b82f6', 0.2), 'rgb(47, 104, 197)');
  assert.equal(lighten('#000000', 0.5), 'rgb(128, 128, 128)');
});

test('defineStyles names kebab-case variables and registers nothing', () => {
  const defined = defineStyles('tolva-button', {
    smPaddingY: spacing(2),
    bgSelected: background('accent'),
    URLField: raw('x'),
    size2xl: fontSize('2xl'),
  });
  assert.deepEqual(defined.vars, {
    smPaddingY: '--tolva-button-sm-padding-y',
    bgSelected: '--tolva-button-bg-selected',
    URLField: '--tolva-button-url-field',
    size2xl: '--tolva-button-size2xl',
  });
  assert.equal(defined.pluginId, 'tolva-button');
});

test('helpers build plain typed values', () => {
  assert.deepEqual(transition('md'), {
    $type: 'transition',
    value: { property: 'all', duration: 'md', easing: 'default' },
  });
  assert.equal(isTypedValue({ $type: 'x', value: undefined }), true);
  assert.equal(isTypedValue({ $type: 'x' }), false);
  assert.equal(isTypedValue(null), false);
  assert.deepEqual(Object.keys(fieldChrome()), [
    'fieldLabelFontSize',
    'fieldLabelFontWeight',
    'fieldLabelColor',
    'fieldLabelDisabledColor',
    'fieldErrorColor',
    'fieldHelperColor',
    'fieldGap',
  ]);
  assert.equal(lookupPrimitive('colors.white'), '#ffffff');
});
