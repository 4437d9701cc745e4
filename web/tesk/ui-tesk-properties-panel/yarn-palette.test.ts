import { test } from 'node:test';
import assert from 'node:assert/strict';
import { interpolate, updateYarnModel, type YarnModel } from '../chart-model/api.ts';
import { FRAME_TEXTS_EN } from './frame-texts.ts';
import {
  countPatch,
  numberFieldPatch,
  shownCount,
  shownFiber,
  shownWeight,
  shownYardage,
  weightPatch,
  yardagePatch,
} from './yarn-edit-fields.ts';
import { yarnLabel } from './yarn-palette.ts';
import { defaultYarnModel } from '../chart-model/yarn-model.ts';

const t = (key: string, params?: Record<string, string | number>) =>
  params ? interpolate(FRAME_TEXTS_EN[key] ?? key, params) : (FRAME_TEXTS_EN[key] ?? key);
const wool = defaultYarnModel('y1', 'Yarn A', '#ff0000');
const weaving = (patch: Partial<YarnModel>): YarnModel => ({ ...wool, convention: 'weaving', ...patch });

test('yarn labels: the weight nearest the WPI for knitting, the Ne count to the half and ply for weaving', () => {
  assert.equal(yarnLabel(wool, t, String), 'worsted wool');
  assert.equal(yarnLabel({ ...wool, wpiThickness: 13 }, t, String), 'dk wool');
  const silk = { ...weaving({ gristTex: 50, plyCount: 2 }), fibers: [{ fiber: 'silk (mulberry)', percentage: 100 }] };
  assert.equal(yarnLabel(silk, t, String), '23.5/2 silk (mulberry)');
  assert.throws(() => yarnLabel({ ...wool, fibers: [] }, t, String), /yarnLabelParts: yarn has no fiber/);
});

test('the yarn editor shows the model’s values and converts counts and yardage', () => {
  assert.equal(shownFiber({ ...wool, fibers: [] }), 'wool');
  assert.equal(shownWeight({ ...wool, wpiThickness: 9.5 }), 'worsted');
  assert.equal(shownWeight({ ...wool, wpiThickness: 13 }), 'dk');
  assert.deepEqual(weightPatch('aran'), { wpiThickness: 8.5 });
  const yarn = weaving({ gristTex: 50, plyCount: 2 });
  assert.equal(shownCount(yarn, 'Ne'), 23.6);
  assert.equal(shownCount(yarn, 'denier'), 450);
  assert.ok(Math.abs(countPatch(yarn, 'Ne', '20')!.gristTex! - 59.05) < 1e-9);
  assert.equal(shownYardage({ ...wool, gristTex: 50 }, 'm'), 2000);
  assert.deepEqual(yardagePatch('2000', 'm'), { gristTex: 50 });
  assert.deepEqual(yardagePatch('2000', 'yd'), { gristTex: 54.7 });
});

test('the yarn editor accepts only values the model can hold', () => {
  // [field, typed, accepted]
  const table: [Parameters<typeof numberFieldPatch>[0], string, boolean][] = [
    ['tpi', '0', false],
    ['tpi', '-3', false],
    ['tpi', 'text', false],
    ['tpi', 'Infinity', false],
    ['tpi', '4.5', true],
    ['sheen', '1', true],
    ['sheen', '0', true],
    ['sheen', '1.01', false],
    ['plyCount', '2.5', false],
    ['plyCount', '3', true],
    ['plyOverlap', '0.5', false],
    ['plyOverlap', '1', true],
    ['frictionMu', '0', false],
  ];
  for (const [field, typed, accepted] of table) {
    assert.equal(numberFieldPatch(field, typed) !== null, accepted, `${field} ${typed}`);
  }
  for (const extreme of ['0', '-1', 'Infinity', '1e-320', 'x']) {
    assert.equal(countPatch(wool, 'Ne', extreme), null, `count ${extreme}`);
    assert.equal(yardagePatch(extreme, 'm'), null, `yardage ${extreme}`);
  }
  // Every accepted edit is one the model's update takes.
  assert.equal(updateYarnModel(wool, { fibers: [{ fiber: 'wool', percentage: 100 }] }).fibers.length, 1);
  assert.equal(updateYarnModel(wool, numberFieldPatch('sheen', '1')!).sheen, 1);
});
