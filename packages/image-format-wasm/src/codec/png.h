// PNG: 8-bit files through stb's writer, 16-bit ones through our own chunk writer around
// stb's zlib compressor; reading checks the chunk structure (lengths, CRCs, IHDR first,
// IEND present) and the declared size before stb decodes.
#pragma once

#include "raster.h"

namespace tesk::codec {

Result<Bytes> encode_png(ByteView data, std::uint32_t width, std::uint32_t height, std::uint32_t channels,
                         std::uint32_t bit_depth, std::uint32_t compression_level);
Result<Raster> decode_png(ByteView file, const DecodeLimits& limits);

std::uint32_t crc32(ByteView bytes, std::uint32_t crc = 0);

}  // namespace tesk::codec
