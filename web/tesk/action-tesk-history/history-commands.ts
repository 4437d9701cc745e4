// The undo, redo and clear-history commands over the edit history. They carry the tag
// "history", so the command registry refuses them while an edit, a document operation or
// another undo holds its claim; their enablement follows the history's own state.
import type { CommandDef } from '../system-command-registry/api.ts';
import type { TeskEditHistory } from '../system-edit-history/api.ts';

type HistoryControls = Pick<TeskEditHistory, 'subscribe' | 'canUndo' | 'canRedo' | 'undo' | 'redo' | 'clear'>;

export function historyCommandDefs(history: HistoryControls): CommandDef[] {
  const common = {
    category: 'Edit',
    categoryKey: 'action_tesk_history.category',
    tags: ['history'],
    history: 'none',
    enabledBy: [history],
  } as const;
  return [
    {
      ...common,
      id: 'tesk.history.undo',
      title: 'Undo',
      titleKey: 'action_tesk_history.undo.title',
      icon: 'undo',
      tooltip: 'Undo',
      tooltipKey: 'action_tesk_history.undo.tooltip',
      isEnabled: () => history.canUndo(),
      handler: () => history.undo(),
    },
    {
      ...common,
      id: 'tesk.history.redo',
      title: 'Redo',
      titleKey: 'action_tesk_history.redo.title',
      icon: 'redo',
      tooltip: 'Redo',
      tooltipKey: 'action_tesk_history.redo.tooltip',
      isEnabled: () => history.canRedo(),
      handler: () => history.redo(),
    },
    {
      ...common,
      id: 'tesk.history.clear',
      title: 'Clear History',
      titleKey: 'action_tesk_history.clear.title',
      tooltip: 'Clear all undo/redo entries',
      tooltipKey: 'action_tesk_history.clear.tooltip',
      isEnabled: () => history.canUndo() || history.canRedo(),
      handler: () => history.clear(),
    },
  ];
}
