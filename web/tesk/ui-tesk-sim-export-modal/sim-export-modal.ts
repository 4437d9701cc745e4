// tesk-sim-export-modal: the simulation export dialog. The user picks a picture (format and
// resolution) or a 3-D file (curves as USD or OBJ, tubes as GLB with 6, 8 or 12 sides), sees
// the view as it was at opening or the yarn that will be written, and exports through the
// simulation's commands. The picture is captured once per opening and the yarn read once; a
// burst of tube-side changes builds only the last mesh.
import { LitElement, html, nothing, type PropertyValues } from 'lit';
import { buildTubeMesh, type TriangleMesh, type YarnCurves } from '../yarn-export/api.ts';
import type { ServiceRegistry } from '../kernel/manifest.ts';
import { LatestCall } from '../kernel/latest-call.ts';
import { consumeRegistry } from '../kernel/registry-context.ts';
import { requestModalClose } from '../modal-service/api.ts';
import { SERVICE_NOTIFICATIONS } from '../service-notifications/api.ts';
import { TESK_SIM_STATE } from '../store-tesk-sim/api.ts';
import { SYSTEM_COMMANDS, type CommandRegistry } from '../system-command-registry/api.ts';
import { I18nController } from '../system-i18n/api.ts';
import { UI_REGISTRY } from '../system-ui-registry/api.ts';
import { settingsRowStyles } from '../ui-tesk-export-modal/api.ts';
import { YARN_VIEWER_TAG, type CapturedImage } from '../ui-yarn-viewer/api.ts';
import {
  IMAGE_FORMATS,
  IMAGE_RESOLUTIONS,
  OUTPUTS,
  TUBE_SIDE_CHOICES,
  exportCommand,
  exportFormatLabel,
  parseImageFormat,
  parseImageResolution,
  parseOutput,
  parseTubeSides,
  type ExportChoice,
  type ImageFormat,
  type ImageResolution,
  type SimExportKind,
} from './export-options.ts';
import type { Export3dTarget } from '../yarn-export/api.ts';
import { simExportModalStyles } from './styles.ts';

interface ExportViewer {
  captureImage(scale: number): Promise<CapturedImage>;
  export3dYarn(): YarnCurves;
}

export const OPENED_ON_3D_WITHOUT_YARN = 'tesk-sim-export-modal: opened on 3D while the 3D export is unavailable';

export class TeskSimExportModal extends LitElement {
  static override properties = {
    registry: { attribute: false },
    start: { type: String },
    kind: { state: true },
    imageFormat: { state: true },
    imageResolution: { state: true },
    output: { state: true },
    tubeSides: { state: true },
    tubeMesh: { state: true },
    imageUrl: { state: true },
    yarn: { state: true },
    exporting: { state: true },
  };
  static override styles = [settingsRowStyles, simExportModalStyles];

  declare registry: ServiceRegistry | undefined;
  declare start: string;
  declare kind: SimExportKind;
  declare imageFormat: ImageFormat;
  declare imageResolution: ImageResolution;
  declare output: Export3dTarget;
  declare tubeSides: number;
  declare tubeMesh: TriangleMesh | null;
  declare imageUrl: string | null;
  declare yarn: YarnCurves | null;
  declare exporting: boolean;

  readonly i18n = new I18nController(this, () => this.registry);
  /** Tube meshes built since opening (a burst of side changes builds one). */
  tubeBuilds = 0;
  /** The tube mesh being built; a newer choice of sides supersedes it. */
  private readonly tubes = new LatestCall(this);
  private commands: CommandRegistry | null = null;
  private stopState: (() => void) | null = null;

  constructor() {
    super();
    this.start = 'image';
    this.kind = 'image';
    this.imageFormat = 'png';
    this.imageResolution = 'medium';
    this.output = 'yarn-usda';
    this.tubeSides = 8;
    this.tubeMesh = null;
    this.imageUrl = null;
    this.yarn = null;
    this.exporting = false;
    consumeRegistry(this);
  }

  override disconnectedCallback(): void {
    super.disconnectedCallback();
    this.stopState?.();
    this.stopState = null;
    if (this.imageUrl) URL.revokeObjectURL(this.imageUrl);
    this.imageUrl = null;
  }

  protected override updated(changed: PropertyValues<this>): void {
    super.updated(changed);
    if (this.registry && this.commands === null) this.open(this.registry);
  }

  private viewer(): ExportViewer | null {
    const element = this.registry?.tryConsume(UI_REGISTRY)?.getComponentInstance(YARN_VIEWER_TAG);
    return (element as unknown as ExportViewer | undefined) ?? null;
  }

  private open(registry: ServiceRegistry): void {
    const commands = registry.consume(SYSTEM_COMMANDS);
    this.commands = commands;
    this.stopState = registry.consume(TESK_SIM_STATE).subscribe(() => this.requestUpdate());
    if (commands.getState('tesk.sim.export3d').isEnabled) {
      try {
        this.yarn = this.viewer()?.export3dYarn() ?? null;
      } catch (error) {
        console.error('[tesk-sim-export-modal] the yarn could not be read:', error);
      }
    }
    if (this.start === '3d' && this.yarn === null) {
      this.notifyError(OPENED_ON_3D_WITHOUT_YARN);
      requestModalClose(this);
      return;
    }
    this.kind = this.start === '3d' ? '3d' : 'image';
    if (this.kind === '3d' && this.output === 'yarn-tubes-glb') this.buildTubes();
    void this.capturePreview().catch((error: unknown) =>
      console.error('[tesk-sim-export-modal] the preview picture failed:', error),
    );
  }

  private async capturePreview(): Promise<void> {
    const viewer = this.viewer();
    if (!viewer) return;
    const image = await viewer.captureImage(1);
    const canvas = document.createElement('canvas');
    canvas.width = image.width;
    canvas.height = image.height;
    const context = canvas.getContext('2d');
    if (!context) throw new Error('tesk-sim-export-modal: no 2D context for the image preview');
    const pixels = new ImageData(image.width, image.height);
    pixels.data.set(image.data);
    context.putImageData(pixels, 0, 0);
    const blob = await new Promise<Blob | null>((resolve) => canvas.toBlob(resolve, 'image/png'));
    if (!blob) throw new Error('tesk-sim-export-modal: the browser encoded no preview image');
    if (!this.isConnected) return;
    this.imageUrl = URL.createObjectURL(blob);
  }

  buildTubes(): void {
    const yarn = this.yarn;
    if (!yarn) throw new Error('tesk-sim-export-modal: tubes chosen without yarn');
    this.tubeMesh = null;
    // A task later, so a burst of changes builds once, with the sides chosen last.
    this.tubes
      .run(async (call) => {
        await new Promise((resolve) => setTimeout(resolve, 0));
        if (!call.current()) return null;
        this.tubeBuilds++;
        return buildTubeMesh(yarn, this.tubeSides);
      })
      .then(
        (outcome) => {
          if (!outcome.stale && outcome.value !== null) this.tubeMesh = outcome.value;
        },
        (error: unknown) => this.notifyError(messageOf(error)),
      );
  }

  private choice(): ExportChoice {
    return {
      kind: this.kind,
      imageFormat: this.imageFormat,
      imageResolution: this.imageResolution,
      output: this.output,
      tubeSides: this.tubeSides,
    };
  }

  private chooseKind(kind: SimExportKind): void {
    if (kind === this.kind) return;
    this.kind = kind;
    if (kind === '3d' && this.output === 'yarn-tubes-glb') this.buildTubes();
  }

  private chooseOutput(value: string): void {
    this.output = parseOutput(value);
    if (this.output === 'yarn-tubes-glb') this.buildTubes();
  }

  private chooseTubeSides(value: string): void {
    this.tubeSides = parseTubeSides(value);
    this.buildTubes();
  }

  async handleExport(): Promise<void> {
    if (this.exporting) return;
    const commands = this.commands;
    if (!commands) throw new Error('tesk-sim-export-modal: commands not available');
    const { id, arg } = exportCommand(this.choice());
    this.exporting = true;
    try {
      await commands.executeCommand(id, arg);
      requestModalClose(this);
    } catch (error) {
      // The dialog stays open with the reason shown.
      console.error('[tesk-sim-export-modal] export failed:', error);
      this.notifyError(messageOf(error));
    } finally {
      this.exporting = false;
    }
  }

  private notifyError(message: string): void {
    try {
      this.registry?.consume(SERVICE_NOTIFICATIONS).error(message, { duration: 6000 });
    } catch (error) {
      console.error('[tesk-sim-export-modal] could not show the error:', message, error);
    }
  }

  private enabled(id: string): boolean {
    try {
      return this.commands?.getState(id).isEnabled ?? false;
    } catch {
      return false;
    }
  }

  protected override render() {
    if (!this.registry) return html``;
    const t = (key: string, params?: Record<string, unknown>) => this.i18n.t(key, params);
    const choice = this.choice();
    const exportId = exportCommand(choice).id;
    const select = (
      name: string,
      label: string,
      value: string,
      options: { value: string; label: string }[],
      onChange: (value: string) => void,
      disabled = false,
    ) =>
      html`<div class="chart-row">
        <span class="prop-label"><span class="label-text">${label}</span></span>
        <tolva-select
          data-setting=${name}
          .value=${value}
          .options=${options}
          ?disabled=${disabled}
          @tolva-select-change=${(e: CustomEvent<{ value: string }>) => this.guard(() => onChange(e.detail.value))}
        ></tolva-select>
      </div>`;
    const options =
      this.kind === 'image'
        ? html`${select(
            'file-type',
            t('tesk_sim_export.label.file_type'),
            this.imageFormat,
            IMAGE_FORMATS.map((f) => ({ value: f.value, label: f.label })),
            (v) => (this.imageFormat = parseImageFormat(v)),
          )}
          ${select(
            'resolution',
            t('tesk_sim_export.label.resolution'),
            this.imageResolution,
            IMAGE_RESOLUTIONS.map((r) => ({ value: r, label: t(`tesk_sim_export.resolution.${r}`) })),
            (v) => (this.imageResolution = parseImageResolution(v)),
          )}`
        : html`${select(
            'output',
            t('tesk_sim_export.label.output'),
            this.output,
            OUTPUTS.map((o) => ({ value: o.value, label: t(o.labelKey) })),
            (v) => this.chooseOutput(v),
          )}
          ${select(
            'tube-sides',
            t('tesk_sim_export.label.tube_sides'),
            String(this.tubeSides),
            TUBE_SIDE_CHOICES.map((n) => ({ value: String(n), label: String(n) })),
            (v) => this.chooseTubeSides(v),
            this.output !== 'yarn-tubes-glb',
          )}`;
    return html`<tolva-modal
      open
      glass
      close-on-backdrop
      header-icon="animation"
      header-title=${t('tesk_sim_export.title')}
      @tolva-modal-close=${() => requestModalClose(this)}
    >
      <div class="body">
        <div class="preview">${this.renderPreview(t)}</div>
        <div class="settings">
          <div class="group">
            <div class="group-title">${t('tesk_sim_export.group.format')}</div>
            <div class="kinds">
              <tolva-button
                data-kind="image"
                size="sm"
                variant="secondary"
                full-width
                label=${t('tesk_sim_export.kind.image')}
                ?toggled=${this.kind === 'image'}
                @tolva-button-click=${() => this.chooseKind('image')}
              ></tolva-button>
              <tolva-button
                data-kind="3d"
                size="sm"
                variant="secondary"
                full-width
                label=${t('tesk_sim_export.kind.3d')}
                ?toggled=${this.kind === '3d'}
                ?disabled=${this.yarn === null}
                @tolva-button-click=${() => this.chooseKind('3d')}
              ></tolva-button>
            </div>
          </div>
          <div class="group chart-grid">
            <div class="group-title">${t('tesk_sim_export.group.options')}</div>
            ${options}
          </div>
          <div class="actions">
            <tolva-button
              class="export"
              size="sm"
              variant="primary"
              full-width
              label=${t('tesk_sim_export.action.export', { format: exportFormatLabel(choice) })}
              ?disabled=${this.exporting || !this.enabled(exportId)}
              @tolva-button-click=${() => void this.handleExport()}
            ></tolva-button>
            <tolva-button
              class="cancel"
              size="sm"
              variant="secondary"
              full-width
              label=${t('tesk_sim_export.action.cancel')}
              @tolva-button-click=${() => requestModalClose(this)}
            ></tolva-button>
          </div>
        </div>
      </div>
    </tolva-modal>`;
  }

  private renderPreview(t: (key: string) => string) {
    if (this.kind === 'image') {
      return this.imageUrl
        ? html`<img src=${this.imageUrl} alt=${t('tesk_sim_export.preview.image_alt')} />`
        : html`<span class="waiting">${t('tesk_sim_export.preview.capturing')}</span>`;
    }
    if (this.output === 'yarn-tubes-glb') {
      return this.tubeMesh
        ? html`<tesk-sim-export-preview .mesh=${this.tubeMesh}></tesk-sim-export-preview>`
        : html`<span class="waiting">${t('tesk_sim_export.preview.building')}</span>`;
    }
    return this.yarn ? html`<tesk-sim-export-preview .curves=${this.yarn}></tesk-sim-export-preview>` : nothing;
  }

  // A select's value that does not parse is a fault of the page; it is shown, not thrown away.
  private guard(change: () => void): void {
    try {
      change();
    } catch (error) {
      this.notifyError(messageOf(error));
    }
  }
}

function messageOf(error: unknown): string {
  return error instanceof Error ? error.message : String(error);
}
