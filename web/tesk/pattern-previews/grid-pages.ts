// Paging of a pattern grid: which page shows, which tiles it holds and what each pager button
// does. Plain data, so the renderer stays a thin template.

export type PagerLabelKey = 'firstPage' | 'previousPage' | 'nextPage' | 'lastPage';

export interface PagerButton {
  readonly text: '«' | '‹' | '›' | '»';
  readonly tooltip: PagerLabelKey;
  readonly disabled: boolean;
  /** The page to move to, already inside 0 … pages − 1. */
  readonly target: number;
}

export interface GridPage {
  readonly pages: number;
  readonly shown: number;
  /** Tiles of the shown page: indexes start (inclusive) to end (exclusive) of the list. */
  readonly start: number;
  readonly end: number;
  /** "<shown + 1> / <pages>". */
  readonly label: string;
  readonly buttons: readonly PagerButton[];
}

/** Whole, finite and at least `min`; anything else reads as `fallback`. */
function wholeAtLeast(value: number, min: number, fallback: number): number {
  return Number.isFinite(value) ? Math.max(min, Math.floor(value)) : fallback;
}

/** The page to show for a request, with its tiles and pager. */
export function gridPage(count: number, requestedPage: number, perPage = 6): GridPage {
  const size = wholeAtLeast(perPage, 1, 6);
  const total = wholeAtLeast(count, 0, 0);
  const pages = Math.max(1, Math.ceil(total / size));
  const shown = Math.min(wholeAtLeast(requestedPage, 0, 0), pages - 1);
  const last = pages - 1;
  const clamp = (target: number): number => Math.min(Math.max(target, 0), last);
  const atStart = shown === 0;
  const atEnd = shown >= last;
  return {
    pages,
    shown,
    start: shown * size,
    end: Math.min(total, shown * size + size),
    label: `${shown + 1} / ${pages}`,
    buttons: [
      { text: '«', tooltip: 'firstPage', disabled: atStart, target: 0 },
      { text: '‹', tooltip: 'previousPage', disabled: atStart, target: clamp(shown - 1) },
      { text: '›', tooltip: 'nextPage', disabled: atEnd, target: clamp(shown + 1) },
      { text: '»', tooltip: 'lastPage', disabled: atEnd, target: last },
    ],
  };
}
