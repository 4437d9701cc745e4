// How the panel gets its row tracker. The panel asks `createPanelTracker` once and forwards the
// tracker commands to what it returns; until the tracker lands, a tracker that does nothing
// stands in, so the commands find the panel and the frame's calls have somewhere to go.
import type { ServiceRegistry } from '../kernel/manifest.ts';
import type { PanelTracker, TrackerAxis, TrackerDirection } from './panel-seams.ts';

export type PanelTrackerFactory = (registry: ServiceRegistry, rerender: () => void) => PanelTracker;

class InertTracker implements PanelTracker {
  setTrackerEnabled(_enabled: boolean): void {}
  trackerStep(_axis: TrackerAxis, _dir: TrackerDirection): void {}
  trackerReset(): void {}
  connect(): void {}
  disconnect(): void {}
  clampToChart(): void {}
  tabChanged(_trackerTabOpen: boolean): void {}
}

export const createPanelTracker: PanelTrackerFactory = () => new InertTracker();
