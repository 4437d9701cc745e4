// Marks, in page time (from navigation): the first chart canvas frame that drew the chart (a call
// before the canvas has room draws nothing; its frame painter's kept layer holds the chart once
// drawn), and the end of start-up (the boot splash gone), kept in globalThis.__startup; with the
// number of animation frames the page ran until the chart was drawn (chartFrames: each waits for
// the browser's next frame, which a busy machine makes long). Installed before any page script
// runs (page.addInitScript); shared by the start-up and language benches.
export const START_MARKS = `
  globalThis.__startup = {};
  const mark = (name) => { if (!(name in globalThis.__startup)) globalThis.__startup[name] = performance.now(); };
  const frames = new Set();
  const requestFrame = window.requestAnimationFrame.bind(window);
  window.requestAnimationFrame = (callback) =>
    requestFrame((time) => {
      if (!('chart' in globalThis.__startup)) frames.add(time);
      callback(time);
    });
  customElements.whenDefined('tesk-chart-canvas').then(() => {
    const element = customElements.get('tesk-chart-canvas');
    const draw = element.prototype.renderCanvas;
    element.prototype.renderCanvas = function () {
      draw.call(this);
      if (this.chartState && this.painter?.drawn && !('chart' in globalThis.__startup)) {
        mark('chart');
        globalThis.__startup.chartFrames = frames.size;
      }
    };
  });
  new MutationObserver(() => {
    if (document.querySelector('tesk-app') && !document.querySelector('[data-tesk-startup-modal]')) mark('splashGone');
  }).observe(document, { childList: true, subtree: true });
`;

/** Requests and bytes (transfer size: headers and the body as sent) fetched before `until`. */
export const TRANSFER_BEFORE = (until: number) => {
  const entries = [
    ...performance.getEntriesByType('navigation'),
    ...performance.getEntriesByType('resource'),
  ] as PerformanceResourceTiming[];
  const done = entries.filter((e) => e.responseEnd <= until);
  return { requests: done.length, bytes: done.reduce((sum, e) => sum + e.transferSize, 0) };
};
