// A rasterizer for Node tests: no canvas, so every pixel takes the model's background colour
// (its first primitive). Enough to check the raster page's structure and sizes.
import { parseHexColor } from '../colors.ts';
import { rasterSize } from '../canvas-painter.ts';
import type { ModelRasterizer } from '../raster-pdf.ts';

export function backgroundRasterizer(calls: { scale: number; width: number }[] = []): ModelRasterizer {
  return (model, scale) => {
    const { width, height } = rasterSize(model, scale);
    calls.push({ scale, width });
    const first = model.primitives[0];
    const [r, g, b] = parseHexColor(first?.kind === 'rect' ? first.fill : '#ffffff', 'test');
    const rgb = new Uint8Array(width * height * 3);
    for (let i = 0; i < rgb.length; i += 3) {
      rgb[i] = r;
      rgb[i + 1] = g;
      rgb[i + 2] = b;
    }
    return { width, height, rgb };
  };
}
