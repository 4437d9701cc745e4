// Step frames: the raw answer of `step`. A little-endian header laid out by the one layout
// table the page's decoder reads too (step_frame_layout.json: seq, the engine's step result,
// the contents kind, chunkMs), then f32 payload: for positions and orientations x, y, z per
// vertex then a quaternion per segment, for render data ten values per vertex.
// Pure; called on the simulation's worker thread.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "sim/step_result.h"
#include "tesk/result.h"
#include "wire/step_frame_layout.h"

namespace tesk::yarn_sim {

// The simulation's lists after the chunk.
struct FrameLists {
    std::span<const float> positions;     // 4 per vertex (x, y, z, unused)
    std::span<const float> orientations;  // 4 per segment
    // Present once render output is set up and a chunk has produced it: 10 per vertex.
    std::optional<std::span<const float>> render_vert_data;
};

// The floats as little-endian bytes, 4 each: the read-backs' answers.
std::vector<std::uint8_t> float_bytes(std::span<const float> values);

// The frame, or the text of a broken expectation (the two consistency stops), which ends
// the worker as a fault.
Result<std::vector<std::uint8_t>> pack_step_frame(std::uint32_t seq, const sim::YarnSimStepResult& result,
                                                  double chunk_ms, const FrameLists& lists);

}  // namespace tesk::yarn_sim
