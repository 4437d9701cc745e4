// The pane wrapper's accessible labels; {header} is the pane's title.
export const translations: Record<string, Record<string, string>> = {
  en: {
    'ui_component_pane.collapse': 'Collapse {header} pane',
    'ui_component_pane.expand': 'Expand {header} pane',
    'ui_component_pane.close': 'Close {header} pane',
  },
};
