// The records the page reads, against golden bytes that the page's own test decodes too
// (tests/fixtures/golden_records.json): the step frames as packed here, and the create
// command's init as the page encodes it.
#include <gtest/gtest.h>

#include <fstream>
#include <iterator>

#include "wire/sim_init.h"
#include "wire/step_frame.h"

namespace tesk::yarn_sim {
namespace {

// Parsed afresh on each call and returned by value. A missing or broken file makes the parse
// throw, which fails the test that asked for it.
nlohmann::json golden() {
    std::ifstream in(TESK_GOLDEN_RECORDS);
    return nlohmann::json::parse(in);
}

// High half first and in lower case, so the byte 0x3F becomes "3f"; the golden text must be
// written the same way.
std::string hex_of(const std::vector<std::uint8_t>& bytes) {
    static const char* digits = "0123456789abcdef";
    std::string text;
    for (const std::uint8_t byte : bytes) {
        text += digits[byte >> 4];
        text += digits[byte & 15];
    }
    return text;
}

// Each key is read with at(), which throws when it is absent, so a fixture lacking a field fails
// the test instead of comparing a default.
sim::YarnSimStepResult result_of(const nlohmann::json& r) {
    sim::YarnSimStepResult result;
    result.steps_completed = r.at("steps_completed");
    result.total_steps = r.at("total_steps");
    result.energy = r.at("energy");
    result.max_displacement = r.at("max_displacement");
    result.converged = r.at("converged");
    result.n_verts = r.at("n_verts");
    result.n_segs = r.at("n_segs");
    result.n_contacts = r.at("n_contacts");
    result.collision_overflow_entries = r.at("collision_overflow_entries");
    result.lbvh_stack_drop_entries = r.at("lbvh_stack_drop_entries");
    result.lbvh_refit_incomplete_entries = r.at("lbvh_refit_incomplete_entries");
    return result;
}

TEST(GoldenRecords, StepFramesPackToTheGoldenBytes) {
    // Held by value because at() returns a reference into the temporary document, which is gone at
    // the end of this statement.
    const nlohmann::json frames = golden().at("stepFrames");
    // Without the count, an emptied fixture would skip the loop and pass.
    ASSERT_EQ(frames.size(), 2u);
    for (const nlohmann::json& frame : frames) {
        const std::vector<float> positions = frame.at("positions");
        const std::vector<float> orientations = frame.at("orientations");
        // Declared outside the branch because the lists only hold spans: the vector has to live
        // until the frame is packed.
        std::vector<float> render;
        FrameLists lists{positions, orientations, std::nullopt};
        if (frame.contains("renderVertData")) {
            render = frame.at("renderVertData").get<std::vector<float>>();
            lists.render_vert_data = std::span<const float>(render);
        }
        auto packed = pack_step_frame(frame.at("seq"), result_of(frame.at("result")), frame.at("chunkMs"), lists);
        ASSERT_TRUE(packed) << packed.error().message();
        EXPECT_EQ(hex_of(packed.value()), frame.at("bytes").get<std::string>()) << frame.at("seq");
    }
}

// The fixture holds one init twice, as the encoded record and as plain values. Decoding the first
// must give the second, field by field.
TEST(GoldenRecords, ThePagesInitDecodesToItsValues) {
    const nlohmann::json init = golden().at("simInit");
    auto decoded = decode_sim_init(init.at("wire"));
    ASSERT_TRUE(decoded) << decoded.error().message();
    const sim::YarnSimInit& value = decoded.value();
    const nlohmann::json& page = init.at("page");
    // Checked against a constant, not against the page's values.
    EXPECT_EQ(value.rest_curvature, sim::RestCurvature::straight);
    // Reading the JSON numbers as f32 rounds the expected values to the precision of the decoded
    // lists, so exact equality is a fair test.
    EXPECT_EQ(value.positions, page.at("positions").get<std::vector<float>>());
    EXPECT_EQ(value.curve_lengths, page.at("curveLengths").get<std::vector<std::uint32_t>>());
    EXPECT_EQ(value.pinned_indices, page.at("pinnedIndices").get<std::vector<std::uint32_t>>());
    EXPECT_EQ(value.radii_per_curve, page.at("radiiPerCurve").get<std::vector<float>>());
    EXPECT_EQ(value.kss_per_curve, page.at("kssPerCurve").get<std::vector<float>>());
    EXPECT_EQ(value.kbt_per_curve, page.at("kbtPerCurve").get<std::vector<float>>());
    EXPECT_EQ(value.friction_per_curve, page.at("frictionPerCurve").get<std::vector<float>>());
    EXPECT_EQ(value.tension_per_curve, page.at("tensionPerCurve").get<std::vector<float>>());
    EXPECT_EQ(value.linear_density_per_curve, page.at("linearDensityPerCurve").get<std::vector<float>>());
    EXPECT_EQ(value.rest_scale, page.at("restScale").get<std::vector<float>>());
    // First makes sure the fixture still covers the null case, then that a null list decodes to an
    // empty one.
    EXPECT_TRUE(page.at("restScaleMin").is_null());
    EXPECT_TRUE(value.rest_scale_min.empty());
    // These two are compared as doubles, so a decoder that passed them through f32 would fail on a
    // value f32 cannot hold.
    EXPECT_EQ(value.k_friction, page.at("kFriction").get<double>());
    EXPECT_EQ(value.mass_inflation, page.at("massInflation").get<double>());
}

}  // namespace
}  // namespace tesk::yarn_sim
