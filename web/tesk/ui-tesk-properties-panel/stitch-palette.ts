// tesk-stitch-palette: the Stitch Palette section of the charting tab. Categories on the left,
// the chosen category's stitches in a grid on the right; the Cable category holds the preset
// cables and the cable builder. Choosing a stitch runs `tesk.canvas.setActiveStitch`; the
// palette writes nothing else. The category, the builder and the highlight live on the panel
// (stitch-palette-state.ts) so they survive the tab being closed. Page thread only.
import { css, html, nothing, type TemplateResult } from 'lit';
import {
  BUILTIN_CABLE_SPANS,
  NO_STITCH,
  cableId,
  resolveStitch,
  stitchDisplayName,
  type StitchDefinition,
  type ChartStateReader,
} from '../chart-model/api.ts';
import { hasTemplate } from '../engine-tesk-topology/api.ts';
import { renderStitchGlyph } from '../pattern-previews/api.ts';
import { TESK_CHART_READER } from '../store-chart-state/api.ts';
import { TESK_USER_PREFS, type TeskUserPrefs } from '../store-user-prefs/api.ts';
import type { SymbolStyle } from '../stitch-symbols/api.ts';
import { SYSTEM_COMMANDS, type CommandRegistry } from '../system-command-registry/api.ts';
import { I18nAwareElement } from '../system-i18n/api.ts';
import { LOGGER } from '../system-logger/api.ts';
import { defineTeskSection } from '../ui-section/api.ts';
import {
  builderCableId,
  builderColumns,
  builderFromSpan,
  withColumnFlipped,
  withHandFlipped,
  withRightContentFlipped,
  withSize,
  type CableBuilder,
} from './cable-builder-model.ts';
import { STITCH_PALETTE_TAG } from './panel-seams.ts';
import { PanelContentBinding } from './stitch-palette-binding.ts';
import { panelSharedStyles } from './panel-styles.ts';
import { hasPreview, paletteGroups, shortLabel, shownGroup, type PaletteGroup } from './stitch-palette-model.ts';
import { stitchPaletteState, type StitchPaletteState } from './stitch-palette-state.ts';

const PLUGIN_NAME = '@tesk/ui-tesk-properties-panel';
const PRESET_IDS: readonly string[] = Object.freeze(BUILTIN_CABLE_SPANS.map(cableId));

/** The stitch's glyph in the symbol style, else its text symbol. */
export function stitchGlyph(stitch: Pick<StitchDefinition, 'id' | 'symbol'>, style: SymbolStyle): TemplateResult {
  const glyph = renderStitchGlyph(stitch.id, style);
  return glyph === nothing ? html`<span class="text-symbol">${stitch.symbol}</span>` : html`${glyph}`;
}

export class TeskStitchPalette extends I18nAwareElement {
  static override properties = { ...I18nAwareElement.properties };

  static override styles = [
    I18nAwareElement.styles,
    panelSharedStyles,
    css`
      :host {
        display: block;
        color: var(--tesk-properties-panel-panel-text, #ffffff);
      }
      tesk-section {
        border-bottom: 1px solid var(--tesk-properties-panel-section-divider, rgba(255, 255, 255, 0.2));
        padding-bottom: var(--tolva-space-2, 8px);
      }
      .palette {
        display: grid;
        /* The groups as wide as their names (up to 40%), each name on one line. */
        grid-template-columns: fit-content(40%) minmax(0, 1fr);
        gap: var(--tolva-space-2, 8px);
      }
      .groups {
        display: flex;
        flex-direction: column;
        gap: 2px;
      }
      .groups button {
        font: inherit;
        font-size: var(--tolva-text-xs, 12px);
        text-align: start;
        color: var(--tesk-properties-panel-panel-text-muted, rgba(255, 255, 255, 0.7));
        background: transparent;
        border: none;
        border-radius: 4px;
        padding-block: 3px;
        padding-inline: 12px 4px;
        word-break: keep-all;
        cursor: pointer;
      }
      .groups button.heading {
        font-weight: 700;
        padding-inline-start: 4px;
      }
      .groups button:hover {
        color: var(--tesk-properties-panel-panel-text, #ffffff);
      }
      .groups button[aria-pressed='true'] {
        color: var(--tesk-properties-panel-toggle-on-text, #4caf50);
        background: var(--tesk-properties-panel-toggle-on-bg, rgba(76, 175, 80, 0.15));
      }
      .grid {
        display: grid;
        grid-template-columns: repeat(5, minmax(0, 1fr));
        gap: 4px;
        align-content: start;
      }
      .divider {
        grid-column: 1 / -1;
        border-top: 1px dashed var(--tesk-properties-panel-section-divider, rgba(255, 255, 255, 0.2));
        padding-top: 2px;
        font-size: 10px;
        color: var(--tesk-properties-panel-panel-text-muted, rgba(255, 255, 255, 0.7));
      }
      .stitch {
        position: relative;
        display: flex;
        flex-direction: column;
        align-items: center;
        gap: 2px;
        min-width: 0;
        padding: 0;
        font: inherit;
        color: inherit;
        background: transparent;
        border: none;
        cursor: pointer;
      }
      .stitch .box {
        box-sizing: border-box;
        inline-size: 100%;
        aspect-ratio: 1;
        display: flex;
        align-items: center;
        justify-content: center;
        padding: 4px;
        border: 1px solid var(--tesk-properties-panel-swatch-border, rgba(255, 255, 255, 0.2));
        border-radius: 4px;
        overflow: hidden;
      }
      .stitch:hover .box {
        border-color: var(--tesk-properties-panel-swatch-hover-border, rgba(255, 255, 255, 0.5));
      }
      .stitch[aria-pressed='true'] .box {
        border: 2px solid var(--tesk-properties-panel-toggle-on-border, #4caf50);
        background: var(--tesk-properties-panel-toggle-on-bg, rgba(76, 175, 80, 0.15));
      }
      .stitch.empty .box {
        border-style: dashed;
        border-radius: 8px;
      }
      .stitch .short-label {
        font-size: 10px;
        font-weight: 700;
        line-height: 1.1;
        text-align: center;
        overflow-wrap: anywhere;
        white-space: normal;
        max-inline-size: 100%;
      }
      .no-3d {
        position: absolute;
        top: 2px;
        inset-inline-end: 2px;
        inline-size: 3px;
        block-size: 3px;
        border-radius: 50%;
        background: #f59e0b;
      }
      .text-symbol {
        font-size: 10px;
        max-inline-size: 100%;
        overflow: hidden;
        text-overflow: ellipsis;
        white-space: nowrap;
      }
      .builder {
        margin-top: var(--tolva-space-2, 8px);
        padding: var(--tolva-space-2, 8px);
        border: 1px solid var(--tesk-properties-panel-swatch-border, rgba(255, 255, 255, 0.2));
        border-radius: 6px;
        display: flex;
        flex-direction: column;
        gap: 6px;
        font-size: var(--tolva-text-xs, 12px);
      }
      .builder .row {
        display: flex;
        flex-wrap: wrap;
        align-items: center;
        gap: 4px;
      }
      .builder input[type='number'] {
        inline-size: 3.2em;
        font: inherit;
        color: inherit;
        background: transparent;
        border: 1px solid var(--tesk-properties-panel-swatch-border, rgba(255, 255, 255, 0.2));
        border-radius: 4px;
        padding: 2px 4px;
      }
      .builder button.toggle {
        min-inline-size: 2em;
        padding: 2px 4px;
      }
      .builder .cable-id {
        font-weight: 700;
      }
    `,
  ];

  private state: StitchPaletteState | null = null;
  private chart: ChartStateReader | null = null;
  private prefs: TeskUserPrefs | null = null;
  private commands: CommandRegistry | null = null;
  private readonly binding = new PanelContentBinding(
    this,
    (registry) => {
      this.chart = registry.consume(TESK_CHART_READER);
      this.prefs = registry.consume(TESK_USER_PREFS);
      this.commands = registry.consume(SYSTEM_COMMANDS);
      this.onChart();
      return [this.chart.subscribe(this.onChart), this.prefs.subscribe(() => this.requestUpdate())];
    },
    () => {
      this.chart = this.prefs = this.commands = null;
    },
  );

  override connectedCallback(): void {
    super.connectedCallback();
    this.state = stitchPaletteState(this);
  }

  /** A stitch that left the library (a custom stitch undone) stops being highlighted. */
  private readonly onChart = () => {
    const state = this.state;
    const chart = this.chart;
    if (state === null || chart === null) return;
    if (state.activeStitch !== NO_STITCH && resolveStitch(state.activeStitch, chart.stitchLibrary) === undefined) {
      state.activeStitch = 'knit';
    }
    this.requestUpdate();
  };

  /** Highlights the stitch and makes it the pen's (the command is always enabled). */
  private select(stitchId: string): void {
    if (this.state === null || this.commands === null) return;
    this.state.activeStitch = stitchId;
    this.requestUpdate();
    this.commands.executeCommand('tesk.canvas.setActiveStitch', stitchId).catch((error: unknown) => {
      this.binding.registry
        ?.consume(LOGGER)
        .getLogger(PLUGIN_NAME)
        .error(`setActiveStitch ${JSON.stringify(stitchId)} failed`, error as Error);
    });
  }

  private chooseGroup(id: string): void {
    if (this.state === null) return;
    this.state.group = id;
    this.requestUpdate();
  }

  private choosePreset(index: number): void {
    const span = BUILTIN_CABLE_SPANS[index];
    if (this.state === null || span === undefined) return;
    this.state.useCustomCable = false;
    this.state.builder = builderFromSpan(span);
    this.select(cableId(span));
  }

  /** A builder edit; in use, the edited cable becomes the pen's stitch at once. */
  private editBuilder(next: CableBuilder | null): void {
    const state = this.state;
    if (state === null) return;
    if (next !== null) state.builder = next;
    if (state.useCustomCable) this.select(builderCableId(state.builder));
    else this.requestUpdate();
  }

  private setUseCustom(on: boolean): void {
    const state = this.state;
    if (state === null) return;
    state.useCustomCable = on;
    if (on) this.select(builderCableId(state.builder));
    else this.requestUpdate();
  }

  protected override render() {
    const state = this.state;
    const chart = this.chart;
    if (state === null || chart === null || !this.hasI18n) return nothing;
    const groups = paletteGroups(chart.stitchLibrary, this.prefs?.recentStitchIds ?? []);
    const shown = shownGroup(groups, state.group);
    return html`<tesk-section section-id="stitches" section-title=${this.t('tesk_props.section.stitches')}>
      <div class="palette">
        <div class="groups" role="group">
          ${groups.map(
            (group, i) =>
              html`<button
                class=${i === 0 ? 'heading' : ''}
                data-group=${group.id}
                aria-pressed=${String(group === shown)}
                @click=${() => this.chooseGroup(group.id)}
              >
                ${this.t(`tesk_props.group.${group.id}`)}
              </button>`,
          )}
        </div>
        <div>${shown === undefined ? nothing : this.renderGroup(shown, state)}</div>
      </div>
    </tesk-section>`;
  }

  private renderGroup(group: PaletteGroup, state: StitchPaletteState): TemplateResult {
    if (group.id === 'cable') return this.renderCables(state);
    const divider =
      group.stitches.length > 0 && group.uncommon.length > 0
        ? html`<div class="divider">${this.t(`tesk_props.palette.uncommon_${group.id}`)}</div>`
        : nothing;
    return html`<div class="grid" data-grid=${group.id}>
      ${group.withEmpty ? this.renderEmpty(state) : nothing} ${group.stitches.map((s) => this.renderStitch(s, state))}
      ${divider} ${group.uncommon.map((s) => this.renderStitch(s, state))}
    </div>`;
  }

  private renderEmpty(state: StitchPaletteState): TemplateResult {
    const title = this.t('tesk_props.palette.empty_title');
    return html`<button
      class="stitch empty"
      data-stitch=${NO_STITCH}
      title=${title}
      aria-label=${title}
      aria-pressed=${String(state.activeStitch === NO_STITCH)}
      @click=${() => this.select(NO_STITCH)}
    >
      <span class="box"></span><span class="short-label">${this.t('tesk_props.palette.empty_label')}</span>
    </button>`;
  }

  private renderStitch(stitch: StitchDefinition, state: StitchPaletteState): TemplateResult {
    const params = { name: stitchDisplayName(stitch, (k, p) => this.t(k, p)), abbr: stitch.abbreviation };
    const preview = hasPreview(stitch.id, hasTemplate);
    const title = this.t(preview ? 'tesk_props.palette.stitch_title' : 'tesk_props.palette.stitch_title_no_3d', params);
    return html`<button
      class="stitch"
      data-stitch=${stitch.id}
      title=${title}
      aria-label=${title}
      aria-pressed=${String(state.activeStitch === stitch.id)}
      @click=${() => this.select(stitch.id)}
    >
      <span class="box">${stitchGlyph(stitch, this.binding.symbolStyle)}</span>
      <span class="short-label">${shortLabel(stitch)}</span>
      ${preview ? nothing : html`<span class="no-3d" aria-hidden="true"></span>`}
    </button>`;
  }

  private renderCables(state: StitchPaletteState): TemplateResult {
    const chart = this.chart;
    const presets = PRESET_IDS.map((id, i) => {
      const stitch = chart === null ? undefined : resolveStitch(id, chart.stitchLibrary);
      return html`<button
        class="stitch"
        data-stitch=${id}
        title=${id}
        aria-label=${id}
        aria-pressed=${String(!state.useCustomCable && state.activeStitch === id)}
        @click=${() => this.choosePreset(i)}
      >
        <span class="box">${stitch === undefined ? nothing : stitchGlyph(stitch, this.binding.symbolStyle)}</span>
        <span class="short-label">${id}</span>
      </button>`;
    });
    return html`<div class="grid" data-grid="cable">${presets}</div>
      ${this.renderBuilder(state)}`;
  }

  private renderBuilder(state: StitchPaletteState): TemplateResult {
    const builder = state.builder;
    const purl = builder.rightContent === 'purl';
    const sizeField = (side: 'left' | 'right') => {
      const label = this.t(side === 'left' ? 'tesk_props.cable.left_size' : 'tesk_props.cable.right_size');
      return html`<input
        type="number"
        min="1"
        max="8"
        step="1"
        data-field=${`cable-${side}`}
        title=${label}
        aria-label=${label}
        .value=${String(builder[side])}
        @change=${(event: Event) => {
          const input = event.target as HTMLInputElement;
          this.editBuilder(withSize(builder, side, input.value));
          input.value = String(this.state?.builder[side] ?? builder[side]);
        }}
      />`;
    };
    const rightTitle = this.t('tesk_props.cable.right_content');
    const handTitle = this.t('tesk_props.cable.hand');
    return html`<div class="builder">
      <tolva-checkbox
        size="sm"
        data-field="use-custom"
        label=${this.t('tesk_props.cable.use_custom')}
        .toggled=${state.useCustomCable}
        @tolva-checkbox-change=${(event: CustomEvent<{ toggled: boolean }>) => this.setUseCustom(event.detail.toggled)}
      ></tolva-checkbox>
      <div class="row">
        ${sizeField('left')}<span aria-hidden="true">/</span>${sizeField('right')}
        <button
          class="toggle"
          data-field="right-content"
          title=${rightTitle}
          aria-label=${rightTitle}
          aria-pressed=${String(purl)}
          @click=${() => this.editBuilder(withRightContentFlipped(builder))}
        >
          ${this.t(purl ? 'tesk_props.cable.purl_toggle' : 'tesk_props.cable.knit_toggle')}
        </button>
        <button
          class="toggle"
          data-field="hand"
          title=${handTitle}
          aria-label=${handTitle}
          @click=${() => this.editBuilder(withHandFlipped(builder))}
        >
          ${this.t(builder.hand === 'LC' ? 'tesk_props.cable.hand_lc' : 'tesk_props.cable.hand_rc')}
        </button>
      </div>
      <div class="row" data-field="columns">
        ${builderColumns(builder).map((content, i) => {
          const title = this.t('tesk_props.cable.column', { column: i + 1 });
          return html`<button
            class="toggle"
            data-column=${i}
            title=${title}
            aria-label=${title}
            aria-pressed=${String(content === 'purl')}
            @click=${() => this.editBuilder(withColumnFlipped(builder, i))}
          >
            ${this.t(content === 'purl' ? 'tesk_props.cable.purl_toggle' : 'tesk_props.cable.knit_toggle')}
          </button>`;
        })}
      </div>
      <div class="cable-id" data-field="cable-id">${builderCableId(builder)}</div>
    </div>`;
  }
}

export function defineStitchPalette(registry: CustomElementRegistry = customElements): void {
  defineTeskSection(registry);
  if (!registry.get(STITCH_PALETTE_TAG)) registry.define(STITCH_PALETTE_TAG, TeskStitchPalette);
}

declare global {
  interface HTMLElementTagNameMap {
    'tesk-stitch-palette': TeskStitchPalette;
  }
}
