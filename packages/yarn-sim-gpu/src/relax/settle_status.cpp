/*
 * Decodes the status words for the host. settle_stopped is the quick test on raw words, and
 * status_result turns the same words into figures or a sentence for the user. Both check the word
 * count before indexing, and neither keeps state.
 */
#include "relax/settle_status.h"

#include <cstring>
#include <string>

namespace tesk::sim {

// A span that is too short counts as stopped, which also keeps the two index reads in range;
// status_result then reports the fault.
bool settle_stopped(std::span<const std::uint32_t> words) {
    return words.size() < k_status_words || words[status_done] != 0 || words[status_error] != 0;
}

SimResult<RelaxResult> status_result(std::span<const std::uint32_t> words, std::uint64_t pool) {
    if (words.size() < k_status_words) {
        return tesk::Error(ErrorKind::internal,
                           "the settle status has " + std::to_string(words.size()) + " words, not 8");
    }
    const std::string node = std::to_string(words[status_error_node]);
    const std::string settled = "The fabric could not be settled: ";
    // The error word is tested before the done word is looked at, so a raised error wins even when
    // done is set.
    switch (words[status_error]) {
        case 0:
            break;
        case error_singular:
            return plain_error(settled + "the solve at node " + node + " was singular.");
        case error_stack_frame:
            return plain_error(settled + "a stack's frame collapsed at node " + node + ".");
        case error_not_finite:
            return plain_error(settled + "node " + node + " left the finite numbers.");
        case error_contact_overflow:
            return plain_error(settled + "it lies on itself in more places than the settle holds (" +
                               std::to_string(pool) + " for this fabric; the last at node " + node + ").");
        case error_gather_too_wide:
            return relax_quad_too_wide(words[status_error_node], k_gather_cell_cap);
        default:
            return plain_error(settled + "the relax raised error " + std::to_string(words[status_error]) + " at node " +
                               node + ".");
    }
    RelaxResult result;
    result.frames = words[status_frames];
    // The word holds a float's bit pattern, so its bytes are copied; an assignment would convert
    // the integer's value instead.
    std::memcpy(&result.displacement, &words[status_max_disp], 4);
    result.contacts = words[status_contacts];
    result.most_contacts = words[status_most_contacts];
    result.done = words[status_done] != 0;
    result.converged = words[status_converged] != 0;
    return result;
}

}  // namespace tesk::sim
