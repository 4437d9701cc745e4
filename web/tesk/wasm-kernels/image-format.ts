// Binding layer of the image codec module `image_format_wasm`: copies pixels or file bytes
// into module memory, calls one codec, and copies the answer out. Every refusal of a codec
// becomes a thrown Error with the codec's sentence.
import { loadKernel, type EmscriptenKernel, type KernelLoadOptions } from './wasm-loader.ts';

export const IMAGE_FORMAT_PAGES = { initial: 19, maximum: 16384 };

export interface DecodedImage {
  width: number;
  height: number;
  channels: number;
  bitDepth: number;
  // 8-bit samples, or 16-bit samples as big-endian byte pairs
  data: Uint8Array;
  // images in the file (GIF and ICO; 1 otherwise)
  frames: number;
}

type CodecCall = (...args: number[]) => number;

// The CodecResult record of the module: eight u32 words.
const RESULT_WORDS = 8;

export class ImageFormatModule {
  private constructor(
    private readonly kernel: EmscriptenKernel,
    private readonly memory: WebAssembly.Memory,
  ) {}

  static async load(options: KernelLoadOptions): Promise<ImageFormatModule> {
    const { kernel, memory } = await loadKernel('image_format_wasm', IMAGE_FORMAT_PAGES, options);
    return new ImageFormatModule(kernel, memory);
  }

  encodePng(data: Uint8Array, width: number, height: number, channels: number, bitDepth: number, level: number) {
    return this.encode('_encode_png', data, [width, height, channels, bitDepth, level]);
  }
  encodeJpeg(data: Uint8Array, width: number, height: number, channels: number, quality: number) {
    return this.encode('_encode_jpeg', data, [width, height, channels, quality]);
  }
  encodeWebp(data: Uint8Array, width: number, height: number, channels: number) {
    return this.encode('_encode_webp', data, [width, height, channels]);
  }
  encodeTiff(data: Uint8Array, width: number, height: number, channels: number, bitDepth: number, lzw: boolean) {
    return this.encode('_encode_tiff', data, [width, height, channels, bitDepth, lzw ? 1 : 0]);
  }
  encodeBmp(data: Uint8Array, width: number, height: number, channels: number) {
    return this.encode('_encode_bmp', data, [width, height, channels]);
  }
  encodeIco(data: Uint8Array, width: number, height: number, channels: number, sizes: number[], bilinear: boolean) {
    const list = new Uint8Array(new Uint32Array(sizes).buffer);
    const sizesPointer = this.copyIn(list);
    try {
      return this.encode('_encode_ico', data, [width, height, channels, sizesPointer, sizes.length, bilinear ? 1 : 0]);
    } finally {
      this.kernel._free(sizesPointer);
    }
  }
  encodeGif(data: Uint8Array, width: number, height: number, channels: number, highQuality: boolean) {
    return this.encode('_encode_gif', data, [width, height, channels, highQuality ? 1 : 0]);
  }

  decodePng(file: Uint8Array): DecodedImage {
    return this.decode('_decode_png', file, []);
  }
  decodeJpeg(file: Uint8Array): DecodedImage {
    return this.decode('_decode_jpeg', file, []);
  }
  decodeWebp(file: Uint8Array): DecodedImage {
    return this.decode('_decode_webp', file, []);
  }
  decodeTiff(file: Uint8Array): DecodedImage {
    return this.decode('_decode_tiff', file, []);
  }
  decodeBmp(file: Uint8Array): DecodedImage {
    return this.decode('_decode_bmp', file, []);
  }
  decodeIco(file: Uint8Array, index = 0): DecodedImage {
    return this.decode('_decode_ico', file, [index]);
  }
  decodeGif(file: Uint8Array, index = 0): DecodedImage {
    return this.decode('_decode_gif', file, [index]);
  }
  // Size and frame count of a GIF, or frame count of an ICO, without decoding pixels.
  gifInfo(file: Uint8Array): DecodedImage {
    return this.decode('_gif_info', file, []);
  }
  icoInfo(file: Uint8Array): DecodedImage {
    return this.decode('_ico_info', file, []);
  }

  private copyIn(bytes: Uint8Array): number {
    const pointer = this.kernel._malloc(Math.max(1, bytes.byteLength));
    if (pointer === 0) throw new Error('The image codec module is out of memory.');
    new Uint8Array(this.memory.buffer).set(bytes, pointer);
    return pointer;
  }

  private call(name: string, input: Uint8Array, args: number[]): DecodedImage {
    const fn = this.kernel[name] as CodecCall;
    const pointer = this.copyIn(input);
    let result = 0;
    try {
      result = fn(pointer, input.byteLength, ...args);
    } finally {
      this.kernel._free(pointer);
    }
    if (result === 0) throw new Error('The image codec module is out of memory.');
    try {
      const words = new Uint32Array(this.memory.buffer, result, RESULT_WORDS);
      const [ok = 0, data = 0, size = 0, width = 0, height = 0, channels = 0, bitDepth = 0, frames = 0] = words;
      const bytes = new Uint8Array(this.memory.buffer, data, size).slice();
      if (!ok) throw new Error(new TextDecoder().decode(bytes));
      return { width, height, channels, bitDepth, data: bytes, frames };
    } finally {
      (this.kernel._codec_result_free as (p: number) => void)(result);
    }
  }

  private encode(name: string, data: Uint8Array, args: number[]): Uint8Array {
    return this.call(name, data, args).data;
  }

  private decode(name: string, file: Uint8Array, args: number[]): DecodedImage {
    return this.call(name, file, args);
  }
}
