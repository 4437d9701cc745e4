// The yarn palette's fixed colours and how a yarn is described in one short label.
import { labelSlug, yarnLabelParts, type YarnModel } from '../chart-model/api.ts';

/** The 24 painting colours, 8 per row; the operations tab offers the same list. */
export const PALETTE_COLORS: readonly string[] = Object.freeze([
  '#2a2a2a',
  '#ffffff',
  '#e53935',
  '#fb8c00',
  '#fdd835',
  '#43a047',
  '#1e88e5',
  '#8e24aa',
  '#6d4c41',
  '#78909c',
  '#f48fb1',
  '#ce93d8',
  '#90caf9',
  '#80cbc4',
  '#a5d6a7',
  '#fff59d',
  '#ffcc80',
  '#bcaaa4',
  '#f0e6c2',
  '#ef5350',
  '#ff7043',
  '#ffee58',
  '#66bb6a',
  '#42a5f5',
]);

export type Translator = (key: string, params?: Record<string, string | number>) => string;

export const fiberKey = (fiber: string) => `tesk_props.yarn_fiber.${labelSlug(fiber)}`;
export const weightKey = (weight: string) => `tesk_props.yarn_weight.${labelSlug(weight)}`;

/**
 * "worsted wool" for a knitting yarn (the weight nearest its WPI), "23.5/2 cotton" for a
 * weaving yarn (the Ne count of one ply to the nearest half, then the ply count).
 */
export function yarnLabel(model: YarnModel, t: Translator, formatNumber: (n: number) => string): string {
  const parts = yarnLabelParts(model);
  const fiber = t(fiberKey(parts.fiber));
  if (parts.convention === 'knitting') {
    return t('tesk_props.yarn_label.knitting', { weight: t(weightKey(parts.weight)), fiber });
  }
  return t('tesk_props.yarn_label.weaving', {
    count: formatNumber(parts.count),
    ply: formatNumber(parts.ply),
    fiber,
  });
}
