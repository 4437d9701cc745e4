// TIFF: one-strip files, uncompressed or LZW, 8 or 16 bits, 1 to 4 samples per pixel; the
// reader takes striped, chunky files of either byte order with the same choices.
#pragma once

#include "raster.h"

namespace tesk::codec {

enum class TiffCompression : std::uint32_t { none = 0, lzw = 1 };

Result<Bytes> encode_tiff(ByteView data, std::uint32_t width, std::uint32_t height, std::uint32_t channels,
                          std::uint32_t bit_depth, std::uint32_t compression);
Result<Raster> decode_tiff(ByteView file, const DecodeLimits& limits);

}  // namespace tesk::codec
