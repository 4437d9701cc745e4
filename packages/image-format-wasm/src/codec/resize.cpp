/*
 * Builds the new image pixel by pixel, mapping each target pixel back into the source and either
 * copying the nearest pixel or blending four. Channels are treated alike, alpha included. The
 * caller must pass a width and height of at least 1 and data that fills them, as nothing is
 * checked here.
 */
#include "resize.h"

#include <algorithm>
#include <cmath>

namespace tesk::codec {

Bytes resize_image(ByteView data, std::uint32_t width, std::uint32_t height, std::uint32_t channels,
                   std::uint32_t new_width, std::uint32_t new_height, ResizeMethod method) {
    Bytes out(std::size_t{new_width} * new_height * channels);
    const double sx = static_cast<double>(width) / new_width, sy = static_cast<double>(height) / new_height;
    const auto sample = [&](std::uint32_t x, std::uint32_t y, std::uint32_t c) {
        return data[(std::size_t{y} * width + x) * channels + c];
    };
    for (std::uint32_t y = 0; y < new_height; ++y) {
        for (std::uint32_t x = 0; x < new_width; ++x) {
            std::uint8_t* target = out.data() + (std::size_t{y} * new_width + x) * channels;
            if (method == ResizeMethod::nearest) {
                // Sampling at the pixel's centre avoids a shift to the left: from 4 columns to 2,
                // x = 0 and 1 read columns 1 and 3.
                const auto ix = std::min(width - 1, static_cast<std::uint32_t>((x + 0.5) * sx));
                const auto iy = std::min(height - 1, static_cast<std::uint32_t>((y + 0.5) * sy));
                for (std::uint32_t c = 0; c < channels; ++c)
                    target[c] = sample(ix, iy, c);
                continue;
            }
            // Pixel centres map onto pixel centres; edges clamp.
            const double fx = std::clamp((x + 0.5) * sx - 0.5, 0.0, static_cast<double>(width - 1));
            // Going from 2 rows to 4, y = 0 gives -0.25 and clamps to 0, while y = 1 gives 0.25, a
            // quarter of the way to row 1.
            const double fy = std::clamp((y + 0.5) * sy - 0.5, 0.0, static_cast<double>(height - 1));
            const auto x0 = static_cast<std::uint32_t>(fx), y0 = static_cast<std::uint32_t>(fy);
            // On the last column or row both neighbours are the same pixel, so nothing is read
            // past the edge.
            const std::uint32_t x1 = std::min(x0 + 1, width - 1), y1 = std::min(y0 + 1, height - 1);
            const double ax = fx - x0, ay = fy - y0;
            for (std::uint32_t c = 0; c < channels; ++c) {
                const double top = sample(x0, y0, c) * (1 - ax) + sample(x1, y0, c) * ax;
                const double bottom = sample(x0, y1, c) * (1 - ax) + sample(x1, y1, c) * ax;
                target[c] = static_cast<std::uint8_t>(std::lround(top * (1 - ay) + bottom * ay));
            }
        }
    }
    return out;
}

}  // namespace tesk::codec
