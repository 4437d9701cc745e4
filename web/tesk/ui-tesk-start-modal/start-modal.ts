// tesk-start-modal: the welcome dialog. Quick actions (new chart, open chart), the measurement
// unit and symbol style, the language picker, and the announcements with their "NEW" badge.
// It has no header and ignores backdrop clicks; it closes through the service's dismiss().
import { css, html, nothing, type TemplateResult } from 'lit';
import { appSettings } from '../app-storage/api.ts';
import { preferredMeasurementUnit } from '../chart-model/api.ts';
import { openLinkExternally } from '../native-shell/api.ts';
import { readSymbolStyle } from '../stitch-symbols/api.ts';
import { TESK_USER_PREFS } from '../store-user-prefs/api.ts';
import { SYSTEM_COMMANDS, type CommandRegistry } from '../system-command-registry/api.ts';
import { listenWindowEvent, MEASUREMENT_CHANGED, SYMBOL_STYLE_CHANGED } from '../system-events/api.ts';
import { I18nAwareElement } from '../system-i18n/api.ts';
import { LOGGER } from '../system-logger/api.ts';
import { background, defineStyles, semantic, text } from '../../tolva/tokens/index.ts';
import { TESK_START_MODAL, type StartModal } from './api.ts';
import { announcementsTable, formatLongDate, updateAnnouncementBadge } from './announcements.ts';
import { manifest } from './manifest.ts';

const solid = (path: string, opacity: number) => background({ type: 'solid', color: semantic(path), opacity });

export const startModalStyles = defineStyles('tesk-start-modal', {
  cardBg: solid('background.primary.color', 1),
  cardBorder: semantic('border.primary'),
  cardTitleText: text('primary'),
  cardDescriptionText: text('secondary'),
  newPillBg: solid('state.success', 0.15),
  newPillBorder: semantic('state.success'),
  // The success green on its own tint reads at under 3:1 on a light card; the text takes the
  // theme's primary ink, the pill keeps its green ring and tint.
  newPillText: text('primary'),
});

const PRODUCT_NAME = 'Morvale Tesk';

interface ChangeDetail {
  value: string;
}

export class TeskStartModal extends I18nAwareElement {
  static override properties = {
    ...I18nAwareElement.properties,
    symbolStyle: { state: true },
    showNewPill: { state: true },
  };

  static override styles = [
    I18nAwareElement.styles,
    css`
      .content {
        width: 720px;
        max-width: 100%;
        box-sizing: border-box;
      }
      .header {
        display: flex;
        align-items: center;
        justify-content: space-between;
        gap: var(--tolva-space-3, 12px);
        margin-bottom: var(--tolva-space-4, 16px);
      }
      h2 {
        margin: 0;
        font-size: 22px;
        font-weight: 600;
      }
      .brand {
        font-family: 'Harvel Display Regular', serif;
        font-weight: normal;
        letter-spacing: 0.01em;
      }
      .grid {
        display: grid;
        grid-template-columns: 1fr 1fr;
        gap: var(--tolva-space-4, 16px);
      }
      .card {
        display: flex;
        flex-direction: column;
        gap: var(--tolva-space-3, 12px);
        padding: var(--tolva-space-4, 16px);
        border-radius: var(--tolva-radius-md, 8px);
        border: 1px solid var(--tesk-start-modal-card-border, rgba(128, 128, 128, 0.3));
        background: var(--tesk-start-modal-card-bg, transparent);
        min-width: 0;
      }
      .tagline,
      .date,
      a {
        color: var(--tesk-start-modal-card-description-text, inherit);
      }
      .tagline {
        margin: 0;
        font-size: var(--tolva-text-sm, 13px);
      }
      h3 {
        margin: 0 0 var(--tolva-space-2, 8px);
        font-size: var(--tolva-text-xs, 12px);
        font-weight: 600;
        color: var(--tesk-start-modal-card-title-text, inherit);
      }
      .stack {
        display: flex;
        flex-direction: column;
        gap: var(--tolva-space-2, 8px);
      }
      .setting {
        display: grid;
        grid-template-columns: 6.5em 1fr 6.5em 1fr;
        align-items: center;
        font-size: 12px;
        min-height: 28px;
      }
      .setting .label {
        grid-column: 1 / 3;
        display: flex;
        align-items: center;
        gap: 6px;
      }
      .setting .label::after {
        content: '';
        flex: 1;
        border-bottom: 1px dashed var(--tesk-start-modal-card-border, rgba(128, 128, 128, 0.4));
      }
      .setting tolva-select {
        grid-column: 3 / 5;
      }
      ul {
        list-style: none;
        margin: 0;
        padding: 0;
        max-height: 200px;
        overflow-y: auto;
        display: flex;
        flex-direction: column;
        gap: var(--tolva-space-3, 12px);
      }
      .date {
        display: flex;
        align-items: center;
        gap: 6px;
        font-size: var(--tolva-text-xs, 12px);
      }
      .announcement {
        font-size: var(--tolva-text-sm, 13px);
        color: var(--tesk-start-modal-card-title-text, inherit);
        line-height: 1.4;
      }
      a {
        text-decoration: underline;
      }
      a:hover {
        color: var(--tesk-start-modal-card-title-text, inherit);
      }
      .pill {
        font-size: 9px;
        font-weight: 700;
        letter-spacing: 0.06em;
        line-height: 1;
        padding: 2px 5px;
        border-radius: 999px;
        color: var(--tesk-start-modal-new-pill-text, inherit);
        border: 1px solid var(--tesk-start-modal-new-pill-border, #22c55e);
        background: var(--tesk-start-modal-new-pill-bg, rgba(34, 197, 94, 0.15));
      }
      @media (max-width: 768px) {
        .content {
          width: 100%;
        }
        .grid {
          grid-template-columns: 1fr;
        }
        .announcements {
          display: none;
        }
      }
    `,
  ];

  declare symbolStyle: 'classic' | 'v2';
  declare showNewPill: boolean;
  private commands: CommandRegistry | null = null;
  private focused = false;
  private startModal: StartModal | null = null;
  private readonly announcements = announcementsTable();

  constructor() {
    super();
    this.symbolStyle = readSymbolStyle();
    this.showNewPill = false;
  }

  override connectedCallback(): void {
    super.connectedCallback();
    this.windowStops = [
      listenWindowEvent(window, MEASUREMENT_CHANGED, () => this.requestUpdate()),
      listenWindowEvent(window, SYMBOL_STYLE_CHANGED, (change) => {
        const style: unknown = change?.style;
        if (style === 'classic' || style === 'v2') this.symbolStyle = style;
      }),
    ];
  }

  override disconnectedCallback(): void {
    super.disconnectedCallback();
    for (const stop of this.windowStops.splice(0)) stop();
  }

  private windowStops: (() => void)[] = [];

  protected override updated(): void {
    this.focusGetStarted();
    if (!this.registry || this.commands) return;
    this.commands = this.registry.consume(SYSTEM_COMMANDS);
    // Once per element, so once per page load: it may move the two dates forward.
    this.showNewPill = updateAnnouncementBadge(this.registry.consume(TESK_USER_PREFS), this.announcements, new Date());
  }

  // Once the dialog has rendered: the focus trap, then Get Started takes the focus (after the
  // trap's own first focus, on the next frame), so Enter starts.
  private focusGetStarted(): void {
    const modal = this.renderRoot.querySelector('tolva-modal');
    if (this.focused || !modal) return;
    this.focused = true;
    modal.trapFocus();
    requestAnimationFrame(() => {
      const getStarted = this.renderRoot.querySelector('tolva-button[variant="primary"]') as HTMLElement | null;
      if (!getStarted) return;
      getStarted.focus();
      this.registry?.tryConsume(LOGGER)?.getLogger(manifest.name).log('start modal ready, Get Started focused');
    });
  }

  dismiss(): void {
    this.startModal = this.consumeOnce(this.startModal, TESK_START_MODAL);
    this.startModal.dismiss();
  }

  handleNewChart(): void {
    void this.run('tesk.chart.reset');
    this.dismiss();
  }

  async handleOpenFile(): Promise<void> {
    if ((await this.run('tesk.file.openPicker')) === true) this.dismiss();
  }

  handleMeasurementChange(event: CustomEvent<ChangeDetail>): void {
    void this.run('tesk.chart.setMeasurementUnit', event.detail.value);
  }

  handleSymbolStyleChange(event: CustomEvent<ChangeDetail>): void {
    const style = event.detail.value;
    if (style !== 'classic' && style !== 'v2') return;
    this.symbolStyle = style;
    void this.run('tesk.view.setSymbolStyle', style);
  }

  // A command's failure is its own to report (a notification); the dialog only goes on.
  private run(id: string, argument?: unknown): Promise<unknown> {
    if (!this.commands) throw new Error('tesk-start-modal: SYSTEM_COMMANDS not available');
    return this.commands.executeCommand(id, argument).catch(() => undefined);
  }

  brandedTitle(key: string): TemplateResult {
    const pieces = this.t(key).split('{brand}');
    if (pieces.length !== 2) throw new Error(`${key} must contain {brand} exactly once`);
    return html`${pieces[0]}<span class="brand">${PRODUCT_NAME}</span>${pieces[1]}`;
  }

  private setting(label: string, value: string, options: Array<[string, string]>, change: (e: CustomEvent) => void) {
    return html`<div class="setting">
      <span class="label">${this.t(label)}</span>
      <tolva-select
        size="sm"
        .value=${value}
        .options=${options.map(([option, key]) => ({ value: option, label: this.t(key) }))}
        @tolva-select-change=${change}
      ></tolva-select>
    </div>`;
  }

  private renderAnnouncements() {
    const locale = this.getLocale();
    return html`<section class="card announcements">
      <h3>${this.t('ui_start.card.announcements')}</h3>
      <ul>
        ${this.announcements.map(
          (entry, index) =>
            html`<li>
              <div class="date">
                ${formatLongDate(entry.date, locale)}
                ${index === 0 && this.showNewPill
                  ? html`<span class="pill">${this.t('ui_start.announcement.new')}</span>`
                  : nothing}
              </div>
              <div class="announcement">
                ${this.t(entry.textKey)}${entry.link
                  ? html` <a href=${entry.link.href} @click=${(event: Event) => openLinkExternally(event)}
                      >${this.t(entry.link.labelKey)}</a
                    >`
                  : nothing}
              </div>
            </li>`,
        )}
      </ul>
    </section>`;
  }

  protected override render() {
    if (!this.registry || !this.hasI18n) return nothing;
    const unit = preferredMeasurementUnit(this.getLocale(), appSettings());
    return html`<tolva-modal open glass .closeOnBackdrop=${false}>
      <div class="content">
        <div class="header">
          <h2>${this.brandedTitle('ui_start.title.welcome_back')}</h2>
          <ui-locale-picker></ui-locale-picker>
        </div>
        <div class="grid">
          <section class="card">
            <p class="tagline">${this.t('ui_start.tagline')}</p>
            <tolva-button
              variant="primary"
              full-width
              label=${this.t('ui_start.btn.get_started')}
              @tolva-button-click=${() => this.dismiss()}
            ></tolva-button>
            <div>
              <h3>${this.t('ui_start.label.quick_actions')}</h3>
              <div class="stack">
                <tolva-button
                  size="sm"
                  variant="secondary"
                  full-width
                  label=${this.t('ui_start.btn.new_project')}
                  @tolva-button-click=${() => this.handleNewChart()}
                ></tolva-button>
                <tolva-button
                  size="sm"
                  variant="secondary"
                  full-width
                  label=${this.t('ui_start.btn.open_file')}
                  @tolva-button-click=${() => void this.handleOpenFile()}
                ></tolva-button>
              </div>
            </div>
            <div>
              <h3>${this.t('ui_start.label.settings')}</h3>
              <div class="stack">
                ${this.setting(
                  'ui_start.setting.measure_in',
                  unit,
                  [
                    ['inch', 'ui_start.units.imperial'],
                    ['cm', 'ui_start.units.metric'],
                  ],
                  (e) => this.handleMeasurementChange(e),
                )}
                ${this.setting(
                  'ui_start.setting.notate_with',
                  this.symbolStyle,
                  [
                    ['classic', 'ui_start.symbols.classic'],
                    ['v2', 'ui_start.symbols.v2'],
                  ],
                  (e) => this.handleSymbolStyleChange(e),
                )}
              </div>
            </div>
          </section>
          ${this.renderAnnouncements()}
        </div>
      </div>
    </tolva-modal>`;
  }
}
