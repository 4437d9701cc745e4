// Step frames: the raw answer of `step`. An 80-byte little-endian header (ten u32: seq,
// steps_completed, total_steps, n_verts, n_segs, converged, lbvh_stack_drop_entries,
// lbvh_refit_incomplete_entries, contents kind, 0; then five f64: energy, max_displacement,
// n_contacts, collision_overflow_entries, chunkMs), then f32 payload: kind 6 holds x, y, z
// per vertex then a quaternion per segment, kind 1 ten render values per vertex.
// Pure; called on the simulation's worker thread.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <variant>
#include <vector>

namespace tesk::yarn_sim {

inline constexpr std::size_t k_frame_header_bytes = 80;

// One chunk's results, as the engine reports them.
struct StepResult {
    std::uint32_t steps_completed = 0;
    std::uint32_t total_steps = 0;
    std::uint32_t n_verts = 0;
    std::uint32_t n_segs = 0;
    bool converged = false;
    std::uint32_t lbvh_stack_drop_entries = 0;
    std::uint32_t lbvh_refit_incomplete_entries = 0;
    double energy = 0;
    double max_displacement = 0;
    double n_contacts = 0;
    std::uint64_t collision_overflow_entries = 0;
};

// The simulation's lists after the chunk.
struct FrameLists {
    std::span<const float> positions;     // 4 per vertex (x, y, z, unused)
    std::span<const float> orientations;  // 4 per segment
    // Present once render output is set up and a chunk has produced it: 10 per vertex.
    std::optional<std::span<const float>> render_vert_data;
};

// The floats as little-endian bytes, 4 each: the read-backs' answers.
std::vector<std::uint8_t> float_bytes(std::span<const float> values);

// The frame, or the text of a broken expectation (the three consistency stops), which
// ends the worker as a fault.
std::variant<std::vector<std::uint8_t>, std::string> pack_step_frame(std::uint32_t seq, const StepResult& result,
                                                                     double chunk_ms, const FrameLists& lists);

}  // namespace tesk::yarn_sim
