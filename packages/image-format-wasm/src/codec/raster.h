// The raster record every codec takes in and gives back, and the size checks that guard
// both directions: encoders compare the caller's data with width x height x channels before
// reading it, decoders compare a file's declared size with their limits before allocating.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "tesk/result.h"

namespace tesk::codec {

using Bytes = std::vector<std::uint8_t>;
using ByteView = std::span<const std::uint8_t>;

// Interleaved samples, rows top to bottom. 16-bit samples are big-endian byte pairs, the way
// the page hands them in and gets them back.
struct Raster {
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    std::uint32_t channels = 0;
    std::uint32_t bit_depth = 8;
    Bytes data;
};

// What a decoder may allocate for one image. The module's memory ends at 1 GiB and the page
// copies the pixels out, so one decoded image may take half of it; a file whose header asks
// for more is refused before anything is allocated.
struct DecodeLimits {
    std::uint64_t max_pixels = std::uint64_t{1} << 28;
    std::uint64_t max_bytes = std::uint64_t{512} << 20;
};

inline Error codec_error(std::string message) { return Error(ErrorKind::invalid_input, std::move(message)); }

// "Invalid pixel data length: expected N (WxHxC), got M", computed in 64 bits so that no
// product of the caller's numbers wraps.
Result<void> check_pixel_length(std::size_t data_size, std::uint32_t width, std::uint32_t height,
                                std::uint32_t channels, std::uint32_t bytes_per_sample);

// Refuses a zero or oversize declared image before a decoder allocates its pixels.
Result<void> check_decoded_size(const char* format, std::uint64_t width, std::uint64_t height, std::uint64_t channels,
                                std::uint64_t bytes_per_sample, const DecodeLimits& limits);

}  // namespace tesk::codec
