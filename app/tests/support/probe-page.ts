// What the desktop tests' probe pages share: "PROBE {json}" report lines (the webview writes
// the console to the application's output, where the test reads them), bounded waits, and the
// page points a test clicks with real input.

export const report = (name: string, value: unknown) => console.log('PROBE ' + JSON.stringify({ name, value }));

const sleep = (ms: number) => new Promise((resolve) => setTimeout(resolve, ms));

export async function until(what: string, ready: () => Promise<boolean> | boolean, limitMs = 60_000): Promise<void> {
  for (let i = 0; i < limitMs / 100; i++) {
    if (await ready()) return;
    await sleep(100);
  }
  throw new Error(`gave up waiting for ${what}`);
}

/** The longest time, in milliseconds, the page's event loop did not run a 20 ms timer, so far. */
export function stallMeter(): () => number {
  let last = performance.now();
  let longest = 0;
  setInterval(() => {
    const now = performance.now();
    longest = Math.max(longest, now - last - 20);
    last = now;
  }, 20);
  return () => Math.round(longest);
}

/** The first element matching `selector` in the document or any shadow root below it. */
export function deepQuery(selector: string, root: Document | ShadowRoot = document): HTMLElement | null {
  const found = root.querySelector<HTMLElement>(selector);
  if (found) return found;
  for (const element of root.querySelectorAll('*')) {
    const inner = element.shadowRoot ? deepQuery(selector, element.shadowRoot) : null;
    if (inner) return inner;
  }
  return null;
}

/** The centre of an element in the page's pixels, once it is laid out. */
export function centre(element: HTMLElement): { x: number; y: number } {
  const box = element.getBoundingClientRect();
  return { x: Math.round(box.left + box.width / 2), y: Math.round(box.top + box.height / 2) };
}

/** Clicks a control from the page once it is there, laid out and enabled (the benches' way of
 *  pressing the application's buttons; the tests click with real input). */
export async function press(selector: string): Promise<void> {
  await until(selector, () => {
    const found = deepQuery(selector);
    return found !== null && found.getBoundingClientRect().width > 0 && !found.hasAttribute('disabled');
  });
  deepQuery(selector)!.click();
}
