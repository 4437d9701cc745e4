// `ui-command-palette`: a searchable list of commands over the whole window. It only shows what
// the plug-in hands it and reports the chosen command as `palette-execute` {id, arg}; running
// it is the plug-in's business. A command that needs a value asks for it in a second step: a
// list of its choices (filtered like the commands) or a number typed into the field. Keys act
// only while it is open; Escape closes it from either step.
import { KeyHold } from '../../tolva/base/key-layers.ts';
import { css, html, type PropertyValues } from 'lit';
import { repeat } from 'lit/directives/repeat.js';
import { I18nAwareElement } from '../system-i18n/api.ts';
import { filterItems, type PaletteItem } from './palette-items.ts';

export const PALETTE_TAG = 'ui-command-palette';
export const PALETTE_EXECUTE = 'palette-execute';
const PLACEHOLDER_KEY = 'ui_command_palette.placeholder';
const PLACEHOLDER = 'Type a command';

export interface PaletteExecuteDetail {
  id: string;
  arg: unknown;
}

/** The command whose value the second step asks for, and its choices as rows. */
interface ValueStep {
  command: PaletteItem;
  choices: PaletteItem[] | null;
}

const rangeText = (min: number, max: number) =>
  Number.isFinite(min) && Number.isFinite(max) ? ` (${min}–${max})` : '';

const stop = (event: Event) => event.stopPropagation();

export class UiCommandPalette extends I18nAwareElement {
  static override properties = {
    ...I18nAwareElement.properties,
    open: { type: Boolean, reflect: true },
    filter: { attribute: false },
    items: { attribute: false },
    filtered: { attribute: false },
    selected: { attribute: false },
  };

  static override styles = [
    I18nAwareElement.styles,
    css`
      :host {
        position: fixed;
        inset: 0;
        display: none;
        z-index: var(--pv-command-palette-z-index, 1000);
        background: var(--pv-command-palette-backdrop-bg, rgba(0, 0, 0, 0.35));
      }
      :host([open]) {
        display: flex;
        flex-direction: column;
        align-items: center;
        justify-content: flex-start;
      }
      .panel {
        margin-top: 10vh;
        width: min(720px, 92vw);
        display: flex;
        flex-direction: column;
        overflow: hidden;
        border-radius: var(--radius-md, 8px);
        background: var(--pv-command-palette-panel-bg);
        border: var(--pv-command-palette-panel-border);
        backdrop-filter: var(--pv-command-palette-panel-backdrop);
        -webkit-backdrop-filter: var(--pv-command-palette-panel-backdrop);
        box-shadow: var(--pv-command-palette-panel-shadow);
        color: var(--pv-command-palette-panel-text-color);
      }
      input {
        box-sizing: border-box;
        width: 100%;
        margin: 0;
        padding: 12px 16px;
        border: none;
        outline: none;
        font: inherit;
        font-size: var(--text-md, 14px);
        background: var(--pv-command-palette-input-bg);
        color: var(--pv-command-palette-input-text-color);
      }
      input::placeholder {
        color: var(--pv-command-palette-input-placeholder-color);
      }
      input:focus-visible {
        outline: var(--pv-command-palette-input-focus-ring);
        outline-offset: -2px;
      }
      .list {
        max-height: 50vh;
        overflow-y: auto;
      }
      .item {
        display: flex;
        align-items: baseline;
        gap: 12px;
        padding: 8px 16px;
        cursor: pointer;
      }
      .item:hover,
      .item.selected {
        background: var(--pv-command-palette-item-hover-bg);
      }
      .item.disabled {
        opacity: 0.45;
        cursor: default;
      }
      .category,
      .kb {
        font-size: var(--text-sm, 12px);
        color: var(--pv-command-palette-category-color);
        white-space: nowrap;
      }
      .kb {
        color: var(--pv-command-palette-kb-color);
      }
      .title {
        flex: 1;
        color: var(--pv-command-palette-title-color);
      }
    `,
  ];

  open = false;
  filter = '';
  items: PaletteItem[] = [];
  filtered: PaletteItem[] = [];
  selected = 0;
  /** The second step, while a command's value is asked for. */
  private valueStep: ValueStep | null = null;
  /** The command list's filter, given back when the second step ends. */
  private listFilter = '';
  private choiceValues = new Map<string, unknown>();
  private returnFocus: HTMLElement | null = null;
  private readonly keyHold = new KeyHold(this);

  constructor() {
    super();
    this.addEventListener('keydown', (event) => this.onKeyDown(event));
  }

  // Opens with these items; once drawn, the text field takes focus with its text selected, so
  // typing replaces the previous filter.
  async openWith(items: PaletteItem[]): Promise<void> {
    if (!this.open) this.returnFocus = document.activeElement instanceof HTMLElement ? document.activeElement : null;
    this.valueStep = null;
    this.items = items;
    this.open = true;
    await this.updateComplete;
    const field = this.renderRoot.querySelector('input');
    if (field === null) return;
    // The field keeps the text it shows even when the last render set another value.
    field.value = this.filter;
    field.focus();
    field.select();
  }

  // Focus goes back where it was: a hidden field keeping it would swallow the next keys,
  // the palette's own shortcut included.
  close(): void {
    if (!this.open) return;
    this.open = false;
    if (this.valueStep !== null) this.endValueStep();
    const returnTo = this.returnFocus;
    this.returnFocus = null;
    const field = this.renderRoot.querySelector('input');
    if (field && this.shadowRoot?.activeElement === field) {
      field.blur();
      if (returnTo?.isConnected) returnTo.focus();
    }
  }

  protected override willUpdate(changed: PropertyValues<this>): void {
    super.willUpdate(changed);
    if (changed.has('items') || changed.has('filter')) {
      const rows = this.valueStep === null ? this.items : (this.valueStep.choices ?? []);
      this.filtered = filterItems(rows, this.filter);
      this.selected = 0;
    }
  }

  protected override updated(changed: PropertyValues<this>): void {
    // Open, the palette holds the chart's keys even once the focus has left its field.
    if (changed.has('open')) this.keyHold.sync(this.open);
    if (changed.has('selected') || changed.has('filtered'))
      this.renderRoot.querySelector('.item.selected')?.scrollIntoView?.({ block: 'nearest' });
  }

  private onKeyDown(event: KeyboardEvent): void {
    if (!this.open) return;
    const last = Math.max(0, this.filtered.length - 1);
    switch (event.key) {
      case 'Escape':
        this.close();
        break;
      case 'ArrowDown':
        this.selected = Math.min(this.selected + 1, last);
        break;
      case 'ArrowUp':
        this.selected = Math.max(this.selected - 1, 0);
        break;
      case 'Enter': {
        if (this.valueStep?.choices === null) {
          this.runNumber(this.valueStep.command);
          break;
        }
        const item = this.filtered[this.selected];
        if (item) this.run(item);
        break;
      }
      default:
        return;
    }
    event.preventDefault();
    // The palette's own keys: nothing behind it acts on them.
    event.stopPropagation();
  }

  private run(item: PaletteItem): void {
    if (item.disabled) return;
    if (this.valueStep !== null) {
      this.execute(this.valueStep.command.id, this.choiceValues.get(item.id));
      return;
    }
    if (item.step.kind === 'run') this.execute(item.id, item.step.arg);
    else this.startValueStep(item);
  }

  private execute(id: string, arg: unknown): void {
    this.dispatchEvent(new CustomEvent<PaletteExecuteDetail>(PALETTE_EXECUTE, { detail: { id, arg } }));
    this.close();
  }

  // The typed number goes to the command as it is; the command refuses one out of range in its
  // own words. A field that is not a number keeps the palette open.
  private runNumber(command: PaletteItem): void {
    const text = this.filter.trim().replace(',', '.');
    const value = text === '' ? Number.NaN : Number(text);
    if (Number.isNaN(value)) return;
    this.execute(command.id, value);
  }

  private startValueStep(command: PaletteItem): void {
    this.listFilter = this.filter;
    this.choiceValues = new Map();
    const choices =
      command.step.kind === 'choose'
        ? command.step.choices.map((choice, index): PaletteItem => {
            const id = `${command.id}#${index}`;
            this.choiceValues.set(id, choice.value);
            return { id, title: choice.label, category: command.title, kb: '', disabled: false, step: command.step };
          })
        : null;
    this.valueStep = { command, choices };
    this.filter = '';
    this.filtered = choices ?? [];
    this.selected = 0;
    void this.updateComplete.then(() => {
      const field = this.renderRoot.querySelector('input');
      if (field === null) return;
      field.value = '';
      field.focus();
    });
  }

  private endValueStep(): void {
    this.valueStep = null;
    this.filter = this.listFilter;
    this.filtered = filterItems(this.items, this.filter);
  }

  private placeholder(): string {
    const step = this.valueStep;
    if (step !== null) {
      const { step: kind, title } = step.command;
      const range = kind.kind === 'number' ? rangeText(kind.min, kind.max) : '';
      return `${title}${range}`;
    }
    return this.hasI18n ? this.t(PLACEHOLDER_KEY) : PLACEHOLDER;
  }

  protected override render() {
    const active = this.filtered[this.selected] ? `palette-item-${this.selected}` : '';
    return html`<div
      class="panel"
      role="dialog"
      aria-modal="true"
      aria-label=${this.placeholder()}
      @pointerdown=${stop}
      @mousedown=${stop}
      @click=${stop}
      @touchstart=${stop}
    >
      <input
        type="text"
        inputmode=${this.valueStep?.choices === null ? 'decimal' : 'text'}
        role="combobox"
        aria-expanded="true"
        aria-controls="palette-list"
        aria-activedescendant=${active}
        autocomplete="off"
        spellcheck="false"
        .value=${this.filter}
        placeholder=${this.placeholder()}
        @input=${(event: InputEvent) => (this.filter = (event.target as HTMLInputElement).value)}
      />
      <div class="list" id="palette-list" role="listbox">
        ${repeat(
          this.filtered,
          (item) => item.id,
          (item, index) =>
            html`<div
              id="palette-item-${index}"
              class="item ${index === this.selected ? 'selected' : ''} ${item.disabled ? 'disabled' : ''}"
              role="option"
              aria-selected=${index === this.selected ? 'true' : 'false'}
              aria-disabled=${item.disabled ? 'true' : 'false'}
              data-command-id=${item.id}
              @click=${() => this.run(item)}
            >
              <span class="category">${item.category}</span>
              <span class="title">${item.title}</span>
              <span class="kb">${item.kb}</span>
            </div>`,
        )}
      </div>
    </div>`;
  }
}

export function defineUiCommandPalette(registry: CustomElementRegistry = customElements): void {
  if (!registry.get(PALETTE_TAG)) registry.define(PALETTE_TAG, UiCommandPalette);
}
