// The stretch limit: how far the composed yarn is drawn past the length it may stretch to,
// where the worst piece lies on the chart, and how that place is worded. Pure.
import { lookupStitch, stitchDisplayName, type StitchLibrary, type Translate } from '../chart-model/api.ts';
import type { MeshFace, YarnCenterlines } from '../engine-tesk-topology/api.ts';
import type { StretchDrawn, StretchSite } from '../store-tesk-sim/api.ts';

export interface StretchCheck {
  ratio: number;
  timesLonger: number;
  limitTimes: number;
}

// The stretch limit of a point without its own: 0.2 as the engines hold it (single precision).
const DEFAULT_MIN = Math.fround(0.2);

function checkLength(array: Float32Array | undefined, n: number, what: string): void {
  if (array && array.length > 0 && array.length !== n) {
    throw new Error(`There are ${array.length} ${what} where ${n} are needed.`);
  }
}

export function stretchLimitCheck(
  lines: Pick<YarnCenterlines, 'positions' | 'restScale' | 'restScaleMin'>,
): StretchCheck {
  const n = Math.floor(lines.positions.length / 3);
  checkLength(lines.restScale, n, 'rest lengths');
  checkLength(lines.restScaleMin, n, 'stretch limits');
  const rests = lines.restScale && lines.restScale.length > 0 ? lines.restScale : null;
  const mins = lines.restScaleMin && lines.restScaleMin.length > 0 ? lines.restScaleMin : null;
  let result: StretchCheck = { ratio: 0, timesLonger: 1, limitTimes: 1 / DEFAULT_MIN };
  for (let i = 0; i < n; i++) {
    const rest = rests ? rests[i]! : 1;
    const min = mins ? mins[i]! : DEFAULT_MIN;
    if (!Number.isFinite(rest) || rest <= 0) {
      throw new Error(
        `A piece of yarn's rest length (point ${i}) is ${rest} times its drawn length; it must be above zero.`,
      );
    }
    if (!(rest < 5)) {
      throw new Error(
        `The simulation was started with a piece of yarn drawn ${rest} times shorter than its own length; the limit is 5 times.`,
      );
    }
    if (!Number.isFinite(min) || min <= 0 || min >= 1) {
      throw new Error(`A piece of yarn's stretch limit (point ${i}) is ${min}; it must be between 0 and 1.`);
    }
    if (min / rest > result.ratio) result = { ratio: min / rest, timesLonger: 1 / rest, limitTimes: 1 / min };
  }
  return result;
}

export function assertStretchWithinLimit(
  lines: Pick<YarnCenterlines, 'positions' | 'restScale' | 'restScaleMin'>,
): void {
  const check = stretchLimitCheck(lines);
  if (check.ratio >= 1) {
    throw new Error(
      `The simulation was started with a piece of yarn drawn ${check.timesLonger.toFixed(1)} times longer than its own length; the limit is ${check.limitTimes.toFixed(1)} times.`,
    );
  }
}

const BIND_OFF_FACES = new Set(['bol', 'bor', 'bole', 'bore']);

function siteOfFace(face: MeshFace): StretchSite {
  if (face.chartCell) {
    return { kind: 'cell', stitchId: face.chartCell.stitchId, col: face.chartCell.col, row: face.chartCell.row };
  }
  if (face.stitchId === 'co') return { kind: 'cast_on' };
  if (BIND_OFF_FACES.has(face.stitchId)) return { kind: 'bind_off' };
  if (face.stitchId === 'cinch') return { kind: 'cinch' };
  throw new Error(`The stretch over the limit is in a face of kind ${face.stitchId}, which has no place on the chart.`);
}

export function stretchLimitSite(
  lines: Pick<YarnCenterlines, 'positions' | 'restScale' | 'restScaleMin' | 'stretchLimitFaceIdx'>,
  faces: readonly MeshFace[],
): { ratio: number; site: StretchSite | null; drawn: StretchDrawn | null } {
  const check = stretchLimitCheck(lines);
  if (check.ratio < 1) return { ratio: check.ratio, site: null, drawn: null };
  const index = lines.stretchLimitFaceIdx;
  if (index === undefined) throw new Error('The stretch over the limit has no stitch it belongs to.');
  const face = faces[index];
  if (!face) throw new Error(`The stretch over the limit belongs to face ${index}, which the mesh does not have.`);
  return {
    ratio: check.ratio,
    site: siteOfFace(face),
    drawn: { timesLonger: check.timesLonger, limitTimes: check.limitTimes },
  };
}

// The English texts of the site keys, for the yarn viewer's translation table.
export const STRETCH_SITE_TEXTS_EN: Readonly<Record<string, string>> = {
  'tesk_yarn_viewer.stretch.cell': '{stitch} in cell {col} on row {row}',
  'tesk_yarn_viewer.stretch.cast_on': 'automatic cast-on before row 1',
  'tesk_yarn_viewer.stretch.bind_off': 'automatic bind-off after the last row',
  'tesk_yarn_viewer.stretch.cinch': 'automatic crown cinch after the last row',
};

export function stretchSiteText(site: StretchSite, library: StitchLibrary, translate: Translate): string {
  if (site.kind !== 'cell') return translate(`tesk_yarn_viewer.stretch.${site.kind}`);
  const stitch = lookupStitch(site.stitchId, library);
  if (!stitch)
    throw new Error(`The stretch over the limit names a stitch, ${site.stitchId}, that the library does not have.`);
  return translate('tesk_yarn_viewer.stretch.cell', {
    stitch: stitchDisplayName(stitch, translate),
    col: site.col + 1,
    row: site.row + 1,
  });
}
