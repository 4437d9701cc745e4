// The 'tools' contribution point. The toolbar registry registers it when it activates
// (`registry.registerContributionPoint(toolsPoint(this, () => registry.tryConsume(I18N)))`);
// until then manifest tools wait. Every tool needs a label, as a literal or a translation
// key; a lazy plug-in's tools are listed before its code runs, and all are handed over again
// on each change of locale.
import {
  optionalNumber,
  rawEntries,
  resolveManifestText,
  textMembers,
  withoutUndefined,
  type ManifestTextSource,
} from '../kernel/contribution-entries.ts';
import type { ContributionPoint } from '../kernel/contribution-point.ts';

export interface ToolContribution {
  id: string;
  commandId?: string;
  label?: string;
  labelKey?: string;
  icon?: unknown;
  category?: unknown;
  order?: number;
  tooltip?: string;
  tooltipKey?: string;
}

// What the toolbar registry receives for one manifest tool.
export interface ToolbarTool extends ToolContribution {
  commandId: string;
  label: string;
  type: 'tool';
}

export interface ToolTarget {
  registerTool(tool: ToolbarTool): void;
}

export function normalizeTools(raw: unknown): ToolContribution[] {
  return rawEntries(raw).map((entry) => {
    const id = String(entry.id);
    if (typeof entry.label !== 'string' && typeof entry.labelKey !== 'string') {
      throw new Error(`Tool "${id}" must declare either "label" or "labelKey"`);
    }
    return withoutUndefined({
      id,
      ...textMembers(entry, ['commandId', 'label', 'labelKey', 'tooltip', 'tooltipKey'] as const),
      icon: entry.icon,
      category: entry.category,
      order: optionalNumber(entry.order),
    });
  });
}

export function toolsPoint(
  toolbar: ToolTarget,
  i18n: () => ManifestTextSource | null,
): ContributionPoint<ToolContribution> {
  return {
    key: 'tools',
    timing: 'listed',
    normalize: normalizeTools,
    apply: (_plugin, tools) => {
      const texts = i18n();
      for (const tool of tools) {
        const source = `tool:${tool.id}`;
        toolbar.registerTool({
          ...tool,
          label: resolveManifestText(texts, {
            source,
            field: 'label',
            literal: tool.label,
            key: tool.labelKey ?? `tool.${tool.id}.label`,
            required: true,
          }) as string,
          tooltip: resolveManifestText(texts, {
            source,
            field: 'tooltip',
            literal: tool.tooltip,
            key: tool.tooltipKey ?? `tool.${tool.id}.tooltip`,
            required: false,
          }),
          commandId: tool.commandId ?? `tool.switch.${tool.id}`,
          type: 'tool',
        });
      }
    },
  };
}
