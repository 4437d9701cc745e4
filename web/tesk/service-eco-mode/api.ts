// SERVICE_ECO_MODE@1: lowers the render loop's cap after a while without input and while the
// window is hidden or unfocused, and restores it on input.
import { serviceToken } from '../kernel/service-token.ts';
import { topic } from '../system-events/api.ts';

export interface EcoConfig {
  idleMs: number;
  fps: number;
}

export interface EcoModeService {
  isEnabled(): boolean;
  enable(force?: boolean): void;
  disable(): void;
  getConfig(): EcoConfig;
  setConfig(config: Partial<EcoConfig>): void;
  destroy(): void;
}

export const SERVICE_ECO_MODE = serviceToken<EcoModeService>('SERVICE_ECO_MODE@1');

export const ECO_MODE_CHANGED = topic<{ enabled: true; fps: number } | { enabled: false }>('eco:mode:changed');
