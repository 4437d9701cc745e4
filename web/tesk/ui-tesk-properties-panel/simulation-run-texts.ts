// The simulation tab's lines about the run itself: which engines it runs on and why, how far
// the running yarn has come to rest (its own words, apart from the settle's), and why a run
// ended when a setting it was built with changed. Pure apart from the translation it is
// handed.
import type { SimEngineChoice } from '../sim-backend/api.ts';
import type { SimParams, TeskSimStateImpl } from '../store-tesk-sim/api.ts';
import { ADVANCED_FIELDS, TAUTNESS_FIELD } from './simulation-fields.ts';
import { settlingText, type NoticeTexts } from './simulation-notice.ts';

const P = 'tesk_props.sim.';

type Translate = NoticeTexts['t'];

/** Where the simulation runs, and why there. */
export function engineText(choice: SimEngineChoice, t: Translate): string {
  const device = { device: choice.device };
  if (choice.yarn === 'cpu') {
    if (choice.cause === 'setting') return t(`${P}engine.cpu_setting`);
    if (choice.cause === 'no-gpu-engine') return t(`${P}engine.cpu_no_gpu`);
    return choice.device === '' ? t(`${P}engine.cpu_software_plain`) : t(`${P}engine.cpu_software`, device);
  }
  if (choice.gpuEngine === 'native') {
    return t(choice.settle === 'cpu' ? `${P}engine.native_cpu_settle` : `${P}engine.native`);
  }
  return choice.device === '' ? t(`${P}engine.gpu_plain`) : t(`${P}engine.gpu`, device);
}

/** The yarn stage's progress line: settled, coming to rest while running, or paused. */
export function runProgressText(
  state: Pick<TeskSimStateImpl, 'stage' | 'simSettled' | 'simAgitation'>,
  texts: Pick<NoticeTexts, 't' | 'formatNumber'>,
): string {
  if (state.simSettled) return texts.t(`${P}settled`);
  const keys =
    state.stage === 'running'
      ? { none: `${P}coming_to_rest`, some: `${P}coming_to_rest_percent` }
      : { none: `${P}paused`, some: `${P}paused_percent` };
  return settlingText(1 - state.simAgitation, texts, keys);
}

const FIELD_LABELS: ReadonlyMap<keyof SimParams, string> = new Map<keyof SimParams, string>([
  [TAUTNESS_FIELD.key, TAUTNESS_FIELD.labelKey],
  ...ADVANCED_FIELDS.flat().map((field) => [field.key, field.labelKey] as [keyof SimParams, string]),
  ['yarnFullnessOverride', `${P}yarn_fullness`],
  ['pinCorners', `${P}pin_corners`],
]);

/** Why the last run ended: the setting that changed, by its label where the tab shows one. */
export function runEndedText(key: keyof SimParams, t: Translate): string {
  const label = FIELD_LABELS.get(key);
  return label === undefined ? t(`${P}stopped`) : t(`${P}stopped_by`, { setting: t(label) });
}
