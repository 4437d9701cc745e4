// Which keys the shortcut service leaves to the page: text entry, native clipboard keys where
// the page handles the clipboard itself, and anything typed inside an open modal (a modal traps
// focus, so its keys are its own).
import type { KeyPayload } from '../system-input-manager/api.ts';

const elementsOf = (event: Event): Element[] =>
  event.composedPath().filter((target): target is Element => typeof (target as Element).getAttribute === 'function');

const TEXT_TOLVA = new Set(['tolva-input', 'tolva-textarea', 'tolva-select']);

export function eventTargetsTextEntrySurface(event: KeyboardEvent): boolean {
  const elements = elementsOf(event);
  const first = elements[0];
  if (first) {
    const tag = first.localName;
    if (tag === 'input' || tag === 'textarea') return true;
    if ((first as HTMLElement).isContentEditable || first.getAttribute('contenteditable') === 'true') return true;
    if (tag === 'select' && !event.ctrlKey && !event.metaKey && !event.altKey) return true;
  }
  return elements.some((element) => TEXT_TOLVA.has(element.localName));
}

export function eventTargetsNativeClipboardSurface(event: Event): boolean {
  return elementsOf(event).some((element) => element.hasAttribute('data-native-clipboard-surface'));
}

export function eventTargetsDocumentClipboardRoot(event: Event): boolean {
  return elementsOf(event).some((element) => element.hasAttribute('data-document-clipboard-root'));
}

export function documentHasDocumentClipboardRoot(doc: Document | null | undefined): boolean {
  return !!doc?.querySelector('[data-document-clipboard-root]');
}

export function isNativeClipboardShortcut(payload: Pick<KeyPayload, 'key' | 'modifiers'>): boolean {
  const { ctrl, meta, alt } = payload.modifiers;
  return (ctrl || meta) && !alt && ['c', 'x', 'v'].includes(payload.key.toLowerCase());
}

export function eventInsideOpenModal(event: Event): boolean {
  return elementsOf(event).some(
    (element) =>
      element.localName === 'tolva-modal' &&
      (element.hasAttribute('open') || (element as { open?: boolean }).open === true),
  );
}
