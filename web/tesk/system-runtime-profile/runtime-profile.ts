// The runtime profile of this application, with the platform's caps checked.
import type { PlatformProfile } from '../system-platform-profile/api.ts';
import { ALLOWED_FPS_CAPS, type RuntimeProfile } from './api.ts';

export function checkedCap(name: string, value: unknown, fallback: number): number {
  if (value === undefined || value === null) return fallback;
  if (typeof value !== 'number' || !Number.isFinite(value) || value <= 0) {
    throw new Error(`runtime-profile: invalid ${name} value ${String(value)}`);
  }
  if (!ALLOWED_FPS_CAPS.includes(value)) {
    throw new Error(
      `runtime-profile: unsupported ${name} value ${value}; expected one of ${ALLOWED_FPS_CAPS.join(', ')}`,
    );
  }
  return value;
}

export function runtimeProfile(platform: Partial<PlatformProfile>): RuntimeProfile {
  return {
    id: 'pindravel.standard.web',
    appMode: 'standard',
    isKidsMode: false,
    performance: {
      normalFpsCap: checkedCap('normalFpsCap', platform.normalFpsCap, 60),
      ecoFpsCap: checkedCap('ecoFpsCap', platform.ecoFpsCap, 12),
      renderLoopUncappedDefault: platform.renderLoopUncappedDefault === true,
    },
    commands: { blockedCommandPrefixes: [], blockedCommands: [], allowedExports: [] },
    toolbar: { blockedTools: [], blockedPanels: [], blockedCategories: [], blockedViewActions: [] },
  };
}
