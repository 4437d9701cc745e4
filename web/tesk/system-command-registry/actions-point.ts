// The 'actions' contribution point. The command registry registers it when it activates
// (`registry.registerContributionPoint(actionsPoint(this, () => registry.tryConsume(I18N)))`);
// until then manifest actions wait. Each plug-in's actions reach registerMany in one call,
// with their texts in the current locale; a lazy plug-in's actions are listed before its code
// runs, and all are handed over again on each change of locale.
import {
  rawEntries,
  resolveManifestText,
  textMembers,
  type ManifestTextSource,
} from '../kernel/contribution-entries.ts';
import type { ContributionPoint } from '../kernel/contribution-point.ts';

export interface ActionContribution {
  id: string;
  title?: string;
  titleKey?: string;
  category?: string;
  categoryKey?: string;
  when?: string;
  icon?: string;
  tooltip?: string;
  tooltipKey?: string;
}

// What the command registry receives for one manifest action.
export interface ActionMeta extends ActionContribution {
  titleKey: string;
  categoryKey: string;
  tooltipKey: string;
}

export interface ActionTarget {
  registerMany(metas: ActionMeta[]): void;
}

const TEXT_MEMBERS = ['title', 'titleKey', 'category', 'categoryKey', 'when', 'icon', 'tooltip', 'tooltipKey'] as const;

// Entries without a text id are skipped; members that are not texts are dropped.
export function normalizeActions(raw: unknown): ActionContribution[] {
  return rawEntries(raw)
    .filter((entry) => typeof entry.id === 'string')
    .map((entry) => ({ id: entry.id as string, ...textMembers(entry, TEXT_MEMBERS) }));
}

export function actionsPoint(
  commands: ActionTarget,
  i18n: () => ManifestTextSource | null,
): ContributionPoint<ActionContribution> {
  return {
    key: 'actions',
    timing: 'listed',
    normalize: normalizeActions,
    apply: (_plugin, actions) => {
      const texts = i18n();
      commands.registerMany(
        actions.map((action) => {
          const source = `action:${action.id}`;
          const titleKey = action.titleKey ?? `cmd.${action.id}.title`;
          const categoryKey = action.categoryKey ?? `cmd.${action.id}.category`;
          const tooltipKey = action.tooltipKey ?? `cmd.${action.id}.tooltip`;
          const text = (field: string, literal: string | undefined, key: string) =>
            resolveManifestText(texts, { source, field, literal, key, required: false });
          return {
            ...action,
            titleKey,
            categoryKey,
            tooltipKey,
            title: text('title', action.title, titleKey),
            category: text('category', action.category, categoryKey),
            tooltip: text('tooltip', action.tooltip, tooltipKey),
          };
        }),
      );
    },
  };
}
