// tolva-select: a trigger showing the chosen option and a list of options (grouped, with an
// optional search filter), shown inline or in a body-level portal. One select is open in the
// whole page at a time. Option labels are bound as text.
import { css, html, nothing, render, type PropertyValues } from 'lit';
import { property, query, state } from 'lit/decorators.js';
import { TolvaElement } from '../base/tolva-element.ts';
import { OverlayPortal } from '../base/overlay-portal.ts';
import { pushDismissLayer } from '../base/dismiss-stack.ts';
import {
  background,
  border,
  defineStyles,
  fieldChrome,
  fontSize,
  fontWeight,
  radius,
  raw,
  shadow,
  spacing,
  zIndex,
} from '../tokens/index.ts';
import {
  effectiveListPlacement,
  filterOptions,
  groupOptions,
  moveHighlight,
  navigableIndexes,
  selectListPosition,
  type SelectOption,
} from '../overlay/placement.ts';
import { controlLookRules } from './control-look.ts';
import { describedBy, fieldChromeStyles, fieldLabel, fieldMessage, syncInvalidFromError } from './field-chrome.ts';
import { sizeVariableRules, varsOf, type ControlSize } from './shared.ts';
import { onTolvaElementTexts, tolvaElementTexts } from './element-texts.ts';

export type { SelectOption };

export const tolvaSelectStyles = defineStyles('tolva-select', {
  ...fieldChrome(),
  smHeight: spacing(24),
  smPaddingX: spacing(4),
  smFontSize: fontSize(11),
  smRadius: radius(4),
  mdHeight: spacing(28),
  mdPaddingX: spacing(8),
  mdFontSize: fontSize(12),
  mdRadius: radius(6),
  lgHeight: spacing(36),
  lgPaddingX: spacing(12),
  lgFontSize: fontSize(13),
  lgRadius: radius(8),
  xlHeight: spacing(44),
  xlPaddingX: spacing(24),
  xlFontSize: fontSize(14),
  xlRadius: radius(12),
  maxHeight: spacing(300),
  dropdownGap: spacing(4),
  dropdownRadius: radius(6),
  dropdownZIndex: zIndex('dropdown'),
  dropdownBg: background('primary'),
  dropdownBorder: border('primary'),
  dropdownShadow: shadow('lg'),
  searchPadding: spacing(8),
  optionPaddingY: spacing(8),
  optionPaddingX: spacing(12),
  groupFontSize: fontSize(11),
  groupFontWeight: fontWeight('medium'),
  groupBg: background('secondary'),
  selectedBg: background({ type: 'solid', color: 'background.accent', opacity: 0.2 }),
  highlightBg: background('secondary'),
  highlightOutline: raw('var(--tolva-button-primary-default-bg)'),
  clearSize: spacing(32),
});
const v = varsOf(tolvaSelectStyles);

// The list's own look, used inline and written into the portal.
const listStyles = css`
  .list {
    display: flex;
    flex-direction: column;
    max-height: ${v('maxHeight')};
    overflow: hidden;
    background: ${v('dropdownBg')};
    border: ${v('dropdownBorder')};
    border-radius: ${v('dropdownRadius')};
    box-shadow: ${v('dropdownShadow')};
    font-size: 13px;
    color: var(--tolva-element-text-color);
    animation: tolva-select-enter 150ms ease-out;
  }
  @keyframes tolva-select-enter {
    from {
      opacity: 0;
      transform: translateY(var(--tolva-select-portal-enter-offset, 0px));
    }
  }
  .search {
    padding: ${v('searchPadding')};
  }
  .search input {
    box-sizing: border-box;
    width: 100%;
    padding: 8px 12px;
    border-radius: 4px;
    border: ${v('dropdownBorder')};
    font: inherit;
    background: transparent;
    color: inherit;
  }
  .options {
    overflow: auto;
    max-height: ${v('maxHeight')};
  }
  .searchable .options {
    max-height: calc(${v('maxHeight')} - 64px);
  }
  .option {
    padding: ${v('optionPaddingY')} ${v('optionPaddingX')};
    cursor: pointer;
  }
  .option[aria-selected='true'] {
    background: ${v('selectedBg')};
    font-weight: 500;
  }
  .option.highlighted {
    background: ${v('highlightBg')};
    outline: 1px solid ${v('highlightOutline')};
    outline-offset: -1px;
  }
  .option[aria-disabled='true'] {
    opacity: 0.6;
    cursor: not-allowed;
  }
  .group {
    padding: 4px 12px;
    font-size: ${v('groupFontSize')};
    font-weight: ${v('groupFontWeight')};
    text-transform: uppercase;
    letter-spacing: 0.05em;
    background: ${v('groupBg')};
  }
  .empty {
    padding: 16px;
    opacity: 0.7;
  }
`;

// Per window, the one select whose list is open.
const OPEN_SELECT = Symbol.for('tolva.open-select');
type WindowWithOpenSelect = Window & { [OPEN_SELECT]?: TolvaSelect | undefined };

export class TolvaSelect extends TolvaElement {
  static override styles = [
    TolvaElement.styles,
    fieldChromeStyles('tolva-select'),
    sizeVariableRules(tolvaSelectStyles, {
      '--_height': 'Height',
      '--_px': 'PaddingX',
      '--_font': 'FontSize',
      '--_radius': 'Radius',
    }),
    controlLookRules('.trigger', '.trigger:focus-visible, :host([open]) .trigger'),
    listStyles,
    css`
      :host {
        display: inline-flex;
        min-width: 0;
      }
      .field {
        width: 100%;
      }
      .anchor {
        position: relative;
      }
      .trigger {
        all: unset;
        box-sizing: border-box;
        display: flex;
        align-items: center;
        gap: 4px;
        width: 100%;
        height: var(--_height);
        padding: 0 var(--_px);
        border-radius: var(--_radius);
        border: 1px solid;
        font-size: var(--_font);
        cursor: pointer;
      }
      .shown {
        flex: 1;
        overflow: hidden;
        text-overflow: ellipsis;
        white-space: nowrap;
      }
      .placeholder {
        opacity: 0.5;
      }
      .clear {
        display: inline-flex;
        align-items: center;
        justify-content: center;
        width: 20px;
        height: 20px;
        border-radius: 4px;
        cursor: pointer;
      }
      .clear:hover {
        background: rgba(255, 255, 255, 0.1);
      }
      .chevron {
        transition: transform 150ms ease-out;
      }
      :host([open]) .chevron {
        transform: rotate(180deg);
      }
      .inline {
        position: absolute;
        left: 0;
        right: 0;
        top: calc(100% + ${v('dropdownGap')});
        z-index: ${v('dropdownZIndex')};
      }
      :host([data-placement='top']) .inline {
        top: auto;
        bottom: calc(100% + ${v('dropdownGap')});
      }
    `,
  ];

  @property() label = '';
  @property() error = '';
  @property({ attribute: false }) helperText = '';
  @property({ type: Boolean }) required = false;
  @property({ type: Boolean, reflect: true }) invalid = false;
  @property({ type: Boolean, reflect: true }) readonly = false;
  @property({ reflect: true }) size: ControlSize = 'md';
  @property({ reflect: true }) value = '';
  @property({ attribute: false }) options: SelectOption[] = [];
  /** The prompt while nothing is chosen; empty: the design system's own, in the page's language. */
  @property({ reflect: true }) placeholder = '';
  @property({ type: Boolean }) searchable = false;
  @property({ type: Boolean }) clearable = false;
  @property({ type: Boolean, reflect: true }) open = false;
  @property({ type: Boolean }) loading = false;
  @property({ reflect: true }) placement: 'top' | 'bottom' = 'bottom';
  @property({ type: Boolean }) portaled = false;

  @state() private m_query = '';
  @state() private m_highlight = -1;
  @query('.trigger') private m_trigger!: HTMLButtonElement | null;
  private m_portal: OverlayPortal | undefined;
  private m_viewportListeners = false;
  private m_removeLayer: (() => void) | undefined;

  private get win(): WindowWithOpenSelect {
    return (this.ownerDocument.defaultView ?? window) as WindowWithOpenSelect;
  }

  override focus(options?: FocusOptions): void {
    this.m_trigger?.focus(options);
  }

  setValue(value: string): void {
    const option = this.options.find((o) => o.value === value);
    if (!option || option.disabled) return;
    this.value = value;
    this.emitEvent('tolva-select-change', { value, option });
  }

  // The highlighted index, for tests and callers that mirror the list.
  get highlightedIndex(): number {
    return this.m_highlight;
  }

  private m_stopTexts: (() => void) | undefined;

  override connectedCallback(): void {
    super.connectedCallback();
    this.m_stopTexts = onTolvaElementTexts(() => this.requestUpdate());
  }

  override disconnectedCallback(): void {
    super.disconnectedCallback();
    this.m_stopTexts?.();
    this.m_stopTexts = undefined;
    this.removeViewportListeners();
    this.m_portal?.destroy();
    this.m_portal = undefined;
    this.m_removeLayer?.();
    this.m_removeLayer = undefined;
    if (this.win[OPEN_SELECT] === this) this.win[OPEN_SELECT] = undefined;
  }

  protected override willUpdate(changed: PropertyValues): void {
    syncInvalidFromError(this, changed);
  }

  protected override updated(changed: PropertyValues): void {
    if (this.open && this.portaled) this.renderPortal();
    if (changed.has('open') && this.open && !this.portaled) {
      this.setAttribute('data-placement', this.effectivePlacement(this.renderRoot.querySelector('.list')));
    }
  }

  private numberVariable(name: string): number {
    const n = Number.parseFloat(this.getCSSProperty(name));
    if (!Number.isFinite(n)) throw new Error(`[tolva-select] Expected ${name} to resolve to a number`);
    return n;
  }

  private effectivePlacement(list: Element | null): 'top' | 'bottom' {
    const trigger = this.m_trigger?.getBoundingClientRect();
    if (!trigger) return this.placement;
    const gap = this.numberVariable('--tolva-select-dropdown-gap');
    const height = list ? list.getBoundingClientRect().height : 0;
    return effectiveListPlacement(this.placement, trigger, height, gap, this.win.innerHeight);
  }

  private openList(): void {
    if (this.disabled || this.readonly || this.open) return;
    this.m_query = '';
    this.m_highlight = this.options.findIndex((o) => o.value === this.value);
    const other = this.win[OPEN_SELECT];
    if (other && other !== this) other.closeList(false);
    this.win[OPEN_SELECT] = this;
    this.open = true;
    this.emitEvent('tolva-select-open');
    this.win.requestAnimationFrame(() => {
      if (!this.open) return;
      if (this.searchable) this.searchField()?.focus();
      this.m_removeLayer = pushDismissLayer(
        {
          contains: (path) => (this.portaled && this.m_portal ? this.m_portal.contains(path) : path.includes(this)),
          onDismiss: () => this.closeList(false),
        },
        this.win,
      );
    });
  }

  closeList(returnFocus: boolean): void {
    if (!this.open) return;
    this.open = false;
    this.m_query = '';
    this.m_highlight = -1;
    this.removeViewportListeners();
    this.m_portal?.destroy();
    this.m_portal = undefined;
    this.emitEvent('tolva-select-close');
    this.m_removeLayer?.();
    this.m_removeLayer = undefined;
    if (this.win[OPEN_SELECT] === this) this.win[OPEN_SELECT] = undefined;
    if (returnFocus) this.m_trigger?.focus();
  }

  private searchField(): HTMLInputElement | null | undefined {
    const root = this.portaled ? this.m_portal?.getContent() : this.renderRoot;
    return root?.querySelector<HTMLInputElement>('.search input');
  }

  private choose(index: number): void {
    const option = this.options[index];
    if (!option || option.disabled) return;
    this.value = option.value;
    this.closeList(true);
    this.emitEvent('tolva-select-change', { value: option.value, option });
  }

  private onTriggerKey(event: KeyboardEvent): void {
    const key = event.key;
    if (key === 'Enter' || key === ' ' || key === 'ArrowDown') this.openList();
    else if (key === 'ArrowUp') {
      this.openList();
      this.m_highlight = this.options.length - 1;
    } else if (key === 'Escape') this.closeList(true);
    else return;
    event.preventDefault();
  }

  private onSearchKey(event: KeyboardEvent): void {
    const navigable = navigableIndexes(this.options, filterOptions(this.options, this.m_query, this.searchable));
    if (event.key === 'ArrowDown' || event.key === 'ArrowUp') {
      event.preventDefault();
      this.m_highlight = moveHighlight(this.m_highlight, navigable, event.key === 'ArrowDown' ? 1 : -1);
      this.win.requestAnimationFrame(() =>
        this.listRoot()?.querySelector('.highlighted')?.scrollIntoView({ block: 'nearest' }),
      );
    } else if (event.key === 'Enter') {
      event.preventDefault();
      if (navigable.includes(this.m_highlight)) this.choose(this.m_highlight);
    } else if (event.key === 'Escape') {
      event.preventDefault();
      this.closeList(true);
    }
  }

  private onSearchInput(event: Event): void {
    this.m_query = (event.target as HTMLInputElement).value;
    const navigable = navigableIndexes(this.options, filterOptions(this.options, this.m_query, this.searchable));
    this.m_highlight = navigable[0] ?? -1;
  }

  private listRoot(): ParentNode | undefined {
    return this.portaled ? this.m_portal?.getContent() : this.renderRoot;
  }

  private clear(event: Event): void {
    event.stopPropagation();
    this.value = '';
    this.emitEvent('tolva-select-change', { value: '', option: null });
  }

  protected override render() {
    const chosen = this.options.find((o) => o.value === this.value);
    const showClear = this.clearable && this.value !== '' && !this.disabled;
    return html`<div class="field">
      ${fieldLabel(this, 'trigger')}
      <div class="anchor">
        <button
          id="trigger"
          class="trigger"
          type="button"
          aria-haspopup="listbox"
          aria-expanded=${this.open ? 'true' : 'false'}
          aria-label=${this.label || tolvaElementTexts().selectLabel}
          aria-describedby=${describedBy(this)}
          ?disabled=${this.disabled}
          @click=${() => (this.open ? this.closeList(true) : this.openList())}
          @keydown=${this.onTriggerKey}
        >
          <span class="shown ${chosen ? '' : 'placeholder'}"
            >${chosen ? chosen.label : this.placeholder || tolvaElementTexts().selectPlaceholder}</span
          >
          ${showClear
            ? html`<span class="clear" role="button" aria-label="Clear selection" @click=${this.clear}>×</span>`
            : nothing}
          <svg class="chevron" width="16" height="16" viewBox="0 0 16 16" aria-hidden="true">
            <path d="M4 6 L8 10 L12 6" fill="none" stroke="currentColor" stroke-width="1.5" stroke-linecap="round" />
          </svg>
        </button>
        ${this.open && !this.portaled ? html`<div class="inline">${this.renderList()}</div>` : nothing}
      </div>
      ${fieldMessage(this)}
    </div>`;
  }

  private renderList() {
    const filtered = filterOptions(this.options, this.m_query, this.searchable);
    let body;
    if (this.loading) body = html`<div class="empty">Loading...</div>`;
    else if (filtered.length === 0) body = html`<div class="empty">No results found</div>`;
    else
      body = groupOptions(this.options, filtered).map(
        (group) =>
          html`${group.name ? html`<div class="group">${group.name}</div>` : nothing}${group.members.map((i) => {
            const option = this.options[i]!;
            return html`<div
              class="option ${i === this.m_highlight ? 'highlighted' : ''}"
              role="option"
              aria-selected=${option.value === this.value ? 'true' : 'false'}
              aria-disabled=${option.disabled ? 'true' : 'false'}
              data-value=${option.value}
              @mouseenter=${() => {
                if (!option.disabled) this.m_highlight = i;
              }}
              @click=${() => this.choose(i)}
            >
              ${option.label}
            </div>`;
          })}`,
      );
    return html`<div
      class="list ${this.searchable ? 'searchable' : ''}"
      role="listbox"
      aria-label=${this.label || tolvaElementTexts().optionsLabel}
      @click=${(event: Event) => event.stopPropagation()}
    >
      ${this.searchable
        ? html`<div class="search">
            <input
              type="text"
              placeholder=${tolvaElementTexts().searchPlaceholder}
              .value=${this.m_query}
              @input=${this.onSearchInput}
              @keydown=${this.onSearchKey}
            />
          </div>`
        : nothing}
      <div class="options">${body}</div>
    </div>`;
  }

  // ---- portaled list ------------------------------------------------------------------

  private renderPortal(): void {
    if (!this.m_portal) {
      const own = this.numberVariable('--tolva-select-dropdown-z-index');
      this.m_portal = new OverlayPortal({
        host: this,
        rootClassName: 'tolva-select-portal-root',
        contentClassName: 'tolva-select-portal-content',
        touchAction: 'auto',
        resolveZIndex: () => Math.max(300, Math.trunc(own)),
      });
    }
    const content = this.m_portal.ensureContent();
    this.m_portal.syncHostCssVars('--tolva-select-');
    this.m_portal.syncHostCssVars('--tolva-element-');
    if (!content.firstChild) {
      const style = this.ownerDocument.createElement('style');
      style.textContent = listStyles.cssText;
      content.append(style, this.ownerDocument.createElement('div'));
    }
    render(this.renderList(), content.lastElementChild as HTMLElement, { host: this });
    if (!this.m_viewportListeners) {
      this.win.addEventListener('scroll', this.reposition, true);
      this.win.addEventListener('resize', this.reposition);
      this.m_viewportListeners = true;
    }
    this.reposition();
    this.win.requestAnimationFrame(this.reposition);
  }

  private readonly reposition = () => {
    const portal = this.m_portal;
    const content = portal?.getContent();
    const trigger = this.m_trigger?.getBoundingClientRect();
    if (!portal || !content || !trigger) return;
    portal.setContentWidth(trigger.width);
    const list = content.querySelector('.list');
    const side = this.effectivePlacement(list);
    const gap = this.numberVariable('--tolva-select-dropdown-gap');
    content.style.setProperty('--tolva-select-portal-enter-offset', `${side === 'top' ? gap : -gap}px`);
    const height = list ? list.getBoundingClientRect().height : 0;
    const { x, y } = selectListPosition(trigger, height, side, gap, {
      width: this.win.innerWidth,
      height: this.win.innerHeight,
    });
    portal.setPosition(x, y);
  };

  private removeViewportListeners(): void {
    if (!this.m_viewportListeners) return;
    this.win.removeEventListener('scroll', this.reposition, true);
    this.win.removeEventListener('resize', this.reposition);
    this.m_viewportListeners = false;
  }
}

export function defineTolvaSelect(registry: CustomElementRegistry = customElements): void {
  if (!registry.get('tolva-select')) registry.define('tolva-select', TolvaSelect);
}

declare global {
  interface HTMLElementTagNameMap {
    'tolva-select': TolvaSelect;
  }
}
