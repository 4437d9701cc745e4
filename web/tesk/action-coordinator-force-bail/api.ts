// What the emergency unlock command publishes.
import { topic } from '../system-events/api.ts';

export interface CoordinatorStateChanged {
  hasActivities: boolean;
  exclusiveOperation: string | null;
  operationQueueLength: number;
  degraded: boolean;
  degradedReason: string;
  degradedAt: number;
}

export const COORDINATOR_STATE_CHANGED = topic<CoordinatorStateChanged>('coordinator:state-changed');
