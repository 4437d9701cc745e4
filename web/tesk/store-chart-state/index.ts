// The chart state plug-in: makes the page's one chart (with the problems engine and the
// written-instruction generator installed), registers its document section and provides it
// as TESK_CHART_STATE@1.
import {
  IdCounter,
  TeskChartStateImpl,
  chartSerializer,
  createChartSectionCodec,
  pageStoreSweep,
} from '../chart-model/api.ts';
import { createInstructionsGenerator } from '../chart-instructions/api.ts';
import { ChartProblemsService } from '../chart-problems/api.ts';
import type { Plugin, PluginContext } from '../kernel/manifest.ts';
import { I18N } from '../system-i18n/api.ts';
import { LOGGER, type PluginLogger } from '../system-logger/api.ts';
import { TESK_CHART_EDITOR, registerDocumentSection } from './api.ts';

export default class StoreChartStatePlugin implements Plugin {
  private logger: PluginLogger | null = null;

  constructor(private readonly context: PluginContext) {}

  activate(): void {
    const { registry, manifest } = this.context;
    const logger = registry.consume(LOGGER).getLogger(manifest.name);
    this.logger = logger;
    const i18n = registry.consume(I18N);
    const ids = new IdCounter();
    const translate = (key: string, params?: Record<string, string | number>) => i18n.t(key, params);
    const warn = (message: string) => logger.warn(message);
    const problems = new ChartProblemsService();
    const chart = new TeskChartStateImpl({
      sweep: pageStoreSweep(),
      ids,
      translate,
      warn,
      problems: problems.engine,
      problemSteps: problems.engineSteps,
      instructions: createInstructionsGenerator(),
      section: createChartSectionCodec({ ids, translate, warn }),
    });
    chart.resetChart();
    registerDocumentSection(registry, chartSerializer(chart));
    registry.provide(TESK_CHART_EDITOR, () => chart);
    logger.log('activated');
  }

  deactivate(): void {
    this.context.registry.unprovide(TESK_CHART_EDITOR);
    this.logger?.log('deactivated');
  }
}
