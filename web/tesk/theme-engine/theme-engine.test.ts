import { test } from 'node:test';
import assert from 'node:assert/strict';
import { createTolvaTheme } from '../../tolva/tokens/index.ts';
import { PLATFORM_STYLE_TABLES } from './platform-styles.ts';
import { paneStylesFor, ThemeEngineService } from './theme-engine.ts';

function engine() {
  const theme = createTolvaTheme();
  for (const table of PLATFORM_STYLE_TABLES) theme.registerStructureTokens(table.pluginId, table.styles);
  theme.overrides.setOverrideResolver(theme.resolveInCurrentMode);
  const log: string[] = [];
  return { theme, service: new ThemeEngineService(theme, (m) => log.push(m)), log };
}

test('the platform tables resolve in both modes', () => {
  const { theme } = engine();
  for (const mode of ['light', 'dark'] as const) {
    theme.setThemeMode(mode);
    for (const table of PLATFORM_STYLE_TABLES) assert.ok(theme.getResolvedStyles(table.pluginId), table.pluginId);
  }
});

test('setMode calls the change callbacks even when the mode stays', () => {
  const { service, log } = engine();
  const changes: string[] = [];
  service.onThemeChange((change) => changes.push(change.type));
  service.setMode('light');
  service.setMode('light');
  assert.deepEqual(changes, ['all', 'all']);
  assert.equal(log.at(-1), 'theme mode changed to: light');
});

test('applyOverrides names the kind of change and the affected tables', () => {
  const { service } = engine();
  const changes: unknown[] = [];
  service.onThemeChange((change) => changes.push(change));
  service.applyOverrides({ plugins: { 'pv-layout-rails.railBg': 'red', 'pv-layout-rails.x': 1, 'a.b': 2 } });
  service.applyOverrides({ semantics: { x: 1 } });
  service.applyOverrides({ primitives: { y: 1 }, semantics: {} });
  assert.deepEqual(changes, [
    { type: 'plugin', affectedPlugins: ['pv-layout-rails', 'a'] },
    { type: 'semantics' },
    { type: 'primitives' },
  ]);
});

test('the palette has no pane styles; a raw pane override reaches the listeners and wins', () => {
  const { theme, service } = engine();
  assert.equal(service.getPaneStylesForComponent('ui-command-palette'), undefined);
  assert.equal(paneStylesFor(theme, 'no-such-tag'), undefined);
  let heard = 0;
  service.onPaneStyleChange(() => heard++);
  assert.equal(service.setPluginStyleOverride('pv-command-palette', 'paneBg', 'rgb(1, 2, 3)').success, true);
  assert.deepEqual(service.getPaneStylesForComponent('ui-command-palette'), { '--pane-bg': 'rgb(1, 2, 3)' });
  assert.equal(service.setPluginStyleOverride('pv-command-palette', 'paneBg', 'red; } body { x: y').success, false);
  service.clearAllStyleOverrides();
  assert.equal(heard, 2);
  assert.equal(service.getPaneStylesForComponent('ui-command-palette'), undefined);
});
