// Device class detection: the first rule that applies wins, and the path that decided is
// logged. A rule whose browser feature is missing is skipped.
import type { DeviceClass, PlatformProfile } from './api.ts';

const GIB = 1024 ** 3;

const CLASS_VALUES: Record<DeviceClass, Omit<PlatformProfile, 'deviceClass' | 'perfDeviceClass'>> = {
  mobile: {
    normalFpsCap: 30,
    ecoFpsCap: 12,
    renderLoopUncappedDefault: false,
    memoryBudgetFactor: 0.25,
    memoryBudgetCapBytes: GIB,
    zipTileCompressionLevel: 3,
    tileRestoreBatchSize: 16,
  },
  tablet: {
    normalFpsCap: 60,
    ecoFpsCap: 12,
    renderLoopUncappedDefault: false,
    memoryBudgetFactor: 0.35,
    memoryBudgetCapBytes: 2 * GIB,
    zipTileCompressionLevel: 3,
    tileRestoreBatchSize: 24,
  },
  desktop: {
    normalFpsCap: 60,
    ecoFpsCap: 12,
    renderLoopUncappedDefault: false,
    memoryBudgetFactor: 0.5,
    memoryBudgetCapBytes: 4 * GIB,
    zipTileCompressionLevel: 3,
    tileRestoreBatchSize: 32,
  },
};

export function profileFor(deviceClass: DeviceClass): PlatformProfile {
  return Object.freeze({ deviceClass, perfDeviceClass: deviceClass, ...CLASS_VALUES[deviceClass] });
}

// What detection reads of the browser; every member may be missing.
export interface DeviceProbe {
  query?: () => string;
  setting?: () => string | null;
  userAgent?: () => string;
  platform?: () => string;
  maxTouchPoints?: () => number;
  matchMedia?: (query: string) => boolean;
  screen?: () => { width: number; height: number };
}

const isClass = (value: unknown): value is DeviceClass =>
  value === 'mobile' || value === 'tablet' || value === 'desktop';

export function detectDeviceClass(probe: DeviceProbe): { deviceClass: DeviceClass; path: string } {
  const rules: Array<() => { deviceClass: DeviceClass; path: string } | null> = [
    () => {
      const value = new URLSearchParams(probe.query?.() ?? '').get('profile');
      return isClass(value) ? { deviceClass: value, path: 'override:query' } : null;
    },
    () => {
      const value = probe.setting?.();
      return isClass(value) ? { deviceClass: value, path: 'override:settings' } : null;
    },
    () => {
      const ua = probe.userAgent?.() ?? '';
      const iPadOs = /iPad/.test(ua) || (probe.platform?.() === 'MacIntel' && (probe.maxTouchPoints?.() ?? 0) > 1);
      return iPadOs ? { deviceClass: 'tablet', path: 'feature:iPadOS' } : null;
    },
    () => {
      if (!probe.matchMedia?.('(pointer: coarse)')) return null;
      const screen = probe.screen?.();
      if (screen && Math.min(screen.width, screen.height) >= 600) {
        return { deviceClass: 'tablet', path: 'feature:matchMedia(coarse)+screen' };
      }
      return { deviceClass: 'mobile', path: 'feature:matchMedia(coarse)' };
    },
    () => ((probe.maxTouchPoints?.() ?? 0) > 0 ? { deviceClass: 'mobile', path: 'feature:maxTouchPoints' } : null),
    () =>
      /ipad|iphone|android/i.test(probe.userAgent?.() ?? '') ? { deviceClass: 'mobile', path: 'fallback:ua' } : null,
  ];
  for (const rule of rules) {
    try {
      const found = rule();
      if (found) return found;
    } catch {
      // A missing browser feature skips the rule.
    }
  }
  return { deviceClass: 'desktop', path: 'default:desktop' };
}

// The page sets the class once; a different second class is a fault.
export function markDeviceClass(
  root: { getAttribute(name: string): string | null; setAttribute(name: string, value: string): void },
  deviceClass: DeviceClass,
): void {
  const old = root.getAttribute('data-device-class');
  if (old !== null && old !== deviceClass) {
    throw new Error(`Device class already set to '${old}', cannot change to '${deviceClass}'`);
  }
  root.setAttribute('data-device-class', deviceClass);
}
