/*
 * Computes the radix sort's work-group count and histogram length and writes one uniform buffer
 * per pass. The sizes chain: the key count gives the work groups, which give the histogram length,
 * and the caller hands all three to the buffer creation.
 */
#include "sim/radix_digit_params.h"

#include "gpu/helpers.h"

namespace tesk::sim {

std::uint32_t radix_workgroups(std::uint32_t n) {
    // The sum is taken in 64 bits so that a count near 2^32 cannot wrap. 257 keys give 2 groups, 0
    // keys give 1.
    const std::uint64_t groups = (std::uint64_t{n} + k_radix_workgroup - 1) / k_radix_workgroup;
    return static_cast<std::uint32_t>(groups == 0 ? 1 : groups);
}

std::uint32_t radix_hist_len(std::uint32_t num_wg) {
    const std::uint64_t entries = 16ull * num_wg;
    // 17 work groups need 272 entries, which round up to 512.
    return static_cast<std::uint32_t>((entries + 255) / 256 * 256);
}

std::array<std::byte, 16> radix_params_bytes(const RadixParams& params) {
    const std::uint32_t fields[4] = {params.n, params.shift, params.num_wg, params.hist_len};
    std::array<std::byte, 16> bytes{};
    for (std::size_t f = 0; f < 4; ++f) {
        // Shifting the bytes out makes the order little-endian on any host.
        for (std::size_t b = 0; b < 4; ++b)
            bytes[f * 4 + b] = static_cast<std::byte>((fields[f] >> (8 * b)) & 0xFFu);
    }
    return bytes;
}

Result<std::vector<gpu::BufferRef>> create_radix_digit_params(gpu::Device& device, gpu::Queue& queue, std::uint32_t n,
                                                              std::uint32_t num_wg, std::uint32_t hist_len,
                                                              PassRange passes) {
    std::vector<gpu::BufferRef> buffers;
    // The last default pass, 7, gets shift 28. An empty range yields no buffers.
    for (std::uint32_t pass = passes.begin; pass < passes.end; ++pass) {
        TESK_TRY_ASSIGN(gpu::BufferRef buffer, gpu::uniform_buffer(device, "radixDigitParams", 16));
        const auto bytes = radix_params_bytes(RadixParams{n, 4 * pass, num_wg, hist_len});
        TESK_TRY(queue.write_buffer(buffer, 0, bytes));
        buffers.push_back(std::move(buffer));
    }
    return buffers;
}

}  // namespace tesk::sim
