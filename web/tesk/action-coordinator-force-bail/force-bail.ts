// The emergency unlock: after the user confirms, the coordinator is cleaned up (pending work
// fails, every claim and lock is released, the queue empties) and the page says it runs
// degraded until reloaded.
import type { Coordinator } from '../system-coordinator/api.ts';
import type { EventBus } from '../system-events/api.ts';
import type { PluginLogger } from '../system-logger/api.ts';
import type { NotificationService } from '../service-notifications/api.ts';
import { COORDINATOR_STATE_CHANGED } from './api.ts';

export const FORCE_BAIL_NOTICE_MS = 5000;

export interface ForceBailDeps {
  confirm(question: string): boolean;
  coordinator: Pick<Coordinator, 'cleanup'>;
  bus: EventBus;
  notifications: Pick<NotificationService, 'warning' | 'error'>;
  logger: PluginLogger;
  now(): number;
  text(key: 'confirm' | 'done' | 'failed'): string;
}

export function forceBail(deps: ForceBailDeps): void {
  if (!deps.confirm(deps.text('confirm'))) return;
  try {
    deps.logger.warn('[emergency] Forcing coordinator cleanup');
    deps.coordinator.cleanup();
    deps.bus.publish(COORDINATOR_STATE_CHANGED, {
      hasActivities: false,
      exclusiveOperation: null,
      operationQueueLength: 0,
      degraded: true,
      degradedReason: 'emergency-force-bail',
      degradedAt: deps.now(),
    });
    deps.notifications.warning(deps.text('done'), { duration: FORCE_BAIL_NOTICE_MS });
  } catch (error) {
    deps.logger.error('Coordinator force-bail failed', error);
    deps.notifications.error(deps.text('failed'), { duration: FORCE_BAIL_NOTICE_MS });
    throw error;
  }
}
