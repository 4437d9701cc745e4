// The simulation's host side on the fake device: creation's objects, counts and uniforms, the
// device size refusal, the per-step records, what a step records, and the chunk's result.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>

#include "fake_device.h"
#include "sim/render_vert.h"
#include "sim/simulation.h"
#include "sim/step.h"
#include "tiers/memory_tier.h"

namespace tesk::sim {
namespace {

using gpu::testing::FakeBuffer;
using gpu::testing::FakeDevice;
using gpu::testing::FakeOp;

// One yarn per entry, along +x at y = k, points one unit apart.
YarnSimInit yarns(std::vector<std::uint32_t> lengths, float radius = 0.1f) {
    // Each length adds one entry to each per-yarn list, so the list sizes match the yarn count.
    // Unit spacing gives each segment a drawn length of 1, which keeps expected values easy to
    // work out by hand.
    YarnSimInit init;
    init.curve_lengths = lengths;
    for (std::size_t k = 0; k < lengths.size(); ++k) {
        for (std::uint32_t j = 0; j < lengths[k]; ++j)
            init.positions.insert(init.positions.end(), {static_cast<float>(j), static_cast<float>(k), 0.0f});
        init.radii_per_curve.push_back(radius);
        init.kss_per_curve.push_back(10.0f);
        init.kbt_per_curve.push_back(1.0f);
        init.friction_per_curve.push_back(0.25f);
        init.tension_per_curve.push_back(0.0f);
        init.linear_density_per_curve.push_back(1.0f);
    }
    // A value set on purpose, so that the creation test can find it again in the settings as 3.0.
    init.k_friction = 3;
    return init;
}

// By default the fake device gets exactly the default tier's limits. Tests of the device refusal
// pass a narrowed copy instead, while the tier itself stays the default.
gpu::OpenedDevice fake_opened(gpu::Limits limits = tier_limits(MemoryTier::default_tier),
                              MemoryTier tier = MemoryTier::default_tier) {
    // The opened device owns the fake through a unique_ptr, so later access to it goes through the
    // simulation, by way of fake().
    return {gpu::AdapterInfo{"Fake GPU", "Vulkan", "cpu", "fake", 1, 2}, std::make_unique<FakeDevice>(limits), tier};
}

// The unchecked downcast holds because the simulations in these tests come from fake_opened().
// With a real device behind the simulation it would be undefined behaviour.
FakeDevice& fake(GpuYarnSim& sim) { return static_cast<FakeDevice&>(sim.device()); }

// Creation that must succeed, for tests about something else. The check is an EXPECT because
// gtest's ASSERT macros contain a plain return and do not compile in a function that returns a
// value.
GpuYarnSim created(const YarnSimInit& init) {
    auto sim = create_simulation(fake_opened(), init);
    EXPECT_TRUE(sim.ok()) << (sim.ok() ? "" : sim.error().message());
    return std::move(sim.value());
}

// Reads a fake buffer back as a list of T. The bytes are copied with memcpy, which avoids
// alignment and aliasing trouble, so T must be trivially copyable. Bytes left over after the last
// whole T are dropped.
template <typename T>
std::vector<T> contents(const gpu::BufferRef& buffer) {
    const auto& bytes = static_cast<const FakeBuffer&>(*buffer).bytes;
    std::vector<T> out(bytes.size() / sizeof(T));
    std::memcpy(out.data(), bytes.data(), out.size() * sizeof(T));
    return out;
}

// The smallest yarn that can be simulated, V = 2 and S = 1, so each size can be checked by hand.
// The labels at the front, at index 15 and at the back pin the buffer order, which has to agree
// with the SimBuffer names used for lookup.
TEST(SimulationCreation, MakesTheBuffersCountsAndUniformsOfOneShortYarn) {
    GpuYarnSim sim = created(yarns({2}));
    std::vector<std::string> labels;
    for (const auto& buffer : sim.buffers)
        labels.push_back(buffer->label());
    EXPECT_EQ(labels.front(), "pos");
    EXPECT_EQ(labels[15], "collisions");
    EXPECT_EQ(labels.back(), "stagingCols");
    // 256 bytes a vertex: 2 x 256 = 512. This is the same figure that decides how many vertices a
    // device can hold.
    EXPECT_EQ(sim.buffer(SimBuffer::collisions)->size(), 512u);
    EXPECT_EQ(sim.buffer(SimBuffer::node_bounds_flat)->size(), 24u);  // I = 1
    EXPECT_EQ(sim.buffer(SimBuffer::radix_hist)->size(), 4u * 256);   // HL = 256
    // The 8 are the uniform buffers of the radix digits, kept apart from the simulation's main
    // buffers.
    EXPECT_EQ(fake(sim).buffers_made, 36u + 8u);
    // Vertex 0 starts segment 0. The yarn's last vertex starts none and gets the all-ones marker,
    // so an index of 0 is never mistaken for "no segment".
    EXPECT_EQ(contents<std::uint32_t>(sim.buffer(SimBuffer::owner_vert_to_seg)),
              (std::vector<std::uint32_t>{0, 0xFFFFFFFFu}));
    EXPECT_EQ(contents<std::uint32_t>(sim.buffer(SimBuffer::clear_flags_params)),
              (std::vector<std::uint32_t>{1, 0, 0, 0}));
    // The count is V + 1 = 3 words. The read-back of numCols has the same shape: 16 bytes, or 4
    // words, for 3 vertices.
    EXPECT_EQ(contents<std::uint32_t>(sim.buffer(SimBuffer::clear_cols_params)),
              (std::vector<std::uint32_t>{3, 0, 0, 0}));
    EXPECT_EQ(contents<std::uint32_t>(sim.buffer(SimBuffer::clear_hist_params)),
              (std::vector<std::uint32_t>{256, 0, 0, 0}));
    // Twelve words a vertex, 12 x 2 = 24. This 12 V count is also what the work group limit is
    // measured against further down.
    EXPECT_EQ(contents<std::uint32_t>(sim.buffer(SimBuffer::clear_contact_params)),
              (std::vector<std::uint32_t>{24, 0, 0, 0}));
    // The second word of each digit's uniform is its bit shift. Eight digits of 4 bits cover a
    // 32-bit key, and the order must rise from the lowest digit for a radix sort of this kind to
    // come out sorted.
    std::vector<std::uint32_t> shifts;
    for (const auto& digit : sim.radix_digit_params)
        shifts.push_back(contents<std::uint32_t>(digit)[1]);
    EXPECT_EQ(shifts, (std::vector<std::uint32_t>{0, 4, 8, 12, 16, 20, 24, 28}));
    EXPECT_EQ(sim.radix_digit_groups.size(), 8u);
    EXPECT_EQ(sim.group(SimGroup::step_limits)->label(), "stepLimits");
    EXPECT_EQ(sim.pipeline(SimPipeline::step_limits)->label(), "stepLimits");
    EXPECT_EQ(sim.counts.exclusion_gap, 2u);
    EXPECT_EQ(sim.steps_completed, 0u);
    // A new simulation has no steps to do. Tests that want steps recorded must set total_steps
    // first.
    EXPECT_EQ(sim.settings.total_steps, 0u);
    EXPECT_TRUE(sim.settings.use_step_limit);
    // 0.25 has an exact float form, so the per-yarn float survives the change to double and can be
    // compared exactly.
    EXPECT_EQ(sim.settings.friction_coeff, 0.25);
    EXPECT_EQ(sim.settings.k_friction, 3.0);
    EXPECT_FALSE(sim.render.has_value());
    // One quaternion per segment, ordered x, y, z, w. A segment along +x has the identity.
    EXPECT_EQ(sim.orientations, (std::vector<float>{0, 0, 0, 1}));
    // Destruction drops the buffer references, so a lookup afterwards gives null and not a stale
    // buffer.
    simulation_destroy(sim);
    EXPECT_EQ(sim.buffer(SimBuffer::pos), nullptr);
}

TEST(SimulationCreation, ExclusionGapFollowsTheRadiusOverTheMeanRestLength) {
    YarnSimInit init = yarns({4}, 1.0f);
    // Four points 0.3 apart with radius 1. The diameter over the mean rest length is 2 / 0.3 =
    // 6.67, which rounds up to the expected 7. The thin yarn of the previous test, with a ratio of
    // 0.2, has a gap of 2.
    init.positions = {0, 0, 0, 0.3f, 0, 0, 0.6f, 0, 0, 0.9f, 0, 0};
    EXPECT_EQ(created(init).counts.exclusion_gap, 7u);
}

TEST(SimulationCreation, RefusesTooManySegmentsForTheTier) {
    // 524,289 points in one yarn: 524,288 segments, one past the default tier's limit.
    YarnSimInit init = yarns({2});
    // Just the length is replaced. The per-yarn lists still have their single entry from
    // yarns({2}), which is right for one yarn of any length.
    init.curve_lengths = {524'289};
    // The added coordinates are zero, so the x values must be filled in next. Otherwise the points
    // would lie on each other and the yarn would be refused for that.
    init.positions.resize(3 * 524'289);
    for (std::size_t i = 0; i < 524'289; ++i)
        init.positions[3 * i] = static_cast<float>(i);
    auto refused = create_simulation(fake_opened(), init);
    ASSERT_FALSE(refused.ok());
    // The point count is also one past the 524,288 vertices that fit the default tier's device, so
    // this message shows that the segment limit is reported ahead of the device limit.
    EXPECT_EQ(refused.error().message(), "The simulation was started with 524288 pieces of yarn; the limit is 524287.");
}

// Each case narrows one device limit and tries both sides of it: the given number of points is
// refused, one fewer is accepted. The expected message always names points - 1 as the most the
// device takes. In the buffer size case the 10 spare bytes are too few for another 256-byte
// vertex, so the limit rounds down to 50.
TEST(SimulationCreation, RefusesAYarnTheDeviceCannotHoldBeforeMakingAnything) {
    const struct {
        const char* name;
        // A plain function pointer is enough, since the lambdas capture nothing.
        void (*narrow)(gpu::Limits&);
        std::uint32_t points;
        const char* message;
    } cases[] = {
        {"storage binding", [](gpu::Limits& l) { l.max_storage_buffer_binding_size = 256 * 100; }, 101,
         "The simulation was started with 101 yarn points; this graphics device takes 100 at most."},
        {"buffer size", [](gpu::Limits& l) { l.max_buffer_size = 256 * 50 + 10; }, 51,
         "The simulation was started with 51 yarn points; this graphics device takes 50 at most."},
        // G(12 V) is the largest dispatch: one work group covers 21 vertices.
        {"work groups", [](gpu::Limits& l) { l.max_compute_workgroups_per_dimension = 1; }, 22,
         "The simulation was started with 22 yarn points; this graphics device takes 21 at most."},
    };
    for (const auto& c : cases) {
        gpu::Limits limits = tier_limits(MemoryTier::default_tier);
        c.narrow(limits);
        auto refused = create_simulation(fake_opened(limits), yarns({c.points}));
        ASSERT_FALSE(refused.ok()) << c.name;
        // The refusal is an answer about the input, not a fault of the program, and callers can
        // tell the two apart by is_fault().
        EXPECT_FALSE(refused.error().is_fault()) << c.name;
        EXPECT_EQ(refused.error().message(), c.message) << c.name;
        // Guards against a limit that is one too strict, which the refusal alone would not reveal.
        EXPECT_TRUE(create_simulation(fake_opened(limits), yarns({c.points - 1})).ok()) << c.name;
    }
    // The default tier's own limit: collisions at 256 bytes a vertex.
    EXPECT_EQ(largest_fitting_vertices(tier_limits(MemoryTier::default_tier)), 524'288u);
    // Twice the default tier's count: 1,048,576 vertices x 256 bytes is 256 MiB, against 128 MiB
    // for 524,288.
    EXPECT_EQ(largest_fitting_vertices(tier_limits(MemoryTier::mid_tier)), 1'048'576u);
}

// Follows the settings into the derived values and the uniform structs. The numbers hang together:
// contact reaches 2 x 0.05 + 1.9 = 2.0, the detection range is 2.4, and the step cap of 0.1 is a
// quarter of the 0.4 between them.
TEST(SimulationSettings, StepCapDetectionRangeAndSceneBox) {
    SimSettings s = initial_settings(1.0, 0.1, 0);  // contact radius 0.05, barrier 1.9
    EXPECT_DOUBLE_EQ(s.contact_radius, 0.05);
    EXPECT_DOUBLE_EQ(s.barrier_thickness, 1.9);
    EXPECT_NEAR(step_cap(s).value(), 0.1, 1e-15);
    EXPECT_NEAR(detection_range(s), 2.4, 1e-15);
    // Two vertices of four floats each, x, y, z and one unused by the box. The second has a NaN
    // for z, which must not spoil the box.
    const std::vector<float> positions = {0, 0, 0, 0, 2, -1, std::numeric_limits<float>::quiet_NaN(), 0};
    const LBVHParams p = lbvh_params(s, {2, 1, 0, 5}, positions);
    // The box is padded by half the detection range on each side: 0 - 1.2 for x and -1 - 1.2 for
    // y. The x extent is then 2 + 2.4 = 4.4, stored as its inverse.
    EXPECT_FLOAT_EQ(p.scene_min_x, -1.2f);
    EXPECT_FLOAT_EQ(p.scene_min_y, -2.2f);
    EXPECT_FLOAT_EQ(p.scene_extent_inv_x, static_cast<float>(1 / 4.4));  // NaN skipped
    EXPECT_FLOAT_EQ(p.detection_range, 2.4f);
    EXPECT_EQ(p.exclusion_gap, 5u);
    // Matches the collisions buffer: 64 entries of 4 bytes are the 256 bytes a vertex.
    EXPECT_EQ(p.max_collisions, 64u);
    // All at one point with no range: the extent floor.
    SimSettings zero = s;
    // A zero scaler makes the range zero, so a single point gives a box of no size. The extent is
    // held at 1e-10, whose inverse is 1e10, and no division by zero takes place.
    zero.detection_scaler = 0;
    EXPECT_FLOAT_EQ(lbvh_params(zero, {1, 1, 0, 2}, std::vector<float>{3, 3, 3, 0}).scene_extent_inv_z, 1e10f);

    // The scale is applied when the uniform is built: 0.05 becomes 0.025 and 1.9 becomes 0.95,
    // while the unscaled values stay in the settings.
    s.radius_scale = 0.5;
    s.h = 0.001;
    const SimParams params = sim_params(s, {10, 9, 8, 2}, 0.05);
    EXPECT_FLOAT_EQ(params.contact_radius, 0.025f);
    EXPECT_FLOAT_EQ(params.barrier_thickness, 0.95f);
    EXPECT_EQ(params.h, 0.001f);
    // Setting h leaves last_h as it was. The two differ until steps have run, after which they are
    // equal again, as the chunk test checks.
    EXPECT_EQ(params.last_h, 0.0004f);
    EXPECT_EQ(params.n_angles, 8u);
    EXPECT_EQ(params.use_step_limit, 1u);
    // The cap is the value passed in as the third argument. It is not worked out again from the
    // settings.
    EXPECT_EQ(params.step_cap, 0.05f);
    EXPECT_EQ(params._pad0, 0u);

    // With a scaler of 1 the detection range equals the contact reach, so no movement is allowed
    // between detections and a cap would be zero. This is refused, but the same scaler is accepted
    // once collisions are off.
    s.detection_scaler = 1;
    ASSERT_FALSE(step_cap(s).ok());
    EXPECT_EQ(step_cap(s).error().message(),
              "detectionScaler must exceed 1 with contacts on (no margin for the step cap), got 1");
    s.collisions_enabled = false;
    EXPECT_EQ(step_cap(s).value(), 0.0);
}

// The default period is 2, so detection falls on even steps counted from 0.
TEST(SimulationSettings, DetectionScheduleRefitCountAndRadiusScale) {
    SimSettings s;
    std::vector<std::uint32_t> detecting;
    for (std::uint32_t step = 0; step < 7; ++step) {
        if (is_detection_step(s, step))
            detecting.push_back(step);
    }
    EXPECT_EQ(detecting, (std::vector<std::uint32_t>{0, 2, 4, 6}));
    // A period of 0 means detection on each step, which also keeps the step from being divided by
    // zero.
    s.detection_period = 0;
    EXPECT_TRUE(is_detection_step(s, 5));
    // Switching collisions off wins over the period, even on step 0.
    s.collisions_enabled = false;
    EXPECT_FALSE(is_detection_step(s, 0));

    // The counts fit 16 passes per bit of the segment number, held between 64 and 256. 15 has 4
    // bits and gives 64, 16 has 5 and gives 80, and 65535 has 16 and gives 256. The first and last
    // pairs test the two bounds: 2 would give 32, and 2^20 would give 336.
    const std::pair<std::uint32_t, std::uint32_t> refits[] = {
        {2, 64}, {15, 64}, {16, 80}, {65535, 256}, {1u << 20, 256}};
    for (const auto& [segments, passes] : refits)
        EXPECT_EQ(refit_count(segments), passes) << segments;

    // NaN is in the list because it fails each comparison, so a test written as "below or equal to
    // 0, or above 1" would let it through. A refused value must leave the old scale in place.
    for (double bad : {0.0, -1.0, 1.5, std::numeric_limits<double>::quiet_NaN()}) {
        SimSettings t;
        const auto refused = set_collision_radius_scale(t, bad);
        ASSERT_FALSE(refused.ok());
        EXPECT_EQ(t.radius_scale, 1.0);
    }
    SimSettings t;
    EXPECT_EQ(set_collision_radius_scale(t, -1).error().message(),
              "The contact thickness scale is -1; it must be above 0 and at most 1.");
    // The upper end is included, the lower end is not.
    EXPECT_TRUE(set_collision_radius_scale(t, 1).ok());
    set_hard_core_fraction(t, 0.1);
    EXPECT_DOUBLE_EQ(t.barrier_base, 0.0);  // maxRadius 0 here
}

// Each submission's commands as "pipeline group,group count" or "copy source->target bytes".
std::vector<std::vector<std::string>> submissions(GpuYarnSim& sim) {
    std::vector<std::vector<std::string>> out;
    for (const auto& ops : fake(sim).fake_queue().submitted) {
        std::vector<std::string> lines;
        for (const FakeOp& op : ops) {
            // An empty pipeline name marks a copy, whose count is in bytes. For the other commands
            // the count is the number of work groups.
            if (op.pipeline.empty()) {
                lines.push_back("copy " + op.copy + " " + std::to_string(op.count));
                continue;
            }
            std::string groups;
            for (const auto& g : op.groups)
                groups += (groups.empty() ? "" : ",") + g;
            lines.push_back(op.pipeline + " " + groups + " " + std::to_string(op.count));
        }
        out.push_back(std::move(lines));
    }
    // Emptying the queue means that the next call lists just what was submitted since this one.
    // Tests that run several chunks depend on it for their indices.
    fake(sim).fake_queue().submitted.clear();
    return out;
}

// The expected commands of one solver iteration. The copy to dxPrev takes 16 bytes a vertex and
// comes first, to keep the values from before the iteration. Contact terms are accumulated ahead
// of the cosserat pass that binds them. The group counts of 1 hold for yarns this small, not for
// longer ones.
std::vector<std::string> iteration(bool contacts, std::uint32_t v) {
    std::vector<std::string> lines = {"copy dx->dxPrev " + std::to_string(16 * v)};
    if (contacts) {
        lines.push_back("clearBuffer clearContact 1");
        lines.push_back("contactAccumulate params,contactIn,contactOut 1");
    }
    lines.insert(lines.end(), {"cosseratItr params,cosserat,cosseratContact 1", "quaternionItrP0 params,quaternion 1",
                               "quaternionItrP1 params,quaternion 1"});
    return lines;
}

// Compares whole command lists, so an added, dropped or reordered pass fails the test. The first
// chunk has step 0, which detects, and step 1, which does not.
TEST(SimulationStep, RecordsEachKindOfStepInOrder) {
    GpuYarnSim sim = created(yarns({3}));  // V 3, S 2
    sim.settings.total_steps = 100;
    sim.settings.num_iterations = 1;
    ASSERT_TRUE(simulation_step(sim, 2).ok());
    const auto detecting_then_not = submissions(sim);
    ASSERT_EQ(detecting_then_not.size(), 3u);  // two steps and the read-back

    // Positions are predicted before the boxes and the sort keys are built, so detection works on
    // where the yarn is heading in this step.
    std::vector<std::string> detection = {"initIterate params,initIterate 1", "predictPos params,predictPos 1",
                                          "buildAabbs params,buildAabbs 1", "mortonCodes lbvhParams,mortonCodes 1"};
    for (int d = 0; d < 8; ++d) {
        // The passes alternate between two sets of buffers, each reading what the one before
        // wrote. Eight is an even number, so the last scatter goes from B to A and the sorted
        // result ends where the first pass began.
        const bool even = d % 2 == 0;
        detection.insert(
            detection.end(),
            {"clearBuffer clearHist 1",
             std::string("radixCount radixDigit,") + (even ? "radixCount" : "radixCountScratch") + " 1",
             "radixScanBlock radixDigit,radixScanBlock 1", "radixScanSums radixDigit,radixScanSums 1",
             "radixScanAdd radixDigit,radixScanAdd 1",
             std::string("radixScatter radixDigit,") + (even ? "radixScatterAB" : "radixScatterBA") + " 1"});
    }
    detection.insert(detection.end(), {"clearBuffer clearFlags 1", "lbvhBuild lbvhParams,lbvhBuild 1"});
    // Two segments need refit_count(2) = 64 passes, the lower bound.
    detection.insert(detection.end(), 64, "lbvhRefit lbvhParams,lbvhRefit 1");
    // The lists are cleared before the query fills them, and the step limits come after it, before
    // the iterations start.
    detection.insert(detection.end(), {"clearBuffer clearCols 1", "lbvhQuery lbvhParams,lbvhQueryIn,lbvhQueryOut 1",
                                       "stepLimits params,stepLimits 1"});
    const auto contact_iteration = iteration(true, 3);
    detection.insert(detection.end(), contact_iteration.begin(), contact_iteration.end());
    detection.push_back("endIterate params,endIterate 1");
    EXPECT_EQ(detecting_then_not[0], detection);

    // A step without detection goes straight to the iterations and still runs the contact passes,
    // on the lists left by the step before.
    std::vector<std::string> plain = {"initIterate params,initIterate 1"};
    plain.insert(plain.end(), contact_iteration.begin(), contact_iteration.end());
    plain.push_back("endIterate params,endIterate 1");
    EXPECT_EQ(detecting_then_not[1], plain);
    // 48 bytes are 3 vertices of four floats. The 16 bytes of numCols are one counter a vertex and
    // one more at the end.
    EXPECT_EQ(detecting_then_not[2], (std::vector<std::string>{"copy pos->stagingPos 48", "copy vertQ->stagingQ 48",
                                                               "copy numCols->stagingCols 16"}));

    // Collisions off: the lists and contact terms are cleared every step, no contact pass.
    sim.settings.collisions_enabled = false;
    // No iterations, so what remains is the frame of the step and the clearing. Step 2 would be a
    // detection step by its number, but collisions are off.
    sim.settings.num_iterations = 0;
    ASSERT_TRUE(simulation_step(sim, 1).ok());
    EXPECT_EQ(submissions(sim)[0],
              (std::vector<std::string>{"initIterate params,initIterate 1", "clearBuffer clearCols 1",
                                        "clearBuffer clearContact 1", "endIterate params,endIterate 1"}));
}

// Nothing writes the lists or the contact terms while collisions are off, so they are cleared
// on the first such step only, and again after any step that had collisions on.
TEST(SimulationStep, ContactListsAreClearedOnceWhileCollisionsStayOff) {
    // No iterations here either, which leaves the clearing as the one thing that can differ
    // between steps.
    GpuYarnSim sim = created(yarns({3}));
    sim.settings.total_steps = 100;
    sim.settings.num_iterations = 0;
    sim.settings.collisions_enabled = false;
    const std::vector<std::string> clearing = {"initIterate params,initIterate 1", "clearBuffer clearCols 1",
                                               "clearBuffer clearContact 1", "endIterate params,endIterate 1"};
    const std::vector<std::string> plain = {"initIterate params,initIterate 1", "endIterate params,endIterate 1"};
    ASSERT_TRUE(simulation_step(sim, 3).ok());
    auto steps = submissions(sim);
    ASSERT_EQ(steps.size(), 4u);  // three steps and the read-back
    EXPECT_EQ(steps[0], clearing);
    EXPECT_EQ(steps[1], plain);
    EXPECT_EQ(steps[2], plain);

    sim.settings.collisions_enabled = true;
    // With no detection and no iterations this step records no contact work at all. The next step
    // must clear all the same, because the decision rests on the setting during the last step and
    // not on the passes it recorded.
    sim.settings.detection_period = 2;  // step 3 is not a detection step: contacts from the last lists
    ASSERT_TRUE(simulation_step(sim, 1).ok());
    sim.settings.collisions_enabled = false;
    ASSERT_TRUE(simulation_step(sim, 2).ok());
    // Index 0 is the step with collisions and 1 its read-back. The steps without collisions are
    // therefore at 2 and 3, ahead of the second read-back.
    steps = submissions(sim);
    ASSERT_EQ(steps.size(), 5u);  // the step with collisions, two without, a read-back after each chunk
    EXPECT_EQ(steps[2], clearing);
    EXPECT_EQ(steps[3], plain);
}

// A single segment has no other segment to meet, so the sort, the tree and the query are skipped.
// Prediction, the step limits and the contact passes are still recorded.
TEST(SimulationStep, OneSegmentDetectsWithoutAHierarchy) {
    GpuYarnSim sim = created(yarns({2}));
    sim.settings.total_steps = 1;
    sim.settings.num_iterations = 1;
    ASSERT_TRUE(simulation_step(sim, 1).ok());
    std::vector<std::string> expected = {"initIterate params,initIterate 1", "predictPos params,predictPos 1",
                                         "stepLimits params,stepLimits 1"};
    const auto it = iteration(true, 2);
    expected.insert(expected.end(), it.begin(), it.end());
    expected.push_back("endIterate params,endIterate 1");
    EXPECT_EQ(submissions(sim)[0], expected);
}

TEST(SimulationStep, ChunksStopAtTheTotal) {
    GpuYarnSim sim = created(yarns({3}));
    // With a total of 0 a chunk does no steps, yet it succeeds and returns a result with its idle
    // values.
    auto fresh = simulation_step(sim, 10);
    ASSERT_TRUE(fresh.ok()) << fresh.error().message();
    EXPECT_EQ(fresh.value().steps_completed, 0u);
    EXPECT_FALSE(fresh.value().converged);
    EXPECT_EQ(fresh.value().max_displacement, 0.0);
    EXPECT_EQ(fresh.value().n_contacts, 0.0);
    EXPECT_TRUE(std::isnan(fresh.value().energy));
    // NaN is not equal to itself, so the bits are compared. This pins the positive quiet NaN with
    // no payload.
    EXPECT_EQ(std::bit_cast<std::uint64_t>(fresh.value().energy), 0x7ff8000000000000u);

    // Chunks of 10 towards 25 do 10, 10, 5 and then 0 steps. The last one still succeeds and
    // reports the same total.
    sim.settings.total_steps = 25;
    std::vector<std::uint32_t> completed;
    for (int i = 0; i < 4; ++i) {
        auto result = simulation_step(sim, 10);
        ASSERT_TRUE(result.ok());
        completed.push_back(result.value().steps_completed);
        EXPECT_EQ(result.value().total_steps, 25u);
        if (i == 3) {
            EXPECT_TRUE(result.value().converged);  // nothing moves on the fake device
        }
    }
    EXPECT_EQ(completed, (std::vector<std::uint32_t>{10, 20, 25, 25}));
    // A chunk of 2^32 - 1 ends at the total instead of turning idle.
    sim.settings.total_steps = 27;
    // In 32 bits 25 + (2^32 - 1) wraps to 24, which is below the 25 steps already done. The end of
    // the chunk must therefore be limited without that sum, and the two remaining steps are run.
    EXPECT_EQ(simulation_step(sim, 0xFFFFFFFFu).value().steps_completed, 27u);
    EXPECT_EQ(sim.settings.last_h, sim.settings.h);
}

// Three ways for a chunk to fail: settings refused before a step is counted, a device poll that
// fails, and a render setup that changes between recording and collecting.
TEST(SimulationStep, FaultsOfAChunk) {
    GpuYarnSim sim = created(yarns({3}));
    sim.settings.total_steps = 5;
    sim.settings.detection_scaler = 1;
    auto refused = simulation_step(sim, 1);
    ASSERT_FALSE(refused.ok());
    EXPECT_EQ(refused.error().message(),
              "detectionScaler must exceed 1 with contacts on (no margin for the step cap), got 1");
    EXPECT_EQ(sim.steps_completed, 0u);
    // The same simulation goes on after the refusal once the setting is no longer in conflict, so
    // a refused chunk does not leave it unusable.
    sim.settings.collisions_enabled = false;
    EXPECT_TRUE(simulation_step(sim, 1).ok());

    fake(sim).poll_failure = "the device was lost";
    auto lost = simulation_step(sim, 1);
    ASSERT_FALSE(lost.ok());
    EXPECT_EQ(lost.error().message(), "device poll failed: the device was lost");

    // Configuring render output between recording and collecting.
    GpuYarnSim other = created(yarns({3}));
    // Recording and collecting are called separately here to get in between them. The chunk was
    // recorded without the render copies, so collecting it as though they had been made must be
    // refused.
    auto flight = record_chunk(other, 1);
    ASSERT_TRUE(flight.ok());
    ASSERT_TRUE(configure_render_vert_data(other, 1.0, std::vector<float>(9, 0.0f), std::vector<float>(3, 0.0f)).ok());
    auto changed = collect_chunk(other, std::move(flight.value()));
    ASSERT_FALSE(changed.ok());
    EXPECT_EQ(changed.error().message(), "render vertData was configured while a chunk was in flight");
}

// Four vertex counters and, after them, the count of dropped branches. The contacts are (70 + 3) /
// 2 = 36.5, as a pair counts half for each entry, and counts past the 64 slots are included. Only
// the first vertex overflows, by 70 - 64 = 6.
TEST(SimulationStep, ResultFromTheContactCounters) {
    YarnSimStepResult result;
    result.steps_completed = 12;
    const std::uint32_t counters[] = {70, 3, 0, 0, 2};
    count_contacts(counters, 4, result);
    EXPECT_EQ(result.n_contacts, 36.5);
    EXPECT_EQ(result.collision_overflow_entries, 6u);
    EXPECT_EQ(result.lbvh_stack_drop_entries, 2u);
    EXPECT_EQ(dropped_branches_line(result),
              "[YarnSimGpu] LBVH query stack dropped overlapping branches: 2 at step 12\n");
    // Without drops there is no line at all, not an empty one, so a caller can print whatever it
    // is given.
    result.lbvh_stack_drop_entries = 0;
    EXPECT_FALSE(dropped_branches_line(result).has_value());
}

// Walks one simulation through its states: refused setups, configured without data, then data
// after a chunk. The order of the calls matters, because a setup that succeeds cannot be repeated.
TEST(RenderVertData, ConfigurationChecksInOrderAndTheFrameContents) {
    GpuYarnSim sim = created(yarns({3}));
    // Tries a setup with lists of the given float counts and returns its message. Three vertices
    // need 9 frame floats and 3 twists.
    const auto message = [&](double scale, std::size_t frames, std::size_t twists) {
        auto r =
            configure_render_vert_data(sim, scale, std::vector<float>(frames, 0.0f), std::vector<float>(twists, 0.0f));
        return r.ok() ? std::string("(configured)") : r.error().message();
    };
    // The scale of 0 is wrong in this call and the next, yet the list messages come back, so the
    // lists are checked before the scale.
    EXPECT_EQ(message(0, 10, 2), "There are 3 frame directions where 3 are needed.");
    EXPECT_EQ(message(0, 9, 2), "There are 2 twist angles where 3 are needed.");
    for (double bad : {0.0, -1.0, std::numeric_limits<double>::quiet_NaN(), std::numeric_limits<double>::infinity()})
        EXPECT_NE(message(bad, 9, 3), "(configured)");
    EXPECT_EQ(message(-1, 9, 3), "The scale between the chart and the simulation is -1; it must be above zero.");
    EXPECT_FALSE(sim.render.has_value());
    EXPECT_EQ(render_vert_data(sim).error().message(),
              "render vertData not configured (call configureRenderVertData first)");
    // A tiny scale is enough to pass, as the rule is just above zero and finite. This call
    // configures the simulation, so the valid one after it is refused as a second setup.
    EXPECT_EQ(message(1e-300, 9, 3), "(configured)");
    EXPECT_EQ(message(1, 9, 3), "The simulation's link to the renderer was set up twice.");
    EXPECT_EQ(render_vert_data(sim).error().message(), "No render vertData available. Call stepAsync() first.");

    ASSERT_TRUE(simulation_step(sim, 1).ok());
    // The total is still 0, so the chunk is its read-back alone. The copy to vertQ0 must precede
    // the dispatch, and there is no copy to stagingQ in this form. The 120 bytes are 30 floats, 10
    // for each vertex.
    EXPECT_EQ(submissions(sim).back(),
              (std::vector<std::string>{"copy pos->stagingPos 48", "copy vertQ->vertQ0 48",
                                        "renderVertData renderVertData0,renderVertData1 1",
                                        "copy renderVertData->stagingVertData 120", "copy numCols->stagingCols 16"}));
    EXPECT_EQ(render_vert_data(sim).value().size(), 30u);
    ASSERT_TRUE(simulation_step(sim, 1).ok());
    // Without the vertQ0 copy the dispatch moves up to index 1, so the orientations captured by
    // the first chunk stay as the reference.
    EXPECT_EQ(submissions(sim).back()[1], "renderVertData renderVertData0,renderVertData1 1");  // captured once
    // The fake device moves nothing, so the drawn points come back, without the fourth float of
    // each vertex.
    EXPECT_EQ(positions_xyz(sim), (std::vector<float>{0, 0, 0, 1, 0, 0, 2, 0, 0}));
}

// Two yarns with 5 vertices but 3 segments, so the 12 floats show that the slots of last vertices
// are left out. With a single yarn a plain cut at the end would pass as well.
TEST(Readback, GathersOrientationsAtEachSegmentsFirstVertex) {
    GpuYarnSim sim = created(yarns({2, 3}));
    auto orientations = simulation_readback(sim, ReadbackKind::orientations);
    ASSERT_TRUE(orientations.ok());
    EXPECT_EQ(orientations.value().size(), 12u);
    EXPECT_EQ(orientations.value(), sim.orientations);
    EXPECT_EQ(simulation_readback(sim, ReadbackKind::positions).value(), sim.positions);
    // Eight floats are two vertices, 0 and 1. Start vertex 2 lies past them and must give an
    // error, not a read beyond the list.
    const std::vector<float> per_vertex(8, 1.0f);
    EXPECT_FALSE(gather_orientations(per_vertex, std::vector<std::uint32_t>{2}).ok());
}

}  // namespace
}  // namespace tesk::sim
