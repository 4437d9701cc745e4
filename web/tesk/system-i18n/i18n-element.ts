// Two ways an element reads translated texts and draws again when the language changes:
// I18nAwareElement, the base class of localized elements, and I18nController, attached to any
// reactive element. Both take I18N@1 from the registry the element receives.
import type { ReactiveController, ReactiveControllerHost } from 'lit';
import { TolvaElement } from '../../tolva/base/tolva-element.ts';
import type { ServiceRegistry } from '../kernel/manifest.ts';
import { consumeRegistry } from '../kernel/registry-context.ts';
import { KERNEL_I18N } from '../kernel/kernel-services.ts';
import type { ServiceToken } from '../kernel/service-token.ts';
import type { I18nService, TranslationParams } from './i18n-types.ts';

// The token again, typed here, so this module does not import api.ts (which re-exports it).
const I18N_TOKEN = KERNEL_I18N as ServiceToken<I18nService>;

// Holds one subscription to the service of a registry and calls `changed` on every
// notification; a new registry or service replaces the old subscription.
class I18nSubscription {
  private service: I18nService | null = null;
  private unsubscribe: (() => void) | null = null;

  constructor(private readonly changed: () => void) {}

  take(registry: ServiceRegistry | undefined): I18nService | null {
    const service = registry?.tryConsume(I18N_TOKEN) ?? null;
    if (service === this.service) return service;
    this.drop();
    this.service = service;
    this.unsubscribe = service?.subscribe(this.changed) ?? null;
    return service;
  }

  current(): I18nService | null {
    return this.service;
  }

  drop(): void {
    this.unsubscribe?.();
    this.unsubscribe = null;
    this.service = null;
  }
}

export function consumeOnce<T>(
  registry: ServiceRegistry | null | undefined,
  current: T | null | undefined,
  token: ServiceToken<T>,
): T {
  if (current !== null && current !== undefined) return current;
  if (!registry) throw new Error(`i18n-aware-element.consumeOnce: missing registry for ${token.id}`);
  return registry.consume(token);
}

export class I18nAwareElement extends TolvaElement {
  static override properties = { registry: { attribute: false } };

  declare registry: ServiceRegistry | undefined;
  private readonly i18nSubscription = new I18nSubscription(() => this.requestUpdate());

  constructor() {
    super();
    consumeRegistry(this);
  }

  get hasI18n(): boolean {
    return this.i18nSubscription.take(this.registry) !== null;
  }

  // A detached and reattached element takes the service again, so it keeps following the
  // language (the registry it holds does not change, so no update would come by itself).
  override connectedCallback(): void {
    super.connectedCallback();
    if (this.registry && this.i18nSubscription.current() === null) {
      this.i18nSubscription.take(this.registry);
      this.requestUpdate();
    }
  }

  /** The service behind the texts; fails before the registry reached the element. */
  getI18n(): I18nService {
    return this.i18n();
  }

  /** `current` when set, else the token's service from the element's registry: callers keep
   *  the result in a field and pass it back, so each service is looked up once. */
  consumeOnce<T>(current: T | null | undefined, token: ServiceToken<T>): T {
    return consumeOnce(this.registry, current, token);
  }

  override disconnectedCallback(): void {
    super.disconnectedCallback();
    this.i18nSubscription.drop();
  }

  protected override willUpdate(changed: Map<PropertyKey, unknown>): void {
    super.willUpdate(changed);
    this.i18nSubscription.take(this.registry);
  }

  t(key: string, params?: TranslationParams): string {
    return this.i18n().t(key, params);
  }

  tPlural(key: string, count: number, params?: TranslationParams): string {
    return this.i18n().tPlural(key, count, params);
  }

  tSelect(key: string, selector: string, params?: TranslationParams): string {
    return this.i18n().tSelect(key, selector, params);
  }

  formatNumber(value: number, options?: Intl.NumberFormatOptions): string {
    return this.i18n().formatNumber(value, options);
  }

  getLocale(): string {
    return this.i18n().getLocale();
  }

  setLocale(code: string): void {
    this.i18n().setLocale(code);
  }

  private i18n(): I18nService {
    const service = this.i18nSubscription.take(this.registry);
    if (!service) throw new Error('i18n-aware-element: i18n service unavailable');
    return service;
  }
}

export class I18nController implements ReactiveController {
  private readonly subscription: I18nSubscription;

  constructor(
    private readonly host: ReactiveControllerHost,
    private readonly registry: () => ServiceRegistry | null | undefined,
  ) {
    this.subscription = new I18nSubscription(() => host.requestUpdate());
    host.addController(this);
  }

  hostConnected(): void {
    this.subscription.take(this.registry() ?? undefined);
    this.host.requestUpdate();
  }

  hostUpdate(): void {
    this.subscription.take(this.registry() ?? undefined);
  }

  hostDisconnected(): void {
    this.subscription.drop();
  }

  /** The service behind the texts; fails before the registry reached the host. */
  require(): I18nService {
    return this.i18n();
  }

  t(key: string, params?: TranslationParams): string {
    return this.i18n().t(key, params);
  }

  tPlural(key: string, count: number, params?: TranslationParams): string {
    return this.i18n().tPlural(key, count, params);
  }

  tSelect(key: string, selector: string, params?: TranslationParams): string {
    return this.i18n().tSelect(key, selector, params);
  }

  formatNumber(value: number, options?: Intl.NumberFormatOptions): string {
    return this.i18n().formatNumber(value, options);
  }

  private i18n(): I18nService {
    const registry = this.registry();
    if (!registry) throw new Error('I18nController: service registry not provided yet');
    const service = this.subscription.take(registry);
    if (!service) throw new Error('I18nController: service registry not provided yet');
    return service;
  }
}
