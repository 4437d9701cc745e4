// The settle on a real Vulkan driver: small nets stepped to convergence, to the frame cap
// and to each error the passes raise, and read back.
#include <cmath>
#include <limits>
#include <memory>

#include "relax/settle.h"
#include "relax_net_writer.h"
#include "vulkan_test_support.h"

namespace tesk::sim {
namespace {

using gpu::testing::VulkanTest;
using relax::RelaxNet;

// Every constant 1, with a tolerance no frame meets unless the net is at rest.
RelaxNet base_net(std::vector<relax::Point3> start, float thickness) {
    RelaxNet net = relax::testing::one_node_net();
    net.start = std::move(start);
    net.masses.assign(net.start.size(), 1.0f);
    net.node_thicknesses.assign(net.start.size(), thickness);
    net.constants.tolerance = 1e-12f;
    net.max_frames = 5000;
    return net;
}

// Two nodes 2 apart on a spring of rest length 1.
RelaxNet two_node_spring(float stiffness) {
    RelaxNet net = base_net({{0, 0, 0}, {2, 0, 0}}, 0.5f);
    net.springs = {{0, 1}};
    net.spring_rests = {1};
    net.constants.k_stretch = stiffness;
    return net;
}

// A unit square cloth quad at z = 0 on heavy corners, and a node lying inside its
// thickness at height 0.05.
RelaxNet node_in_cloth(std::size_t quads) {
    RelaxNet net = base_net({{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0}, {0.5f, 0.5f, 0.05f}}, 0.2f);
    net.masses = {1e6f, 1e6f, 1e6f, 1e6f, 1};
    net.quads.assign(quads, {0, 1, 2, 3});
    net.rest_areas.assign(quads, 1.0f);
    net.quad_thicknesses.assign(quads, 0.2f);
    net.cloth_quads = static_cast<std::uint32_t>(quads);
    net.constants.k_contact = 10;
    net.constants.reference_thickness = 0.2f;
    net.sweeps_per_frame = 2;
    return net;
}

class Settle : public VulkanTest {
protected:
    std::unique_ptr<SettleState> create(const RelaxNet& net) {
        auto settle = create_settle(device(), MemoryTier::default_tier, net);
        EXPECT_TRUE(settle.ok()) << (settle.ok() ? "" : settle.error().message());
        if (!settle.ok())
            throw std::runtime_error(settle.error().message());
        return std::move(settle).value();
    }

    RelaxResult step(SettleState& settle, std::uint32_t frames) {
        auto result = settle_step(settle, frames);
        EXPECT_TRUE(result.ok()) << (result.ok() ? "" : result.error().message());
        if (!result.ok())
            throw std::runtime_error(result.error().message());
        return result.value();
    }

    std::string error_of(SettleState& settle, std::uint32_t frames) {
        auto result = settle_step(settle, frames);
        EXPECT_FALSE(result.ok());
        if (result.ok())
            return {};
        EXPECT_FALSE(result.error().is_fault()) << result.error().message();
        return result.error().message();
    }

    std::vector<float> positions(SettleState& settle) {
        auto read = settle_positions(settle);
        EXPECT_TRUE(read.ok()) << (read.ok() ? "" : read.error().message());
        return read.ok() ? std::move(read).value() : std::vector<float>{};
    }
};

TEST_F(Settle, ASpringRelaxesToItsRestAndThenRepeatsItsAnswer) {
    auto settle = create(two_node_spring(1));
    const RelaxResult fresh = step(*settle, 0);
    EXPECT_EQ(fresh, RelaxResult{});

    const RelaxResult done = step(*settle, 1000);
    EXPECT_TRUE(done.done);
    EXPECT_TRUE(done.converged);
    EXPECT_GT(done.frames, 1u);
    EXPECT_LT(done.frames, 1000u);
    EXPECT_LT(done.displacement, 1e-12f);
    EXPECT_EQ(done.contacts, 0u);
    EXPECT_EQ(done.most_contacts, 0u);

    const std::vector<float> at_rest = positions(*settle);
    ASSERT_EQ(at_rest.size(), 8u);
    EXPECT_NEAR(at_rest[4] - at_rest[0], 1.0f, 1e-3f);
    EXPECT_EQ(at_rest[3], 0.5f);  // the fourth float is the thickness
    EXPECT_EQ(at_rest[7], 0.5f);

    // Frames after the stop change nothing, however many are asked for.
    EXPECT_EQ(step(*settle, 10), done);
    EXPECT_EQ(step(*settle, std::numeric_limits<std::uint32_t>::max()), done);
    EXPECT_EQ(positions(*settle), at_rest);
    settle_destroy(std::move(settle));
}

TEST_F(Settle, AClothGridConverges) {
    RelaxNet net = relax::testing::cloth_net(6, 6);
    for (relax::Point3& p : net.start) {
        p[0] *= 1.1f;
        p[2] = 0.05f * p[1];
    }
    net.stacks.clear();  // a stack pulls its loop across the sheet, which a flat grid resists
    net.stack_offsets.clear();
    net.sweeps_per_frame = 4;
    net.constants.frame_step = 3;
    net.constants.tolerance = 1e-8f;
    net.max_frames = 2000;
    auto settle = create(net);
    const RelaxResult done = step(*settle, 2000);
    EXPECT_TRUE(done.converged) << done.frames << " frames, displacement " << done.displacement;
    EXPECT_EQ(step(*settle, 64), done);
}

TEST_F(Settle, AStackHoldsItsLoopAtTheOffsetAlongTheFrameNormal) {
    // Heavy frame and base; the loop starts 1 above the base and is held 0.5 above it.
    RelaxNet net = base_net({{0.3f, 0.3f, 1}, {0.3f, 0.3f, 0}, {0, 0, 0}, {1, 0, 0}, {0, 1, 0}}, 0.5f);
    net.masses = {1, 1e6f, 1e6f, 1e6f, 1e6f};
    net.stacks = {{0, 1, 2, 3, 4}};
    net.stack_offsets = {0.5f};
    net.constants.lift_speed = 0;  // at the full offset from the first frame
    net.sweeps_per_frame = 4;
    auto settle = create(net);
    EXPECT_TRUE(step(*settle, 2000).converged);
    const std::vector<float> at_rest = positions(*settle);
    ASSERT_EQ(at_rest.size(), 20u);
    EXPECT_NEAR(at_rest[2] - at_rest[6], 0.5f, 1e-4f);
    EXPECT_NEAR(at_rest[0], 0.3f, 1e-4f);
}

TEST_F(Settle, TheFrameCapEndsTheSettle) {
    RelaxNet net = two_node_spring(1);
    net.max_frames = 5;
    auto settle = create(net);
    const RelaxResult first = step(*settle, 4);
    EXPECT_EQ(first.frames, 4u);
    EXPECT_FALSE(first.done);
    EXPECT_GT(first.displacement, 0.0f);
    const RelaxResult second = step(*settle, 4);
    EXPECT_EQ(second.frames, 5u);
    EXPECT_TRUE(second.done);
    EXPECT_FALSE(second.converged);

    // Long steps run in batches: every frame asked for runs, and the cap still ends it.
    net.max_frames = 150;
    net.constants.k_stretch = 1e-3f;  // far from rest for longer than the cap
    auto slow = create(net);
    EXPECT_EQ(step(*slow, 100).frames, 100u);
    const RelaxResult capped = step(*slow, 1000);
    EXPECT_EQ(capped.frames, 150u);
    EXPECT_TRUE(capped.done);
    EXPECT_FALSE(capped.converged);
}

TEST_F(Settle, ErrorsRaisedOnTheDeviceRepeat) {
    // A spring of stiffness -4 stretched to twice its rest cancels the inertia along it.
    auto singular = create(two_node_spring(-4));
    EXPECT_EQ(error_of(*singular, 3), "The fabric could not be settled: the solve at node 0 was singular.");
    EXPECT_EQ(error_of(*singular, 3), "The fabric could not be settled: the solve at node 0 was singular.");
    EXPECT_EQ(positions(*singular)[4], 2.0f);  // nothing was committed

    // A frame triangle of 1e-7 sides: not degenerate at the start, but below the sweep's
    // 1e-12 cross-product length.
    RelaxNet stack = base_net({{0, 0, 1}, {0, 0, 0.5f}, {0, 0, 0}, {1e-7f, 0, 0}, {0, 1e-7f, 0}}, 0.5f);
    stack.stacks = {{0, 1, 2, 3, 4}};
    stack.stack_offsets = {0.5f};
    auto collapsed = create(stack);
    EXPECT_EQ(error_of(*collapsed, 1), "The fabric could not be settled: a stack's frame collapsed at node 0.");

    // 400 quads on the same corners take the one free node 400 times; the pool holds 64 a node.
    auto crowded = create(node_in_cloth(400));
    EXPECT_EQ(error_of(*crowded, 2),
              "The fabric could not be settled: it lies on itself in more places than the settle holds (320 for "
              "this fabric; the last at node 4).");

    // A quad a million units wide with a reach of 0.002 would walk about 10^26 cells.
    RelaxNet wide = base_net({{0, 0, 0}, {1e6f, 0, 0}, {1e6f, 1e6f, 0}, {0, 1e6f, 0}}, 1e-3f);
    wide.quads = {{0, 1, 2, 3}};
    wide.rest_areas = {1e12f};
    wide.quad_thicknesses = {1e-3f};
    wide.cloth_quads = 1;
    wide.constants.reference_thickness = 1e-3f;
    auto far_flung = create(wide);
    EXPECT_EQ(error_of(*far_flung, 1),
              "The fabric could not be settled: a piece of its cloth at node 0 spans more than 32768 cells of "
              "the contact grid.");
}

// Every second colour's sweep writes the positions buffer directly; an error there must still
// leave the earlier colours' moves and nothing of the failing colour's.
TEST_F(Settle, AnErrorInALaterColourKeepsTheEarlierColoursAndNothingOfItsOwn) {
    // Springs 0-1 and 2-3 of stiffness -4 (colours: 0 and 2 first, then 1 and 3). Spring 0-1
    // sits at its rest, so node 0 stays put and node 1, of mass 4, meets a singular solve;
    // spring 2-3 is stretched, so heavy nodes 2 and 3 each move a little.
    RelaxNet net = base_net({{0, 0, 0}, {1, 0, 0}, {10, 0, 0}, {12, 0, 0}}, 0.5f);
    net.springs = {{0, 1}, {2, 3}};
    net.spring_rests = {1, 1};
    net.masses = {1e4f, 4, 1e4f, 1e4f};
    net.constants.k_stretch = -4;
    auto settle = create(net);
    EXPECT_EQ(error_of(*settle, 1), "The fabric could not be settled: the solve at node 1 was singular.");

    const std::vector<float> after = positions(*settle);
    ASSERT_EQ(after.size(), 16u);
    EXPECT_EQ(after[0], 0.0f);
    EXPECT_EQ(after[4], 1.0f);
    EXPECT_LT(after[8], 10.0f);   // the first colour's move is kept
    EXPECT_EQ(after[12], 12.0f);  // the failing colour's other node did not move
}

TEST_F(Settle, ANodeInsideAClothQuadEndsAtTheContactRest) {
    auto settle = create(node_in_cloth(1));
    const RelaxResult done = step(*settle, 5000);
    EXPECT_TRUE(done.converged) << done.frames << " frames";
    EXPECT_EQ(done.contacts, 1u);
    EXPECT_EQ(done.most_contacts, 1u);
    const std::vector<float> at_rest = positions(*settle);
    ASSERT_EQ(at_rest.size(), 20u);
    // The mean of the node's and the quad's thickness: 0.2 from the quad's plane.
    EXPECT_NEAR(at_rest[18] - at_rest[2], 0.2f, 1e-4f);
    EXPECT_NEAR(at_rest[16], 0.5f, 1e-4f);
}

}  // namespace
}  // namespace tesk::sim
