// The yarn commands plug-in: registers the tesk.yarn.* commands (palette changes undoable
// through the edit history; the active colour is a user preference).
import type { ServiceRegistry } from '../kernel/manifest.ts';
import { TESK_CHART_EDITOR } from '../store-chart-state/api.ts';
import { TESK_USER_PREFS } from '../store-user-prefs/api.ts';
import { EditHistoryCommandPlugin } from '../system-edit-history/api.ts';
import { yarnCommandDefs } from './yarn-commands.ts';

export default class ActionTeskYarnPlugin extends EditHistoryCommandPlugin {
  protected commandDefs(registry: ServiceRegistry) {
    return yarnCommandDefs({ chart: registry.consume(TESK_CHART_EDITOR), prefs: registry.consume(TESK_USER_PREFS) });
  }
}
