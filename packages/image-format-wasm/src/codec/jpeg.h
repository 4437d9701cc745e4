// JPEG: baseline files through stb's writer; reading walks the marker segments (lengths in
// bounds, a frame header, an end-of-image marker) and checks the size before stb decodes.
#pragma once

#include "raster.h"

namespace tesk::codec {

Result<Bytes> encode_jpeg(ByteView data, std::uint32_t width, std::uint32_t height, std::uint32_t channels,
                          std::uint32_t quality);
Result<Raster> decode_jpeg(ByteView file, const DecodeLimits& limits);

}  // namespace tesk::codec
