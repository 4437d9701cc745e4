// The plug-in of a modal dialog: defines its element, provides its service, and hides the
// dialog when the element asks to close with the window event "<tag>-close" (composed, so it
// leaves the root element's shadow tree). One function builds every such plug-in class.
import type { Plugin, PluginClass, PluginContext } from '../kernel/manifest.ts';
import type { ServiceToken } from '../kernel/service-token.ts';
import { LOGGER, type PluginLogger } from '../system-logger/api.ts';
import { UI_REGISTRY, type UiRegistry } from '../system-ui-registry/api.ts';
import { tolvaThemeOf, type DefinedStyles, type StyleTable } from '../../tolva/tokens/index.ts';
import type { ModalLike } from './modal-service.ts';

export interface ModalPluginOptions<T, S extends T & ModalLike> {
  tag: string;
  token: ServiceToken<T>;
  element: CustomElementConstructor;
  createService(uiRegistry: UiRegistry, context: PluginContext): S;
  /** The element's style table, registered with the theme so its keys become properties. */
  styles?: Pick<DefinedStyles<StyleTable>, 'pluginId' | 'styles'>;
  /** False for a dialog that closes through its service alone (no close event). */
  listensForClose?: boolean;
  /** Runs after the service is provided (the start modal shows itself from here). */
  afterActivate?(service: S, context: PluginContext, logger: PluginLogger): void;
}

export const closeEventName = (tag: string) => `${tag}-close`;

/** Dispatched by a dialog's element to ask its plug-in to hide it. */
export function requestModalClose(element: Element): void {
  element.dispatchEvent(new CustomEvent(closeEventName(element.localName), { bubbles: true, composed: true }));
}

export function createModalPlugin<T, S extends T & ModalLike>(options: ModalPluginOptions<T, S>): PluginClass {
  return class ModalPlugin implements Plugin {
    private logger: PluginLogger | null = null;
    private service: S | null = null;
    private readonly onClose = () => this.service?.hide();

    constructor(private readonly context: PluginContext) {}

    activate(): void {
      const { registry, manifest } = this.context;
      const logger = registry.consume(LOGGER).getLogger(manifest.name);
      this.logger = logger;
      if (options.styles)
        tolvaThemeOf(document).registerStructureTokens(options.styles.pluginId, options.styles.styles);
      if (!customElements.get(options.tag)) customElements.define(options.tag, options.element);
      const service = options.createService(registry.consume(UI_REGISTRY), this.context);
      this.service = service;
      registry.provide<T>(options.token, () => service);
      if (options.listensForClose !== false) window.addEventListener(closeEventName(options.tag), this.onClose);
      options.afterActivate?.(service, this.context, logger);
      logger.log('activated');
    }

    deactivate(): void {
      window.removeEventListener(closeEventName(options.tag), this.onClose);
      this.service?.hide();
      this.service = null;
      this.context.registry.unprovide(options.token);
      this.logger?.log('deactivated');
    }
  };
}
