// The system configuration store and its document section (priority 95). Loading a section
// clamps every number to its range and keeps what it cannot read. Page thread only.
import { StateStore } from '../kernel/state-store.ts';
import type { SerializablePlugin, SerializedSection } from '../system-serialization/api.ts';
import type { PluginLogger } from '../system-logger/api.ts';
import { SYSTEM_CONFIG_SECTION, type SystemConfigService, type SystemConfigState, type ZoomSettings } from './api.ts';

const TILE = 256;
const isRecord = (value: unknown): value is Record<string, unknown> =>
  typeof value === 'object' && value !== null && !Array.isArray(value);
const clampInt = (value: number, low: number, high: number) => Math.min(high, Math.max(low, Math.trunc(value)));

export interface ConfigEnvironment {
  locales: readonly string[];
  newId: () => string;
  search: string;
  apiBaseUrl: string | undefined;
  canvas: { dpi: number; width: number; height: number };
  colorSpace: () => 'srgb' | 'display-p3';
}

export function tileGridFor(width: number, height: number) {
  const tilesX = Math.ceil(width / TILE);
  const tilesY = Math.ceil(height / TILE);
  return { width: tilesX * TILE, height: tilesY * TILE, tilesX, tilesY };
}

export function galleryShortId(search: string): string | undefined {
  const value = new URLSearchParams(search).get('gallery');
  return value !== null && /^[A-Za-z0-9]{6}$/.test(value) ? value : undefined;
}

export function initialConfig(env: ConfigEnvironment): SystemConfigState {
  const { dpi, width, height } = env.canvas;
  const gallery = galleryShortId(env.search);
  return {
    ...(gallery ? { galleryShortId: gallery } : {}),
    documentId: env.newId(),
    apiBaseUrl: env.apiBaseUrl ?? '/api',
    uiLayout: { clampMarginPx: 12, railOffsetPx: 12, snapEnterPx: 24, snapExitPx: 32, dropSnapPx: 24 },
    activePrimaryColor: [100, 150, 255],
    activeSecondaryColor: [255, 255, 255],
    dpi,
    canvas: { width, height },
    tileGrid: tileGridFor(width, height),
    canvasBackgroundAlpha: 1,
    documentColorSpace: env.colorSpace(),
    zoom: { scrubPxPerStep: 4, wheelStepMultiplier: 2, trackpadPinchStepMultiplier: 2 },
  };
}

const ZOOM_RANGES: Record<keyof ZoomSettings, [number, number]> = {
  scrubPxPerStep: [1, 16],
  wheelStepMultiplier: [1, 8],
  trackpadPinchStepMultiplier: [1, 16],
};

export class SystemConfigServiceImpl
  extends StateStore<SystemConfigState>
  implements SystemConfigService, SerializablePlugin
{
  constructor(
    private readonly env: ConfigEnvironment,
    private readonly logger: PluginLogger,
  ) {
    super(initialConfig(env));
  }

  override getState(): SystemConfigState {
    return { ...this.state };
  }

  setLanguage(locale: string): void {
    if (!this.env.locales.includes(locale)) throw new Error(`Invalid language locale: ${locale}`);
    this.setStatePartial({ language: locale });
    this.logger.log(`Language set to ${locale}`);
  }

  resetDocumentId(): string {
    const id = this.env.newId();
    this.setStatePartial({ documentId: id });
    this.logger.log(`DocumentId reset to ${id}`);
    return id;
  }

  getPluginName(): string {
    return SYSTEM_CONFIG_SECTION;
  }

  getSerializationPriority(): number {
    return 95;
  }

  async serialize(): Promise<{ serializedData: SerializedSection }> {
    const s = this.state;
    const data = {
      documentId: s.documentId,
      activePrimaryColor: s.activePrimaryColor,
      activeSecondaryColor: s.activeSecondaryColor,
      dpi: s.dpi,
      canvas: s.canvas,
      tileGrid: s.tileGrid,
      canvasBackgroundAlpha: s.canvasBackgroundAlpha ?? 1,
      documentColorSpace: s.documentColorSpace,
      zoom: s.zoom,
      language: s.language ?? null,
    };
    return { serializedData: { pluginName: SYSTEM_CONFIG_SECTION, version: '1.0.0', data } };
  }

  async deserialize(section: unknown): Promise<void> {
    this.logger.log('Deserializing system config state');
    const data = isRecord(section) ? section : {};
    const text = typeof data.documentId === 'string' ? data.documentId.trim() : '';
    let documentId = text;
    if (documentId === '') {
      try {
        documentId = this.env.newId();
      } catch {
        throw new Error('Failed to generate documentId');
      }
    }
    this.setStatePartial({ documentId });
    const taken: Partial<SystemConfigState> = {};
    for (const key of ['activePrimaryColor', 'activeSecondaryColor', 'canvas', 'tileGrid'] as const) {
      if (key in data) Object.assign(taken, { [key]: data[key] });
    }
    if (Object.keys(taken).length > 0) this.setStatePartial(taken);
    if (typeof data.dpi === 'number' && Number.isFinite(data.dpi))
      this.setStatePartial({ dpi: clampInt(data.dpi, 1, 1200) });
    if (typeof data.canvasBackgroundAlpha === 'number' && !Number.isNaN(data.canvasBackgroundAlpha)) {
      this.setStatePartial({ canvasBackgroundAlpha: Math.min(1, Math.max(0, data.canvasBackgroundAlpha)) });
    }
    this.setStatePartial({ documentColorSpace: data.documentColorSpace === 'display-p3' ? 'display-p3' : 'srgb' });
    if (data.language === null) this.setStatePartial({ language: undefined });
    else if (typeof data.language === 'string' && this.env.locales.includes(data.language)) {
      this.setStatePartial({ language: data.language });
    }
    if (isRecord(data.zoom)) {
      const zoom = { ...this.state.zoom };
      for (const [key, [low, high]] of Object.entries(ZOOM_RANGES) as Array<[keyof ZoomSettings, [number, number]]>) {
        const value = data.zoom[key];
        if (typeof value === 'number' && Number.isFinite(value)) zoom[key] = clampInt(value, low, high);
      }
      this.setStatePartial({ zoom });
    }
    if (!this.state.documentId) throw new Error('SystemConfig deserialize produced an invalid documentId');
    this.logger.log('System config state restored');
  }
}
