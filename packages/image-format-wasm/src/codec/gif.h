// GIF: one frame with a quantised palette (median cut for the finer palette, a fixed 6x7x6
// cube otherwise) and LZW coding; reading walks every block to the trailer, counts the
// frames and checks the size before stb decodes.
#pragma once

#include "raster.h"

namespace tesk::codec {

Result<Bytes> encode_gif(ByteView data, std::uint32_t width, std::uint32_t height, std::uint32_t channels,
                         bool high_quality);

struct GifLayout {
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    std::uint32_t frames = 0;
};
Result<GifLayout> read_gif_layout(ByteView file);
// Frame `index` composed at the logical screen's size, RGBA.
Result<Raster> decode_gif(ByteView file, std::uint32_t index, const DecodeLimits& limits);

// Codes of `indices` (palette entries, each below 2^min_code_size) as GIF's variable-width LZW.
Bytes lzw_encode_gif(const std::vector<std::uint8_t>& indices, int min_code_size);

}  // namespace tesk::codec
