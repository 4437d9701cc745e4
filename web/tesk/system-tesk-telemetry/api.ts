// What the chart's telemetry plug-in listens to: the design commit that the export commands
// publish (before an export or the written-instructions dialog opens).
import { topic } from '../system-events/api.ts';

export interface DesignCommit {
  reason: string;
}

export const DESIGN_COMMIT = topic<DesignCommit>('tesk:design-commit');
