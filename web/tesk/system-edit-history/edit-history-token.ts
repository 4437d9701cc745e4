import { serviceToken } from '../kernel/service-token.ts';
import type { TeskEditHistory } from './edit-history.ts';

export const TESK_EDIT_HISTORY = serviceToken<TeskEditHistory>('TESK_EDIT_HISTORY@1');
