// The plug-in of a modal dialog: provides its service, and hides the dialog when the element
// asks to close with the window event "<tag>-close" (composed, so it leaves the root element's
// shadow tree). One function builds every such plug-in class.
//
// A dialog's element code is its own chunk, fetched the first time the dialog is shown rather
// than with the page's start: its commands call show() at once, and the dialog is mounted as
// soon as its code is defined (a local fetch, a frame or two).
import type { Plugin, PluginClass, PluginContext } from '../kernel/manifest.ts';
import type { ServiceToken } from '../kernel/service-token.ts';
import { LOGGER, type PluginLogger } from '../system-logger/api.ts';
import { UI_REGISTRY } from '../system-ui-registry/api.ts';
import { tolvaThemeOf, type DefinedStyles, type StyleTable } from '../../tolva/tokens/index.ts';
import { ElementLoader, type ModalElements } from './element-loader.ts';
import { registryAfterLoad } from './registry-after-load.ts';
import type { ModalLike, ModalUiRegistry } from './modal-service.ts';

export type { ModalElements } from './element-loader.ts';

export interface ModalPluginOptions<T, S extends T & ModalLike> {
  tag: string;
  token: ServiceToken<T>;
  /** Imports the dialog's element code (a dynamic import, so it stays out of the start). */
  load(): Promise<ModalElements>;
  createService(uiRegistry: ModalUiRegistry, context: PluginContext): S;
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

/** Registers a dialog's style table with the page's theme, so its keys become properties. */
function registerModalStyles(styles: Pick<DefinedStyles<StyleTable>, 'pluginId' | 'styles'>): void {
  tolvaThemeOf(document).registerStructureTokens(styles.pluginId, styles.styles);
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
      const loader = new ElementLoader(options.tag, options.load, registerModalStyles);
      const ui = registryAfterLoad(registry.consume(UI_REGISTRY), loader, (error) => {
        logger.error(`The dialog <${options.tag}> could not be loaded:`, error);
        this.service?.hide();
      });
      const service = options.createService(ui, this.context);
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
