// For Node tests and benches: the real chart state, history service and edit history, with a
// coordinator that runs each piece of work as soon as it is queued; and a real command registry
// without telemetry.
import { TeskChartStateImpl, createChartSectionCodec } from '../../chart-model/api.ts';
import { fakeTexts } from '../../kernel/testing/fake-texts.ts';
import { CommandRegistryServiceImpl } from '../../system-command-registry/command-registry.ts';
import { CommandTelemetry } from '../../system-command-registry/command-telemetry.ts';
import type { WorkRequest } from '../../system-coordinator/api.ts';
import { HistoryServiceImpl } from '../../system-history/history-service.ts';
import { recordingLogger, type RecordingLogger } from '../../system-logger/testing/recording-logger.ts';
import type { TelemetryService } from '../../system-telemetry/api.ts';
import { TeskEditHistory } from '../edit-history.ts';
import { snapshotComparisonText } from '../snapshot-engine.ts';

export function realEditHistory(chart = new TeskChartStateImpl({ section: createChartSectionCodec() })) {
  if (chart.numRows === 0) chart.resetChart();
  const logger = recordingLogger();
  const history = new HistoryServiceImpl({
    logger,
    coordinator: { enqueue: async <T>(request: WorkRequest<T>) => request.fn() },
    memory: { reportAllocation: () => {}, reportFree: () => {} },
  });
  const edits = new TeskEditHistory({ chart, history, logger });
  /** The chart's record as snapshots compare it (without its "meta"). */
  const text = () => snapshotComparisonText(chart.serialize());
  return { chart, history, edits, logger, text };
}

export function realCommandRegistry(logger: RecordingLogger = recordingLogger()): CommandRegistryServiceImpl {
  return new CommandRegistryServiceImpl({
    logger,
    telemetry: new CommandTelemetry(
      () => ({ isEnabled: () => false, track: () => {} }) as unknown as TelemetryService,
      () => 0,
    ),
    i18n: () => fakeTexts({ en: {} }, 'en'),
    now: () => 0,
    queueMicrotask: (callback) => callback(),
  });
}
