// Watches the autosave's failure text and the local database's connection, and tells the user
// and telemetry when either goes wrong or recovers.
import type { LocalDbConnectionState } from '../system-local-db/api.ts';

export interface AutosaveWatchDeps {
  app: string;
  lifecycle: {
    autosaveError(): string | null;
    subscribeAutosave(listener: (failure: string | null) => void): () => void;
  };
  localDb: { getConnectionState(): LocalDbConnectionState; subscribeConnection(listener: () => void): () => void };
  notify: {
    error(message: string, options: { duration: number }): string;
    success(message: string, options: { duration: number }): string;
    dismiss(id: string): void;
  };
  t(key: string): string;
  track(type: string, data: unknown): void;
  trackError(error: unknown, context: Record<string, unknown>): void;
}

export function watchAutosave(deps: AutosaveWatchDeps): () => void {
  const { app, notify, t } = deps;
  let failure = deps.lifecycle.autosaveError();
  let failingNotice: string | null = null;
  let connection = deps.localDb.getConnectionState();

  const onFailure = (next: string | null) => {
    const previous = failure;
    failure = next;
    if (previous === null && next !== null) {
      deps.trackError(new Error(next), { source: `${app}-autosave` });
      if (deps.localDb.getConnectionState().status !== 'superseded') {
        failingNotice = notify.error(t('tesk_startup.autosave.failing'), { duration: 0 });
      }
    } else if (previous !== null && next === null) {
      if (failingNotice !== null) notify.dismiss(failingNotice);
      failingNotice = null;
      notify.success(t('tesk_startup.autosave.recovered'), { duration: 3000 });
    }
  };

  const onConnection = () => {
    const previous = connection;
    const next = deps.localDb.getConnectionState();
    connection = next;
    if (next.status === previous.status && next.reconnects === previous.reconnects) return;
    const lost = new Error(`local DB ${next.status}: ${next.lastError}`);
    if (next.status === 'lost' && previous.status !== 'lost') {
      deps.trackError(lost, { source: `${app}-local-db-lost` });
    } else if (next.status === 'open' && next.reconnects > previous.reconnects) {
      deps.track(`${app}.local-db.reconnected`, { reconnects: next.reconnects });
    } else if (next.status === 'superseded' && previous.status !== 'superseded') {
      deps.trackError(lost, { source: `${app}-local-db-superseded` });
      notify.error(t('tesk_startup.autosave.superseded'), { duration: 0 });
    }
  };

  const stopFailure = deps.lifecycle.subscribeAutosave(onFailure);
  const stopConnection = deps.localDb.subscribeConnection(onConnection);
  return () => {
    stopFailure();
    stopConnection();
  };
}
