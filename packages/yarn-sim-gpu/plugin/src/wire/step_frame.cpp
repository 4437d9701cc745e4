/*
 * Packs the result of a step into one byte buffer: a header of fixed size, then a payload of
 * 32-bit floats. Whether render vertex data is present decides which lists make up the payload,
 * and also how many floats the vertex and segment counts call for. The payload is written from the
 * lists as they are and measured afterwards, so a size that does not match the counts gives an
 * error in place of a frame.
 */
#include "wire/step_frame.h"

#include <bit>

namespace tesk::yarn_sim {
namespace {

namespace layout = frame_layout;

// Up to this value a double holds every whole number exactly; the next one, 9007199254740993,
// would be rounded.
constexpr std::uint64_t k_exact_f64_limit = 9'007'199'254'740'992;  // 2^53

// Appends the lowest byte first on any host: 1.0 has the bits 0x3F800000 and is written as 00 00
// 80 3F.
void put_f32(std::vector<std::uint8_t>& out, float value) {
    const auto bits = std::bit_cast<std::uint32_t>(value);
    for (int shift = 0; shift < 32; shift += 8)
        out.push_back(static_cast<std::uint8_t>(bits >> shift));
}

Error broken(std::string text) { return Error(ErrorKind::internal, std::move(text)); }

}  // namespace

std::vector<std::uint8_t> float_bytes(std::span<const float> values) {
    std::vector<std::uint8_t> bytes;
    bytes.reserve(values.size() * 4);
    for (float value : values)
        put_f32(bytes, value);
    return bytes;
}

Result<std::vector<std::uint8_t>> pack_step_frame(std::uint32_t seq, const sim::YarnSimStepResult& result,
                                                  double chunk_ms, const FrameLists& lists) {
    // The header carries this count as a double, so one that could be rounded is refused before
    // the cast below.
    if (result.collision_overflow_entries > k_exact_f64_limit)
        return broken("collision overflow count " + std::to_string(result.collision_overflow_entries) +
                      " is not exact as f64");
    const bool render = lists.render_vert_data.has_value();
    const layout::Contents contents = render ? layout::k_render_vert_data : layout::k_positions_and_orientations;
    // The counts are widened before multiplying, so a large mesh cannot wrap the product at 32
    // bits.
    const std::uint64_t expected_floats = contents.floats_per_vertex * std::uint64_t{result.n_verts} +
                                          contents.floats_per_segment * std::uint64_t{result.n_segs};
    // The buffer starts at the header's full size so that the header can be written in place; the
    // payload is then appended behind it.
    std::vector<std::uint8_t> frame(layout::k_header_bytes);
    frame.reserve(layout::k_header_bytes + 4 * expected_floats);
    layout::write_header(std::span<std::uint8_t, layout::k_header_bytes>(frame.data(), layout::k_header_bytes),
                         {
                             .seq = seq,
                             .steps_completed = result.steps_completed,
                             .total_steps = result.total_steps,
                             .n_verts = result.n_verts,
                             .n_segs = result.n_segs,
                             .converged = result.converged,
                             .lbvh_stack_drop_entries = result.lbvh_stack_drop_entries,
                             .lbvh_refit_incomplete_entries = result.lbvh_refit_incomplete_entries,
                             .contents = contents.kind,
                             .reserved = 0,
                             .energy = result.energy,
                             .max_displacement = result.max_displacement,
                             .n_contacts = result.n_contacts,
                             .collision_overflow_entries = static_cast<double>(result.collision_overflow_entries),
                             .chunk_ms = chunk_ms,
                         });
    if (render) {
        for (float value : *lists.render_vert_data)
            put_f32(frame, value);
    } else {
        // Positions come four floats to a vertex and only the first three are sent, so eight
        // floats become six. The bound stops before an incomplete last group, which keeps the
        // reads inside the list.
        for (std::size_t vertex = 0; vertex + 4 <= lists.positions.size(); vertex += 4)
            for (std::size_t axis = 0; axis < 3; ++axis)
                put_f32(frame, lists.positions[vertex + axis]);
        for (float value : lists.orientations)
            put_f32(frame, value);
    }
    const std::uint64_t written = frame.size() - layout::k_header_bytes;
    // Compares bytes with bytes, four to a float, and covers the payload as a whole.
    if (written != 4 * expected_floats)
        return broken("frame payload is " + std::to_string(written) + " bytes, expected " +
                      std::to_string(4 * expected_floats));
    return frame;
}

}  // namespace tesk::yarn_sim
