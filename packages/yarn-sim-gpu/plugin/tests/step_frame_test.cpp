/*
 * Packs hand-made step results and float lists into binary frames, then reads fields back at fixed
 * byte offsets. A frame is an 80-byte header followed by its payload, and the word at offset 32
 * tells which payload it is: positions with quaternions, or render data alone. The last test gives
 * lists and counts that do not fit together and checks the refusal texts.
 */
#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstring>
#include <limits>

#include "wire/step_frame.h"

namespace tesk::yarn_sim {
namespace {

// Copies the bytes out, since an offset need not be aligned for T. Nothing checks the range:
// offset + sizeof(T) must stay within the frame.
template <typename T>
T at(const std::vector<std::uint8_t>& bytes, std::size_t offset) {
    T value{};
    std::memcpy(&value, bytes.data() + offset, sizeof(T));
    return value;
}

sim::YarnSimStepResult result_of(std::uint32_t verts, std::uint32_t segs) {
    sim::YarnSimStepResult result;
    result.steps_completed = 10;
    result.total_steps = 100;
    result.n_verts = verts;
    result.n_segs = segs;
    result.converged = true;
    result.lbvh_stack_drop_entries = 3;
    // NaN shows that a value which is not a number still gets through packing.
    result.energy = std::numeric_limits<double>::quiet_NaN();
    result.max_displacement = 0.25;
    result.n_contacts = 7;
    result.collision_overflow_entries = 9'007'199'254'740'992;  // 2^53 passes
    return result;
}

TEST(StepFrame, KindSixHoldsXyzThenQuaternions) {
    const std::vector<float> positions(100 * 4, 1.0f), orientations(98 * 4, 2.0f);
    auto packed = pack_step_frame(4294967295u, result_of(100, 98), 1.5, {positions, orientations, std::nullopt});
    ASSERT_TRUE(packed);
    const auto& frame = packed.value();
    // 80 header bytes + 100 vertices * 12 + 98 segments * 16 = 2848; the fourth float of each
    // position is left out.
    ASSERT_EQ(frame.size(), 2848u);
    const std::uint32_t words[] = {4294967295u, 10, 100, 100, 98, 1, 3, 0, 6, 0};
    for (std::size_t i = 0; i < 10; ++i)
        EXPECT_EQ(at<std::uint32_t>(frame, 4 * i), words[i]) << i;
    // Compared as bits, because a NaN is never equal to itself.
    EXPECT_EQ(at<std::uint64_t>(frame, 40), 0x7FF8000000000000u);
    EXPECT_EQ(at<double>(frame, 48), 0.25);
    EXPECT_EQ(at<double>(frame, 64), 9007199254740992.0);
    EXPECT_EQ(at<double>(frame, 72), 1.5);
    // The last z ends at byte 1280, exactly where the first quaternion starts.
    EXPECT_EQ(at<float>(frame, 80 + 12 * 100 - 4), 1.0f);
    EXPECT_EQ(at<float>(frame, 80 + 12 * 100), 2.0f);
}

TEST(StepFrame, KindOneHoldsRenderDataOnly) {
    const std::vector<float> positions(100 * 4), orientations(98 * 4), render(100 * 10, 3.0f);
    auto packed = pack_step_frame(1, result_of(100, 98), 0, {positions, orientations, std::span<const float>(render)});
    const auto& frame = packed.value();
    // 80 + 100 vertices * 10 floats * 4 bytes = 4080, so positions and orientations add nothing
    // once render data is given.
    EXPECT_EQ(frame.size(), 4080u);
    EXPECT_EQ(at<std::uint32_t>(frame, 32), 1u);
}

TEST(StepFrame, StopsWhenItsInputsDisagree) {
    const std::vector<float> positions(3 * 4), orientations(2 * 4), short_list(4);
    sim::YarnSimStepResult overflowing = result_of(3, 2);
    // 2^53 + 1 is the first whole number a double cannot hold.
    overflowing.collision_overflow_entries = 9'007'199'254'740'993;
    EXPECT_EQ(pack_step_frame(1, overflowing, 0, {positions, orientations, std::nullopt}).error().message(),
              "collision overflow count 9007199254740993 is not exact as f64");
    // Three positions take 36 bytes and two quaternions 32, making 68; the short list supplies 16
    // of those 32, hence 52.
    EXPECT_EQ(pack_step_frame(1, result_of(3, 2), 0, {positions, short_list, std::nullopt}).error().message(),
              "frame payload is 52 bytes, expected 68");
    // With render data the payload should be 3 * 40 = 120 bytes, and four floats give 16.
    EXPECT_EQ(pack_step_frame(1, result_of(3, 2), 0, {positions, orientations, std::span<const float>(short_list)})
                  .error()
                  .message(),
              "frame payload is 16 bytes, expected 120");
}

}  // namespace
}  // namespace tesk::yarn_sim
