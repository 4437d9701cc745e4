// `ui-command-palette`: a searchable list of commands over the whole window. It only shows what
// the plug-in hands it and reports the chosen command as `palette-execute` {id, arg}; running
// it is the plug-in's business. A command that needs an argument asks for each part of it in a
// second step: a list of choices (filtered like the commands), a number or a text typed into
// the field, or a file from the system's chooser. A command that offers a ready argument (the
// selection) lists it first, with a row that goes on to the fields. While it is open it holds
// the page's keys, and only its own act; Escape goes back one question, then to the commands,
// then closes. An answer it does not take stays in the field with a line saying why: the
// command's own sentence where its check words one, else the palette's; a typed number's range
// stays in sight under the field.
import { KeyHold } from '../../tolva/base/key-layers.ts';
import { css, html, type PropertyValues } from 'lit';
import { repeat } from 'lit/directives/repeat.js';
import { I18nAwareElement } from '../system-i18n/api.ts';
import {
  answerRefusal,
  argumentOfAnswers,
  commandRefusal,
  fieldsAsked,
  filterItems,
  typedAnswer,
  type PaletteField,
  type PaletteRefusal,
  type PaletteItem,
  type PalettePreset,
  type PaletteQuestion,
} from './palette-items.ts';

export const PALETTE_TAG = 'ui-command-palette';
export const PALETTE_EXECUTE = 'palette-execute';
const PLACEHOLDER_KEY = 'ui_command_palette.placeholder';
const PLACEHOLDER = 'Type a command';
const CHOOSE_FILE_KEY = 'ui_command_palette.choose_file';
const CHOOSE_FILE = 'Choose a file…';
const OTHER_VALUES_KEY = 'ui_command_palette.other_values';
const OTHER_VALUES = 'Type other values…';
const NO_CHOICES_KEY = 'ui_command_palette.refusal.no_choices';
const NO_CHOICES = 'There is nothing to choose from.';

export interface PaletteExecuteDetail {
  id: string;
  arg: unknown;
}

/** The command whose argument the second step asks for, the part asked now (-1 while its
 *  ready argument is offered), the answers given so far, and the rows of the question (null
 *  where it is typed into the field). */
interface ValueStep {
  command: PaletteItem;
  preset: PalettePreset | undefined;
  fields: readonly PaletteField[];
  index: number;
  answers: unknown[];
  rows: PaletteItem[] | null;
}

const rangeText = (question: PaletteQuestion) => {
  if (question.kind !== 'number') return '';
  if (question.reading) return ` (${question.reading.first}–${question.reading.last})`;
  const { min, max } = question;
  return Number.isFinite(min) && Number.isFinite(max) ? ` (${min}–${max})` : '';
};

const stop = (event: Event) => event.stopPropagation();

export class UiCommandPalette extends I18nAwareElement {
  static override properties = {
    ...I18nAwareElement.properties,
    open: { type: Boolean, reflect: true },
    filter: { attribute: false },
    items: { attribute: false },
    filtered: { attribute: false },
    selected: { attribute: false },
    refusal: { attribute: false },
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
        margin-top: calc(10 * var(--tolva-vh, 1vh));
        width: min(720px, calc(92 * var(--tolva-vw, 1vw)));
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
        max-height: calc(50 * var(--tolva-vh, 1vh));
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
      .hint,
      .refusal {
        padding: 6px 16px;
        font-size: var(--text-sm, 12px);
      }
      .hint {
        color: var(--pv-command-palette-category-color);
      }
      .refusal {
        color: var(--pv-command-palette-refusal-color, #e5484d);
        font-weight: 600;
      }
    `,
  ];

  open = false;
  filter = '';
  items: PaletteItem[] = [];
  filtered: PaletteItem[] = [];
  selected = 0;
  /** Why the last answer was not taken, as the knitter reads it; "" when none was refused. */
  refusal = '';
  /** The second step, while a command's value is asked for. */
  private valueStep: ValueStep | null = null;
  /** The command list's filter, given back when the second step ends. */
  private listFilter = '';
  private choiceValues = new Map<string, unknown>();
  private returnFocus: HTMLElement | null = null;
  private fileChooser: HTMLInputElement | null = null;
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
      const rows = this.valueStep === null ? this.items : (this.valueStep.rows ?? []);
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
        if (this.valueStep === null) this.close();
        else this.stepBack();
        break;
      case 'ArrowDown':
        this.selected = Math.min(this.selected + 1, last);
        break;
      case 'ArrowUp':
        this.selected = Math.max(this.selected - 1, 0);
        break;
      case 'Enter': {
        if (this.valueStep !== null && this.valueStep.rows === null) {
          this.answerTyped(this.valueStep);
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
    const step = this.valueStep;
    if (step !== null) {
      if (step.index < 0) {
        if (item.id === presetRowId(step.command)) this.execute(step.command.id, step.preset?.arg);
        else this.ask(step, 0);
      } else if (step.fields[step.index]!.question.kind === 'file') this.chooseFile(step);
      else this.answer(step, this.choiceValues.get(item.id));
      return;
    }
    if (item.step.kind === 'run') this.execute(item.id, item.step.arg);
    else this.startValueStep(item, item.step.fields, item.step.preset);
  }

  private execute(id: string, arg: unknown): void {
    this.dispatchEvent(new CustomEvent<PaletteExecuteDetail>(PALETTE_EXECUTE, { detail: { id, arg } }));
    this.close();
  }

  // A typed answer the palette cannot take (an empty field, not a number, out of range, a row
  // the chart does not have) stays in the field, and the line under it says why.
  private answerTyped(step: ValueStep): void {
    const field = step.fields[step.index]!;
    const typed = typedAnswer(field.question, this.filter, field.check);
    if ('refusal' in typed) this.refuse(typed.refusal);
    else this.answer(step, typed.value, this.filter.trim());
  }

  /** Takes the answer to the current question: the next one is asked, or the command runs.
   *  An answer its field's check refuses, or an argument the command's check refuses, stays
   *  with the question, which says why. */
  private answer(step: ValueStep, value: unknown, typed = ''): void {
    const refused = answerRefusal(step.fields[step.index]!, value, typed);
    if (refused !== null) {
      this.refuse(refused);
      return;
    }
    step.answers[step.index] = value;
    if (step.index + 1 < step.fields.length) {
      this.ask(step, step.index + 1);
      return;
    }
    const asked = step.command.step;
    const arg = argumentOfAnswers(step.fields, step.answers, asked.kind === 'ask' ? asked.compose : undefined);
    const refusedArgument = commandRefusal(step.command.id, asked.kind === 'ask' ? asked.check : undefined, arg);
    if (refusedArgument === null) this.execute(step.command.id, arg);
    else this.refuse(refusedArgument);
  }

  private refuse(refusal: PaletteRefusal): void {
    this.refusal = 'text' in refusal ? refusal.text : this.hasI18n ? this.t(refusal.key, refusal.values) : refusal.key;
  }

  /** The system's file chooser; the chosen file answers the question. */
  private chooseFile(step: ValueStep): void {
    const question = step.fields[step.index]!.question;
    this.fileChooser?.remove();
    const chooser = document.createElement('input');
    chooser.type = 'file';
    chooser.style.display = 'none';
    if (question.kind === 'file' && question.accept) chooser.accept = question.accept;
    chooser.addEventListener('change', () => {
      const file = chooser.files?.[0];
      chooser.remove();
      if (this.fileChooser === chooser) this.fileChooser = null;
      if (file !== undefined && this.valueStep === step && this.open) this.answer(step, file);
    });
    // On the body: a file input inside the palette's own tree opens no chooser.
    document.body.append(chooser);
    this.fileChooser = chooser;
    chooser.click();
  }

  private startValueStep(command: PaletteItem, fields: readonly PaletteField[], preset?: PalettePreset): void {
    this.listFilter = this.filter;
    const step: ValueStep = { command, preset, fields, index: 0, answers: [], rows: null };
    if (preset === undefined) this.ask(step, 0);
    else this.offer(step);
  }

  /** The ready argument, and the row that goes on to the fields. */
  private offer(step: ValueStep): void {
    const { command } = step;
    const row = (id: string, title: string) => stepRow(command, id, title);
    const other = this.hasI18n ? this.t(OTHER_VALUES_KEY) : OTHER_VALUES;
    const rows = [row(presetRowId(command), step.preset?.label ?? ''), row(`${command.id}#other`, other)];
    this.showRows({ ...step, index: -1, answers: [], rows });
  }

  /** Shows the question of this field: its rows, or the empty field to type into. */
  private ask(step: ValueStep, index: number): void {
    const { command } = step;
    const fields = fieldsAsked(step.fields, index, step.answers);
    const question = fields[index]!.question;
    this.choiceValues = new Map();
    const row = (id: string, title: string) => stepRow(command, id, title);
    const rows = rowsOf(
      question,
      (index_, label, value) => {
        const id = `${command.id}#${index}.${index_}`;
        this.choiceValues.set(id, value);
        return row(id, label);
      },
      this.hasI18n ? this.t(CHOOSE_FILE_KEY) : CHOOSE_FILE,
    );
    this.showRows({ ...step, fields, index, answers: step.answers.slice(0, index), rows });
  }

  private showRows(step: ValueStep): void {
    const { rows } = step;
    this.valueStep = step;
    this.refusal = '';
    this.filter = '';
    this.filtered = rows ?? [];
    this.selected = 0;
    void this.updateComplete.then(() => {
      const field = this.renderRoot.querySelector('input[type="text"]') as HTMLInputElement | null;
      if (field === null) return;
      field.value = '';
      field.focus();
    });
  }

  /** Escape in the second step: the previous question, or back to the commands. */
  private stepBack(): void {
    const step = this.valueStep!;
    if (step.index > 0) {
      this.ask(step, step.index - 1);
      return;
    }
    if (step.index === 0 && step.preset !== undefined) {
      this.offer(step);
      return;
    }
    this.endValueStep();
    void this.updateComplete.then(() => {
      const field = this.renderRoot.querySelector('input[type="text"]') as HTMLInputElement | null;
      if (field === null) return;
      field.value = this.filter;
      field.focus();
      field.select();
    });
  }

  private endValueStep(): void {
    this.valueStep = null;
    this.refusal = '';
    this.fileChooser?.remove();
    this.fileChooser = null;
    this.filter = this.listFilter;
    this.filtered = filterItems(this.items, this.filter);
    this.selected = 0;
  }

  private typedQuestion(): PaletteQuestion | null {
    const step = this.valueStep;
    return step === null || step.rows !== null || step.index < 0 ? null : step.fields[step.index]!.question;
  }

  /** Under the field: the range a typed number is asked in, kept in sight while typing. */
  private hint(): string {
    const step = this.valueStep;
    const question = this.typedQuestion();
    if (step === null || question === null) return '';
    const range = rangeText(question).trim();
    if (range === '') return '';
    const { label } = step.fields[step.index]!;
    return `${label === '' ? step.command.title : label} ${range}`;
  }

  /** Why a list of choices is empty, where the command says; the palette's words otherwise. */
  private emptyChoices(): string {
    const step = this.valueStep;
    if (step === null || step.index < 0 || step.rows === null || step.rows.length > 0) return '';
    const question = step.fields[step.index]!.question;
    if (question.kind !== 'choose') return '';
    return question.empty ?? (this.hasI18n ? this.t(NO_CHOICES_KEY) : NO_CHOICES);
  }

  private placeholder(): string {
    const step = this.valueStep;
    if (step !== null && step.index < 0) return step.command.title;
    if (step !== null) {
      const { label, question } = step.fields[step.index]!;
      const range = rangeText(question);
      const json = question.kind === 'text' && question.json ? ' (JSON)' : '';
      return `${step.command.title}${label === '' ? '' : ` · ${label}`}${range}${json}`;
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
        inputmode=${this.typedQuestion()?.kind === 'number' ? 'decimal' : 'text'}
        role="combobox"
        aria-expanded="true"
        aria-controls="palette-list"
        aria-activedescendant=${active}
        autocomplete="off"
        spellcheck="false"
        .value=${this.filter}
        placeholder=${this.placeholder()}
        @input=${(event: InputEvent) => {
          this.filter = (event.target as HTMLInputElement).value;
          this.refusal = '';
        }}
      />
      ${this.hint() === '' ? '' : html`<div class="hint" part="hint">${this.hint()}</div>`}
      ${this.refusal === '' && this.emptyChoices() === ''
        ? ''
        : html`<div class="refusal" role="alert" part="refusal">${this.refusal || this.emptyChoices()}</div>`}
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

/** A question's rows: its choices, or the one row that opens the file chooser; null where the
 *  answer is typed into the field. */
function rowsOf(
  question: PaletteQuestion,
  row: (index: number, label: string, value: unknown) => PaletteItem,
  chooseFileLabel: string,
): PaletteItem[] | null {
  if (question.kind === 'choose')
    return question.choices.map((choice, index) => row(index, choice.label, choice.value));
  if (question.kind === 'file') return [row(0, chooseFileLabel, undefined)];
  return null;
}

const presetRowId = (command: PaletteItem) => `${command.id}#preset`;

/** A row of the second step, under the command's title. */
const stepRow = (command: PaletteItem, id: string, title: string): PaletteItem => ({
  id,
  title,
  category: command.title,
  kb: '',
  disabled: false,
  step: command.step,
});

export function defineUiCommandPalette(registry: CustomElementRegistry = customElements): void {
  if (!registry.get(PALETTE_TAG)) registry.define(PALETTE_TAG, UiCommandPalette);
}
