// The settle's eight status words as the host reads them: the result of a step, or the
// error the passes raised. Pure; any thread.
#pragma once

#include <cstdint>
#include <span>

#include "errors/sim_result.h"

namespace tesk::sim {

inline constexpr std::size_t k_status_words = 8;
inline constexpr std::uint64_t k_status_bytes = 4 * k_status_words;

// Word indices.
enum StatusWord : std::size_t {
    status_frames = 0,
    status_done = 1,
    status_error = 2,
    status_error_node = 3,
    status_max_disp = 4,
    status_converged = 5,
    status_contacts = 6,
    status_most_contacts = 7,
};

// Error codes the passes raise.
enum RelaxErrorCode : std::uint32_t {
    error_singular = 1,
    error_stack_frame = 2,
    error_not_finite = 3,
    error_contact_overflow = 4,
    error_gather_too_wide = 5,  // a cloth quad's gather would walk more than k_gather_cell_cap cells
};

// GATHER_CELL_CAP of relax_gather.wgsl, which the sentence of error 5 names.
inline constexpr std::uint32_t k_gather_cell_cap = 32768;

struct RelaxResult {
    std::uint32_t frames = 0;
    float displacement = 0;  // the last frame's largest squared node move
    std::uint32_t contacts = 0;
    std::uint32_t most_contacts = 0;
    bool done = false;
    bool converged = false;

    bool operator==(const RelaxResult&) const = default;
};

// Whether the settle has stopped: done, or an error raised.
bool settle_stopped(std::span<const std::uint32_t> words);

// The result, or the plain error of the first error raised; pool is the settle's contact
// pool size, named by the overflow sentence. Fewer than eight words is a fault.
SimResult<RelaxResult> status_result(std::span<const std::uint32_t> words, std::uint64_t pool);

}  // namespace tesk::sim
