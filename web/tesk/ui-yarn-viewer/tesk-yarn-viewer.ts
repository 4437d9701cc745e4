// tesk-yarn-viewer: the 3-D view of the simulation. It holds the canvas and the status line;
// the orchestration (mesh, settle, yarn, runner, state) is a SimSession, the drawing a
// YarnView, the input a ViewControls. The commands call the methods of SimViewerCommands.
import { css, html, type PropertyValues } from 'lit';
import { chartProblemText } from '../chart-problems/api.ts';
import type { ChartStateReader } from '../chart-model/api.ts';
import { pageStoreSweep } from '../chart-model/api.ts';
import { topologyEngine, type TopologyEngine } from '../engine-tesk-topology/api.ts';
import { saveBlobAs, timestampedFileName } from '../native-shell/api.ts';
import { exportedYarn, type YarnCurves } from '../yarn-export/api.ts';
import { pagePacerClock, type SimImageFormat, type SimViewerCommands } from '../sim-orchestration/api.ts';
import { tierLimits } from '../sim-backend/api.ts';
import { TESK_CHART_READER } from '../store-chart-state/api.ts';
import { TESK_SIM_STATE, type TeskSimStateImpl } from '../store-tesk-sim/api.ts';
import { I18nAwareElement } from '../system-i18n/api.ts';
import { RENDER_LOOP } from '../system-render-loop/api.ts';
import { ImageFormatModule, defaultWasmBase } from '../wasm-kernels/api.ts';
import { encodeImage, type CapturedImage } from './capture.ts';
import { SimSession } from './sim-session.ts';
import { MODULE_FAILED_KEY, SETTLE_NOT_STARTED_KEY, statusText } from './status-text.ts';
import { isModuleLoadFailure } from '../kernel/module-import.ts';
import { ViewControls } from './view-controls.ts';
import { YarnView } from './yarn-view.ts';

export const NO_WEBGL2 = 'This browser has no WebGL 2, which the simulation view needs.';

const waitFrame = () => new Promise<void>((resolve) => requestAnimationFrame(() => resolve()));

export class TeskYarnViewer extends I18nAwareElement implements SimViewerCommands {
  static override styles = css`
    :host {
      display: block;
      flex: 1;
      min-width: 0;
      min-height: 0;
      position: relative;
      overflow: hidden;
      background: #ffffff;
    }
    :host([hidden]) {
      display: none;
    }
    canvas {
      position: absolute;
      inset: 0;
      width: 100%;
      height: 100%;
      display: block;
      touch-action: none;
      outline: none;
    }
    canvas:focus-visible {
      box-shadow: inset 0 0 0 2px #3b6fd4;
    }
    .status {
      position: absolute;
      inset-inline-start: 12px;
      bottom: 12px;
      max-width: calc(100% - 24px);
      padding: 4px 10px;
      border-radius: 6px;
      background: rgba(255, 255, 255, 0.85);
      color: #222;
      font:
        13px/1.4 system-ui,
        sans-serif;
      pointer-events: none;
      white-space: pre-wrap;
    }
  `;

  telemetryTrackError: ((error: unknown, context?: Record<string, unknown>) => void) | null = null;
  session: SimSession | null = null;
  view: YarnView | null = null;
  // A failure before the session exists (no WebGL 2, a service that did not come), as a
  // sentence or a translation key.
  private startFailure: string | null = null;
  private startFailureKey: string | null = null;
  private controls: ViewControls | null = null;
  private resizeObserver: ResizeObserver | null = null;
  private stops: (() => void)[] = [];
  private connected = false;
  private lastFrameMs = 0;
  private fpsValue = 0;
  private imageModule: Promise<ImageFormatModule> | null = null;
  private simState: TeskSimStateImpl | null = null;
  private topology: TopologyEngine | null = null;

  override render() {
    const text = this.currentStatus();
    return html`<canvas tabindex="0" aria-label="3D yarn view"></canvas> ${text
        ? html`<div class="status" role="status">${text}</div>`
        : null}`;
  }

  private currentStatus(): string {
    if (this.startFailureKey && this.hasI18n) return this.t(this.startFailureKey);
    if (this.startFailure) return this.startFailure;
    // A crash ends the simulation until the page reloads; the view says why.
    const crash = this.simState?.simCrashed ? this.simState.simCrashReason : null;
    if (crash) return crash.sentence;
    const session = this.session;
    if (!session || !this.hasI18n) return '';
    return statusText(session.status, (key, params) => this.t(key, params));
  }

  protected override firstUpdated(changed: PropertyValues): void {
    super.firstUpdated(changed);
    const canvas = this.renderRoot.querySelector('canvas')!;
    const dpr = () => window.devicePixelRatio || 1;
    const rect = canvas.getBoundingClientRect();
    canvas.width = Math.max(1, Math.round(rect.width * dpr()));
    canvas.height = Math.max(1, Math.round(rect.height * dpr()));
    const gl = canvas.getContext('webgl2', {
      antialias: true,
      alpha: false,
      desynchronized: true,
      powerPreference: 'high-performance',
      preserveDrawingBuffer: false,
    });
    if (!gl) {
      this.startFailure = NO_WEBGL2;
      this.requestUpdate();
      return;
    }
    let view: YarnView;
    try {
      view = new YarnView(gl, canvas, {
        yarns: () => this.chart()?.yarns ?? [],
        splitColorRuns: (lines) => {
          if (!this.topology) throw new Error('The yarn was drawn before the topology engine was loaded.');
          return this.topology.splitColorRuns(lines);
        },
        settings: () => {
          const p = this.simState?.params;
          return {
            backside: p?.backside ?? false,
            outlines: p?.outlines ?? true,
            plainTubes: p?.plainTubes ?? false,
            subdivisionMultiplier: p?.subdivisionMultiplier ?? 2,
          };
        },
        devicePixelRatio: dpr,
        now: () => performance.now(),
        aoSeed: () => aoSeedOf(window),
        graphicsDevice: () => this.simState?.simEngine?.device ?? null,
      });
    } catch (error) {
      this.startFailure = (error as Error).message;
      this.requestUpdate();
      return;
    }
    this.view = view;
    view.resize(rect.width, rect.height);
    canvas.addEventListener('webglcontextlost', (event) => {
      event.preventDefault();
      view.contextLost = true;
      this.session?.loseContext();
      this.requestUpdate();
    });
    this.resizeObserver = new ResizeObserver((entries) => {
      for (const entry of entries) view.resize(entry.contentRect.width, entry.contentRect.height);
    });
    this.resizeObserver.observe(canvas);
    this.controls = new ViewControls(canvas, {
      camera: view.camera,
      cameraChanged: (changed) => view.cameraChanged(changed),
      resetCamera: () => this.resetCamera(),
    });
    void this.connectServices();
  }

  private chart(): ChartStateReader | null {
    return this.registry?.tryConsume(TESK_CHART_READER) ?? null;
  }

  private async connectServices(): Promise<void> {
    try {
      while (!this.registry) {
        if (!this.isConnected) return;
        await waitFrame();
      }
      const registry = this.registry;
      const chart = registry.consume(TESK_CHART_READER);
      const topology = await topologyEngine(registry);
      const loop = registry.consume(RENDER_LOOP);
      const state = registry.consume(TESK_SIM_STATE);
      if (!this.isConnected || !this.view) return;
      this.simState = state;
      this.topology = topology;
      const sweep = pageStoreSweep();
      const session = new SimSession({
        chart,
        topology,
        state,
        drawing: this.view,
        defer: (write) => sweep.deferToPostSweep(write),
        problemText: () => {
          const first = chart.chartProblems()[0];
          if (!first) return '';
          return this.hasI18n ? chartProblemText(first.text, chart, this.getI18n()) : first.message;
        },
        trackError: (error, context) => this.telemetryTrackError?.(error, context),
        logError: (text, error) => console.error(text, error),
        statusChanged: () => this.requestUpdate(),
        fps: () => this.fpsValue,
        clock: pagePacerClock(),
        search: location.search,
      });
      this.session = session;
      session.stateChanged();
      this.view.hidden = session.hidden;
      this.hidden = session.hidden;
      this.stops.push(
        state.subscribe(() => {
          session.stateChanged();
          this.requestUpdate();
          if (this.view) this.view.hidden = session.hidden;
          this.hidden = session.hidden;
        }),
        loop.register((time) => this.renderFrame(time), 'render'),
        chart.subscribe(() => {
          session.chartEdited();
          this.requestUpdate();
        }),
      );
      this.connected = true;
      if (this.startFailureKey === SETTLE_NOT_STARTED_KEY) this.startFailureKey = null;
      this.requestUpdate();
    } catch (error) {
      console.error('[yarn-viewer] the 3-D view did not start:', error);
      this.startFailure = (error as Error).message;
      this.startFailureKey = isModuleLoadFailure(error) ? MODULE_FAILED_KEY : null;
      this.telemetryTrackError?.(error, { source: 'yarn-view-connect' });
      this.requestUpdate();
    }
  }

  /** The render loop's frame: orchestration, then drawing when something changed. */
  renderFrame(time: number): void {
    const session = this.session;
    const view = this.view;
    if (!session || !view) return;
    if (this.lastFrameMs > 0) {
      const dt = time - this.lastFrameMs;
      if (dt > 0) this.fpsValue = this.fpsValue * 0.9 + (1000 / dt) * 0.1;
    }
    this.lastFrameMs = time;
    if (view.contextLost || view.hidden || !view.gl()) {
      view.draw();
      return;
    }
    // The settle and the run advance on their own clock; the frame draws their newest state and
    // hands it to the GPU at once, so that the paced work which follows does not hold it back.
    session.frame();
    if (view.draw()) view.gl()?.flush();
  }

  override disconnectedCallback(): void {
    super.disconnectedCallback();
    for (const stop of this.stops.splice(0)) stop();
    this.resizeObserver?.disconnect();
    this.resizeObserver = null;
    this.controls?.dispose();
    this.controls = null;
    this.session?.stopPacing();
    this.session?.teardownSim();
    this.view?.destroy();
    this.connected = false;
  }

  get isReady(): boolean {
    return this.connected;
  }

  // --- SimViewerCommands ---

  teardownSim(): void {
    this.session?.teardownSim();
  }
  startRelax(): void {
    // Settle before the view has started says why rather than nothing.
    if (!this.session) {
      console.error('[yarn-viewer] Settle was pressed before the 3-D view started:', this.startFailure ?? 'starting');
      this.startFailureKey ??= this.startFailure ? null : SETTLE_NOT_STARTED_KEY;
      this.requestUpdate();
      return;
    }
    this.session.startRelax();
  }
  acceptRelax(): void {
    this.requireSession().acceptRelax();
  }
  resetRelax(): void {
    this.requireSession().resetRelax();
  }
  runYarnSim(): void {
    this.requireSession().runYarnSim();
  }
  stopYarnSim(): void {
    this.requireSession().stopYarnSim();
  }
  resetYarnSim(): void {
    this.requireSession().resetYarnSim();
  }
  resetCamera(): void {
    const session = this.session;
    this.view?.resetCamera(session?.yarnView ?? false, session?.cachedCenterlines ?? null);
  }

  captureImage(scale: number): Promise<CapturedImage> {
    if (!this.view) return Promise.reject(new Error('A picture was asked for after the drawing surface was lost.'));
    return this.view.captureImage(scale);
  }

  async exportImage(format: SimImageFormat, scale: number): Promise<void> {
    const image = await this.captureImage(scale);
    const blob = await encodeImage(image, format, () => this.bmpEncoder());
    await saveBlobAs(blob, timestampedFileName('tesk-sim', format));
  }

  /** The yarn on screen as the 3-D export writes it: metres around the settled fabric's centre. */
  export3dYarn(): YarnCurves {
    const session = this.requireSession();
    const chart = this.chart();
    const state = this.simState;
    if (!chart || !state) throw new Error('The yarn viewer was used before it finished starting.');
    const shown = session.shownYarn();
    return exportedYarn({
      centre: session.settle.relaxedCentre,
      centerlines: shown.lines,
      frame: shown.frame,
      unit: chart.gauge.unit,
      yarns: chart.yarns,
      maxPoints: tierLimits(state.simTier).maxSimVerts,
    });
  }

  private bmpEncoder(): Promise<ImageFormatModule> {
    this.imageModule ??= ImageFormatModule.load({ baseUrl: defaultWasmBase() });
    this.imageModule.catch(() => (this.imageModule = null));
    return this.imageModule;
  }

  private requireSession(): SimSession {
    if (!this.session) throw new Error('The yarn viewer was used before it finished starting.');
    return this.session;
  }
}

// Tests fix the occlusion kernel through the page's address (?aoseed=N).
function aoSeedOf(page: Window): number | null {
  const value = new URLSearchParams(page.location.search).get('aoseed');
  if (value === null) return null;
  const seed = Number(value);
  return Number.isInteger(seed) ? seed : null;
}

export function defineYarnViewer(): void {
  if (!customElements.get('tesk-yarn-viewer')) customElements.define('tesk-yarn-viewer', TeskYarnViewer);
}
