// Reload keys for the desktop window, which the webview does not bind by itself: F5 and
// Ctrl+R (with or without Shift) reload the top page, unless the page took the key for
// itself. Injected at document start into every top frame, so a page whose own scripts
// failed to start can still be reloaded.
(() => {
  'use strict';
  if (window.top !== window) return;
  window.addEventListener('keydown', (event) => {
    if (event.defaultPrevented || event.repeat || event.altKey || event.metaKey) return;
    const reload = event.key === 'F5' || (event.ctrlKey && event.key.toLowerCase() === 'r');
    if (!reload) return;
    event.preventDefault();
    location.reload();
  });
})();
