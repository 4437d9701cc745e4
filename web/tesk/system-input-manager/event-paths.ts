// What an event's composed path says: its input surface, interactive elements, overlays. The
// design system says which of its elements are interactive.
import { INTERACTIVE_TOLVA_COMPONENTS } from '../../tolva/base/interactive-elements.ts';

const INTERACTIVE_TAGS = new Set(['input', 'button', 'select', 'textarea']);
const INTERACTIVE_ROLES = new Set(['button', 'textbox', 'slider', 'checkbox', 'spinbutton']);

export const elementsOf = (path: readonly EventTarget[]): Element[] =>
  path.filter((target): target is Element => typeof (target as Element).getAttribute === 'function');

export function isInteractiveElement(element: Element): boolean {
  const tag = element.localName;
  if (INTERACTIVE_TAGS.has(tag) || INTERACTIVE_TOLVA_COMPONENTS.has(tag)) return true;
  if (element.hasAttribute('contenteditable')) return true;
  const role = element.getAttribute('role');
  return role !== null && INTERACTIVE_ROLES.has(role);
}

// The first element on the path that carries data-input-surface.
export function surfaceElementOf(path: readonly EventTarget[]): Element | null {
  return elementsOf(path).find((element) => element.hasAttribute('data-input-surface')) ?? null;
}

export function surfaceIdOf(path: readonly EventTarget[]): string | null {
  return surfaceElementOf(path)?.getAttribute('data-input-surface') ?? null;
}

// The draggable element of a press, unless an interactive element lies between it and the hit.
export function draggableOf(path: readonly EventTarget[]): Element | null {
  for (const element of elementsOf(path)) {
    if (element.getAttribute('data-draggable') === 'true') return element;
    if (isInteractiveElement(element)) return null;
  }
  return null;
}

export function isInsideOverlay(path: readonly EventTarget[]): boolean {
  return elementsOf(path).some(
    (element) =>
      element.hasAttribute('data-pv-overlay-root') ||
      element.localName === 'tolva-popover' ||
      element.localName === 'tolva-tooltip',
  );
}

export function pathHasInteractive(path: readonly EventTarget[]): boolean {
  return elementsOf(path).some(isInteractiveElement);
}

export function cancelDefault(event: Event): void {
  if (event.cancelable && !event.defaultPrevented) event.preventDefault();
}
