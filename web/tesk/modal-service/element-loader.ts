// Defines a dialog's custom elements, from code given at once or imported later. One import
// serves every caller; a failed import is forgotten, so the next call tries again.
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

/** Registers the styles, then defines the parts and the dialog's element (each if absent). */
export function defineModalElements(
  tag: string,
  { element, parts, styles }: ModalElements,
  registerStyles: StyleRegistration,
  registry: CustomElementRegistry = customElements,
): void {
  if (styles) registerStyles(styles);
  for (const [partTag, constructor] of Object.entries(parts ?? {})) {
    if (!registry.get(partTag)) registry.define(partTag, constructor);
  }
  if (!registry.get(tag)) registry.define(tag, element);
}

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
      (elements) => defineModalElements(this.tag, elements, this.registerStyles, this.registry),
      (error: unknown) => {
        this.loading = null;
        throw error;
      },
    );
    return this.loading;
  }
}
