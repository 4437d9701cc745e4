// What the desktop host says of how its webview composites the page, set before any script
// runs as `__TESK_HOST_COMPOSITING__` = {accelerated, glRenderer}. The dialogs' glass listens to
// it: the webview takes `backdrop-filter` and draws fast without drawing the blur, so only the
// host knows whether the blur is there. A desktop page whose host says nothing (or says it in
// another shape) is taken as one whose blur is not drawn.
import type { CompositorReport } from '../../tolva/base/backdrop-blur.ts';
import { isDesktopShell, type PageGlobal } from './page-data.ts';

type CompositingGlobal = PageGlobal & { __TESK_HOST_COMPOSITING__?: unknown };

const NOT_DRAWN: CompositorReport = { accelerated: false, glRenderer: '' };

export function hostCompositing(page: CompositingGlobal = globalThis as CompositingGlobal): CompositorReport {
  const said = page.__TESK_HOST_COMPOSITING__ as Partial<CompositorReport> | null | undefined;
  if (typeof said !== 'object' || said === null) return NOT_DRAWN;
  const { accelerated, glRenderer } = said;
  if (typeof accelerated !== 'boolean' || typeof glRenderer !== 'string') return NOT_DRAWN;
  return { accelerated, glRenderer };
}

// The key the dialogs' surfaces read the host's word under (`COMPOSITOR_REPORT_KEY` of the
// design system's backdrop module, named by its text so that the start code does not load that
// module; a test holds the two equal).
export const COMPOSITOR_REPORT_KEY = Symbol.for('tolva.compositor-report');

/** On the desktop, leaves the host's word for the dialogs' surfaces; a plain page keeps its probe. */
export function reportHostCompositing(win: Window = window, page: CompositingGlobal = win as CompositingGlobal): void {
  if (!isDesktopShell(page)) return;
  (win as Window & { [COMPOSITOR_REPORT_KEY]?: CompositorReport })[COMPOSITOR_REPORT_KEY] = hostCompositing(page);
}
