// The result of one chunk of steps: what the engine reports, what the plug-in's step frame
// carries to the page and what the page's engine module hands over. Plain data; any thread.
#pragma once

#include <cstdint>

namespace tesk::sim {

struct YarnSimStepResult {
    std::uint32_t steps_completed = 0;
    std::uint32_t total_steps = 0;
    double energy = 0;  // always the quiet NaN
    double max_displacement = 0;
    bool converged = false;
    std::uint32_t n_verts = 0;
    std::uint32_t n_segs = 0;
    double n_contacts = 0;
    std::uint64_t collision_overflow_entries = 0;
    std::uint32_t lbvh_stack_drop_entries = 0;
    std::uint32_t lbvh_refit_incomplete_entries = 0;
};

}  // namespace tesk::sim
