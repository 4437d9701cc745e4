// What the simulation commands ask of the mounted yarn viewer element; the element
// implements it, the commands find it through the UI registry by its tag. The yarn the 3-D
// export writes is asked of the element by the export's own plug-in.
export const YARN_VIEWER_TAG = 'tesk-yarn-viewer';

export type SimImageFormat = 'png' | 'jpg' | 'bmp';
export type Sim3dTarget = 'yarn-usda' | 'yarn-obj' | 'yarn-tubes-glb';

// Image pixels per CSS pixel of the 3-D view, by the export's resolution.
export const SIM_IMAGE_SCALES = Object.freeze({ low: 0.5, medium: 1, high: 2 });
export type SimImageResolution = keyof typeof SIM_IMAGE_SCALES;

export interface SimViewerCommands {
  teardownSim(): void;
  startRelax(): void;
  acceptRelax(): void;
  resetRelax(): void;
  runYarnSim(): void;
  stopYarnSim(): void;
  resetYarnSim(): void;
  resetCamera(): void;
  // Captures the view at the scale, encodes it and saves it.
  exportImage(format: SimImageFormat, scale: number): Promise<void>;
}

export const VIEWER_NOT_MOUNTED = 'A simulation command ran before the yarn viewer was mounted.';
