// The 3-D export writers: the number form, the exact USD and OBJ texts of a two-curve yarn,
// the tube mesh (counts, frames, outward faces), the GLB's bytes, every check's sentence, the
// size refusal, and the files read back by the glTF validator, assimp and a Python reader.
import { describe, test } from 'node:test';
import assert from 'node:assert/strict';
import { DESKTOP_SAVE_LIMIT_BYTES, buildExportFile, buildTubeMesh, type TriangleMesh, type YarnCurves } from './api.ts';
import { assimpCount, assimpInfo, glbProblems, readObjWithPython } from './testing/export-validators.ts';
import { helixYarn, twoCurveYarn } from './testing/yarn-fixtures.ts';
import { boundsCentre, checkTriangleMesh, checkYarnCurves, toExportFrame } from './yarn-curves.ts';
import { checkExportSize } from './export-file.ts';
import { exportNumber } from './export-numbers.ts';
import { exportYarnObj, objParts } from './obj-writer.ts';
import { exportYarnUsda, usdaParts, type UsdStage } from './usda-writer.ts';
import { tubeMeshCounts } from './tube-mesh.ts';
import { writeGlb, type GlbMesh } from './glb-writer.ts';

const f32 = (values: number[]) => new Float32Array(values);

describe('number form', () => {
  test('seven significant digits, shortest text, exponent form outside 1e-6..1e21', () => {
    const cases: [number, string][] = [
      [0, '0'],
      [-0, '0'],
      [1, '1'],
      [0.5, '0.5'],
      [1.23456789, '1.234568'],
      [-9.9999999, '-10'],
      [123456789, '123456800'],
      [0.000001, '0.000001'],
      [0.0000001, '1e-7'],
      [-1.23456789e-9, '-1.234568e-9'],
      [1.5e21, '1.5e+21'],
      [123456.75, '123456.8'],
      [Math.fround(0.1), '0.1'],
    ];
    for (const [value, text] of cases) assert.equal(exportNumber(value, 'usda'), text, String(value));
  });

  test('a value that is not finite is refused, naming the file kind', () => {
    assert.throws(() => exportNumber(Number.NaN, 'usda'), { message: 'usda: non-finite value NaN' });
    assert.throws(() => exportNumber(-Infinity, 'obj'), { message: 'obj: non-finite value -Infinity' });
  });
});

const USDA = `#usda 1.0
(
    defaultPrim = "Yarn"
    metersPerUnit = 1
    upAxis = "Y"
)

def Xform "Yarn"
{
    def BasisCurves "Centrelines"
    {
        uniform token type = "linear"
        uniform token wrap = "nonperiodic"
        int[] curveVertexCounts = [3, 4]
        point3f[] points = [(0, 0, 0), (0.01, 0, 0), (0.02, 0.001, 0), (0, 0.01, 0), (0.01, 0.01, 1e-7), (0.02, 0.012, 0), (0.03, 0.01, -0.5)]
        float3[] extent = [(-0.0015, -0.001, -0.5015), (0.0315, 0.0135, 0.0015001)]
        float[] widths = [0.002, 0.002, 0.002, 0.003, 0.003, 0.003, 0.003] (
            interpolation = "vertex"
        )
        color3f[] primvars:displayColor = [(1, 1, 1), (0.2140411, 0.2140411, 0.2140411), (0, 0, 0), (1, 0, 0), (0, 1, 0), (0, 0, 1), (0.03310477, 0.1328683, 0.3185468)] (
            interpolation = "vertex"
        )
    }
}
`;

const OBJ = `# Yarn centrelines in metres, one object per yarn; vertex colours are sRGB. OBJ stores no radius.
o yarn_1
v 0 0 0 1 1 1
v 0.01 0 0 0.5 0.5 0.5
v 0.02 0.001 0 0 0 0
l 1 2 3
o yarn_2
v 0 0.01 0 1 0 0
v 0.01 0.01 1e-7 0 1 0
v 0.02 0.012 0 0 0 1
v 0.03 0.01 -0.5 0.2 0.4 0.6
l 4 5 6 7
`;

describe('text files', () => {
  test('USD: the exact text of two curves (widths twice the radius, linear colours)', () => {
    assert.equal(exportYarnUsda(twoCurveYarn()), USDA);
  });

  test('OBJ: the exact text; indices run on across objects', () => {
    assert.equal(exportYarnObj(twoCurveYarn()), OBJ);
  });

  test('OBJ read back by a Python reader and imported by assimp', () => {
    const yarn = helixYarn(3, 200);
    const objects = readObjWithPython(exportYarnObj(yarn));
    assert.deepEqual(
      objects.map((o) => o.name),
      ['yarn_1', 'yarn_2', 'yarn_3'],
    );
    let p = 0;
    for (const object of objects) {
      assert.equal(object.lines.length, 1);
      assert.equal(object.lines[0]![0], p + 1);
      for (const vertex of object.vertices) {
        for (let k = 0; k < 3; k++) {
          assertClose7(vertex[k]!, yarn.positions[p * 3 + k]!);
          assertClose7(vertex[k + 3]!, yarn.colors[p * 3 + k]!);
        }
        p++;
      }
    }
    assert.equal(p, yarn.positions.length / 3);
    const info = assimpInfo('yarn.obj', exportYarnObj(yarn));
    assert.equal(assimpCount(info, 'Meshes'), 3, info);
  });

  test('text is written in parts of bounded size', () => {
    const parts = usdaParts({
      defaultPrim: 'Yarn',
      metersPerUnit: 1,
      curves: [usdPrim('Big', helixYarn(1, 40000))],
    });
    assert.ok(parts.length > 1);
    for (const part of parts) assert.ok(part.length < 2 * 1024 * 1024);
  });
});

function assertClose7(read: number, written: number): void {
  const tolerance = Math.max(Math.abs(written) * 1e-6, 1e-12);
  assert.ok(Math.abs(read - written) <= tolerance, `${read} is not ${written} to 7 digits`);
}

function usdPrim(name: string, yarn: YarnCurves): UsdStage['curves'][number] {
  return {
    name,
    points: yarn.positions,
    curveVertexCounts: yarn.curveLengths,
    widths: new Float32Array(yarn.positions.length / 3).fill(0.001),
    colors: yarn.colors,
  };
}

function signedVolume(mesh: TriangleMesh): number {
  const p = mesh.positions;
  let volume = 0;
  for (let t = 0; t < mesh.indices.length; t += 3) {
    const [a, b, c] = [mesh.indices[t]! * 3, mesh.indices[t + 1]! * 3, mesh.indices[t + 2]! * 3];
    const cx = p[b + 1]! * p[c + 2]! - p[b + 2]! * p[c + 1]!;
    const cy = p[b + 2]! * p[c]! - p[b]! * p[c + 2]!;
    const cz = p[b]! * p[c + 1]! - p[b + 1]! * p[c]!;
    volume += (p[a]! * cx + p[a + 1]! * cy + p[a + 2]! * cz) / 6;
  }
  return volume;
}

function straightYarn(direction: [number, number, number], points = 4, radius = 0.5): YarnCurves {
  const positions = new Float32Array(points * 3);
  for (let i = 0; i < points; i++)
    positions.set(
      direction.map((d) => d * i),
      i * 3,
    );
  return {
    positions,
    curveLengths: new Uint32Array([points]),
    radii: f32([radius]),
    colors: new Float32Array(points * 3).fill(0.5),
  };
}

describe('tube mesh', () => {
  test('counts per curve: n S + 2 (S + 1) vertices, (n - 1) 2 S + 2 S triangles', () => {
    assert.deepEqual(tubeMeshCounts(twoCurveYarn(), 6), { vertices: 70, triangles: 84 });
    const mesh = buildTubeMesh(twoCurveYarn(), 6);
    assert.equal(mesh.positions.length, 70 * 3);
    assert.equal(mesh.indices.length, 84 * 3);
    checkTriangleMesh(mesh);
  });

  test('a straight curve keeps its first normal, taken from the smallest axis (x before y before z)', () => {
    const cases: [[number, number, number], [number, number, number]][] = [
      [
        [0, 0, 1],
        [1, 0, 0],
      ],
      [
        [1, 0, 0],
        [0, 1, 0],
      ],
      [
        [0, 1, 0],
        [1, 0, 0],
      ],
      [
        [1, 1, 0],
        [0, 0, 1],
      ],
    ];
    for (const [direction, normal] of cases) {
      const sides = 8;
      const yarn = straightYarn(direction);
      const mesh = buildTubeMesh(yarn, sides);
      for (let i = 0; i < 4; i++) {
        const at = i * sides * 3;
        const first = Array.from(mesh.normals.subarray(at, at + 3)).map((v) => Math.round(v * 1e6) / 1e6 + 0);
        assert.deepEqual(first, normal, `ring ${i} of a curve along ${direction}`);
      }
    }
  });

  test('every face points outwards: the enclosed volume is the prism of the rings', () => {
    const sides = 6;
    const mesh = buildTubeMesh(straightYarn([0, 0, 1], 5, 0.5), sides);
    const prism = ((sides * 0.25) / 2) * Math.sin((2 * Math.PI) / sides) * 4;
    assert.ok(Math.abs(signedVolume(mesh) - prism) < 1e-5, `${signedVolume(mesh)} vs ${prism}`);
    const bent = buildTubeMesh(helixYarn(2, 60), 12);
    assert.ok(signedVolume(bent) > 0);
  });

  test('coincident points and zero tangents are refused, naming the points and the curve', () => {
    const yarn = twoCurveYarn();
    yarn.positions.set([0.01, 0.01, 1e-7], 5 * 3);
    assert.throws(() => buildTubeMesh(yarn, 6), { message: 'tube mesh: coincident points 1 and 2 on curve 1' });
    const still = straightYarn([0, 0, 0], 2);
    assert.throws(() => buildTubeMesh(still, 6), { message: 'tube mesh: zero-length tangent at point 0 of curve 0' });
  });
});

function readGlb(bytes: Uint8Array) {
  const view = new DataView(bytes.buffer, bytes.byteOffset, bytes.byteLength);
  const jsonLength = view.getUint32(12, true);
  const jsonBytes = bytes.subarray(20, 20 + jsonLength);
  const json = JSON.parse(new TextDecoder().decode(jsonBytes));
  return {
    magic: view.getUint32(0, true),
    version: view.getUint32(4, true),
    total: view.getUint32(8, true),
    jsonLength,
    jsonType: view.getUint32(16, true),
    jsonBytes,
    binLength: view.getUint32(20 + jsonLength, true),
    binType: view.getUint32(24 + jsonLength, true),
    bin: bytes.subarray(28 + jsonLength),
    json,
  };
}

function glbMesh(yarn: YarnCurves, sides: number): GlbMesh {
  return { name: 'Yarn', ...buildTubeMesh(yarn, sides), doubleSided: false };
}

describe('GLB', () => {
  test('header, chunks, padding, views and accessors of one mesh', () => {
    const mesh = glbMesh(twoCurveYarn(), 6);
    const bytes = writeGlb([mesh], 'Morvale Tesk');
    const glb = readGlb(bytes);
    assert.equal(glb.magic, 0x46546c67);
    assert.equal(glb.version, 2);
    assert.equal(glb.total, bytes.length);
    assert.equal(bytes.length % 4, 0);
    assert.equal(glb.jsonType, 0x4e4f534a);
    assert.equal(glb.binType, 0x004e4942);
    assert.equal(glb.jsonLength % 4, 0);
    const text = new TextDecoder().decode(glb.jsonBytes);
    assert.match(text, /^\{"asset":\{"version":"2.0","generator":"Morvale Tesk"\},"scene":0,"scenes":/);
    assert.match(text, /\} *$/);
    assert.ok(/^ *$/.test(text.slice(text.lastIndexOf('}') + 1)));
    assert.equal(glb.json.accessors.length, 4);
    assert.equal(glb.json.bufferViews.length, 4);
    const vertices = 70;
    assert.deepEqual(
      glb.json.bufferViews.map((v: { byteOffset: number; byteLength: number; target: number }) => [
        v.byteOffset,
        v.byteLength,
        v.target,
      ]),
      [
        [0, vertices * 12, 34962],
        [vertices * 12, vertices * 12, 34962],
        [vertices * 24, vertices * 12, 34962],
        [vertices * 36, 84 * 12, 34963],
      ],
    );
    assert.equal(glb.binLength, vertices * 36 + 84 * 12);
    assert.deepEqual(glb.json.materials, [
      {
        name: 'Yarn',
        pbrMetallicRoughness: { baseColorFactor: [1, 1, 1, 1], metallicFactor: 0, roughnessFactor: 0.9 },
        doubleSided: false,
      },
    ]);
    const positions = new Float32Array(glb.bin.slice(0, vertices * 12).buffer);
    assert.deepEqual(positions, mesh.positions);
    const xs = Array.from(mesh.positions.filter((_, i) => i % 3 === 0));
    assert.equal(glb.json.accessors[0].min[0], Math.min(...xs));
    assert.equal(glb.json.accessors[0].max[0], Math.max(...xs));
  });

  test('the views of several meshes start on 4-byte boundaries with zero gaps', () => {
    const a = glbMesh(twoCurveYarn(), 6);
    const bytes = writeGlb([a, { ...glbMesh(helixYarn(1, 5), 8), name: 'Second' }], 'Morvale Tesk');
    const glb = readGlb(bytes);
    assert.equal(glb.json.bufferViews.length, 8);
    for (const view of glb.json.bufferViews) assert.equal(view.byteOffset % 4, 0);
    assert.equal(glb.json.nodes[1].name, 'Second');
  });

  test('tubes of several yarns at 6, 8 and 12 sides pass the glTF validator without warnings', async () => {
    for (const yarn of [twoCurveYarn(), helixYarn(4, 120), helixYarn(1, 2)]) {
      for (const sides of [6, 8, 12]) {
        const file = buildExportFile({ target: 'yarn-tubes-glb', tubeSides: sides }, yarn);
        const bytes = new Uint8Array(await file.blob.arrayBuffer());
        assert.deepEqual(await glbProblems(bytes), [], `${sides} sides`);
      }
    }
  });

  test('assimp imports the GLB', async () => {
    const file = buildExportFile({ target: 'yarn-tubes-glb', tubeSides: 8 }, helixYarn(2, 50));
    const info = assimpInfo('yarn.glb', new Uint8Array(await file.blob.arrayBuffer()));
    assert.equal(assimpCount(info, 'Meshes'), 1, info);
  });
});

describe('checks', () => {
  const yarn = twoCurveYarn;
  const curveCases: [string, (y: YarnCurves) => YarnCurves, string][] = [
    [
      'positions',
      (y) => ({ ...y, positions: y.positions.subarray(1) }),
      'yarn curves: positions length 20 is not a multiple of 3',
    ],
    ['no curves', (y) => ({ ...y, curveLengths: new Uint32Array(0), radii: f32([]) }), 'yarn curves: no curves'],
    ['radii', (y) => ({ ...y, radii: f32([1]) }), 'yarn curves: 1 radii for 2 curves'],
    ['colours', (y) => ({ ...y, colors: y.colors.subarray(3) }), 'yarn curves: 6 colours for 7 points'],
    ['short curve', (y) => ({ ...y, curveLengths: new Uint32Array([1, 6]) }), 'yarn curves: curve 0 has 1 points'],
    ['radius', (y) => ({ ...y, radii: f32([0.1, -1]) }), 'yarn curves: curve 1 radius -1 is not positive'],
    [
      'sum',
      (y) => ({ ...y, curveLengths: new Uint32Array([3, 3]) }),
      'yarn curves: curve lengths sum to 6 points, positions hold 7',
    ],
  ];
  test('yarn curves, in order, through every writer', () => {
    for (const [name, change, message] of curveCases) {
      assert.throws(() => checkYarnCurves(change(yarn())), { message }, name);
      assert.throws(() => exportYarnUsda(change(yarn())), { message }, name);
      assert.throws(() => exportYarnObj(change(yarn())), { message }, name);
      assert.throws(() => buildTubeMesh(change(yarn()), 6), { message }, name);
    }
  });

  test('triangle meshes and the GLB writer', () => {
    const good = () => glbMesh(twoCurveYarn(), 6);
    const cases: [Partial<GlbMesh>, string][] = [
      [{ positions: good().positions.subarray(1) }, 'mesh: positions length 209 is not a multiple of 3'],
      [{ normals: good().normals.subarray(3) }, 'mesh: 69 normals for 70 vertices'],
      [{ colors: good().colors.subarray(3) }, 'mesh: 69 colours for 70 vertices'],
      [{ indices: good().indices.subarray(1) }, 'mesh: index count 251 is not a positive multiple of 3'],
      [{ indices: new Uint32Array([0, 1, 70]) }, 'mesh: index 70 out of range for 70 vertices'],
      [
        { positions: f32([]), normals: f32([]), colors: f32([]), indices: new Uint32Array([]) },
        'mesh: index count 0 is not a positive multiple of 3',
      ],
    ];
    for (const [change, message] of cases) assert.throws(() => writeGlb([{ ...good(), ...change }], 'x'), { message });
    assert.throws(() => writeGlb([], 'x'), { message: 'glb: no meshes' });
    for (const [array, what] of [
      ['positions', 'position'],
      ['normals', 'normal'],
      ['colors', 'colour'],
    ] as const) {
      const mesh = good();
      mesh[array][7] = Number.NaN;
      assert.throws(() => writeGlb([mesh], 'x'), { message: `glb "Yarn": non-finite ${what} at vertex 2` });
    }
  });

  test('USD stages', () => {
    const prim = () => usdPrim('Centrelines', twoCurveYarn());
    const stage = (change: Partial<UsdStage>, primChange: Partial<UsdStage['curves'][number]> = {}): UsdStage => ({
      defaultPrim: 'Yarn',
      metersPerUnit: 1,
      curves: [{ ...prim(), ...primChange }],
      ...change,
    });
    const cases: [UsdStage, string][] = [
      [stage({ defaultPrim: '1Yarn' }), 'usda: "1Yarn" is not a valid prim name'],
      [stage({}, { name: 'a b' }), 'usda: "a b" is not a valid prim name'],
      [stage({ metersPerUnit: 0 }), 'usda: metersPerUnit 0 is not positive'],
      [stage({ curves: [] }), 'usda: no curves'],
      [stage({}, { name: 'Yarn' }), 'usda: duplicate prim names'],
      [stage({}, { points: f32([]) }), 'usda "Centrelines": points length 0 is not a positive multiple of 3'],
      [stage({}, { curveVertexCounts: new Uint32Array([1, 6]) }), 'usda "Centrelines": curve 0 has 1 vertices'],
      [
        stage({}, { curveVertexCounts: new Uint32Array([3, 3]) }),
        'usda "Centrelines": curveVertexCounts sum to 6, points hold 7',
      ],
      [stage({}, { widths: f32([1]) }), 'usda "Centrelines": 1 widths for 7 points'],
      [stage({}, { colors: f32([1, 1, 1]) }), 'usda "Centrelines": 1 colours for 7 points'],
    ];
    for (const [value, message] of cases) assert.throws(() => usdaParts(value), { message });
  });

  test('OBJ objects', () => {
    const object = { name: 'a', positions: f32([0, 0, 0, 1, 1, 1]), colors: f32([0, 0, 0, 1, 1, 1]), polylines: [2] };
    const cases: [Partial<typeof object>, string][] = [
      [{ name: '' }, 'obj: object name "" is empty or contains whitespace'],
      [{ name: 'a\tb' }, 'obj: object name "a\tb" is empty or contains whitespace'],
      [{ positions: f32([0, 0]) }, 'obj "a": positions length 2 is not a positive multiple of 3'],
      [{ colors: f32([0, 0, 0]) }, 'obj "a": 1 colours for 2 vertices'],
      [{ polylines: [1, 1] }, 'obj "a": polyline 0 has 1 vertices'],
      [{ polylines: [3] }, 'obj "a": polylines use 3 vertices, positions hold 2'],
    ];
    assert.throws(() => objParts([]), { message: 'obj: no objects' });
    for (const [change, message] of cases) assert.throws(() => objParts([{ ...object, ...change }]), { message });
  });

  test('the export centre and frame', () => {
    assert.deepEqual(boundsCentre([0, 0, 0, 2, 4, -6]), [1, 2, -3]);
    assert.throws(() => boundsCentre([]), { message: 'boundsCentre: bad positions length 0' });
    assert.throws(() => boundsCentre([1, 2]), { message: 'boundsCentre: bad positions length 2' });
    assert.throws(() => boundsCentre([0, 0, 0, 1, Number.NaN, 0]), {
      message: 'boundsCentre: non-finite coordinate at point 1',
    });
    assert.deepEqual(toExportFrame([1, 2, 3], { centre: [1, 1, 1], metresPerUnit: 0.5 }), f32([0, 0.5, 1]));
    assert.throws(() => toExportFrame([1, 2, 3], { centre: [0, 0, 0], metresPerUnit: -1 }), {
      message: 'toExportFrame: metresPerUnit -1 is not positive',
    });
  });
});

describe('export files', () => {
  test('types and names of each target', async () => {
    const cases = [
      [{ target: 'yarn-usda' }, 'text/plain', 'tesk-yarn', 'usda', USDA],
      [{ target: 'yarn-obj' }, 'model/obj', 'tesk-yarn', 'obj', OBJ],
      [{ target: 'yarn-tubes-glb', tubeSides: 6 }, 'model/gltf-binary', 'tesk-yarn-tubes', 'glb', null],
    ] as const;
    for (const [arg, type, prefix, ext, text] of cases) {
      const file = buildExportFile(arg, twoCurveYarn());
      assert.deepEqual([file.blob.type, file.prefix, file.ext], [type, prefix, ext]);
      if (text) assert.equal(await file.blob.text(), text);
    }
    const glb = buildExportFile({ target: 'yarn-tubes-glb', tubeSides: 6 }, twoCurveYarn());
    const colours = readGlb(new Uint8Array(await glb.blob.arrayBuffer()));
    const at = colours.json.bufferViews[2].byteOffset;
    const linear = new Float32Array(colours.bin.slice(at, at + 12).buffer);
    assert.deepEqual(Array.from(linear), [1, 1, 1]);
  });

  test('a file larger than the save path carries is refused before anything is built', () => {
    const big: YarnCurves = {
      positions: new Float32Array(900000 * 3),
      curveLengths: new Uint32Array([900000]),
      radii: f32([0.001]),
      colors: new Float32Array(900000 * 3),
    };
    assert.throws(() => buildExportFile({ target: 'yarn-tubes-glb', tubeSides: 12 }, big, DESKTOP_SAVE_LIMIT_BYTES), {
      message:
        'The 3D file would be up to 618.0 MiB, more than the 384.0 MiB a file can have when saved here; choose fewer tube sides or a curves format (USD or OBJ).',
    });
    // The same yarn as curves fits.
    for (const target of ['yarn-obj', 'yarn-usda'] as const) checkExportSize({ target }, big, DESKTOP_SAVE_LIMIT_BYTES);
  });
});
