// The properties panel's texts (namespace tesk_props.*), gathered from each tab's own table.
// English is written; a key missing in another language falls back to English.
import { FRAME_TEXTS_EN } from './frame-texts.ts';
import { INFO_TEXTS_EN } from './info-texts.ts';
import { OPERATIONS_TEXTS_EN } from './operations-texts.ts';
import { PALETTE_TEXTS_EN } from './palette-texts.ts';
import { SIMULATION_TEXTS_EN } from './simulation-texts.ts';
import { TRACKER_TEXTS_EN } from './tracker-texts.ts';

export const translations: Record<string, Record<string, string>> = {
  en: {
    ...FRAME_TEXTS_EN,
    ...PALETTE_TEXTS_EN,
    ...OPERATIONS_TEXTS_EN,
    ...TRACKER_TEXTS_EN,
    ...SIMULATION_TEXTS_EN,
    ...INFO_TEXTS_EN,
  },
};
