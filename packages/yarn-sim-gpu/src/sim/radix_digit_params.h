// The radix sort's per-pass parameters: the segments' 32-bit Morton keys are sorted least
// significant digit first in eight passes over 4-bit digits, each pass reading its own
// 16-byte uniform record {n, shift, numWG, histLen}.
//
// Thread rule: the device's owning thread.
#pragma once

#include <array>
#include <cstdint>
#include <vector>

#include "gpu/device.h"

namespace tesk::sim {

inline constexpr std::uint32_t k_radix_passes = 8;
inline constexpr std::uint32_t k_radix_workgroup = 256;

// The uniform record of the radix kernels, as the kernels read it (group 0, binding 0).
struct RadixParams {
    std::uint32_t n = 0;         // keys, one per segment
    std::uint32_t shift = 0;     // 4 x pass
    std::uint32_t num_wg = 0;    // 256-thread work groups over the keys, at least 1
    std::uint32_t hist_len = 0;  // 16 x numWG rounded up to a multiple of 256
};
static_assert(sizeof(RadixParams) == 16);

// ceil(n / 256), at least 1.
std::uint32_t radix_workgroups(std::uint32_t n);
// 16 x numWG rounded up to a multiple of 256.
std::uint32_t radix_hist_len(std::uint32_t num_wg);

// The record's 16 little-endian bytes.
std::array<std::byte, 16> radix_params_bytes(const RadixParams& params);

struct PassRange {
    std::uint32_t begin = 0;
    std::uint32_t end = k_radix_passes;  // excluded
};

// One uniform buffer "radixDigitParams" per pass, in pass order, each written at once with
// {n, 4 x pass, numWG, histLen} through the queue.
Result<std::vector<gpu::BufferRef>> create_radix_digit_params(gpu::Device& device, gpu::Queue& queue, std::uint32_t n,
                                                              std::uint32_t num_wg, std::uint32_t hist_len,
                                                              PassRange passes = {});

}  // namespace tesk::sim
