import assert from 'node:assert/strict';
import { describe, it } from 'node:test';
import { captureSize, flipRows, type CaptureRequestState } from './capture.ts';
import { cornerGeometry, fabricLayout } from './fabric-geometry.ts';
import { statusText } from './status-text.ts';
import { translations } from './translations.ts';

describe('fabric fans', () => {
  it('fan a triangle, a quad and a pentagon into 1, 2 and 3 triangles with every edge', () => {
    const layout = fabricLayout({
      nodeCount: 6,
      faceNodes: [0, 1, 2, 0, 2, 3, 4, 1, 2, 3, 4, 5],
      faceSizes: [3, 4, 5],
      faceColors: new Float32Array(9),
    });
    assert.equal(layout.triangles.length / 3, 6);
    assert.equal(layout.edges.length / 2, 12);
    // The quad's closing edge runs from its last corner back to its first.
    assert.deepEqual([...layout.edges.subarray(12, 14)], [6, 3]);
    const flat = cornerGeometry(
      layout,
      Float32Array.from({ length: 18 }, (_, i) => (i % 3 === 2 ? 0 : i)),
      3,
    );
    assert.ok([...flat.normals].every((v, i) => (i % 3 === 2 ? Math.abs(v) === 1 : v === 0)));
  });

  it('refuse meshes whose counts disagree', () => {
    const base = { nodeCount: 3, faceNodes: [0, 1, 2], faceSizes: [3], faceColors: [1, 1, 1] };
    for (const [patch, text] of [
      [{ faceColors: [1, 1, 1, 1, 1, 1] }, 'stitch mesh: 2 colours for 1 faces'],
      [{ faceSizes: [2], faceNodes: [0, 1] }, 'stitch mesh: a face with 2 corners'],
      [{ faceNodes: [0, 1, 2, 0] }, 'stitch mesh: face sizes add to 3 corners, 4 given'],
      [{ faceNodes: [0, 1, 3] }, 'stitch mesh: node 3 past 3 nodes'],
    ] as const) {
      assert.throws(() => fabricLayout({ ...base, ...patch }), { message: text });
    }
  });
});

describe('status entries', () => {
  const en = translations.en!;
  const t = (key: string, params?: Record<string, string | number>) =>
    (en[key] ?? key).replace(/\{(\w+)\}/g, (_, name: string) => String(params?.[name] ?? `{${name}}`));

  it('translate nested keys, fixed digits, details, plain texts and chart problems', () => {
    assert.equal(
      statusText(
        {
          key: 'tesk_yarn_viewer.status.sim_done',
          params: {
            steps: 10,
            contacts: 3,
            overflow: { key: 'tesk_yarn_viewer.status.overflow', params: { count: 2 } },
            energy: { number: 1.23456, digits: 4 },
          },
        },
        t,
      ),
      'Done (10 steps, 3 contacts, overflow=2, E=1.2346)',
    );
    assert.equal(
      statusText(
        {
          key: 'tesk_yarn_viewer.status.converged',
          params: { backend: 'GPU', frame: 12 },
          detail: { key: 'tesk_yarn_viewer.status.cable_fit', params: { w: 80, h: 90 } },
        },
        t,
      ),
      'Converged (GPU, frame 12) · cable 80%w / 90%h',
    );
    assert.equal(statusText({ text: '<b>x</b>' }, t), '<b>x</b>');
    assert.equal(statusText({ unknittable: 'Row 2 is short' }, t), 'Chart cannot be knitted — Row 2 is short');
  });

  it('are all written in English, and no other table holds a key English lacks', () => {
    const keys = Object.keys(en);
    assert.equal(keys.filter((k) => k.startsWith('tesk_yarn_viewer.status.')).length, 23);
    assert.ok(Object.values(en).every((text) => text.length > 0));
    for (const [locale, table] of Object.entries(translations)) {
      assert.deepEqual(
        Object.keys(table).filter((key) => !keys.includes(key)),
        [],
        locale,
      );
    }
  });
});

describe('capture sizes', () => {
  const state: CaptureRequestState = {
    hidden: false,
    canvasW: 1200,
    canvasH: 800,
    pending: false,
    hasContext: true,
    devicePixelRatio: 2,
    maxViewport: [8192, 8192],
    maxTexture: 4096,
  };

  it('take the CSS size times the scale, whatever the device pixel ratio', () => {
    assert.deepEqual(captureSize(2, state), { width: 1200, height: 800 });
    assert.deepEqual(captureSize(2, { ...state, canvasW: 600, canvasH: 400, devicePixelRatio: 1 }), {
      width: 1200,
      height: 800,
    });
  });

  it('refuse in order: hidden, no size, pending, bad scale, no context, past the device', () => {
    for (const [patch, scale, text] of [
      [{ hidden: true, pending: true }, 1, 'A picture was asked for while the viewer was hidden.'],
      [{ canvasW: 0 }, 1, 'A picture was asked for while the viewer had no size.'],
      [{ pending: true }, 1, 'A picture was asked for while another was still being taken.'],
      [{}, 0, 'The scale of the picture is 0; it must be above zero.'],
      [{}, NaN, 'The scale of the picture is NaN; it must be above zero.'],
      [{ hasContext: false }, 1, 'A picture was asked for after the drawing surface was lost.'],
      [{}, 16, 'The picture would be 9600 by 6400 pixels; this graphics device takes up to 4096 by 4096.'],
    ] as const) {
      assert.throws(() => captureSize(scale, { ...state, ...patch }), { message: text });
    }
  });

  it('flip rows top first', () => {
    const data = Uint8Array.from([1, 1, 1, 1, 2, 2, 2, 2, 3, 3, 3, 3]);
    assert.deepEqual([...flipRows(data, 1, 3)], [3, 3, 3, 3, 2, 2, 2, 2, 1, 1, 1, 1]);
  });
});
