// Whether this page can afford a blurred backdrop behind its glass surfaces. Glass is a card at
// 80 % opacity over a blur of what lies beneath; without the blur the page's own text reads
// through it. The answer comes from the engine itself, never from its name:
//   1. the style engine must know `backdrop-filter` (prefixed or not),
//   2. the graphics device must not name itself a software rasteriser, and
//   3. a blurred full-window layer must cost the renderer no more than a frame. Software
//      renderers (Chromium's SwiftShader and software compositors, WebKitGTK without a GPU)
//      draw it, but at 50-180 ms a frame, so every dialog would stutter.
// Until the probe has answered the surface is opaque: an opaque card is always readable.
//
// A host that composites the page itself (the desktop webview) can say how: a webview may take
// `backdrop-filter` and draw its frames fast without drawing the blur at all, so its frame cost
// proves nothing. Once a host has reported, glass needs its word that compositing is
// accelerated on a hardware GL renderer; without that the surface stays opaque for good.
//
// One answer per window (a Symbol.for key): the probe runs once, on the first surface that asks.

import { isSoftwareRenderer, pageWebglRenderer } from './graphics-device.ts';

export type BackdropSurface = 'glass' | 'opaque';

/** A frame at 60 Hz; the blur may add at most this to a frame. */
export const BLUR_FRAME_BUDGET_MS = 1000 / 60;
const PROBE_PAIRS = 4;
const PROBE_TIMEOUT_MS = 3000;

export interface FrameSource {
  /** Resolves with the time of the next frame. */
  nextFrame(): Promise<number>;
  /** Shows or hides the blurred probe layer (drawn from the next frame on). */
  setBlurred(blurred: boolean): void;
}

/**
 * Frame intervals alternate plain and blurred, so a load that drifts during the probe weighs on
 * both alike; the blur's cost is the difference of the medians.
 */
export async function measureBlurCost(source: FrameSource, pairs = PROBE_PAIRS): Promise<number> {
  const plain: number[] = [];
  const blurred: number[] = [];
  for (let i = 0; i < pairs * 2; i++) {
    const blur = i % 2 === 0;
    source.setBlurred(blur);
    // One frame to take the change, then one interval drawn with it.
    await source.nextFrame();
    const start = await source.nextFrame();
    const end = await source.nextFrame();
    (blur ? blurred : plain).push(end - start);
  }
  source.setBlurred(false);
  // Frames that take no time at all are a clock that does not run (a page whose time is
  // frozen): nothing was measured, and the blur is not taken on trust.
  if (!(median(plain) > 0)) return Number.POSITIVE_INFINITY;
  return median(blurred) - median(plain);
}

export function surfaceForCost(costMs: number): BackdropSurface {
  return costMs <= BLUR_FRAME_BUDGET_MS ? 'glass' : 'opaque';
}

export function styleEngineBlurs(css: Pick<typeof CSS, 'supports'> | undefined): boolean {
  if (css === undefined) return false;
  return css.supports('backdrop-filter', 'blur(4px)') || css.supports('-webkit-backdrop-filter', 'blur(4px)');
}

function median(values: number[]): number {
  const sorted = [...values].sort((a, b) => a - b);
  return sorted[Math.floor(sorted.length / 2)] ?? 0;
}

/** Where a page's start code leaves the host's word before any surface asks (a page-wide value,
 *  so that the start code need not load this module). */
export const COMPOSITOR_REPORT_KEY = Symbol.for('tolva.compositor-report');

/** What a host that composites the page says of it. */
export interface CompositorReport {
  /** Whether the webview composites its layers on the GPU. */
  accelerated: boolean;
  /** The GL renderer the host got for the window; empty when it got none. */
  glRenderer: string;
}

/** Whether a host's compositor is known to draw the blur: accelerated on a hardware renderer. */
export function compositorDrawsBlur(report: CompositorReport): boolean {
  const renderer = report.glRenderer.trim();
  return report.accelerated && renderer !== '' && !isSoftwareRenderer(renderer);
}

/** The page-wide answer and who waits for it. */
export class BackdropSupport {
  private m_surface: BackdropSurface = 'opaque';
  // Set when the host has ruled glass out; no probe can overturn it.
  private m_hostRulesOutGlass = false;
  private m_probe: Promise<BackdropSurface> | null = null;
  private readonly m_listeners = new Set<(surface: BackdropSurface) => void>();
  /** Milliseconds the blur added to a frame when probed; null before (or without) a probe. */
  blurCostMs: number | null = null;
  /** True once the probe has answered. */
  settled = false;

  constructor(private readonly m_window: Window) {}

  get surface(): BackdropSurface {
    return this.m_surface;
  }

  /** Calls back with the surface now and whenever the probe changes it; the answer unsubscribes. */
  subscribe(listener: (surface: BackdropSurface) => void): () => void {
    this.m_listeners.add(listener);
    listener(this.m_surface);
    void this.probe();
    return () => this.m_listeners.delete(listener);
  }

  /** Runs the probe once; later calls share its answer. */
  probe(): Promise<BackdropSurface> {
    this.m_probe ??= this.runProbe().then(
      (surface) => this.settle(surface),
      (error: unknown) => {
        console.warn('[tolva] backdrop blur probe failed; dialogs stay opaque:', error);
        return this.settle('opaque');
      },
    );
    return this.m_probe;
  }

  /** Takes the host's word on its compositor (see the file's head). A host that cannot vouch
   *  for the blur turns every surface opaque, at once and for the page's life. */
  reportCompositor(report: CompositorReport): void {
    if (compositorDrawsBlur(report)) return;
    this.m_hostRulesOutGlass = true;
    this.settle('opaque');
  }

  private settle(surface: BackdropSurface): BackdropSurface {
    if (this.m_hostRulesOutGlass) surface = 'opaque';
    this.m_surface = surface;
    this.settled = true;
    for (const listener of this.m_listeners) listener(surface);
    return surface;
  }

  private async runProbe(): Promise<BackdropSurface> {
    const win = this.m_window;
    if (this.m_hostRulesOutGlass) return 'opaque';
    if (!styleEngineBlurs((win as Window & { CSS?: typeof CSS }).CSS)) return 'opaque';
    // A software rasteriser that names itself blurs at tens of milliseconds a frame; there is
    // no need to make the page show it. (A renderer that hides its name is measured.)
    const renderer = pageWebglRenderer(win as unknown as typeof globalThis);
    if (renderer !== null && isSoftwareRenderer(renderer)) return 'opaque';
    const doc = win.document;
    const layer = doc.createElement('div');
    layer.setAttribute('aria-hidden', 'true');
    // Over everything, so the renderer has the whole window to blur (beneath the page's opaque
    // surfaces it skips the blur and the probe measures nothing): for the few frames of the
    // probe the page and the dialog that asked show blurred.
    layer.style.cssText =
      'position:fixed;inset:0;pointer-events:none;background:transparent;z-index:2147483646;contain:strict';
    doc.body.append(layer);
    let flip = 0;
    const source: FrameSource = {
      nextFrame: () =>
        new Promise<number>((resolve) =>
          win.requestAnimationFrame((time) => {
            // A change beneath the layer every frame, so each frame is drawn anew, as under an
            // animated dialog.
            layer.style.background = flip++ % 2 === 0 ? 'rgba(0,0,0,0.004)' : 'transparent';
            resolve(time);
          }),
        ),
      setBlurred: (blurred) => {
        layer.style.backdropFilter = blurred ? 'blur(16px)' : 'none';
        layer.style.setProperty('-webkit-backdrop-filter', blurred ? 'blur(16px)' : 'none');
      },
    };
    try {
      // Frames so slow that the probe cannot finish in its time are an answer too.
      const timeout = new Promise<number>((resolve) =>
        win.setTimeout(() => resolve(Number.POSITIVE_INFINITY), PROBE_TIMEOUT_MS),
      );
      const cost = await Promise.race([measureBlurCost(source), timeout]);
      this.blurCostMs = cost;
      return surfaceForCost(cost);
    } finally {
      layer.remove();
    }
  }
}

const SUPPORT_KEY = Symbol.for('tolva.backdrop-support');
type WindowWithSupport = Window & {
  [SUPPORT_KEY]?: BackdropSupport;
  [COMPOSITOR_REPORT_KEY]?: CompositorReport;
};

export function backdropSupportOf(win: Window): BackdropSupport {
  const holder = win as WindowWithSupport;
  const support = (holder[SUPPORT_KEY] ??= new BackdropSupport(win));
  const report = holder[COMPOSITOR_REPORT_KEY];
  if (report !== undefined) {
    delete holder[COMPOSITOR_REPORT_KEY];
    support.reportCompositor(report);
  }
  return support;
}
