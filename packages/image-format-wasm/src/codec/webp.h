// WebP, lossless only: an encoder of plain literal-coded VP8L streams (one prefix-code group,
// no transforms) and a full VP8L decoder (transforms, colour cache, meta prefix codes, back
// references) for files of any lossless encoder. Lossy files are refused.
#pragma once

#include "raster.h"

namespace tesk::codec {

Result<Bytes> encode_webp_lossless(ByteView data, std::uint32_t width, std::uint32_t height, std::uint32_t channels);
Result<Raster> decode_webp(ByteView file, const DecodeLimits& limits);

}  // namespace tesk::codec
