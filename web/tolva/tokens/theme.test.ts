import { test } from 'node:test';
import assert from 'node:assert/strict';
import { auditRules } from './audit.ts';
import { darkSemantics, lightSemantics } from './semantics.ts';
import { rootTokenSheetText, zIndexSheetText } from './static-sheets.ts';
import { createTolvaTheme } from './theme.ts';
import { background, border, raw, semantic, spacing, text } from './values.ts';

const line = (sheet: string, name: string) => sheet.split('\n').find((l) => l.startsWith(`  ${name}:`));

test('the root sheet wraps every compound and registered variable for --mod- overrides', () => {
  const theme = createTolvaTheme();
  theme.registerStructureTokens('tolva-button', { smPaddingY: spacing(2) });
  const sheet = theme.rootSheetText();
  assert.ok(
    sheet.startsWith(
      ':root {\n  --tolva-button-action-default-bg: var(--mod-tolva-button-action-default-bg, transparent);\n',
    ),
  );
  assert.ok(sheet.endsWith('\n  --tolva-button-sm-padding-y: var(--mod-tolva-button-sm-padding-y, 2px);\n}'));
  assert.equal(
    line(sheet, '--tolva-button-primary-selected-hover-border-color'),
    '  --tolva-button-primary-selected-hover-border-color: var(--mod-tolva-button-primary-selected-hover-border-color, #3b82f6);',
  );
  const expected: Record<string, string> = {
    '--tolva-button-action-hover-bg': 'rgba(31, 41, 55, 0.15)',
    '--tolva-button-action-disabled-opacity': '0.5',
    '--tolva-button-secondary-hover-bg': 'rgb(49, 58, 71)',
    '--tolva-control-default-bg': '#111827',
    '--tolva-control-disabled-opacity': '0.6',
    '--tolva-control-invalid-focus-focus-ring': '#ef4444',
    '--tolva-control-focus-focus-ring': '#3b82f6',
    '--tolva-surface-primary-shadow': '0px 8px 16px -4px rgba(0, 0, 0, 0.25)',
    '--tolva-surface-primary-blur': 'none',
    '--tolva-surface-glass-bg': 'rgba(17, 24, 39, 0.8)',
    '--tolva-modal-title-font-size': '16px',
    '--tolva-modal-title-font-weight': '600',
    '--tolva-modal-header-border-color': '#374151',
  };
  for (const [name, value] of Object.entries(expected)) {
    assert.equal(line(sheet, name), `  ${name}: var(--mod-${name.slice(2)}, ${value});`);
  }
  // 4 variants x 7 states x 5 properties, 8 control states x 5, 4 surfaces x 5, 12 modal values, 1 registered.
  assert.equal(sheet.split('\n').length - 2, 140 + 40 + 20 + 12 + 1);
});

test('registration resolves in the current mode, keeps order on replacement and refuses a bad table whole', () => {
  const theme = createTolvaTheme();
  theme.registerStructureTokens('first', { a: text('primary') });
  theme.registerStructureTokens('second', { b: spacing('sm') });
  theme.registerStructureTokens('first', { a: text('accent'), c: raw('1') });
  assert.deepEqual(theme.getRegisteredPluginIds(), ['first', 'second']);
  assert.equal(theme.getResolvedStyles('first')?.a?.css, '#60a5fa');
  assert.deepEqual(theme.getStyleDefinition('first'), { a: text('accent'), c: raw('1') });
  const sheet = theme.rootSheetText();
  assert.ok(sheet.indexOf('--first-a:') < sheet.indexOf('--second-b:'));

  assert.throws(() => theme.registerStructureTokens('second', { b: spacing('huge') }), {
    message: 'Unknown scale value: huge',
  });
  assert.equal(theme.getResolvedStyles('second')?.b?.css, '8px');
  assert.throws(() => theme.registerStructureTokens('third', { x: spacing('huge') }));
  assert.deepEqual(theme.getRegisteredPluginIds(), ['first', 'second']);
  assert.equal(theme.getResolvedStyles('third'), undefined);
});

test('extra values of a background image become their own variables', () => {
  const theme = createTolvaTheme();
  theme.initTheme('dark');
  theme.setSemanticOverride('dark', 'background.secondary.image', 'url(data:,x)');
  theme.registerStructureTokens('pane', { paneBg: background('secondary') });
  const sheet = theme.rootSheetText();
  assert.equal(
    line(sheet, '--pane-pane-bg-image'),
    '  --pane-pane-bg-image: var(--mod-pane-pane-bg-image, url(data:,x));',
  );
  assert.equal(
    line(sheet, '--pane-pane-bg-repeat'),
    '  --pane-pane-bg-repeat: var(--mod-pane-pane-bg-repeat, no-repeat);',
  );
});

test('the stored mode starts the theme; anything but "light" or "dark" is refused', () => {
  const fresh = createTolvaTheme();
  assert.equal(fresh.getThemeMode(), 'dark');
  fresh.bootstrapFromStoredMode(null, 'light');
  assert.equal(fresh.getThemeMode(), 'light');

  const stored = createTolvaTheme();
  stored.bootstrapFromStoredMode('dark', 'light');
  assert.equal(stored.getThemeMode(), 'dark');

  for (const bad of ['Dark', '', 'blue']) {
    const theme = createTolvaTheme();
    assert.throws(() => theme.bootstrapFromStoredMode(bad, 'light'), {
      message: `The stored theme is ${JSON.stringify(bad)}; it can only be "light" or "dark"`,
    });
    assert.equal(theme.getThemeMode(), 'dark');
  }
});

test('a mode switch re-resolves every table; a table that cannot resolve in the new mode keeps the old one', () => {
  const theme = createTolvaTheme();
  theme.registerStructureTokens('panel', { ink: text('primary') });
  theme.initTheme('dark');
  theme.setThemeMode('light');
  assert.equal(theme.getResolvedStyles('panel')?.ink?.css, '#111827');
  assert.equal(
    line(theme.rootSheetText(), '--tolva-control-default-bg'),
    '  --tolva-control-default-bg: var(--mod-tolva-control-default-bg, #ffffff);',
  );

  theme.setSemanticOverride('dark', 'text.primary', semantic('no.such.path'));
  assert.throws(() => theme.setThemeMode('dark'), { message: 'Invalid semantic path: no.such.path' });
  assert.equal(theme.getThemeMode(), 'light');
  assert.throws(() => theme.setThemeMode('Dark' as 'dark'), {
    message: 'The theme mode "Dark" is neither "light" nor "dark".',
  });
});

test('semantic overrides change one mode, and only from the next generation', () => {
  const theme = createTolvaTheme();
  theme.registerStructureTokens('panel', { ink: text('primary') });
  theme.initTheme('light');
  assert.equal(theme.getSemantics('light'), lightSemantics, 'without overrides the built-in table itself');

  theme.setSemanticOverride('light', 'text.primary', '#123456');
  assert.equal(theme.getResolvedStyles('panel')?.ink?.css, '#111827', 'not before regeneration');
  theme.regenerateTheme();
  assert.equal(theme.getResolvedStyles('panel')?.ink?.css, '#123456');
  assert.equal(theme.resolveStyleValue('k', text('primary'), 'dark').css, '#f9fafb', 'dark is untouched');
  assert.notEqual(theme.getSemantics('light'), lightSemantics);
  assert.equal(lightSemantics.text.primary.toString(), '[object Object]', 'the built-in table is unchanged');

  // A level that held a colour text becomes an object.
  theme.setSemanticOverride('dark', 'state.error.deep', 'red');
  assert.deepEqual(theme.getSemantics('dark').state.error, { deep: 'red' });
  assert.equal(darkSemantics.state.error.toString(), '[object Object]');

  assert.equal(theme.getSemanticOverrideCount(), 2);
  assert.equal(theme.isSemanticOverridden('light', 'text.primary'), true);
  assert.equal(theme.getSemanticOverride('light', 'text.primary'), '#123456');
  assert.deepEqual([...theme.getAllSemanticOverrides().keys()], ['light.text.primary', 'dark.state.error.deep']);
  theme.resetSemanticOverride('light', 'text.primary');
  assert.equal(theme.isSemanticOverridden('light', 'text.primary'), false);
  theme.clearAllSemanticOverrides();
  assert.equal(theme.getSemantics('dark'), darkSemantics);

  assert.throws(
    () => theme.setSemanticOverride('dark', 'text.primary', 'red; } body { display: none'),
    /cannot be used/,
  );
  // What counts is the text the sheet would get, whatever the value's type.
  const hostile = { toString: () => 'red; } body { display: none' };
  let reads = 0;
  const changing = {
    get color() {
      reads++;
      return reads === 1 ? 'red' : 'red; } body { display: none';
    },
  };
  for (const value of [hostile, [hostile], { $semantic: 'text.primary', opacity: hostile }]) {
    assert.throws(() => theme.setSemanticOverride('dark', 'text.primary', value), /cannot be used/);
  }
  assert.equal(theme.getSemanticOverrideCount(), 0);
  // A getter is not read again later: the value kept is the text it gave once.
  theme.setSemanticOverride('dark', 'text.primary', changing);
  assert.equal(theme.getSemanticOverride('dark', 'text.primary'), '[object Object]');
  assert.equal(reads, 0);
  theme.setSemanticOverride('dark', 'text.primary', { $semantic: 'state.error', opacity: 0.5 });
  assert.deepEqual(theme.getSemanticOverride('dark', 'text.primary'), { $semantic: 'state.error', opacity: 0.5 });
});

test('the chain of a value and a whole map resolve in the asked mode, dark by default', () => {
  const theme = createTolvaTheme();
  assert.deepEqual(
    theme.getResolutionChain('k', border('primary')).map((s) => s.name),
    ['k', 'border.primary', 'borderWidth.thin', 'colors.gray.700'],
  );
  assert.deepEqual(theme.resolveStyleMap({ a: text('primary') }, 'light').a?.css, '#111827');
  assert.deepEqual(theme.resolveStyleValue('k', text('primary')), { css: '#f9fafb' });
});

test('the static sheets list the layers and the root token scale in order', () => {
  assert.equal(
    zIndexSheetText(),
    ':root {\n  --z-base: 0;\n  --z-dropdown: 100;\n  --z-sticky: 150;\n  --z-overlay: 200;\n  --z-popover: 300;\n' +
      '  --z-modal: 400;\n  --z-tooltip: 500;\n  --z-toast: 600;\n}',
  );
  const tokens = rootTokenSheetText();
  const spaceSteps = [...tokens.matchAll(/--tolva-space-([\d-]+):/g)].map((m) => m[1]);
  assert.deepEqual(spaceSteps, ['0', '0-5', '1', '1-5', '2', '2-5', '3', '3-5', '4', '4-5', '6', '8', '12', '16']);
  assert.match(tokens, /\n {2}--tolva-icon-size-base: 18px;\n/);
  assert.match(tokens, /:root\[dir="rtl"\] \{\n {2}--tolva-logical-rotation: matrix\(-1, 0, 0, 1, 0, 0\);/);
});

test('the audit lists used but undefined variables with the nearest defined names', () => {
  const report = auditRules({
    documentRules: [
      ':root { --tolva-button-primary-default-bg: var(--mod-tolva-button-primary-default-bg, #3b82f6); }',
      '.x { color: var(--tolva-buton-primary-default-bg); width: var(--tolva-icon-size); }',
    ],
    shadowRoots: [
      {
        tag: 'tolva-card',
        rules: [':host { --card-own: 1px; padding: var(--card-own); margin: var(--unheard-of-thing); }'],
      },
    ],
  });
  assert.equal(report.emittedTokens, 1);
  assert.equal(report.totalReferences, 4, "a shadow root's own variables are not counted");
  assert.deepEqual(report.unknown, [
    {
      name: '--tolva-buton-primary-default-bg',
      sources: ['<document>: .x { color: var(--tolva-buton-primary-default-bg); width: var(--tolva-icon-size); }'],
      suggestions: ['--tolva-button-primary-default-bg'],
    },
    {
      name: '--unheard-of-thing',
      sources: ['tolva-card: :host { --card-own: 1px; padding: var(--card-own); margin: var(--unheard-of-thing); }'],
      suggestions: [],
    },
  ]);
  const long = auditRules({ documentRules: [`.y { a: var(--missing); b: "${'x'.repeat(120)}" }`], shadowRoots: [] });
  assert.equal(long.unknown[0]?.sources[0]?.length, '<document>: '.length + 101);
  assert.ok(long.unknown[0]?.sources[0]?.endsWith('…'));
});
