// morvale-yarn-edit-popover: edits the physical model of one palette yarn. Every accepted edit
// is reported as a partial model (yarn-change); the host runs it through the model's update and
// the yarn command and passes the new model back. The element keeps no copy of the model.
import { LitElement, css, html, nothing } from 'lit';
import { COUNT_SYSTEMS, FIBER_NAMES, YARN_WEIGHTS, type CountSystem, type YarnModel } from '../chart-model/api.ts';
import { background, defineStyles, semantic, text } from '../../tolva/tokens/index.ts';
import {
  countPatch,
  numberFieldPatch,
  shownCount,
  shownFiber,
  shownWeight,
  shownYardage,
  weightPatch,
  yardagePatch,
  type NumberField,
  type YardageUnit,
} from './yarn-edit-fields.ts';
import { committedText } from './committed-field.ts';

export const YARN_EDITOR_TAG = 'morvale-yarn-edit-popover';
export const YARN_CHANGE = 'yarn-change';
export const YARN_EDIT_CLOSE = 'yarn-edit-close';

export const yarnEditorStyles = defineStyles(YARN_EDITOR_TAG, {
  panelBg: background('secondary'),
  panelText: text('primary'),
  panelTextMuted: text('secondary'),
  panelBorder: semantic('border.primary.color'),
  itemHoverBg: background({ type: 'solid', color: semantic('background.primary.color'), opacity: 0.08 }),
  focusBorder: semantic('border.accent.color'),
});

const ENGLISH_LABELS = {
  title: 'Physical Yarn',
  mainSection: 'Edit Yarn Properties',
  advancedSection: 'Advanced Properties',
  fiber: 'Fiber',
  convention: 'Convention',
  weaving: 'Weaving',
  knitting: 'Knitting',
  yardage: 'Yardage',
  weightCategory: 'Weight',
  ply: 'Ply',
  wpi: 'WPI',
  tpi: 'TPI',
  fiberTpi: 'Fiber TPI',
  plyOverlap: 'Ply Overlap',
  twist: 'Twist',
  elasticity: 'Elasticity',
  friction: 'Friction',
  stiffness: 'Stiffness',
  compress: 'Compress.',
  fiberDiameter: 'Fiber Ø',
  sheen: 'Sheen',
  singles: 'singles',
  total: 'total',
  close: 'Close',
};
export type YarnEditorLabel = keyof typeof ENGLISH_LABELS;
export const YARN_EDITOR_LABELS = Object.keys(ENGLISH_LABELS) as YarnEditorLabel[];

type Section = 'main' | 'advanced' | null;

export class MorvaleYarnEditPopover extends LitElement {
  static override properties = {
    yarn: { attribute: false },
    labels: { attribute: false },
    fiberName: { attribute: false },
    weightName: { attribute: false },
    yardageUnit: { attribute: 'yardage-unit' },
    open: { state: true },
    system: { state: true },
  };

  static override styles = css`
    :host {
      display: block;
      inline-size: 260px;
      padding: 8px 10px;
      box-sizing: border-box;
      font-size: 12px;
      color: var(--morvale-yarn-edit-popover-panel-text, #ffffff);
      background: var(--morvale-yarn-edit-popover-panel-bg, #212121);
      border-radius: 6px;
    }
    header {
      display: flex;
      align-items: center;
      gap: 6px;
      margin-bottom: 6px;
      font-size: 11px;
      text-transform: uppercase;
      letter-spacing: 0.05em;
      color: var(--morvale-yarn-edit-popover-panel-text-muted, rgba(255, 255, 255, 0.7));
    }
    header span {
      flex: 1;
    }
    button {
      font: inherit;
      color: inherit;
      background: none;
      border: none;
      cursor: pointer;
      border-radius: 4px;
      padding: 4px;
    }
    button:hover {
      background: var(--morvale-yarn-edit-popover-item-hover-bg, rgba(255, 255, 255, 0.08));
    }
    button.section {
      display: flex;
      gap: 6px;
      inline-size: 100%;
      text-align: start;
      font-weight: 600;
    }
    .triangle {
      display: inline-block;
      transition: transform 120ms ease;
    }
    .triangle.open {
      transform: rotate(90deg);
    }
    /* A closed fold points the way the text runs. */
    :host(:dir(rtl)) .triangle:not(.open) {
      transform: scaleX(-1);
    }
    .grid {
      display: grid;
      grid-template-columns: auto minmax(0, 1fr);
      gap: 4px 8px;
      align-items: center;
      padding: 4px 0 8px;
    }
    .grid > label,
    .grid > .label {
      color: var(--morvale-yarn-edit-popover-panel-text-muted, rgba(255, 255, 255, 0.7));
    }
    hr {
      border: none;
      border-top: 1px solid var(--morvale-yarn-edit-popover-panel-border, rgba(255, 255, 255, 0.2));
      margin: 4px 0;
    }
    select,
    input {
      block-size: 28px;
      box-sizing: border-box;
      min-inline-size: 0;
      inline-size: 100%;
      font: inherit;
      font-size: 12px;
      color: inherit;
      background: transparent;
      border: 1px solid var(--morvale-yarn-edit-popover-panel-border, rgba(255, 255, 255, 0.2));
      border-radius: 4px;
      padding: 0 6px;
    }
    select option {
      color: #000000;
    }
    select:focus,
    input:focus {
      outline: none;
      border-color: var(--morvale-yarn-edit-popover-focus-border, #4d9fff);
    }
    .with-suffix {
      display: flex;
      align-items: center;
      gap: 4px;
    }
    .suffix {
      flex: none;
      color: var(--morvale-yarn-edit-popover-panel-text-muted, rgba(255, 255, 255, 0.7));
    }
  `;

  declare yarn: YarnModel | undefined;
  declare labels: Partial<Record<YarnEditorLabel, string>>;
  declare fiberName: (fiber: string) => string;
  declare weightName: (weight: string) => string;
  declare yardageUnit: YardageUnit;
  declare open: Section;
  declare system: CountSystem;

  constructor() {
    super();
    this.yarn = undefined;
    this.labels = {};
    this.fiberName = (fiber) => fiber;
    this.weightName = (weight) => weight;
    this.yardageUnit = 'm';
    this.open = 'main';
    this.system = 'Ne';
  }

  private label(name: YarnEditorLabel): string {
    return this.labels[name] ?? ENGLISH_LABELS[name];
  }

  private emit(patch: Partial<YarnModel> | null): void {
    if (patch !== null) this.dispatchEvent(new CustomEvent(YARN_CHANGE, { detail: patch }));
  }

  private toggle(section: 'main' | 'advanced'): void {
    this.open = this.open === section ? null : section;
    // The hosting popover measures its content on resize: let it see the new height.
    requestAnimationFrame(() => requestAnimationFrame(() => dispatchEvent(new Event('resize'))));
  }

  private numberInput(field: NumberField, value: number, suffix = '') {
    const input = html`<input
      type="text"
      inputmode="decimal"
      data-field=${field}
      aria-label=${this.fieldLabel(field)}
      .value=${String(value)}
      @change=${committedText(String(value), (text) => this.emit(numberFieldPatch(field, text)))}
    />`;
    return suffix === '' ? input : html`<span class="with-suffix">${input}<span class="suffix">${suffix}</span></span>`;
  }

  private fieldLabel(field: NumberField): string {
    const names: Record<NumberField, YarnEditorLabel> = {
      plyCount: 'ply',
      wpiThickness: 'wpi',
      plyOverlap: 'plyOverlap',
      tpi: 'tpi',
      fiberTpi: 'fiberTpi',
      elasticityMPa: 'elasticity',
      frictionMu: 'friction',
      stiffnessEI: 'stiffness',
      compressibilityKPa: 'compress',
      fiberDiameterMicron: 'fiberDiameter',
      sheen: 'sheen',
    };
    return this.label(names[field]);
  }

  private sectionHeader(section: 'main' | 'advanced', title: string) {
    const open = this.open === section;
    return html`<button class="section" aria-expanded=${String(open)} @click=${() => this.toggle(section)}>
      <span class="triangle ${open ? 'open' : ''}" aria-hidden="true">▶</span>${title}
    </button>`;
  }

  protected override render() {
    const yarn = this.yarn;
    if (!yarn) return nothing;
    const knitting = yarn.convention === 'knitting';
    const fiber = shownFiber(yarn);
    const weight = shownWeight(yarn);
    const count = knitting ? '' : String(shownCount(yarn, this.system));
    const yardage = knitting ? String(shownYardage(yarn, this.yardageUnit)) : '';
    return html`
      <header>
        <span>${this.label('title')}</span>
        <button
          class="close"
          aria-label=${this.label('close')}
          title=${this.label('close')}
          @click=${() => this.dispatchEvent(new CustomEvent(YARN_EDIT_CLOSE, { bubbles: true, composed: true }))}
        >
          ✕
        </button>
      </header>
      ${this.sectionHeader('main', this.label('mainSection'))}
      ${this.open === 'main'
        ? html`<div class="grid main">
            <label for="fiber">${this.label('fiber')}</label>
            <select
              id="fiber"
              .value=${fiber}
              @change=${(event: Event) =>
                this.emit({ fibers: [{ fiber: (event.currentTarget as HTMLSelectElement).value, percentage: 100 }] })}
            >
              ${FIBER_NAMES.map(
                (name) => html`<option value=${name} ?selected=${name === fiber}>${this.fiberName(name)}</option>`,
              )}
            </select>
            <label for="convention">${this.label('convention')}</label>
            <select
              id="convention"
              .value=${yarn.convention}
              @change=${(event: Event) =>
                this.emit({ convention: (event.currentTarget as HTMLSelectElement).value as YarnModel['convention'] })}
            >
              <option value="weaving" ?selected=${!knitting}>${this.label('weaving')}</option>
              <option value="knitting" ?selected=${knitting}>${this.label('knitting')}</option>
            </select>
            ${knitting
              ? html`<label for="weight">${this.label('weightCategory')}</label>
                  <select
                    id="weight"
                    .value=${weight}
                    @change=${(event: Event) =>
                      this.emit(weightPatch((event.currentTarget as HTMLSelectElement).value))}
                  >
                    ${YARN_WEIGHTS.map(
                      ({ name }) =>
                        html`<option value=${name} ?selected=${name === weight}>${this.weightName(name)}</option>`,
                    )}
                  </select>`
              : html`<select
                    class="count-system"
                    aria-label=${this.label('weaving')}
                    @change=${(event: Event) =>
                      (this.system = (event.currentTarget as HTMLSelectElement).value as CountSystem)}
                  >
                    ${COUNT_SYSTEMS.map(
                      (system) =>
                        html`<option value=${system} ?selected=${system === this.system}>
                          ${system} (${this.label(system === 'Ne' || system === 'Nm' ? 'singles' : 'total')})
                        </option>`,
                    )}
                  </select>
                  <input
                    type="text"
                    inputmode="decimal"
                    data-field="count"
                    aria-label=${this.system}
                    .value=${count}
                    @change=${committedText(count, (text) => this.emit(countPatch(yarn, this.system, text)))}
                  />`}
            <label>${this.label('ply')}</label>${this.numberInput('plyCount', yarn.plyCount)}
            ${knitting
              ? nothing
              : html`<label>${this.label('wpi')}</label>${this.numberInput('wpiThickness', yarn.wpiThickness)}`}
          </div>`
        : nothing}
      <hr />
      ${this.sectionHeader('advanced', this.label('advancedSection'))}
      ${this.open === 'advanced'
        ? html`<div class="grid advanced">
            ${knitting
              ? html`<label>${this.label('yardage')}</label>
                  <span class="with-suffix"
                    ><input
                      type="text"
                      inputmode="decimal"
                      data-field="yardage"
                      aria-label=${this.label('yardage')}
                      .value=${yardage}
                      @change=${committedText(yardage, (text) => this.emit(yardagePatch(text, this.yardageUnit)))}
                    /><span class="suffix">${this.yardageUnit}/100g</span></span
                  >`
              : nothing}
            <label>${this.label('plyOverlap')}</label>${this.numberInput('plyOverlap', yarn.plyOverlap)}
            <label>${this.label('tpi')}</label>${this.numberInput('tpi', yarn.tpi)}
            <label>${this.label('fiberTpi')}</label>${this.numberInput('fiberTpi', yarn.fiberTpi)}
            <label for="twist">${this.label('twist')}</label>
            <select
              id="twist"
              .value=${yarn.twistDirection}
              @change=${(event: Event) =>
                this.emit({ twistDirection: (event.currentTarget as HTMLSelectElement).value as 'S' | 'Z' })}
            >
              <option value="S" ?selected=${yarn.twistDirection === 'S'}>S</option>
              <option value="Z" ?selected=${yarn.twistDirection === 'Z'}>Z</option>
            </select>
            <label>${this.label('elasticity')}</label>${this.numberInput('elasticityMPa', yarn.elasticityMPa, 'MPa')}
            <label>${this.label('friction')}</label>${this.numberInput('frictionMu', yarn.frictionMu)}
            <label>${this.label('stiffness')}</label>${this.numberInput('stiffnessEI', yarn.stiffnessEI, 'µN·m²')}
            <label>${this.label('compress')}</label>${this.numberInput(
              'compressibilityKPa',
              yarn.compressibilityKPa,
              'kPa',
            )} <label>${this.label('fiberDiameter')}</label>${this.numberInput(
              'fiberDiameterMicron',
              yarn.fiberDiameterMicron,
              'µm',
            )} <label>${this.label('sheen')}</label>${this.numberInput('sheen', yarn.sheen)}
          </div>`
        : nothing}
    `;
  }
}

export function defineYarnEditor(registry: CustomElementRegistry = customElements): void {
  if (!registry.get(YARN_EDITOR_TAG)) registry.define(YARN_EDITOR_TAG, MorvaleYarnEditPopover);
}

declare global {
  interface HTMLElementTagNameMap {
    'morvale-yarn-edit-popover': MorvaleYarnEditPopover;
  }
}
