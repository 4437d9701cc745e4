// Defines a dialog's custom elements from code imported on first use. One import serves every
// caller; a failed import is forgotten, so the next show() tries again.
import type { DefinedStyles, StyleTable } from '../../tolva/tokens/index.ts';

/** What a dialog's element module hands over. */
export interface ModalElements {
  element: CustomElementConstructor;
  /** Elements the dialog renders inside itself, defined before it so their properties bind. */
  parts?: Readonly<Record<string, CustomElementConstructor>>;
  /** The dialog's style table, registered with the theme before the element is defined. */
  styles?: Pick<DefinedStyles<StyleTable>, 'pluginId' | 'styles'>;
}

type StyleRegistration = (styles: NonNullable<ModalElements['styles']>) => void;

export class ElementLoader {
  private loading: Promise<void> | null = null;

  constructor(
    readonly tag: string,
    private readonly load: () => Promise<ModalElements>,
    private readonly registerStyles: StyleRegistration,
    private readonly registry: CustomElementRegistry = customElements,
  ) {}

  get isDefined(): boolean {
    return this.registry.get(this.tag) !== undefined;
  }

  /** Resolves once the dialog's element is defined. */
  ensureDefined(): Promise<void> {
    if (this.isDefined) return Promise.resolve();
    this.loading ??= this.load().then(
      (elements) => this.define(elements),
      (error: unknown) => {
        this.loading = null;
        throw error;
      },
    );
    return this.loading;
  }

  private define({ element, parts, styles }: ModalElements): void {
    if (styles) this.registerStyles(styles);
    for (const [tag, constructor] of Object.entries(parts ?? {})) {
      if (!this.registry.get(tag)) this.registry.define(tag, constructor);
    }
    if (!this.registry.get(this.tag)) this.registry.define(this.tag, element);
  }
}
