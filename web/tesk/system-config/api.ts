// SYSTEM_CONFIG@1: the per-document settings record of the platform (identity, language, pane
// layout tolerances, the web service's base address, the gallery chart asked for, and the
// canvas block every document carries), and its document section.
import { serviceToken } from '../kernel/service-token.ts';
import type { StateListener } from '../kernel/state-store.ts';

export type Rgb = [number, number, number];

export interface UiLayout {
  clampMarginPx: number;
  railOffsetPx: number;
  snapEnterPx: number;
  snapExitPx: number;
  dropSnapPx: number;
}

export interface ZoomSettings {
  scrubPxPerStep: number;
  wheelStepMultiplier: number;
  trackpadPinchStepMultiplier: number;
}

export interface SystemConfigState {
  galleryShortId?: string;
  documentId: string;
  language?: string;
  apiBaseUrl: string;
  uiLayout: UiLayout;
  activePrimaryColor: Rgb;
  activeSecondaryColor: Rgb;
  dpi: number;
  canvas: { width: number; height: number };
  tileGrid: { width: number; height: number; tilesX: number; tilesY: number };
  canvasBackgroundAlpha?: number;
  documentColorSpace: 'srgb' | 'display-p3';
  zoom: ZoomSettings;
}

export interface SystemConfigService {
  getState(): SystemConfigState;
  subscribe(listener: StateListener<SystemConfigState>): () => void;
  setLanguage(locale: string): void;
  resetDocumentId(): string;
}

export const SYSTEM_CONFIG = serviceToken<SystemConfigService>('SYSTEM_CONFIG@1');
export const SYSTEM_CONFIG_SECTION = 'SYSTEM_CONFIG@1';
