// The plug-in of a modal dialog: provides its service, and hides the dialog when the element
// asks to close with the window event "<tag>-close" (composed, so it leaves the root element's
// shadow tree). One function builds every such plug-in class.
//
// A dialog that is not shown at start keeps its element code out of the page's start: the code
// is imported once the kernel has started (off the start's path, and long before a person
// reaches for a dialog), and by a show() that comes before it is in. A dialog is mounted once
// its element is defined, so it always appears whole; a show() before that mounts it when the
// code arrives (a local fetch), the page staying as it was meanwhile.
import type { Plugin, PluginClass, PluginContext } from '../kernel/manifest.ts';
import type { ServiceToken } from '../kernel/service-token.ts';
import { KERNEL_SYSTEM_COORDINATOR } from '../kernel/kernel-services.ts';
import { LOGGER, type PluginLogger } from '../system-logger/api.ts';
import { UI_REGISTRY } from '../system-ui-registry/api.ts';
import { tolvaThemeOf, type DefinedStyles, type StyleTable } from '../../tolva/tokens/index.ts';
import { defineModalElements, ElementLoader, type ModalElements } from './element-loader.ts';
import { registryAfterLoad } from './registry-after-load.ts';
import type { ModalLike, ModalUiRegistry } from './modal-service.ts';

export type { ModalElements } from './element-loader.ts';

export interface ModalPluginOptions<T, S extends T & ModalLike> {
  tag: string;
  token: ServiceToken<T>;
  /** The dialog's element code: given (a dialog every start shows, defined at activation) or
   *  a function importing it (a dynamic import, so it stays out of the start). */
  elements: ModalElements | (() => Promise<ModalElements>);
  createService(uiRegistry: ModalUiRegistry, context: PluginContext): S;
  /** False for a dialog that closes through its service alone (no close event). */
  listensForClose?: boolean;
  /** Runs after the service is provided (the start modal shows itself from here). */
  afterActivate?(service: S, context: PluginContext, logger: PluginLogger): void;
}

/** Registers a dialog's style table with the page's theme, so its keys become properties. */
function registerModalStyles(styles: Pick<DefinedStyles<StyleTable>, 'pluginId' | 'styles'>): void {
  tolvaThemeOf(document).registerStructureTokens(styles.pluginId, styles.styles);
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
      let ui: ModalUiRegistry = registry.consume(UI_REGISTRY);
      if (typeof options.elements === 'function') {
        const loader = new ElementLoader(options.tag, options.elements, registerModalStyles);
        ui = registryAfterLoad(ui, loader, (error) => {
          logger.error(`The dialog <${options.tag}> could not be loaded:`, error);
          this.service?.hide();
        });
        // Through the kernel's own view of the coordinator: the dialogs' code reaches this
        // module through the modal-service api and would take the coordinator's api along.
        registry
          .tryConsume(KERNEL_SYSTEM_COORDINATOR)
          ?.awaitBarrier('CORE_READY')
          .then(() => loader.ensureDefined())
          .catch((error) => logger.warn(`The dialog <${options.tag}> will load when first shown:`, error));
      } else {
        defineModalElements(options.tag, options.elements, registerModalStyles);
      }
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
