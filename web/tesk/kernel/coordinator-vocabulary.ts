// The words the activity coordinator and its callers share: resources, activity types, which
// activities block which, barrier names, and the queue time-out error.
export const RESOURCE_IDS = Object.freeze(['wasm_engine_memory', 'gpu_context'] as const);
export type ResourceId = (typeof RESOURCE_IDS)[number];

export const ACTIVITY_TYPES = Object.freeze([
  'drawing',
  'filling',
  'lasso_filling',
  'panning',
  'rotating',
  'eyedropping',
  'transforming',
  'selecting',
  'measuring',
  'previewing',
  'history_operation',
  'history_background_compression',
  'tesk_editing',
  'tesk_document',
] as const);
export type ActivityType = (typeof ACTIVITY_TYPES)[number];

// The activity types that must not be active when a claim of the row's type starts.
// history_background_compression has no row: its needs come with each request.
export const ActivityRules: Readonly<Partial<Record<ActivityType, readonly ActivityType[]>>> = Object.freeze({
  tesk_document: ['tesk_editing', 'history_operation'],
  tesk_editing: ['history_operation', 'tesk_document'],
  drawing: ['filling', 'lasso_filling', 'history_operation', 'transforming'],
  filling: ['drawing', 'lasso_filling', 'history_operation', 'transforming'],
  lasso_filling: ['drawing', 'filling', 'history_operation', 'transforming'],
  panning: ['drawing', 'filling', 'lasso_filling', 'selecting', 'history_operation'],
  rotating: ['drawing', 'filling', 'lasso_filling', 'history_operation', 'transforming'],
  eyedropping: ['history_operation', 'transforming'],
  transforming: [
    'drawing',
    'filling',
    'lasso_filling',
    'history_operation',
    'rotating',
    'selecting',
    'previewing',
    'measuring',
  ],
  selecting: ['drawing', 'filling', 'lasso_filling', 'history_operation', 'transforming'],
  previewing: ['drawing', 'filling', 'lasso_filling', 'history_operation', 'transforming'],
  measuring: ['drawing', 'filling', 'lasso_filling', 'history_operation', 'transforming'],
  history_operation: [
    'tesk_editing',
    'tesk_document',
    'drawing',
    'filling',
    'lasso_filling',
    'panning',
    'rotating',
    'eyedropping',
    'transforming',
    'selecting',
    'previewing',
  ],
});

export const BARRIERS = Object.freeze({
  CORE_READY: 'CORE_READY',
  WASM_READY: 'WASM_READY',
  VIEWPORT_READY: 'VIEWPORT_READY',
  APP_INTERACTIVE: 'APP_INTERACTIVE',
  AUTO_LOAD_COMPLETE: 'AUTO_LOAD_COMPLETE',
  APP_READY: 'APP_READY',
  DOC_LOADED: 'DOC_LOADED',
  BOOT_SPLASH_DISMISSED: 'BOOT_SPLASH_DISMISSED',
} as const);
export type BarrierName = keyof typeof BARRIERS;

export class OperationTimeoutError extends Error {
  constructor(operation: string, timeoutMs: number) {
    super(`Operation "${operation}" timed out after ${timeoutMs}ms`);
    this.name = 'OperationTimeoutError';
  }
}
