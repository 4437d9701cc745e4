// Which keys the shortcut service leaves to the page: text entry, native clipboard keys where
// the page handles the clipboard itself, and every key while a dialog, popover or palette is
// open (its keys are its own, whether or not the focus has moved inside it yet).
import { pathEntersFormField } from '../../tolva/base/interactive-elements.ts';
import { pageKeysHeld } from '../../tolva/base/key-layers.ts';
import type { KeyPayload } from '../system-input-manager/api.ts';

const elementsOf = (event: Event): Element[] =>
  event.composedPath().filter((target): target is Element => typeof (target as Element).getAttribute === 'function');

// A select counts with its modifiers too: a shortcut typed in a focused choice list would act
// on the chart behind the control the person is using.
export function eventTargetsTextEntrySurface(event: KeyboardEvent): boolean {
  return pathEntersFormField(event.composedPath());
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
  const target = event.target as Node | null;
  if (pageKeysHeld(target?.ownerDocument?.defaultView ?? (target as Window | null)?.window)) return true;
  return elementsOf(event).some(
    (element) =>
      element.localName === 'tolva-modal' &&
      (element.hasAttribute('open') || (element as { open?: boolean }).open === true),
  );
}
