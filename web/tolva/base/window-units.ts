// The window's size as two custom properties on the document element, kept in step with every
// resize: `--tolva-vw` and `--tolva-vh`, each one hundredth of the window's inner width or
// height in pixels. Styles inside shadow trees size themselves by the window through these
// (`calc(78 * var(--tolva-vw, 1vw))`) and never through viewport units: WebKitGTK resolves a
// vw or vh in a shadow tree's sheet once and keeps the answer in a style cache that shadow
// roots with the same sheets share, which a resize does not clear, so a dialog opened after
// the window grew still took its size from the window it first met. A custom property set on
// the root reaches every element through inheritance and is compared when a cached style is
// reused, so it is never stale.
//
// One installation per window (a Symbol.for key), shared by every bundle that draws in it.

const INSTALLED_KEY = Symbol.for('tolva.window-units');
type WindowWithUnits = Window & { [INSTALLED_KEY]?: true };

/** Keeps `--tolva-vw` and `--tolva-vh` on `win`'s document element from now on. */
export function installWindowUnits(win: Window): void {
  const holder = win as WindowWithUnits;
  if (holder[INSTALLED_KEY]) return;
  holder[INSTALLED_KEY] = true;
  const root = win.document.documentElement;
  const sync = () => {
    const vw = `${win.innerWidth / 100}px`;
    const vh = `${win.innerHeight / 100}px`;
    if (root.style.getPropertyValue('--tolva-vw') !== vw) root.style.setProperty('--tolva-vw', vw);
    if (root.style.getPropertyValue('--tolva-vh') !== vh) root.style.setProperty('--tolva-vh', vh);
  };
  sync();
  win.addEventListener('resize', sync);
}
