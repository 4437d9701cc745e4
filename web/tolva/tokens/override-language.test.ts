import { test } from 'node:test';
import assert from 'node:assert/strict';
import { unsafeStyleValueReason } from './css-value-safety.ts';
import { getValidHelpers, isDSLSyntax, parseDSL } from './override-language.ts';
import { StyleOverrideStore } from './override-store.ts';
import { createTolvaTheme } from './theme.ts';
import { spacing, text } from './values.ts';

test('expressions parse to the values the helpers build', () => {
  const cases: [string, unknown][] = [
    ["background('secondary')", { $type: 'background', value: 'secondary' }],
    ['  spacing(8)  ', { $type: 'spacing', value: 8 }],
    ['opacity(60)', { $type: 'opacity', value: 60 }],
    ['radius(-1.5.2)', { $type: 'radius', value: -1.5 }],
    ['blur()', { $type: 'blur', value: undefined }],
    ['semantic("state.error")', { $ref: 'semantic', path: 'state.error' }],
    ["ref('colors.gray.900')", { $ref: 'primitive', path: 'colors.gray.900' }],
    ["button('primary.hover.bg')", { $ref: 'compound', path: 'button.primary.hover.bg' }],
    ["surface('glass.blur')", { $ref: 'compound', path: 'surface.glass.blur' }],
    ["control('focus.bg')", { $ref: 'compound', path: 'control.focus.bg' }],
    ["raw('a\\'b')", { $raw: "a'b" }],
    ["transition('lg')", { $type: 'transition', value: { property: 'all', duration: 'lg', easing: 'default' } }],
    [
      "background({ type: 'solid', color: 'background.accent', opacity: 0.2, })",
      { $type: 'background', value: { type: 'solid', color: 'background.accent', opacity: 0.2 } },
    ],
    [
      "border({ 'base': 'primary', width: 2, fill: true, none: false, color: semantic('state.error') })",
      {
        $type: 'border',
        value: { base: 'primary', width: 2, fill: true, none: false, color: { $ref: 'semantic', path: 'state.error' } },
      },
    ],
    ['shadow({})', { $type: 'shadow', value: {} }],
    ['text(semantic("text.accent"))', { $type: 'text', value: { $ref: 'semantic', path: 'text.accent' } }],
  ];
  for (const [source, value] of cases) assert.deepEqual(parseDSL(source), { success: true, value }, source);
  // An own "__proto__" member stays data.
  const parsed = parseDSL("shadow({ __proto__: 'x' })");
  assert.ok(parsed.success);
  assert.equal(Object.getPrototypeOf((parsed.value as { value: object }).value), Object.prototype);
});

test('malformed expressions answer the error and its position', () => {
  const cases: [string, string, number][] = [
    ['', 'Empty input', 0],
    ['   ', 'Empty input', 0],
    ['16', 'Bare numbers are not valid style values. Use a helper like spacing(16) or opacity(0.5)', 0],
    [
      "'primary'",
      "Bare strings are not valid style values. Use a helper like background('primary') or text('secondary')",
      0,
    ],
    [
      "{ type: 'solid' }",
      "Bare objects are not valid style values. Use a helper like background({ type: 'solid', ... })",
      0,
    ],
    [')', 'Unexpected token: RPAREN', 0],
    ['spacing(8) x', 'Expected EOF, got IDENT', 11],
    ['  foo(1)', 'Unknown helper function: foo', 0],
    ['spacing 8', 'Expected LPAREN, got NUMBER', 8],
    ['spacing(8', 'Expected RPAREN, got EOF', 9],
    ["opacity('a')", 'opacity() requires a number', 12],
    ['semantic(1) ', 'semantic() requires a string path', 11],
    ['button({})', 'button() requires a string path', 10],
    ["background('x", 'Unterminated string', 11],
    ['a-b', 'Unexpected character: -', 1],
    ['spacing(#)', 'Unexpected character: #', 8],
    ['spacing(,)', 'Expected argument, got: COMMA', 8],
    ["border({ base: 'primary' opacity: 0.5 })", "Expected ',' or '}', got: IDENT", 25],
    ['border({ 1: 2 })', 'Expected property name, got: NUMBER', 9],
    ['border({ a 2 })', 'Expected COLON, got NUMBER', 11],
    ['border({ a: , })', 'Expected value, got: COMMA', 12],
    ['border({ a: nope })', 'Unknown helper function: nope', 12],
    ['border({ a: 1 ', "Expected ',' or '}', got: EOF", 13],
  ];
  for (const [source, error, position] of cases) {
    assert.deepEqual(parseDSL(source), { success: false, error, position }, source);
  }
});

test('the language knows its 27 helpers and recognises its own syntax', () => {
  const helpers = getValidHelpers();
  assert.equal(helpers.length, 27);
  assert.deepEqual([helpers[0], helpers[26]], ['background', 'control']);
  assert.equal(helpers.includes('backgroundImage'), false);
  assert.equal(isDSLSyntax("  background ('x')"), true);
  assert.equal(isDSLSyntax('backgroundImage("primary")'), false);
  assert.equal(isDSLSyntax('red'), false);
  assert.equal(isDSLSyntax('calc(1px + 2px)'), false);
});

function storeWithTheme() {
  const theme = createTolvaTheme();
  theme.registerStructureTokens('tolva-card', { gap: spacing('sm'), ink: text('primary') });
  theme.initTheme('dark');
  theme.overrides.setOverrideResolver(theme.resolveInCurrentMode);
  return theme;
}

test('a DSL override is resolved once, in the mode of the moment, and reaches the next generation', () => {
  const theme = storeWithTheme();
  const store = theme.overrides;
  assert.deepEqual(store.applyDslOverride('tolva-card', 'gap', '  spacing(8)  '), { success: true });
  assert.deepEqual(store.getOverrideEntry('tolva-card', 'gap'), { source: '  spacing(8)  ', css: '8px' });
  assert.deepEqual(store.applyDslOverride('tolva-card', 'ink', "text('primary')"), { success: true });
  theme.setThemeMode('light');
  assert.match(
    theme.rootSheetText(),
    /\n {2}--tolva-card-ink: var\(--mod-tolva-card-ink, #f9fafb\);\n/,
    'not re-resolved',
  );
  assert.equal(theme.getResolvedStyles('tolva-card')?.ink?.css, '#111827');

  assert.deepEqual(store.applyDslOverride('tolva-card', 'gap', 'opacity(60)'), { success: true });
  assert.equal(store.getOverrideCss('tolva-card', 'gap'), '0.6');
  assert.deepEqual(store.applyDslOverride('tolva-card', 'gap', '16'), {
    success: false,
    error:
      'Parse error: Bare numbers are not valid style values. Use a helper like spacing(16) or opacity(0.5) at position 0',
  });
  assert.throws(() => store.applyDslOverride('tolva-card', 'gap', "spacing('huge')"), {
    message: 'Unknown scale value: huge',
  });
  assert.equal(store.getOverrideCss('tolva-card', 'gap'), '0.6', 'a failed override keeps the earlier one');
});

test('the store without a resolver, raw overrides, listing and clearing', () => {
  const bare = new StyleOverrideStore();
  assert.deepEqual(bare.applyDslOverride('p', 'k', 'spacing(1)'), {
    success: false,
    error: 'Style resolver not initialized',
  });
  bare.setOverrideResolver(() => undefined);
  assert.deepEqual(bare.applyDslOverride('p', 'k', 'spacing(1)'), {
    success: false,
    error: 'Failed to resolve style value',
  });

  const theme = storeWithTheme();
  const store = theme.overrides;
  assert.deepEqual(store.applyRawOverride('tolva-card', 'ink', "'Fira Sans', serif"), { success: true });
  assert.deepEqual(store.getOverrideEntry('tolva-card', 'ink'), {
    source: "raw('\\'Fira Sans\\', serif')",
    css: "'Fira Sans', serif",
  });
  store.applyRawOverride('other.plugin', 'x', '1px');
  store.applyRawOverride('never-registered', 'y', '2px');
  assert.match(theme.rootSheetText(), /--tolva-card-ink: var\(--mod-tolva-card-ink, 'Fira Sans', serif\);/);
  assert.doesNotMatch(theme.rootSheetText(), /never-registered/);
  assert.equal(store.countOverrides(), 3);
  assert.equal(store.hasOverride('tolva-card', 'ink'), true);
  assert.deepEqual(
    [...store.listOverrideCss()],
    [
      ['tolva-card.ink', "'Fira Sans', serif"],
      ['other.plugin.x', '1px'],
      ['never-registered.y', '2px'],
    ],
  );
  store.removeOverride('tolva-card', 'ink');
  assert.equal(store.hasOverride('tolva-card', 'ink'), false);
  assert.deepEqual(store.clearOverrides(), ['other', 'never-registered']);
  assert.equal(store.countOverrides(), 0);
});

test('override values that could leave their declaration or load from elsewhere are refused', () => {
  const origin = 'http://localhost:4000';
  const allowed = [
    'red',
    'calc(100% - var(--x, 2px))',
    '\'Fira Sans\', "Segoe UI", serif',
    'url(data:image/png;base64,AAAA) center / cover no-repeat',
    "url('/assets/paper.png')",
    'url( "http://localhost:4000/a.png" )',
    'url(images/a.png)',
    'linear-gradient(90deg, #000 0%, rgba(0, 0, 0, 0.5) 100%)',
    "'a;b{c}'",
    'url(data:image/svg+xml;utf8,%3Csvg%3E{})',
  ];
  for (const value of allowed) assert.equal(unsafeStyleValueReason(value, origin), undefined, value);
  const refused: [string, RegExp][] = [
    ['red; } body { display: none', /holds ";"/],
    ["'a';b", /holds ";"/],
    ['url(a.png);x', /holds ";"/],
    ['red } body { x: y', /holds "}"/],
    ['{', /holds "\{"/],
    ['</style><script>', /holds "<"/],
    ['red /* hide', /comment/],
    ["'open", /unterminated quoted text/],
    ['"a\nb"', /unterminated quoted text/],
    ['calc((1px + 2px)', /brackets are unbalanced/],
    ['calc(1px))', /brackets are unbalanced/],
    ['rgb(1 2 3]', /brackets are unbalanced/],
    ['url(https://tracker.example/pixel.png)', /neither a data: address nor on this page's origin/],
    ['url("//tracker.example/x.png")', /neither a data: address/],
    ['URL(http://localhost:4001/x.png)', /neither a data: address/],
    ['url("\\68 ttps://tracker.example/x")', /neither a data: address/],
    ['url(javascript:alert(1))', /url\(\) is not closed|neither/],
    ['u\\rl(https://tracker.example/x)', /escape outside a quoted text/],
    ['image-set("https://tracker.example/x.png" 1x)', /image-set\(\), which loads an address/],
    ['url(a.png', /url\(\) is not closed/],
  ];
  for (const [value, reason] of refused)
    assert.match(unsafeStyleValueReason(value, origin) ?? 'accepted', reason, value);
  assert.equal(
    unsafeStyleValueReason('a;b'),
    'The style value "a;b" cannot be used: it holds ";", which could end its declaration.',
  );
  // Without a page, only addresses relative to it are its own.
  assert.equal(unsafeStyleValueReason('url(/a.png)'), undefined);
  assert.match(unsafeStyleValueReason('url(http://localhost:4000/a.png)') ?? '', /neither/);
});

test('both override forms answer the refusal as the language does', () => {
  const theme = storeWithTheme();
  const raw = theme.overrides.applyRawOverride('tolva-card', 'gap', '1px; } * { color: red');
  assert.equal(raw.success, false);
  const viaDsl = theme.overrides.applyDslOverride('tolva-card', 'gap', "raw('1px; } * { color: red')");
  assert.equal(viaDsl.success, false);
  const image = theme.overrides.applyDslOverride(
    'tolva-card',
    'gap',
    "background({ type: 'image', url: 'https://tracker.example/p.png' })",
  );
  assert.deepEqual(image, {
    success: false,
    error:
      'The style value "url(https://tracker.example/p.png) center / cover no-repeat" cannot be used: ' +
      'it loads "https://tracker.example/p.png", which is neither a data: address nor on this page\'s origin.',
  });
  const family = theme.overrides.applyDslOverride('tolva-card', 'gap', "fontFamily('x } y')");
  assert.equal(family.success, false);
  assert.equal(theme.overrides.countOverrides(), 0);
});
