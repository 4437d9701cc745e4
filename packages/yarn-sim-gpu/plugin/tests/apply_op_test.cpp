// Settings ops on a simulation's SimSettings: the derived distances stay in step whatever
// the order of the ops, and only the contact thickness scale refuses.
#include <gtest/gtest.h>

#include <cmath>

#include "lib/apply_op.h"

namespace tesk::yarn_sim {
namespace {

// Only the kind and the number vary; the flag stays false and both lists stay empty, so an op that
// carries a switch or arrays has to build its SettingChange itself.
SettingChange number_op(OpKind kind, double value) { return SettingChange{kind, value, false, {}, {}}; }

// Recomputes the three derived distances from the settings they depend on. Run after each op, it
// catches a setter that writes its own field but leaves a distance computed from the old value.
void expect_invariants(const sim::SimSettings& s) {
    EXPECT_DOUBLE_EQ(s.contact_radius, s.hard_core_fraction * s.max_radius);
    EXPECT_DOUBLE_EQ(s.barrier_base, 2 * (1 - s.hard_core_fraction) * s.max_radius);
    EXPECT_DOUBLE_EQ(s.barrier_thickness, s.barrier_multiplier * s.barrier_base);
}

// Both ops feed barrier_thickness, so whichever comes second must work from what the first one
// stored. The loop runs the two orders from fresh settings and expects the same end state.
TEST(ApplySetting, DerivedDistancesAgreeInEitherOrder) {
    const SettingChange fraction = number_op(OpKind::set_hard_core_fraction, 0.25);
    const SettingChange multiplier = number_op(OpKind::set_barrier_thickness_multiplier, 2);
    for (const bool fraction_first : {true, false}) {
        sim::SimSettings s = sim::initial_settings(0.5, 0.1, 1);
        expect_invariants(s);
        ASSERT_TRUE(apply_setting(s, fraction_first ? fraction : multiplier));
        expect_invariants(s);
        ASSERT_TRUE(apply_setting(s, fraction_first ? multiplier : fraction));
        expect_invariants(s);
        // With a largest radius of 0.5 and a fraction of 0.25, the contact radius is 0.25 * 0.5 =
        // 0.125, the barrier base is 2 * 0.75 * 0.5 = 0.75, and the multiplier 2 makes the
        // thickness 1.5.
        EXPECT_EQ(s.contact_radius, 0.125);
        EXPECT_EQ(s.barrier_base, 0.75);
        EXPECT_EQ(s.barrier_thickness, 1.5);
    }
}

TEST(ApplySetting, EachOpWritesItsFieldAndNoOther) {
    sim::SimSettings s = sim::initial_settings(0.5, 0.1, 1);
    // The largest u32, which a double holds exactly, so it must come back unchanged.
    ASSERT_TRUE(apply_setting(s, number_op(OpKind::set_total_steps, 4294967295.0)));
    ASSERT_TRUE(apply_setting(s, number_op(OpKind::set_timestep, -0.001)));  // no sense check
    ASSERT_TRUE(apply_setting(s, number_op(OpKind::set_num_iterations, 3)));
    ASSERT_TRUE(apply_setting(s, number_op(OpKind::set_detection_period, 0)));
    ASSERT_TRUE(apply_setting(s, number_op(OpKind::set_detection_scaler, 1)));  // the step checks it
    ASSERT_TRUE(apply_setting(s, SettingChange{OpKind::set_collisions_enabled, 0, false, {}, {}}));
    EXPECT_EQ(s.total_steps, 4294967295u);
    EXPECT_EQ(s.h, -0.001);
    EXPECT_EQ(s.last_h, 0.0004);  // the size of the last step run
    EXPECT_EQ(s.num_iterations, 3u);
    EXPECT_EQ(s.detection_period, 0u);
    EXPECT_EQ(s.detection_scaler, 1.0);
    EXPECT_FALSE(s.collisions_enabled);
    // No op above touches the drag, so it must still have its initial value.
    EXPECT_EQ(s.drag, 0.2);
    expect_invariants(s);
}

TEST(ApplySetting, ContactThicknessScaleOutsideItsRangeWritesNothing) {
    sim::SimSettings s = sim::initial_settings(0.5, 0.1, 1);
    // 1 is the inclusive top of the range. The 0.25 stored next differs from it and from every
    // refused value, so the last check can tell that no refusal wrote anything.
    ASSERT_TRUE(apply_setting(s, number_op(OpKind::set_collision_radius_scale, 1)));
    ASSERT_TRUE(apply_setting(s, number_op(OpKind::set_collision_radius_scale, 0.25)));
    const struct {
        double value;
        const char* text;
    } refused[] = {
        {1.5, "The contact thickness scale is 1.5; it must be above 0 and at most 1."},
        {0, "The contact thickness scale is 0; it must be above 0 and at most 1."},
        {-1, "The contact thickness scale is -1; it must be above 0 and at most 1."},
    };
    for (const auto& c : refused) {
        const auto result = apply_setting(s, number_op(OpKind::set_collision_radius_scale, c.value));
        ASSERT_FALSE(result);
        EXPECT_FALSE(result.error().is_fault());
        EXPECT_EQ(result.error().message(), c.text);
    }
    // NaN fails every ordered comparison, so a range check written as "too low or too high" would
    // let it through.
    EXPECT_FALSE(apply_setting(s, number_op(OpKind::set_collision_radius_scale, std::nan(""))));
    EXPECT_EQ(s.radius_scale, 0.25);
}

}  // namespace
}  // namespace tesk::yarn_sim
