// The desktop shell's notice that it is closing the page's window: before the window goes it
// dispatches this event on the page's window and waits, a few seconds at most, for the work
// handed to the event's `waitUntil`. In a browser tab the event never comes.
export const HOST_CLOSE_EVENT = 'tesk-host-close';

interface HostCloseDetail {
  waitUntil(work: Promise<unknown>): void;
}

function isHostCloseDetail(detail: unknown): detail is HostCloseDetail {
  return typeof (detail as Partial<HostCloseDetail> | null)?.waitUntil === 'function';
}

/** Runs `work` when the shell closes the window, and has the shell wait for it. */
export function onHostClose(target: EventTarget, work: () => Promise<unknown>): () => void {
  const listener = (event: Event) => {
    const running = work();
    const detail = (event as CustomEvent<unknown>).detail;
    if (isHostCloseDetail(detail)) detail.waitUntil(running);
  };
  target.addEventListener(HOST_CLOSE_EVENT, listener);
  return () => target.removeEventListener(HOST_CLOSE_EVENT, listener);
}
