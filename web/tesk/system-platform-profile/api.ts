// SYSTEM_PLATFORM_PROFILE@1: the device class, detected once at start, and the performance
// values of its class.
import { serviceToken } from '../kernel/service-token.ts';

export type DeviceClass = 'mobile' | 'tablet' | 'desktop';

export interface PlatformProfile {
  deviceClass: DeviceClass;
  perfDeviceClass: DeviceClass;
  normalFpsCap: number;
  ecoFpsCap: number;
  renderLoopUncappedDefault: boolean;
  memoryBudgetFactor: number;
  memoryBudgetCapBytes: number;
  zipTileCompressionLevel: number;
  tileRestoreBatchSize: number;
}

export interface PlatformProfileService {
  getProfile(): PlatformProfile;
}

export const SYSTEM_PLATFORM_PROFILE = serviceToken<PlatformProfileService>('SYSTEM_PLATFORM_PROFILE@1');

export const PROFILE_OVERRIDE_SETTING = 'pv.profileOverride';
