/*
 * Checks image shapes in 64-bit arithmetic and answers with ok or an invalid-input error that
 * spells out the numbers. One check wants a buffer to match its shape exactly, the other holds a
 * declared shape against limits, pixels before bytes. Neither sees pixel data.
 */
#include "raster.h"

namespace tesk::codec {

Result<void> check_pixel_length(std::size_t data_size, std::uint32_t width, std::uint32_t height,
                                std::uint32_t channels, std::uint32_t bytes_per_sample) {
    // Each factor fits in 32 bits, so the first product fits in 64; the later ones are
    // checked against overflow before they are formed.
    const std::uint64_t pixels = std::uint64_t{width} * height;
    // An overflowing product becomes UINT64_MAX, which no real buffer length matches. Zero
    // channels are replaced by 1 in the division alone, so the product is still 0.
    const std::uint64_t samples = pixels > UINT64_MAX / (channels ? channels : 1) ? UINT64_MAX : pixels * channels;
    // bytes_per_sample divides here and must not be zero.
    const std::uint64_t expected = samples > UINT64_MAX / bytes_per_sample ? UINT64_MAX : samples * bytes_per_sample;
    // The size tests matter for empty data: 0x5 expects 0 bytes and would otherwise match.
    if (expected == data_size && width > 0 && height > 0)
        return ok();
    std::string shape = std::to_string(width) + "x" + std::to_string(height) + "x" + std::to_string(channels);
    if (bytes_per_sample != 1)
        shape += "x" + std::to_string(bytes_per_sample);
    if (width == 0 || height == 0)
        return codec_error("Invalid image size: " + std::to_string(width) + "x" + std::to_string(height) +
                           " has no pixels");
    return codec_error("Invalid pixel data length: expected " + std::to_string(expected) + " (" + shape + "), got " +
                       std::to_string(data_size));
}

Result<void> check_decoded_size(const char* format, std::uint64_t width, std::uint64_t height, std::uint64_t channels,
                                std::uint64_t bytes_per_sample, const DecodeLimits& limits) {
    if (width == 0 || height == 0)
        return codec_error(std::string(format) + " image has no pixels (" + std::to_string(width) + "x" +
                           std::to_string(height) + ")");
    // width and height come from at most 32-bit fields, so these products cannot wrap.
    const std::uint64_t pixels = width * height;
    if (pixels > limits.max_pixels)
        return codec_error(std::string(format) + " image of " + std::to_string(width) + "x" + std::to_string(height) +
                           " pixels is larger than the " + std::to_string(limits.max_pixels) +
                           " pixels this decoder accepts");
    const std::uint64_t bytes = pixels * channels * bytes_per_sample;
    // With the default limits, 16384x16384 is exactly 2^28 pixels and passes the first test, but
    // at three 8-bit channels it needs 805306368 bytes and is refused here.
    if (bytes > limits.max_bytes)
        return codec_error(std::string(format) + " image of " + std::to_string(width) + "x" + std::to_string(height) +
                           " pixels needs " + std::to_string(bytes) + " bytes, more than the " +
                           std::to_string(limits.max_bytes) + " this decoder may allocate");
    return ok();
}

}  // namespace tesk::codec
