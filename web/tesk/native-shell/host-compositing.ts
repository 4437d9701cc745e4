// What the desktop host says of how its webview composites the page, set before any script
// runs as `__TESK_HOST_COMPOSITING__` = {accelerated, glRenderer}. The dialogs' glass listens to
// it: the webview takes `backdrop-filter` and draws fast without drawing the blur, so only the
// host knows whether the blur is there. A desktop page whose host says nothing (or says it in
// another shape) is taken as one whose blur is not drawn.
import { backdropSupportOf, type CompositorReport } from '../../tolva/base/backdrop-blur.ts';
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

/** On the desktop, hands the host's word to the dialogs' surfaces; a plain page keeps its probe. */
export function reportHostCompositing(win: Window = window, page: CompositingGlobal = win as CompositingGlobal): void {
  if (!isDesktopShell(page)) return;
  backdropSupportOf(win).reportCompositor(hostCompositing(page));
}
