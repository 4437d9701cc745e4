// ui-additional-plugins-modal: the announced extra tools, grouped by section, each opening its
// pane or running its command. Escape belongs to this modal while it is mounted: it is taken
// on the window before anyone else sees it and answered with `modal-closed`.
import { css, html, nothing } from 'lit';
import { SYSTEM_COMMANDS } from '../system-command-registry/api.ts';
import { I18nAwareElement } from '../system-i18n/api.ts';
import { LOGGER } from '../system-logger/api.ts';
import { LAYOUT_STORE } from '../store-layout-manager/api.ts';
import { ADDITIONAL_PLUGINS_REGISTRY, type AdditionalPluginEntry } from './api.ts';
import { manifest } from './manifest.ts';
import { groupEntries } from './plugins-registry.ts';

export const ADDITIONAL_PLUGINS_MODAL_TAG = 'ui-additional-plugins-modal';

export class UiAdditionalPluginsModal extends I18nAwareElement {
  static override properties = { ...I18nAwareElement.properties, entries: { state: true } };

  static override styles = [
    I18nAwareElement.styles,
    css`
      :host {
        --z-modal: 200000;
        --z-modal-content: 200001;
      }
      .content {
        box-sizing: border-box;
        width: calc(90 * var(--tolva-vw, 1vw));
        max-width: 480px;
        min-width: 320px;
        max-height: calc(70 * var(--tolva-vh, 1vh));
        overflow-y: auto;
      }
      .empty {
        padding: 24px 0;
        text-align: center;
        color: var(--pv-additional-plugins-modal-empty-state-color);
      }
      h3 {
        margin: 12px 0 6px;
        font-size: 11px;
        font-weight: 700;
        text-transform: uppercase;
        letter-spacing: 0.05em;
      }
      .entry {
        all: unset;
        box-sizing: border-box;
        display: flex;
        align-items: center;
        gap: 12px;
        width: 100%;
        margin-bottom: 8px;
        padding: 10px 12px;
        border: var(--pv-additional-plugins-modal-plugin-item-border);
        border-radius: 8px;
        background: var(--pv-additional-plugins-modal-plugin-item-bg);
        cursor: pointer;
        transition:
          transform 150ms ease-out,
          box-shadow 150ms ease-out;
      }
      .entry:hover {
        transform: translateY(-1px);
        border: var(--pv-additional-plugins-modal-plugin-item-hover-border);
        box-shadow: var(--pv-additional-plugins-modal-plugin-item-hover-shadow);
      }
      .entry:focus-visible {
        outline: 2px solid var(--tolva-element-focus-ring, #4a90e2);
      }
      .text {
        flex: 1;
        display: flex;
        flex-direction: column;
        gap: 2px;
      }
      .label {
        font-weight: 700;
        color: var(--pv-additional-plugins-modal-plugin-label-color);
      }
      .description {
        font-size: 12px;
        color: var(--pv-additional-plugins-modal-plugin-description-color);
      }
      .arrow {
        color: var(--pv-additional-plugins-modal-plugin-arrow-color);
      }
    `,
  ];

  declare entries: AdditionalPluginEntry[];
  private unsubscribe: (() => void) | null = null;

  constructor() {
    super();
    this.entries = [];
  }

  override connectedCallback(): void {
    super.connectedCallback();
    window.addEventListener('keydown', this.onWindowKey, { capture: true });
  }

  override disconnectedCallback(): void {
    super.disconnectedCallback();
    window.removeEventListener('keydown', this.onWindowKey, { capture: true });
    this.unsubscribe?.();
    this.unsubscribe = null;
  }

  protected override willUpdate(changed: Map<PropertyKey, unknown>): void {
    super.willUpdate(changed);
    if (!changed.has('registry')) return;
    this.unsubscribe?.();
    const plugins = this.registry?.tryConsume(ADDITIONAL_PLUGINS_REGISTRY);
    this.unsubscribe = plugins?.subscribe(() => (this.entries = plugins.list())) ?? null;
    this.entries = plugins?.list() ?? [];
  }

  protected override firstUpdated(): void {
    // Opened through show() so the focus moves into the modal.
    this.renderRoot.querySelector('tolva-modal')?.show();
  }

  private readonly onWindowKey = (event: KeyboardEvent) => {
    if (event.key !== 'Escape') return;
    event.preventDefault();
    event.stopImmediatePropagation();
    this.emitEvent('modal-closed');
  };

  private choose(entry: AdditionalPluginEntry): void {
    this.emitEvent('modal-closed');
    const registry = this.registry;
    if (!registry) return;
    if (entry.commandId) {
      const logger = registry.consume(LOGGER).getLogger(manifest.name);
      void registry
        .consume(SYSTEM_COMMANDS)
        .executeCommand(entry.commandId)
        .catch((error: unknown) => logger.error(`running ${entry.commandId} failed`, error));
    } else if (entry.paneKey) {
      registry.consume(LAYOUT_STORE).togglePane(entry.paneKey, true);
    }
  }

  private renderEntry(entry: AdditionalPluginEntry) {
    return html`<button class="entry" type="button" @click=${() => this.choose(entry)}>
      <tolva-icon icon=${entry.icon} size="lg"></tolva-icon>
      <span class="text"
        ><span class="label">${entry.label}</span><span class="description">${entry.description}</span></span
      >
      <tolva-icon class="arrow" icon="chevron_right" size="xl"></tolva-icon>
    </button>`;
  }

  private renderEntries() {
    if (this.entries.length === 0) return html`<p class="empty">${this.t('ui_additional_plugins_modal.empty')}</p>`;
    const groups = groupEntries(this.entries);
    if (groups.length === 1) return groups[0]?.entries.map((entry) => this.renderEntry(entry));
    return groups.map(
      (group) =>
        html`<section>
          <h3>${group.section ?? this.t('ui_additional_plugins_modal.plugins')}</h3>
          ${group.entries.map((entry) => this.renderEntry(entry))}
        </section>`,
    );
  }

  protected override render() {
    if (!this.hasI18n) return nothing;
    return html`<tolva-modal
      open
      glass
      header-icon="star"
      header-title=${this.t('ui_additional_plugins_modal.command.title')}
      @tolva-modal-close=${() => this.emitEvent('modal-closed')}
    >
      <div class="content">${this.renderEntries()}</div>
    </tolva-modal>`;
  }
}
