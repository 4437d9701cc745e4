// What the page can learn of its graphics device: the WebGL2 renderer's own name, and whether
// a renderer name is a software rasteriser's. The dialogs' blur and the simulation's choice of
// engines both ask; neither trusts the user agent's name.

const SOFTWARE_RENDERER = /swiftshader|llvmpipe|lavapipe|softpipe|software|basic render driver|\bcpu\b/i;

export function isSoftwareRenderer(text: string): boolean {
  return SOFTWARE_RENDERER.test(text);
}

/** The WebGL2 renderer's unmasked name (else its plain one); null without WebGL2. */
export function pageWebglRenderer(page: typeof globalThis = globalThis): string | null {
  const canvas = page.document?.createElement('canvas');
  const gl = canvas?.getContext('webgl2') ?? null;
  if (!gl) return null;
  try {
    const debug = gl.getExtension('WEBGL_debug_renderer_info');
    const text: unknown = gl.getParameter(debug ? debug.UNMASKED_RENDERER_WEBGL : gl.RENDERER);
    return typeof text === 'string' ? text : null;
  } finally {
    gl.getExtension('WEBGL_lose_context')?.loseContext();
  }
}
