// The back ends as the runner holds them: an asynchronous one (WebGPU, native) has the whole
// interface; the CPU one steps within the frame and has no read-backs, renderer link or
// device-loss signal.
import type { SimSettingMethod, YarnSimBackend } from '../sim-backend/api.ts';

export type SyncYarnSimBackend = Pick<
  YarnSimBackend,
  'init' | 'step' | 'getPositions' | 'getOrientations' | 'getRestLengths' | SimSettingMethod | 'destroy'
>;

export type AnyYarnSimBackend = YarnSimBackend | SyncYarnSimBackend;

export interface DeviceLoss {
  reason: string;
  message: string;
}

export function isAsyncBackend(backend: AnyYarnSimBackend): backend is YarnSimBackend {
  return typeof (backend as Partial<YarnSimBackend>).stepAsync === 'function';
}

// The device-loss promise of a back end that has one (the WebGPU engine).
export function deviceLossOf(backend: AnyYarnSimBackend): Promise<DeviceLoss> | null {
  const watch = (backend as { deviceLost?: () => Promise<DeviceLoss> }).deviceLost;
  return isAsyncBackend(backend) && typeof watch === 'function' ? watch.call(backend) : null;
}
