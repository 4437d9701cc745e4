// The 'ui.overlays' contribution point. The UI registry registers it when it activates
// (`registry.registerContributionPoint(overlaysPoint(this))`); until then manifest overlays
// wait. A plug-in's overlays join when the plug-in is activated.
import { optionalNumber, rawEntries, withoutUndefined } from '../kernel/contribution-entries.ts';
import type { ContributionPoint } from '../kernel/contribution-point.ts';

export interface OverlayContribution {
  id: string;
  tag: string;
  order?: number;
}

export interface OverlayTarget {
  registerOverlay(overlay: OverlayContribution): void;
}

// Entries without a text id and tag are skipped.
export function normalizeOverlays(raw: unknown): OverlayContribution[] {
  return rawEntries(raw)
    .filter((entry) => typeof entry.id === 'string' && typeof entry.tag === 'string')
    .map((entry) =>
      withoutUndefined({ id: entry.id as string, tag: entry.tag as string, order: optionalNumber(entry.order) }),
    );
}

export function overlaysPoint(ui: OverlayTarget): ContributionPoint<OverlayContribution> {
  return {
    key: 'ui.overlays',
    timing: 'active',
    normalize: normalizeOverlays,
    apply: (_plugin, overlays) => {
      for (const overlay of overlays) ui.registerOverlay(overlay);
    },
  };
}
