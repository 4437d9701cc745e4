/*
 * Exercises check_relax_net by breaking a valid net in one way at a time and comparing the whole
 * error text. small_net supplies the baseline, with at least one element of each kind, so that
 * each rule has something to act on. Other tests cover values at the edge of what is allowed, the
 * order in which several faults are reported, and stack frames whose squared length overflows. A
 * passing net shows up as an empty string from check.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>

#include "net/relax_net_check.h"
#include "relax_net_writer.h"

namespace tesk::relax {
namespace {

using testing::one_node_net;

constexpr float inf = std::numeric_limits<float>::infinity();
// Not constexpr like inf, because std::nanf is not a constexpr function.
const float nan = std::nanf("");

// A small valid net with one element of every kind: nodes 0-4 around a unit square.
RelaxNet small_net() {
    RelaxNet net = one_node_net();
    net.start = {{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0}, {0.5f, 0.5f, 1}};
    net.masses.assign(5, 1);
    net.node_thicknesses.assign(5, 1);
    net.springs = {{0, 1}};
    net.spring_rests = {1};
    net.quads = {{0, 1, 2, 3}};
    net.rest_areas = {1};
    net.quad_thicknesses = {1};
    net.struts = {{0, 3, 4}};
    net.rest_bends = {0};
    net.strut_bend_stiffnesses = {0};
    // Nodes 0, 1 and 3 form the frame. Their edges (1, 0, 0) and (0, 1, 0) give a squared cross
    // product of 1, well clear of the degenerate case.
    net.stacks = {{4, 0, 0, 1, 3}};
    net.stack_offsets = {0.1f};
    // Each subset count equals the size of its list, the largest value allowed, so a case below
    // needs to raise one by just 1 to break the rule.
    net.strain_limited = 1;
    net.width_floored = 1;
    net.cloth_quads = 1;
    return net;
}

// An empty string cannot be mistaken for a failure, since the error texts of the check all begin
// with "relax net: ".
std::string check(const RelaxNet& net) {
    const auto result = check_relax_net(net);
    return result.ok() ? "" : result.error().message();
}

TEST(RelaxNetCheck, ValidNetsPass) {
    EXPECT_EQ(check(one_node_net()), "");
    EXPECT_EQ(check(small_net()), "");
    RelaxNet wedge = small_net();
    wedge.quads[0] = {0, 0, 2, 3};  // bl = br: a wedge
    EXPECT_EQ(check(wedge), "");
    RelaxNet edges = small_net();
    edges.masses[1] = 1e-45f;  // the smallest subnormal is positive
    // Rest bends, strut bend stiffnesses, stack offsets and compress_floor need only be finite, so
    // negative values and zero pass.
    edges.rest_bends[0] = -3;
    edges.strut_bend_stiffnesses[0] = -3;
    edges.constants.compress_floor = -1;
    edges.stack_offsets[0] = 0;
    EXPECT_EQ(check(edges), "");
}

TEST(RelaxNetCheck, EachRuleHasItsText) {
    // Each case pairs one change to a fresh small_net with the full text expected. The numbers
    // after "constant" are positions in the checker's two lists, not indices of the constants:
    // lift_speed is position 9 of the finite list and tolerance position 4 of the positive one,
    // where index 14 stands.
    const struct {
        std::function<void(RelaxNet&)> change;
        std::string text;
    } cases[] = {
        {[](RelaxNet& n) { n.start.clear(); }, "relax net: no nodes"},
        {[](RelaxNet& n) { n.masses.pop_back(); }, "relax net: 4 masses for 5 elements"},
        {[](RelaxNet& n) { n.node_thicknesses.push_back(1); }, "relax net: 6 node thicknesses for 5 elements"},
        {[](RelaxNet& n) { n.spring_rests.clear(); }, "relax net: 0 spring rests for 1 elements"},
        {[](RelaxNet& n) { n.quad_thicknesses.clear(); }, "relax net: 0 quad thicknesses for 1 elements"},
        {[](RelaxNet& n) { n.strut_bend_stiffnesses.clear(); }, "relax net: 0 strut bend stiffnesses for 1 elements"},
        {[](RelaxNet& n) { n.stack_offsets.push_back(0); }, "relax net: 2 stack offsets for 1 elements"},
        {[](RelaxNet& n) {
             // Node 4 exists and 9 does not; the text must still show both.
             n.springs[0] = {4, 9};
         },
         "relax net: spring 0 names a node past the 5 there are: [4, 9]"},
        {[](RelaxNet& n) { n.quads[0][3] = 5; }, "relax net: quad 0 names a node past the 5 there are: [0, 1, 2, 5]"},
        {[](RelaxNet& n) { n.stacks[0][0] = 4294967295u; },
         "relax net: stack 0 names a node past the 5 there are: [4294967295, 0, 0, 1, 3]"},
        {[](RelaxNet& n) { n.cloth_quads = 2; }, "relax net: 2 cloth quads of 1, 1 limited and 1 floored springs of 1"},
        {[](RelaxNet& n) { n.width_floored = 2; },
         "relax net: 1 cloth quads of 1, 1 limited and 2 floored springs of 1"},
        {[](RelaxNet& n) { n.start[1][2] = -inf; }, "relax net: start coordinate 5 is -inf"},
        {[](RelaxNet& n) { n.masses[2] = 0; }, "relax net: mass 2 must be positive, got 0"},
        {[](RelaxNet& n) { n.masses[0] = -0.0f; }, "relax net: mass 0 must be positive, got -0"},
        {[](RelaxNet& n) { n.masses[0] = nan; }, "relax net: mass 0 must be positive, got NaN"},
        {[](RelaxNet& n) { n.node_thicknesses[4] = inf; }, "relax net: node thickness 4 must be positive, got inf"},
        {[](RelaxNet& n) { n.spring_rests[0] = -0.1f; }, "relax net: spring rest 0 must be positive, got -0.1"},
        {[](RelaxNet& n) { n.rest_areas[0] = 0; }, "relax net: rest area 0 must be positive, got 0"},
        {[](RelaxNet& n) { n.quad_thicknesses[0] = 0; }, "relax net: quad thickness 0 must be positive, got 0"},
        {[](RelaxNet& n) { n.rest_bends[0] = inf; }, "relax net: rest bend 0 is inf"},
        {[](RelaxNet& n) { n.strut_bend_stiffnesses[0] = inf; }, "relax net: strut bend stiffness 0 is inf"},
        {[](RelaxNet& n) { n.stack_offsets[0] = nan; }, "relax net: stack offset 0 is NaN"},
        {[](RelaxNet& n) { n.constants.k_shear = 1e20f * 1e20f; }, "relax net: constant 1 is inf"},
        {[](RelaxNet& n) { n.constants.lift_speed = nan; }, "relax net: constant 9 is NaN"},
        {[](RelaxNet& n) { n.constants.tolerance = 0; }, "relax net: constant 4 must be positive, got 0"},
        {[](RelaxNet& n) { n.constants.frame_step = 0; }, "relax net: constant 3 must be positive, got 0"},
        {[](RelaxNet& n) {
             // reference_thickness stays valid, so row_height is the one reported. The expected
             // text is the short decimal padded with zeros, without an exponent, although the
             // nearest f32 to 1e20 is not exactly that number.
             n.constants.reference_thickness = 0.1f;
             n.constants.row_height = -1e20f;
         },
         "relax net: constant 2 must be positive, got -100000000000000000000"},
        {[](RelaxNet& n) {
             // 500 frames are valid; they are set to show that the text prints both limits when
             // only one is zero.
             n.sweeps_per_frame = 0;
             n.max_frames = 500;
         },
         "relax net: 0 sweeps and 500 frames at most"},
        {[](RelaxNet& n) { n.max_frames = 0; }, "relax net: 1 sweeps and 0 frames at most"},
        {[](RelaxNet& n) {
             // Two frame corners are the same node, so both edges are equal and their cross
             // product is 0.
             n.stacks[0] = {4, 0, 0, 1, 1};
         },
         "relax net: stack 0 has a degenerate frame at the start"},
        {[](RelaxNet& n) {
             // Moves node 3 onto the line through nodes 0 and 1: the edges (1, 0, 0) and (2, 0, 0)
             // are parallel, so distinct corners can be degenerate too.
             n.start[3] = {2, 0, 0};
         },
         "relax net: stack 0 has a degenerate frame at the start"},
    };
    for (const auto& c : cases) {
        RelaxNet net = small_net();
        c.change(net);
        EXPECT_EQ(check(net), c.text);
    }
}

TEST(RelaxNetCheck, OnlyTheFirstBrokenRuleIsReported) {
    RelaxNet net = small_net();
    net.masses[0] = 0;
    net.max_frames = 0;
    net.springs[0] = {0, 7};
    // The spring's index is checked in step 3, ahead of the mass in step 6 and the frame limit in
    // step 10.
    EXPECT_EQ(check(net), "relax net: spring 0 names a node past the 5 there are: [0, 7]");
    net.start.clear();
    // Clearing the nodes also leaves the masses at the wrong length and all indices out of range,
    // but the test for no nodes comes before those.
    EXPECT_EQ(check(net), "relax net: no nodes");
}

TEST(RelaxNetCheck, StacksAreCheckedOnTheirFrameOnly) {
    RelaxNet net = small_net();
    net.stacks[0][0] = 0;  // hung on its base: allowed
    net.stacks[0][1] = 0;
    EXPECT_EQ(check(net), "");
    // A squared length that overflows passes, and so does a NaN one (inf - inf), even for
    // corners on one line.
    RelaxNet huge = small_net();
    // 3e38 is still finite in f32, so the coordinates pass. The product of the two edges overflows
    // to infinity, which is above 0, and the frame is accepted.
    huge.start[1] = {3e38f, 0, 0};
    huge.start[3] = {0, 3e38f, 0};
    EXPECT_EQ(check(huge), "");
    RelaxNet not_a_number = small_net();
    // Both corners are the same point, so the two products for z are infinite and their difference
    // is NaN. NaN <= 0 is false, so the frame is not refused.
    not_a_number.start[1] = {3e38f, 3e38f, 0};
    not_a_number.start[3] = {3e38f, 3e38f, 0};
    EXPECT_EQ(check(not_a_number), "");
}

}  // namespace
}  // namespace tesk::relax
