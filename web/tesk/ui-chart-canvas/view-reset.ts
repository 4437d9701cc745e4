// Resets the chart canvas's view after a document was replaced. Without a mounted canvas the
// reset waits and applies once one is mounted.
import { CHART_CANVAS_TAG } from './api.ts';

interface CanvasWithView extends Element {
  resetView?: () => void;
}

export interface ViewResetDeps {
  getComponentInstance(tag: string): Element | undefined;
  onMounted(listener: (tag: string) => void): () => void;
}

export class ViewReset {
  private pending = false;
  private readonly unsubscribe: () => void;

  constructor(private readonly deps: ViewResetDeps) {
    this.unsubscribe = deps.onMounted((tag) => {
      if (tag === CHART_CANVAS_TAG && this.pending) this.request();
    });
  }

  request(): void {
    const canvas = this.deps.getComponentInstance(CHART_CANVAS_TAG) as CanvasWithView | undefined;
    if (canvas === undefined || typeof canvas.resetView !== 'function') {
      this.pending = true;
      return;
    }
    this.pending = false;
    canvas.resetView();
  }

  dispose(): void {
    this.unsubscribe();
  }
}
