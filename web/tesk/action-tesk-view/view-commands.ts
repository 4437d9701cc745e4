// The eight view commands: text mode, symbol style, tool labels, repeat ghost and theme are
// settings announced by window events; major grid lines, their interval and the rulers are
// user preferences. Each declares its argument, which the registry checks before anything is
// stored or sent, so a bad argument changes nothing (a stored theme or style the page cannot read would otherwise
// stand in the way at the next start).
import { argumentOf, type CommandDef } from '../system-command-registry/api.ts';
import { SYMBOL_STYLE_KEY, SYMBOL_STYLES, type SymbolStyle } from '../stitch-symbols/api.ts';
import { checkUserPref, type TeskUserPrefs } from '../store-user-prefs/api.ts';
import {
  REPEAT_GHOST_CHANGED,
  TEXT_MODE_CHANGED,
  TOOL_LABELS_CHANGED,
  type WindowEvent,
} from '../system-events/api.ts';

export interface ViewCommandDeps {
  settings: { get(key: string): string | null; set(key: string, value: string): void };
  /** Announces a change as its window event. */
  dispatch<Payload>(event: WindowEvent<Payload>, payload: NoInfer<Payload>): void;
  prefs: Pick<TeskUserPrefs, 'majorGridLines' | 'majorGridInterval' | 'rulers' | 'set'>;
  setThemeMode(mode: 'light' | 'dark'): void;
  storeSymbolStyle(style: SymbolStyle): void;
  ping(): void;
}

const INTERVAL_MIN = 2;
const INTERVAL_MAX = 50;

export function viewCommandDefs(deps: ViewCommandDeps): CommandDef[] {
  const { settings, dispatch, prefs, ping } = deps;
  const setting = (key: string, announce: (on: boolean) => void) => (on: boolean) => {
    settings.set(key, String(on));
    announce(on);
    ping();
  };
  const view = (def: Omit<CommandDef, 'category' | 'categoryKey' | 'history' | 'alwaysEnabled'>): CommandDef => ({
    category: 'View',
    categoryKey: 'action_tesk_view.category',
    history: 'none',
    alwaysEnabled: true,
    ...def,
  });
  return [
    view({
      id: 'tesk.view.setTextMode',
      title: 'Text Mode',
      titleKey: 'action_tesk_view.text_mode.title',
      tooltip: 'Show stitch abbreviations instead of symbols',
      tooltipKey: 'action_tesk_view.text_mode.tooltip',
      isToggled: () => settings.get('tesk-text-mode') === 'true',
      argument: argumentOf.boolean,
      handler: setting('tesk-text-mode', (textMode) => dispatch(TEXT_MODE_CHANGED, { textMode })),
    }),
    view({
      id: 'tesk.view.setSymbolStyle',
      title: 'Symbol Style',
      titleKey: 'action_tesk_view.symbol_style.title',
      tooltip: 'Choose the knit/purl chart symbols (classic bars or blank-knit / dot-purl)',
      tooltipKey: 'action_tesk_view.symbol_style.tooltip',
      isToggled: () => settings.get(SYMBOL_STYLE_KEY) !== 'classic',
      argument: argumentOf.oneOf(SYMBOL_STYLES, {
        labelKeys: { classic: 'tesk_props.display.symbols_classic', v2: 'tesk_props.display.symbols_v2' },
      }),
      handler: (style: SymbolStyle) => {
        deps.storeSymbolStyle(style);
        ping();
      },
    }),
    view({
      id: 'tesk.view.setToolLabels',
      title: 'Tool Labels',
      titleKey: 'action_tesk_view.tool_labels.title',
      tooltip: 'Show text labels next to toolbar tools',
      tooltipKey: 'action_tesk_view.tool_labels.tooltip',
      isToggled: () => settings.get('tesk-show-tool-labels') !== 'false',
      argument: argumentOf.boolean,
      handler: setting('tesk-show-tool-labels', (show) => dispatch(TOOL_LABELS_CHANGED, { show })),
    }),
    view({
      id: 'tesk.view.setRepeatGhost',
      title: 'Repeat Ghost',
      titleKey: 'action_tesk_view.repeat_ghost.title',
      tooltip: 'Preview the repeat tiled around the chart',
      tooltipKey: 'action_tesk_view.repeat_ghost.tooltip',
      isToggled: () => settings.get('tesk-repeat-ghost-enabled') !== 'false',
      argument: argumentOf.record({ enabled: argumentOf.boolean }),
      handler: ({ enabled }: { enabled: boolean }) => {
        settings.set('tesk-repeat-ghost-enabled', String(enabled));
        dispatch(REPEAT_GHOST_CHANGED, { enabled });
        ping();
      },
    }),
    view({
      id: 'tesk.view.setMajorGridLines',
      title: 'Major Grid Lines',
      titleKey: 'action_tesk_view.major_grid_lines.title',
      tooltip: 'Draw a heavier grid line at the major interval',
      tooltipKey: 'action_tesk_view.major_grid_lines.tooltip',
      isToggled: () => prefs.majorGridLines,
      argument: argumentOf.boolean,
      handler: (on: boolean) => prefs.set('majorGridLines', on),
    }),
    view({
      id: 'tesk.view.setRulers',
      title: 'Rulers',
      titleKey: 'action_tesk_view.rulers.title',
      tooltip: 'Show rulers along the bottom and left edges of the view',
      tooltipKey: 'action_tesk_view.rulers.tooltip',
      isToggled: () => prefs.rulers,
      argument: argumentOf.boolean,
      handler: (on: boolean) => prefs.set('rulers', on),
    }),
    view({
      id: 'tesk.view.setMajorGridInterval',
      title: 'Major Grid Interval',
      titleKey: 'action_tesk_view.major_grid_interval.title',
      tooltip: `Cells between major grid lines and stitch numbers (${INTERVAL_MIN}–${INTERVAL_MAX})`,
      tooltipKey: 'action_tesk_view.major_grid_interval.tooltip',
      // The preference's own check words the refusal ("Invalid tesk-major-grid-interval value: 51").
      argument: argumentOf.refusing(argumentOf.wholeNumber(INTERVAL_MIN, INTERVAL_MAX), (value) => {
        try {
          checkUserPref('majorGridInterval', value);
          return undefined;
        } catch (error) {
          return error instanceof Error ? error.message : undefined;
        }
      }),
      handler: (interval: number) => prefs.set('majorGridInterval', interval),
    }),
    view({
      id: 'tesk.view.setTheme',
      title: 'Canvas Theme',
      titleKey: 'action_tesk_view.theme.title',
      tooltip: 'Switch the canvas between light and dark',
      tooltipKey: 'action_tesk_view.theme.tooltip',
      isToggled: () => settings.get('tesk-canvas-theme') === 'light',
      argument: argumentOf.oneOf(['light', 'dark'], {
        labelKeys: { light: 'tesk_props.display.light', dark: 'tesk_props.display.dark' },
      }),
      handler: (mode: 'light' | 'dark') => {
        settings.set('tesk-canvas-theme', mode);
        deps.setThemeMode(mode);
        ping();
      },
    }),
  ];
}
