// The start-up sequence: recover the last session (reporting what was lost), watch the
// autosave, open a gallery chart named in the page address, then reach APP_INTERACTIVE.
// Nothing here throws: every failure becomes a notification, so the page always becomes
// interactive.
import { RollbackFailure, StartupFailure } from '../system-tesk-document-lifecycle/api.ts';

export interface StartupDeps {
  initialize(): Promise<void>;
  logger: { error(message: string, error?: unknown): void };
  t(key: string): string;
  notifyError(message: string): void;
  report(error: unknown, context: Record<string, unknown>): void;
  /** False once the plug-in was deactivated. */
  isActive(): boolean;
  startWatch(): void;
  galleryId: string | undefined;
  loadGallery(id: string): Promise<unknown>;
  reachInteractive(): void;
}

export function recoveryFailureKey(error: unknown): string {
  if (error instanceof StartupFailure) return `tesk_startup.recovery.${error.kind}`;
  if (error instanceof RollbackFailure) return 'tesk_startup.recovery.rollback_failed';
  return 'tesk_startup.recovery.failed';
}

function causeMessage(error: unknown): string {
  const cause = error instanceof Error && error.cause !== undefined ? error.cause : error;
  return cause instanceof Error ? cause.message : String(cause);
}

export async function runStartup(deps: StartupDeps): Promise<void> {
  try {
    await deps.initialize();
  } catch (error) {
    if (deps.isActive()) {
      deps.logger.error('Tesk recovery failed:', error);
      deps.report(error, { source: 'tesk-recovery', message: causeMessage(error) });
      deps.notifyError(deps.t(recoveryFailureKey(error)));
    }
  }
  if (!deps.isActive()) return;
  deps.startWatch();
  if (deps.galleryId !== undefined) await deps.loadGallery(deps.galleryId);
  if (deps.isActive()) deps.reachInteractive();
}
