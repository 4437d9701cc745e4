#include "wire/step_frame.h"

#include <bit>

namespace tesk::yarn_sim {
namespace {

constexpr std::uint64_t k_exact_f64_limit = 9'007'199'254'740'992;  // 2^53

void put_u32(std::vector<std::uint8_t>& out, std::uint32_t value) {
    for (int shift = 0; shift < 32; shift += 8)
        out.push_back(static_cast<std::uint8_t>(value >> shift));
}

void put_u64(std::vector<std::uint8_t>& out, std::uint64_t value) {
    for (int shift = 0; shift < 64; shift += 8)
        out.push_back(static_cast<std::uint8_t>(value >> shift));
}

void put_f64(std::vector<std::uint8_t>& out, double value) { put_u64(out, std::bit_cast<std::uint64_t>(value)); }

void put_f32(std::vector<std::uint8_t>& out, float value) { put_u32(out, std::bit_cast<std::uint32_t>(value)); }

}  // namespace

std::vector<std::uint8_t> float_bytes(std::span<const float> values) {
    std::vector<std::uint8_t> bytes;
    bytes.reserve(values.size() * 4);
    for (float value : values)
        put_f32(bytes, value);
    return bytes;
}

std::variant<std::vector<std::uint8_t>, std::string> pack_step_frame(std::uint32_t seq, const StepResult& result,
                                                                     double chunk_ms, const FrameLists& lists) {
    if (result.collision_overflow_entries > k_exact_f64_limit)
        return "collision overflow count " + std::to_string(result.collision_overflow_entries) + " is not exact as f64";
    const bool render = lists.render_vert_data.has_value();
    const std::uint32_t kind = render ? 1 : 6;
    const std::uint64_t expected_floats = render ? 10 * std::uint64_t{result.n_verts}
                                                 : 3 * std::uint64_t{result.n_verts} + 4 * std::uint64_t{result.n_segs};
    std::vector<std::uint8_t> frame;
    frame.reserve(k_frame_header_bytes + 4 * expected_floats);
    for (std::uint32_t word : {seq, result.steps_completed, result.total_steps, result.n_verts, result.n_segs,
                               std::uint32_t{result.converged ? 1u : 0u}, result.lbvh_stack_drop_entries,
                               result.lbvh_refit_incomplete_entries, kind, 0u})
        put_u32(frame, word);
    for (double value : {result.energy, result.max_displacement, result.n_contacts,
                         static_cast<double>(result.collision_overflow_entries), chunk_ms})
        put_f64(frame, value);
    if (frame.size() != k_frame_header_bytes)
        return "frame header is " + std::to_string(frame.size()) + " bytes, expected " +
               std::to_string(k_frame_header_bytes);

    if (render) {
        for (float value : *lists.render_vert_data)
            put_f32(frame, value);
    } else {
        for (std::size_t vertex = 0; vertex + 4 <= lists.positions.size(); vertex += 4)
            for (std::size_t axis = 0; axis < 3; ++axis)
                put_f32(frame, lists.positions[vertex + axis]);
        for (float value : lists.orientations)
            put_f32(frame, value);
    }
    const std::uint64_t written = frame.size() - k_frame_header_bytes;
    if (written != 4 * expected_floats)
        return "frame payload is " + std::to_string(written) + " bytes, expected " +
               std::to_string(4 * expected_floats);
    return frame;
}

}  // namespace tesk::yarn_sim
