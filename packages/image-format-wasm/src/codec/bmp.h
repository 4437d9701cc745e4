// BMP: the uncompressed 24- and 32-bit files the simulation picture export writes, and a
// reader of the same layouts (bottom-up or top-down rows).
#pragma once

#include "raster.h"

namespace tesk::codec {

Result<Bytes> encode_bmp(ByteView data, std::uint32_t width, std::uint32_t height, std::uint32_t channels);
Result<Raster> decode_bmp(ByteView file, const DecodeLimits& limits);

// The BGR(A) pixel rows of a BMP or of an icon's DIB: rows_bottom_up as BMP stores them.
Result<Raster> read_bgr_rows(ByteView file, std::size_t offset, std::uint32_t width, std::uint32_t height,
                             std::uint32_t bits, bool rows_bottom_up, const DecodeLimits& limits);

}  // namespace tesk::codec
