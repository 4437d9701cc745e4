/*
 * Checks how decode_sim_init turns the page's JSON into a YarnSimInit and what it says when it
 * refuses. Most tests start from the valid input of init_of, spoil one member, and compare the
 * whole message, so the wording is part of what is fixed here. Checks of form, such as presence,
 * list kind and encoding, come before checks of numeric range. Agreement between members, such as
 * list lengths against curveLengths, is not tested by the decoder and passes through.
 */
#include <gtest/gtest.h>

#include <limits>

#include "wire/sim_init.h"
#include "wire_fixtures.h"

namespace tesk::yarn_sim {
namespace {

using testing::f32s;
using testing::init_of;
using testing::u32s;

// Success gives "accepted", so input that should have been refused shows up as a readable
// mismatch.
std::string refusal(const nlohmann::json& init) {
    auto decoded = decode_sim_init(init);
    return decoded ? "accepted" : decoded.error().message();
}

// Takes the input by value, so the shared valid input stays intact and calls can be nested to
// spoil two members at once.
nlohmann::json with(nlohmann::json init, const char* key, nlohmann::json value) {
    init[key] = std::move(value);
    return init;
}

nlohmann::json without(nlohmann::json init, const char* key) {
    init.erase(key);
    return init;
}

TEST(SimInit, DecodesEveryMemberInItsKind) {
    // Curves of 2 and 1 nodes make 3 nodes, hence nine position values and three restScaleMin
    // entries below.
    nlohmann::json init = init_of({2, 1});
    init["restScaleMin"] = f32s({0.25f, 0.5f, 0.75f});
    // A member the decoder does not know must not cause a refusal.
    init["note"] = "ignored";
    auto decoded = decode_sim_init(init);
    ASSERT_TRUE(decoded) << decoded.error().message();
    const sim::YarnSimInit& value = decoded.value();
    EXPECT_EQ(value.rest_curvature, sim::RestCurvature::straight);
    EXPECT_EQ(value.positions, (std::vector<float>{0, 0, 0, 1, 0, 0, 0, 1, 0}));
    EXPECT_EQ(value.curve_lengths, (std::vector<std::uint32_t>{2, 1}));
    EXPECT_TRUE(value.rest_scale.empty());
    EXPECT_EQ(value.rest_scale_min, (std::vector<float>{0.25f, 0.5f, 0.75f}));
    EXPECT_EQ(value.k_friction, 1.0);
    EXPECT_EQ(value.mass_inflation, 1.5);
    EXPECT_EQ(decode_sim_init(with(init, "restCurvature", "baked")).value().rest_curvature, sim::RestCurvature::baked);
}

TEST(SimInit, RefusesInTableOrderWithTheMemberNamed) {
    // One curve of two nodes, the valid base that most rows alter.
    const nlohmann::json good = init_of({2});
    const std::string p = "The simulation's input ";
    // Null or an array in place of the whole input reads as having no members, so the first
    // required one is reported missing. The row with both a bad restCurvature and no positions
    // shows that restCurvature is judged first. Kind names must match in case, and a missing
    // member is told apart from one that is null. Among the data rows, six characters lack their
    // padding, and eight decode to 6 bytes, which is not a multiple of 4.
    const struct {
        nlohmann::json init;
        std::string message;
    } cases[] = {
        {nullptr, p + "restCurvature is missing."},
        {nlohmann::json::array(), p + "restCurvature is missing."},
        {with(without(good, "positions"), "restCurvature", "curved"),
         "The yarn's rest shape is \"curved\"; it must be \"baked\" or \"straight\"."},
        {with(good, "restCurvature", 1), "The yarn's rest shape is 1; it must be \"baked\" or \"straight\"."},
        {with(good, "restCurvature", "Straight "),
         "The yarn's rest shape is \"Straight \"; it must be \"baked\" or \"straight\"."},
        {without(good, "positions"), p + "positions is missing."},
        {with(good, "positions", {1, 2, 3}), p + "positions must be a list of numbers."},
        {with(good, "kssPerCurve", nullptr), p + "kssPerCurve must be a list of numbers."},
        {with(good, "curveLengths", f32s({2})),
         p + "curveLengths is a list of kind Float32Array; it must be of kind Uint32Array."},
        {with(good, "positions", {{"$t", "float32array"}, {"$b64", ""}}),
         p + "positions is a list of kind float32array; it must be of kind Float32Array."},
        {with(good, "positions", {{"$t", "Float32Array"}}), p + "positions has no data."},
        {with(good, "positions", {{"$t", "Float32Array"}, {"$b64", "AAAA\nAAAA"}}),
         p + "positions could not be decoded: Invalid symbol 10, offset 4."},
        {with(good, "positions", {{"$t", "Float32Array"}, {"$b64", "AAAAAA"}}),
         p + "positions could not be decoded: Invalid padding."},
        {with(good, "positions", {{"$t", "Float32Array"}, {"$b64", "AAAAAAAA"}}),
         p + "positions is 6 bytes long; it must be a whole number of 4-byte values."},
        {with(good, "restScale", nlohmann::json::object()), p + "restScale must be a list of numbers."},
        {with(good, "pinnedIndices", f32s({})),
         p + "pinnedIndices is a list of kind Float32Array; it must be of kind Uint32Array."},
        {with(good, "kFriction", "2"), p + "kFriction is \"2\"; it must be a number."},
        {with(good, "kFriction", nullptr), p + "kFriction is null; it must be a number."},
        {without(good, "massInflation"), p + "massInflation is missing."},
    };
    // The input is printed on failure because the rows have no names.
    for (const auto& c : cases)
        EXPECT_EQ(refusal(c.init), c.message) << c.init.dump();
}

TEST(SimInit, RefusesNonFiniteAndOutOfRangePhysicsNamingTheFieldAndValue) {
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();
    // Positions in the messages count from 0 through the flat list, so 6 is the x of the third
    // node. Limits differ in whether they include their ends: a linear density of 0 is refused,
    // while the bending value kbtPerCurve may be 0, and restScaleMin must stay below 1. The float
    // 1e30 is written out with its shortest digits padded by zeros, not as its exact binary value.
    const struct {
        const char* member;
        nlohmann::json value;
        std::string message;
    } cases[] = {
        {"positions", f32s({0, 0, 0, 1, 0, 0, nan, 0, 0}),
         "The simulation's input positions holds NaN at 6; it must be a finite number from -1000000 to 1000000."},
        {"positions", f32s({0, 0, 0, 1, 0, 0, 1e30f, 0, 0}),
         "The simulation's input positions holds 1000000000000000000000000000000 at 6; it must be a finite number "
         "from -1000000 to 1000000."},
        {"kssPerCurve", f32s({-1}),
         "The simulation's input kssPerCurve holds -1 at 0; it must be a finite number above 0 and at most "
         "1000000000."},
        {"kbtPerCurve", f32s({inf}),
         "The simulation's input kbtPerCurve holds inf at 0; it must be a finite number from 0 to 1000000."},
        {"linearDensityPerCurve", f32s({0}),
         "The simulation's input linearDensityPerCurve holds 0 at 0; it must be a finite number above 0 and at most "
         "1000."},
        {"linearDensityPerCurve", f32s({nan}),
         "The simulation's input linearDensityPerCurve holds NaN at 0; it must be a finite number above 0 and at "
         "most 1000."},
        {"frictionPerCurve", f32s({-inf}),
         "The simulation's input frictionPerCurve holds -inf at 0; it must be a finite number from 0 up."},
        {"tensionPerCurve", f32s({nan}),
         "The simulation's input tensionPerCurve holds NaN at 0; it must be a finite number from 0 to 0.95."},
        {"restScaleMin", f32s({0.2f, 1, 0.2f}),
         "The simulation's input restScaleMin holds 1 at 1; it must be a finite number above 0 and below 1."},
        {"kFriction", -0.5, "The simulation's input kFriction is -0.5; it must be a finite number from 0 to 10000000."},
        {"massInflation", 0, "The simulation's input massInflation is 0; it must be a finite number above 0."},
    };
    for (const auto& c : cases) {
        // Each row gets a fresh input with one curve of three nodes, so per-curve lists hold one
        // value and per-node lists hold three.
        nlohmann::json init = init_of({3});
        init[c.member] = c.value;
        EXPECT_EQ(refusal(init), c.message) << c.member;
    }
    // Form comes first: a list of the wrong kind is refused as such, whatever its numbers.
    nlohmann::json init = init_of({3});
    // The value 0 would also be out of range, and kFriction is negative too, but the wrong list
    // kind is what gets reported.
    init["kssPerCurve"] = u32s({0});
    init["kFriction"] = -1;
    EXPECT_EQ(refusal(init),
              "The simulation's input kssPerCurve is a list of kind Uint32Array; it must be of kind "
              "Float32Array.");
}

// Three radii for one curve and a pinned index of 99 among five nodes are both accepted, because
// each member is well formed when taken alone.
TEST(SimInit, ChecksFormOnly) {
    nlohmann::json init = init_of({5});
    init["radiiPerCurve"] = f32s({1, 2, 3});  // disagrees with curveLengths: the engine's to refuse
    // A JSON integer is accepted for a number member and decodes to 2.0.
    init["kFriction"] = 2;
    init["pinnedIndices"] = u32s({99});
    auto decoded = decode_sim_init(init);
    ASSERT_TRUE(decoded);
    EXPECT_EQ(decoded.value().k_friction, 2.0);
}

}  // namespace
}  // namespace tesk::yarn_sim
