// How the palette and the operations tab follow what they show: the services of the registry
// their element receives (subscribed when it arrives, dropped on disconnection or when another
// registry replaces it) and the symbol style of the glyphs (the window event
// `tesk-symbol-style-changed`). A reactive controller, so each element only names what it
// consumes.
import type { ReactiveController, ReactiveControllerHost } from 'lit';
import type { ServiceRegistry } from '../kernel/manifest.ts';
import { SYMBOL_STYLE_CHANGED, readSymbolStyle, type SymbolStyle } from '../stitch-symbols/api.ts';

export type BindingHost = ReactiveControllerHost & HTMLElement & { registry: ServiceRegistry | undefined };

export class PanelContentBinding implements ReactiveController {
  /** The glyphs' style: the stored setting, then every change announced. */
  symbolStyle: SymbolStyle = readSymbolStyle();
  private bound: ServiceRegistry | undefined;
  private stops: (() => void)[] = [];

  /**
   * @param bind consumes the element's services and answers the functions that end its
   *   subscriptions.
   * @param unbound runs when the services are dropped.
   */
  constructor(
    private readonly host: BindingHost,
    private readonly bind: (registry: ServiceRegistry) => (() => void)[],
    private readonly unbound: () => void,
  ) {
    host.addController(this);
  }

  get registry(): ServiceRegistry | undefined {
    return this.bound;
  }

  hostConnected(): void {
    window.addEventListener(SYMBOL_STYLE_CHANGED, this.onSymbolStyle);
  }

  hostDisconnected(): void {
    window.removeEventListener(SYMBOL_STYLE_CHANGED, this.onSymbolStyle);
    this.drop();
  }

  /** Before each render: services of a newly received registry. */
  hostUpdate(): void {
    const registry = this.host.registry;
    if (registry === this.bound || !this.host.isConnected) return;
    this.drop();
    if (registry === undefined) return;
    this.bound = registry;
    this.stops = this.bind(registry);
  }

  private drop(): void {
    for (const stop of this.stops) stop();
    this.stops = [];
    if (this.bound === undefined) return;
    this.bound = undefined;
    this.unbound();
  }

  private readonly onSymbolStyle = (event: Event) => {
    const style = (event as CustomEvent<{ style?: unknown }>).detail?.style;
    if (style === 'classic' || style === 'v2') this.symbolStyle = style;
    this.host.requestUpdate();
  };
}
