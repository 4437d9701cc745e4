import { test } from 'node:test';
import assert from 'node:assert/strict';
import {
  FIBER_NAMES,
  countToGristTex,
  fibersForDiameter,
  gristTexToCount,
  labelSlug,
  updateYarnModel,
  weightForWpi,
  yarnLabelParts,
  type YarnModel,
} from './api.ts';
import { FIBERS, blendFibers, fiberProperties } from './yarn-tables.ts';
import { defaultYarnModel, normalizeYarnModel, validateYarnModel, yarnModelFromWeight } from './yarn-model.ts';
import {
  weightForWpi as nearestWeightCategory,
  labelSlug as slugKey,
  singlesTwist,
  texToWpi,
  twistPerInch,
  wpiToTex,
} from './yarn-formulas.ts';

const base = defaultYarnModel('id_1', 'Yarn A', '#ff845c');

test('the default yarn is a worsted wool of 3 plies with the derived figures', () => {
  assert.deepEqual(base, {
    id: 'id_1',
    name: 'Yarn A',
    color: '#ff845c',
    fibers: [{ fiber: 'wool', percentage: 100 }],
    wpiThickness: 10,
    plyCount: 3,
    twistDirection: 'S',
    tpi: 2.8,
    fiberTpi: 4.8,
    plyOverlap: 2,
    convention: 'knitting',
    fiberDiameterMicron: 27,
    gristTex: 502,
    elasticityMPa: 3000,
    frictionMu: 0.35,
    stiffnessEI: 50,
    compressibilityKPa: 20,
    sheen: 0.15,
  });
  assert.throws(() => yarnModelFromWeight({ id: 'a', name: 'b', color: '#000000', weight: 'chunky', fiber: 'wool' }), {
    message: 'Unknown weight category: "chunky"',
  });
});

test('validation reports the first failure in a fixed order', () => {
  const cases: [Partial<Record<keyof YarnModel, unknown>>, string][] = [
    [{ id: '' }, 'YarnModel.id must be a non-empty string'],
    [{ id: '', name: '' }, 'YarnModel.id must be a non-empty string'],
    [{ name: '' }, 'YarnModel.name must be a non-empty string'],
    [{ fibers: [] }, 'YarnModel.fibers must contain at least one component'],
    [
      {
        fibers: [
          { fiber: 'wool', percentage: 60 },
          { fiber: 'silk (mulberry)', percentage: 41 },
        ],
      },
      'YarnModel.fibers percentages must sum to 100, got 101',
    ],
    [
      {
        fibers: [
          { fiber: 'wool', percentage: 110 },
          { fiber: 'silk', percentage: -10 },
        ],
      },
      'Fiber percentage must be positive, got -10',
    ],
    [{ fibers: [{ fiber: '', percentage: 100 }] }, 'Fiber name must be non-empty'],
    [{ wpiThickness: 0, plyCount: 0 }, 'wpiThickness must be positive, got 0'],
    [{ plyCount: 2.5 }, 'plyCount must be a positive integer, got 2.5'],
    [{ tpi: -1 }, 'tpi must be positive, got -1'],
    [{ fiberTpi: 0 }, 'fiberTpi must be positive, got 0'],
    [{ plyOverlap: 0.5 }, 'plyOverlap must be at least 1, got 0.5'],
    [{ convention: 'crochet' }, "convention must be 'weaving' or 'knitting', got \"crochet\""],
    [{ fiberDiameterMicron: 0 }, 'fiberDiameterMicron must be positive, got 0'],
    [{ gristTex: undefined }, 'gristTex must be positive, got undefined'],
    [{ elasticityMPa: 0 }, 'elasticityMPa must be positive, got 0'],
    [{ frictionMu: -0.1 }, 'frictionMu must be non-negative, got -0.1'],
    [{ stiffnessEI: 0 }, 'stiffnessEI must be positive, got 0'],
    [{ compressibilityKPa: 0 }, 'compressibilityKPa must be positive, got 0'],
    [{ sheen: 1.2, color: 'red' }, 'sheen must be between 0 and 1, got 1.2'],
    [{ color: '#ff845' }, 'color must be a 6-digit hex string, got "#ff845"'],
    [{ twistDirection: 'X' }, "twistDirection must be 'S' or 'Z', got \"X\""],
  ];
  for (const [patch, message] of cases) {
    assert.throws(() => validateYarnModel({ ...base, ...patch } as YarnModel), { message }, message);
  }
  validateYarnModel({
    ...base,
    fibers: [
      { fiber: 'wool', percentage: 60 },
      { fiber: 'silk (mulberry)', percentage: 40.005 },
    ],
  });
  validateYarnModel({ ...base, frictionMu: 0, sheen: 1 });
});

test('fibres and blends', () => {
  assert.equal(FIBERS.length, 18);
  assert.equal(fiberProperties('Wool').elasticityMPa, 3000);
  assert.deepEqual(
    { ...fiberProperties('silk (tussah)') },
    {
      name: 'silk (tussah)',
      densityGCm3: 1.32,
      fiberDiameterMicron: 16,
      elasticityMPa: 6000,
      frictionMu: 0.22,
      stiffnessEI: 35,
      compressibilityKPa: 50,
      sheen: 0.5,
      twistMultiplier: 3.5,
      defaultTwistDirection: 'S',
    },
  );
  assert.throws(() => fiberProperties('yak'), {
    message: `Unknown fiber: "yak". Known fibers: ${FIBER_NAMES.join(', ')}`,
  });
  assert.equal(
    FIBER_NAMES.join(', '),
    'cotton, mercerized cotton, linen, hemp, wool, merino, alpaca, cashmere, mohair, ' +
      'silk (mulberry), silk (tussah), bamboo, tencel, rayon, modal, nylon, polyester, acrylic',
  );
  const blend = blendFibers([
    { fiber: 'cotton', percentage: 50 },
    { fiber: 'linen', percentage: 50 },
  ]);
  assert.equal(blend.elasticityMPa, 11500);
  assert.equal(blend.twistMultiplier, 3.5);
  assert.throws(() => blendFibers([]), { message: 'Cannot blend zero fibers' });
});

test('textile formulas and weight classes', () => {
  assert.ok(Math.abs(texToWpi(wpiToTex(10)) - 10) < 1e-9);
  assert.ok(Math.abs(texToWpi(502.0) - 10.0006) < 1e-4);
  assert.equal(weightForWpi(13), 'dk');
  assert.equal(weightForWpi(9.25), 'worsted');
  assert.equal(weightForWpi(100), 'lace');
  assert.equal(nearestWeightCategory(7.5), 'bulky');
  assert.equal(singlesTwist(2.8, 4), 5.6);
  assert.equal(fibersForDiameter(27), 20);
  assert.equal(twistPerInch(590.5, 3), 3);
  assert.equal(countToGristTex('Ne', 10, 2), 118.1);
  assert.equal(countToGristTex('Nm', 20, 3), 150);
  assert.equal(countToGristTex('denier', 90, 1), 10);
  assert.equal(gristTexToCount('Ne', 118.1, 2), 10);
  assert.equal(gristTexToCount('denier', 10, 1), 90);
  assert.equal(labelSlug('silk (mulberry)'), 'silk_mulberry');
  assert.equal(slugKey('  Mercerized  Cotton!'), 'mercerized_cotton');
  const errors: [() => unknown, string][] = [
    [() => texToWpi(0), 'tex must be positive, got 0'],
    [() => wpiToTex(-1), 'wpi must be positive, got -1'],
    [() => weightForWpi(0), 'wpi must be positive, got 0'],
    [() => twistPerInch(-5, 3), 'Cannot derive TPI: tex=-5 gives non-positive Ne'],
    [() => singlesTwist(3, 0), 'plyCount must be a positive integer, got 0'],
    [() => fibersForDiameter(0), 'fiberDiameterMicron must be positive, got 0'],
    [() => countToGristTex('Ne', 0, 2), 'singlesCount must be positive, got 0'],
    [() => countToGristTex('Nm', 10, 1.5), 'plyCount must be a positive integer, got 1.5'],
    [() => countToGristTex('tex', -1, 2), 'count must be positive, got -1'],
    [() => gristTexToCount('Nm', 0, 2), 'tex must be positive, got 0'],
    [() => gristTexToCount('Ne', 100, 0), 'plyCount must be >= 1, got 0'],
    [() => gristTexToCount('denier', 0, 2), 'gristTex must be positive, got 0'],
  ];
  for (const [call, message] of errors) assert.throws(call, { message });
});

test('editing a model keeps the derived fields in step', () => {
  const renamed = updateYarnModel(base, { name: 'Renamed' });
  assert.deepEqual(renamed, { ...base, name: 'Renamed' });

  const fourPly = updateYarnModel(base, { plyCount: 4 });
  assert.equal(fourPly.tpi, 2.8);
  assert.equal(fourPly.fiberTpi, 5.6);
  assert.equal(fourPly.wpiThickness, 10);

  const finer = updateYarnModel(base, { gristTex: 200 });
  assert.equal(finer.wpiThickness, 19.9);
  assert.equal(finer.tpi, 4.5);
  assert.equal(finer.fiberTpi, 7.8);

  const cotton = updateYarnModel(base, { fibers: [{ fiber: 'cotton', percentage: 100 }], sheen: 0.9 });
  assert.equal(cotton.sheen, 0.25, 'the blend overrides patched blend fields');
  assert.equal(cotton.fiberDiameterMicron, 15);
  assert.equal(cotton.tpi, 3.3);
  assert.equal(cotton.fiberTpi, 5.7);

  const weaving = updateYarnModel(base, { convention: 'weaving' });
  assert.equal(weaving.tpi, 3.8);
  assert.throws(() => updateYarnModel(base, { sheen: 1.2 }), { message: 'sheen must be between 0 and 1, got 1.2' });
});

test('reading a stored model fills what older charts lack; the owning yarn supplies id, name and colour', () => {
  const { fiberTpi: _f, convention: _c, fiberDiameterMicron: _d, plyOverlap: _o, ...stored } = base;
  const read = normalizeYarnModel({ ...stored, plyDefinition: 3, extra: 'dropped' });
  assert.equal(read.fiberTpi, 4.8);
  assert.equal(read.convention, 'weaving');
  assert.equal(read.fiberDiameterMicron, 27);
  assert.equal(read.plyOverlap, 3);
  assert.equal('extra' in read, false);
  assert.equal(normalizeYarnModel({ ...stored }).plyOverlap, 2);

  const { id: _i, name: _n, color: _col, ...anonymous } = base;
  assert.throws(() => normalizeYarnModel(anonymous), { message: 'YarnModel.id must be a non-empty string' });
  const owned = normalizeYarnModel(anonymous, { id: 'id_9', name: 'Blue', color: '#0000ff' });
  assert.deepEqual([owned.id, owned.name, owned.color], ['id_9', 'Blue', '#0000ff']);
  assert.throws(
    () => normalizeYarnModel({ ...stored, plyCount: undefined }, { id: 'a', name: 'b', color: '#000000' }),
    {
      message: 'plyCount must be a positive integer, got undefined',
    },
  );
});

test('label parts by convention', () => {
  assert.deepEqual(yarnLabelParts(base), { convention: 'knitting', weight: 'worsted', fiber: 'wool' });
  assert.deepEqual(yarnLabelParts({ ...base, convention: 'weaving', gristTex: 118.1, plyCount: 2 }), {
    convention: 'weaving',
    count: 10,
    ply: 2,
    fiber: 'wool',
  });
  assert.deepEqual(
    yarnLabelParts({ ...base, convention: 'weaving', gristTex: 100, plyCount: 1 }).convention,
    'weaving',
  );
  assert.throws(() => yarnLabelParts({ ...base, fibers: [] }), { message: 'yarnLabelParts: yarn has no fiber' });
});
