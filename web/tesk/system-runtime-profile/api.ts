// SYSTEM_RUNTIME_PROFILE@1: the application mode and the frame-rate caps, plus the command and
// toolbar block lists (all empty in this application).
import { serviceToken } from '../kernel/service-token.ts';

export interface RuntimeProfile {
  id: string;
  appMode: string;
  isKidsMode: boolean;
  performance: { normalFpsCap: number; ecoFpsCap: number; renderLoopUncappedDefault: boolean };
  commands: { blockedCommandPrefixes: string[]; blockedCommands: string[]; allowedExports: string[] };
  toolbar: {
    blockedTools: string[];
    blockedPanels: string[];
    blockedCategories: string[];
    blockedViewActions: string[];
  };
}

export interface RuntimeProfileService {
  getProfile(): RuntimeProfile;
}

export const SYSTEM_RUNTIME_PROFILE = serviceToken<RuntimeProfileService>('SYSTEM_RUNTIME_PROFILE@1');

export const ALLOWED_FPS_CAPS: readonly number[] = Object.freeze([12, 30, 60, 120]);
