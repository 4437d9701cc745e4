// The few texts the design system's elements show of their own: a dialog's close button, a
// select's name, prompt and search field. English until the page gives them in its language;
// an element showing one draws again when they change.
export interface TolvaElementTexts {
  closeDialog: string;
  selectLabel: string;
  selectPlaceholder: string;
  optionsLabel: string;
  searchPlaceholder: string;
}

const ENGLISH: TolvaElementTexts = {
  closeDialog: 'Close modal',
  selectLabel: 'Select',
  selectPlaceholder: 'Select an option',
  optionsLabel: 'Options',
  searchPlaceholder: 'Search...',
};

let current: TolvaElementTexts = ENGLISH;
const listeners = new Set<() => void>();

export function tolvaElementTexts(): Readonly<TolvaElementTexts> {
  return current;
}

/** Sets the texts (those not given are English) and redraws the elements that show them. */
export function setTolvaElementTexts(texts: Partial<TolvaElementTexts>): void {
  current = { ...ENGLISH, ...texts };
  for (const listener of [...listeners]) listener();
}

export function onTolvaElementTexts(listener: () => void): () => void {
  listeners.add(listener);
  return () => listeners.delete(listener);
}
