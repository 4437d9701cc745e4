// The page's own hints for elements that carry a `title`, for a host whose webview draws no
// tooltips of its own (the desktop shell turns them off: its native tooltip is a separate
// window over the page that takes the next click). The hint is the design system's tooltip
// box: it shows a short while after the pointer comes onto a titled element, or at once when
// the keyboard moves the focus onto one, takes no pointer events, and goes on a press, a
// click, the pointer leaving, the focus leaving, Escape, a scroll or a resize. The nearest
// element with a title attribute names the hint, as a browser's own tooltip does; a blank
// title shows nothing. A browser draws the title itself, so a page there never starts this.
import type { OverlayPortal } from '../base/overlay-portal.ts';
import { nextPageId } from '../base/page-ids.ts';
import { openTooltipTip } from '../elements/tolva-tooltip.ts';

/** How long the pointer rests on a titled element before its hint shows (ms). */
export const TITLE_HINT_DELAY_MS = 400;

/** The nearest element with a title attribute on an event's path (through open shadow trees). */
function titledOf(path: readonly EventTarget[]): HTMLElement | null {
  for (const target of path) {
    if (!(target instanceof Element)) continue;
    if (target.hasAttribute('title')) return target instanceof HTMLElement ? target : null;
  }
  return null;
}

const titleOf = (element: HTMLElement) => (element.getAttribute('title') ?? '').trim();

/** Starts the hints in `doc`; the answer stops them. */
export function startTitleHints(doc: Document, delayMs: number = TITLE_HINT_DELAY_MS): () => void {
  const win = doc.defaultView ?? window;
  const tipId = nextPageId(doc, 'tolva-title-hint');
  let portal: OverlayPortal | undefined;
  let shownFor: HTMLElement | null = null;
  // The element under the pointer, and one the knitter pressed on: its hint waits until the
  // pointer has left it, so it never comes back over what they are working with.
  let pointedAt: HTMLElement | null = null;
  let pressed: HTMLElement | null = null;
  let timer = 0;
  const watchTitle = new MutationObserver(() => {
    if (shownFor && titleOf(shownFor) === '') hide();
    else if (shownFor && portal) portal.ensureContent().textContent = titleOf(shownFor);
  });

  const hide = () => {
    win.clearTimeout(timer);
    watchTitle.disconnect();
    portal?.destroy();
    portal = undefined;
    shownFor = null;
  };

  const show = (element: HTMLElement) => {
    hide();
    const text = titleOf(element);
    if (text === '' || !element.isConnected) return;
    portal = openTooltipTip({
      host: element,
      anchor: element.getBoundingClientRect(),
      text,
      placement: 'bottom',
      offset: 6,
      id: tipId,
    });
    shownFor = element;
    watchTitle.observe(element, { attributes: true, attributeFilter: ['title'] });
  };

  const showLater = (element: HTMLElement) => {
    hide();
    timer = win.setTimeout(() => show(element), delayMs);
  };

  // Moves, not pointerover: an over between two elements of one shadow tree never reaches
  // the document (its target and related target are the same host there). A touch never
  // hovers: only the keyboard's focus shows hints there.
  const onPointerMove = (event: PointerEvent) => {
    if (event.pointerType === 'touch') return;
    const element = titledOf(event.composedPath());
    if (element === pointedAt) return;
    pointedAt = element;
    if (element !== pressed) pressed = null;
    if (element && element !== pressed && titleOf(element) !== '') showLater(element);
    else hide();
  };
  // Out of the window altogether: nothing is under the pointer.
  const onPointerOut = (event: PointerEvent) => {
    if (event.relatedTarget !== null) return;
    pointedAt = null;
    pressed = null;
    hide();
  };
  const onPress = () => {
    pressed = pointedAt;
    hide();
  };
  const onFocusIn = (event: FocusEvent) => {
    const focused = event.composedPath()[0];
    // Only the keyboard's focus: a click focuses what it presses, and that hint stays away.
    if (!(focused instanceof Element) || !focused.matches(':focus-visible')) return;
    const element = titledOf(event.composedPath());
    if (element && titleOf(element) !== '') show(element);
  };
  const onFocusOut = (event: FocusEvent) => {
    if (shownFor && event.composedPath().includes(shownFor)) hide();
  };
  const onKey = (event: KeyboardEvent) => {
    if (event.key === 'Escape') hide();
  };

  const listeners: [EventTarget, string, EventListener][] = [
    [doc, 'pointermove', onPointerMove as EventListener],
    [doc, 'pointerout', onPointerOut as EventListener],
    [win, 'pointerdown', onPress],
    [win, 'click', hide],
    [win, 'wheel', hide],
    [doc, 'focusin', onFocusIn as EventListener],
    [doc, 'focusout', onFocusOut as EventListener],
    [doc, 'keydown', onKey as EventListener],
    [win, 'scroll', hide],
    [win, 'resize', hide],
    [win, 'blur', hide],
  ];
  for (const [target, type, listener] of listeners) target.addEventListener(type, listener, true);
  return () => {
    for (const [target, type, listener] of listeners) target.removeEventListener(type, listener, true);
    hide();
  };
}
