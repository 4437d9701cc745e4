// The document colour space the display and the page can both draw in: "display-p3" only when
// the display reports the P3 gamut and both a 2-D canvas and a WebGL2 context take it.
export function probeColorSpace(): 'srgb' | 'display-p3' {
  try {
    if (!globalThis.matchMedia?.('(color-gamut: p3)').matches) return 'srgb';
    const canvas2d = document.createElement('canvas').getContext('2d', { colorSpace: 'display-p3' });
    if (canvas2d?.getContextAttributes?.().colorSpace !== 'display-p3') return 'srgb';
    const gl = document.createElement('canvas').getContext('webgl2');
    if (!gl || !('drawingBufferColorSpace' in gl)) return 'srgb';
    return 'display-p3';
  } catch {
    return 'srgb';
  }
}
