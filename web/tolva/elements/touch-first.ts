// Whether the page runs on a touch-first device: the document element's data-device-class
// ("mobile" or "tablet": yes, "desktop": no), else a coarse primary pointer.
export function isTouchFirst(doc: Document): boolean {
  const deviceClass = doc.documentElement.getAttribute('data-device-class');
  if (deviceClass === 'mobile' || deviceClass === 'tablet') return true;
  if (deviceClass === 'desktop') return false;
  return doc.defaultView?.matchMedia('(pointer: coarse)').matches ?? false;
}

// A custom property of the document element read as an integer, or nothing.
export function documentInteger(doc: Document, name: string): number | undefined {
  const text = getComputedStyle(doc.documentElement).getPropertyValue(name).trim();
  const n = Number.parseInt(text, 10);
  return Number.isFinite(n) ? n : undefined;
}
