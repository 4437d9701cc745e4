// The panel's style table: each key becomes --tesk-properties-panel-<key in kebab case>, from
// the design system's tokens, so the panel and its tabs follow the light and dark themes.
import { background, defineStyles, semantic, text } from '../../tolva/tokens/index.ts';

const solid = (path: string, opacity: number) => background({ type: 'solid', color: semantic(path), opacity });

export const panelStyles = defineStyles('tesk-properties-panel', {
  panelBg: background('secondary'),
  panelText: text('primary'),
  panelTextMuted: text('secondary'),
  panelBorder: semantic('border.primary.color'),
  sectionDivider: semantic('border.primary.color'),
  sectionTitleText: text('secondary'),
  sectionToggleText: text('secondary'),
  sectionToggleHoverText: text('primary'),
  swatchBorder: semantic('border.primary.color'),
  swatchHoverBorder: semantic('border.secondary.color'),
  swatchActiveBorder: text('primary'),
  toggleBorder: semantic('text.secondary'),
  toggleHoverBorder: semantic('text.primary'),
  toggleOnBg: solid('state.success', 0.15),
  toggleOnBorder: semantic('state.success'),
  toggleOnText: semantic('state.success'),
  popoverItemHoverBg: solid('text.primary', 0.08),
  tabBg: background('secondary'),
  tabBorder: semantic('border.primary.color'),
  tabText: text('secondary'),
  tabHoverText: text('primary'),
  tabActiveText: text('primary'),
  tabActiveBg: solid('text.primary', 0.1),
  tabActiveBorder: semantic('state.success'),
});
