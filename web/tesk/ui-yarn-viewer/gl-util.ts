// Small WebGL2 helpers shared by the renderers: programs with their compile and link logs,
// uniform look-up, and objects whose creation failure names what was being made.
export function compileProgram(gl: WebGL2RenderingContext, label: string, vs: string, fs: string): WebGLProgram {
  const shader = (type: number, source: string, kind: 'VS' | 'FS') => {
    const s = gl.createShader(type);
    if (!s) throw new Error(`${label} shader: allocation failed`);
    gl.shaderSource(s, source);
    gl.compileShader(s);
    if (!gl.getShaderParameter(s, gl.COMPILE_STATUS) && !gl.isContextLost()) {
      const log = gl.getShaderInfoLog(s) ?? '';
      gl.deleteShader(s);
      throw new Error(`${label} ${kind}: ${log}`);
    }
    return s;
  };
  const v = shader(gl.VERTEX_SHADER, vs, 'VS');
  const f = shader(gl.FRAGMENT_SHADER, fs, 'FS');
  const program = gl.createProgram();
  if (!program) throw new Error(`${label} program: allocation failed`);
  gl.attachShader(program, v);
  gl.attachShader(program, f);
  gl.linkProgram(program);
  gl.deleteShader(v);
  gl.deleteShader(f);
  if (!gl.getProgramParameter(program, gl.LINK_STATUS) && !gl.isContextLost()) {
    const log = gl.getProgramInfoLog(program) ?? '';
    gl.deleteProgram(program);
    throw new Error(`${label} link: ${log}`);
  }
  return program;
}

export function uniforms<K extends string>(
  gl: WebGL2RenderingContext,
  program: WebGLProgram,
  names: readonly K[],
): Record<K, WebGLUniformLocation> {
  const out = {} as Record<K, WebGLUniformLocation>;
  for (const name of names) {
    const location = gl.getUniformLocation(program, name);
    if (!location && !gl.isContextLost()) throw new Error(`Missing uniform ${name}`);
    out[name] = location!;
  }
  return out;
}

export function made<T>(value: T | null, label: string): T {
  if (value === null) throw new Error(`${label}: allocation failed`);
  return value;
}
