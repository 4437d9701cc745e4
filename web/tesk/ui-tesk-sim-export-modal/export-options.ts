// The dialog's choices: the option tables, the strict reading of a select's value, the export
// button's format label and the command each choice runs.
import type { Export3dTarget } from '../yarn-export/api.ts';

export type SimExportKind = 'image' | '3d';
export type ImageFormat = 'png' | 'jpg' | 'bmp';
export type ImageResolution = 'low' | 'medium' | 'high';

export const IMAGE_FORMATS: readonly { value: ImageFormat; label: string }[] = [
  { value: 'png', label: 'PNG' },
  { value: 'jpg', label: 'JPG' },
  { value: 'bmp', label: 'BMP' },
];
export const IMAGE_RESOLUTIONS: readonly ImageResolution[] = ['low', 'medium', 'high'];
export const OUTPUTS: readonly { value: Export3dTarget; labelKey: string; ext: string }[] = [
  { value: 'yarn-usda', labelKey: 'tesk_sim_export.output.curves_usd', ext: 'USD' },
  { value: 'yarn-obj', labelKey: 'tesk_sim_export.output.curves_obj', ext: 'OBJ' },
  { value: 'yarn-tubes-glb', labelKey: 'tesk_sim_export.output.tubes_gltf', ext: 'GLB' },
];
export const TUBE_SIDE_CHOICES: readonly number[] = [6, 8, 12];

export function parseImageFormat(value: string): ImageFormat {
  const found = IMAGE_FORMATS.find((f) => f.value === value);
  if (!found) throw new Error(`unknown sim image format "${value}"`);
  return found.value;
}

export function parseImageResolution(value: string): ImageResolution {
  if (!(IMAGE_RESOLUTIONS as readonly string[]).includes(value))
    throw new Error(`unknown sim image resolution "${value}"`);
  return value as ImageResolution;
}

export function parseOutput(value: string): Export3dTarget {
  const found = OUTPUTS.find((o) => o.value === value);
  if (!found) throw new Error(`unknown sim 3D output "${value}"`);
  return found.value;
}

export function parseTubeSides(value: string): number {
  const sides = TUBE_SIDE_CHOICES.find((n) => String(n) === value);
  if (sides === undefined) throw new Error(`unsupported tube side count "${value}"`);
  return sides;
}

export interface ExportChoice {
  kind: SimExportKind;
  imageFormat: ImageFormat;
  imageResolution: ImageResolution;
  output: Export3dTarget;
  tubeSides: number;
}

/** The {format} of the export button: the picture's format or the output's extension. */
export function exportFormatLabel(choice: ExportChoice): string {
  if (choice.kind === 'image') return choice.imageFormat.toUpperCase();
  return OUTPUTS.find((o) => o.value === choice.output)!.ext;
}

/** The command the export button runs, with its argument. */
export function exportCommand(choice: ExportChoice): { id: string; arg: Record<string, unknown> } {
  if (choice.kind === 'image') {
    return { id: 'tesk.sim.exportImage', arg: { format: choice.imageFormat, resolution: choice.imageResolution } };
  }
  if (choice.output === 'yarn-tubes-glb') {
    return { id: 'tesk.sim.export3d', arg: { target: choice.output, tubeSides: choice.tubeSides } };
  }
  return { id: 'tesk.sim.export3d', arg: { target: choice.output } };
}
