// ICO: one PNG-compressed entry per requested edge length (the image resized to a square of
// that size), or the image at its own size when no sizes are asked; the reader takes PNG
// entries and 24- or 32-bit DIB entries.
#pragma once

#include "raster.h"
#include "resize.h"

namespace tesk::codec {

Result<Bytes> encode_ico(ByteView data, std::uint32_t width, std::uint32_t height, std::uint32_t channels,
                         std::span<const std::uint32_t> sizes, std::uint32_t resize_method);

Result<std::uint32_t> ico_frame_count(ByteView file);
Result<Raster> decode_ico(ByteView file, std::uint32_t index, const DecodeLimits& limits);

}  // namespace tesk::codec
