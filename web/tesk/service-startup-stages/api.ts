// The start-up plan's steps: each waits for one barrier and carries the weight it adds to the
// plan's progress, and the label the boot splash shows once it has settled.
import { Barrier } from '../system-coordinator/api.ts';

export interface StartupStep {
  id: string;
  after: string;
  weight: number;
  // English label; the splash translates it under labelKey when translations are there.
  label: string;
  labelKey: string;
}

export const STARTUP_STEPS: readonly StartupStep[] = Object.freeze([
  {
    id: 'startup.core-ready',
    after: Barrier.CORE_READY,
    weight: 5,
    label: 'Core ready',
    labelKey: 'service_startup_stages.core_ready',
  },
  {
    id: 'startup.wasm-ready',
    after: Barrier.WASM_READY,
    weight: 10,
    label: 'WASM engine ready',
    labelKey: 'service_startup_stages.wasm_ready',
  },
  {
    id: 'startup.viewport-ready',
    after: Barrier.VIEWPORT_READY,
    weight: 10,
    label: 'Viewport ready',
    labelKey: 'service_startup_stages.viewport_ready',
  },
  {
    id: 'startup.app-interactive',
    after: Barrier.APP_INTERACTIVE,
    weight: 5,
    label: 'App interactive',
    labelKey: 'service_startup_stages.app_interactive',
  },
]);

// The label of any other step, and of the plan before its first step settles.
export const STARTING_LABEL = 'Starting…';
export const STARTING_LABEL_KEY = 'service_startup_stages.starting';
