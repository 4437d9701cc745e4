// Resampling of 8-bit interleaved images for icon sizes.
#pragma once

#include "raster.h"

namespace tesk::codec {

enum class ResizeMethod : std::uint32_t { nearest = 0, bilinear = 1 };

Bytes resize_image(ByteView data, std::uint32_t width, std::uint32_t height, std::uint32_t channels,
                   std::uint32_t new_width, std::uint32_t new_height, ResizeMethod method);

}  // namespace tesk::codec
