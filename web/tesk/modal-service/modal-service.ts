// The service objects behind every modal dialog: show() puts the dialog's element on the
// foreground layer through the UI registry, hide() takes it away. The element never removes
// itself; it dispatches "<tag>-close" and its plug-in answers with hide(). Every show() after
// a hide() creates a new element, so nothing a dialog held survives a close.
import { FOREGROUND_LAYER, type UiContribution, type UiRegistry } from '../system-ui-registry/api.ts';

export type ModalUiRegistry = Pick<UiRegistry, 'register' | 'unregister'>;

/** What every modal service offers, whatever its show() takes. */
export interface ModalLike {
  readonly isVisible: boolean;
  hide(): void;
}

/** A dialog without arguments: shown once until hidden, never mounted twice. */
export class ModalService implements ModalLike {
  private visible = false;
  readonly uiPoint: Readonly<UiContribution>;

  constructor(
    private readonly uiRegistry: ModalUiRegistry,
    componentTag: string,
    order: number,
  ) {
    this.uiPoint = Object.freeze({ point: FOREGROUND_LAYER, componentTag, order });
  }

  get isVisible(): boolean {
    return this.visible;
  }

  show(): void {
    if (this.visible) return;
    this.visible = true;
    this.uiRegistry.register(this.uiPoint);
  }

  hide(): void {
    if (!this.visible) return;
    this.visible = false;
    this.uiRegistry.unregister(this.uiPoint);
  }
}

/** A dialog opened on a value that the element receives as an attribute. Showing another
 *  value replaces the open dialog by a new one; the same value changes nothing. */
export class ParameterizedModalService implements ModalLike {
  private registered: UiContribution | null = null;

  constructor(
    private readonly uiRegistry: ModalUiRegistry,
    private readonly componentTag: string,
    private readonly order: number,
    private readonly attribute: string,
    private readonly defaultValue: string,
  ) {}

  get isVisible(): boolean {
    return this.registered !== null;
  }

  /** The value the open dialog was mounted with, or null while closed. */
  get value(): string | null {
    return this.registered?.componentAttributes?.[this.attribute] ?? null;
  }

  show(value: string = this.defaultValue): void {
    if (this.value === value) return;
    this.hide();
    this.registered = {
      point: FOREGROUND_LAYER,
      componentTag: this.componentTag,
      order: this.order,
      componentAttributes: { [this.attribute]: value },
    };
    this.uiRegistry.register(this.registered);
  }

  hide(): void {
    const registered = this.registered;
    if (registered === null) return;
    this.registered = null;
    this.uiRegistry.unregister(registered);
  }
}

/** A dialog that may be opened on a starting point its element reads from the service. The
 *  value given to the show() that opened it is kept while it stays open. */
export class OpenOnModalService<T> extends ModalService {
  private m_openOn: T | undefined = undefined;

  get openOn(): T | undefined {
    return this.m_openOn;
  }

  override show(openOn?: T): void {
    if (this.isVisible) return;
    this.m_openOn = openOn;
    super.show();
  }
}
