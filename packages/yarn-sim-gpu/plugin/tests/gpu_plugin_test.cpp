// The plug-in through App::dispatch with real workers over the GPU engine: run by CTest on
// lavapipe with the validation layers on, where any validation message fails the test.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <mutex>
#include <thread>

#include "gpu/shader_catalogue.h"
#include "gpu/vulkan/vulkan_instance.h"
#include "lib/gpu_engine.h"
#include "plugin_harness.h"

namespace tesk::yarn_sim {
namespace {

using host::Answer;
using testing::f32_at;
using testing::f32s;
using testing::init_of;
using testing::u32_at;

// Tests compare whole refusal texts, so the prefix put before an engine's own message is kept here
// once and joined to the expected detail.
const std::string k_fault = "The simulation's thread stopped on an internal fault: ";

// An op in the array form.
nlohmann::json op(const char* name, nlohmann::json value) { return nlohmann::json::array({name, std::move(value)}); }

// Collects validation messages until the fixture reads them. The mutex is there because the
// simulations run on worker threads while the test's own thread takes the messages.
class MessageLog final : public gpu::vulkan::MessageSink {
public:
    void message(std::string_view text) override {
        const std::lock_guard lock(m_mutex);
        m_messages.emplace_back(text);
    }
    // Moves the list out instead of copying it. The returned vector is built before the guard is
    // destroyed, so the move happens under the lock.
    std::vector<std::string> take() {
        const std::lock_guard lock(m_mutex);
        return std::move(m_messages);
    }

private:
    std::mutex m_mutex;
    std::vector<std::string> m_messages;
};

class GpuPlugin : public testing::PluginHarness {
protected:
    void SetUp() override {
        // The factory captures its own shared pointer to the log, and the instance options get
        // another, so the sink does not depend on the fixture's member staying alive.
        start_with(make_gpu_engine([log = m_log]() -> std::unique_ptr<gpu::Instance> {
            gpu::vulkan::VulkanOptions options;
            options.catalogues.push_back(gpu::engine_shader_catalogue());
            options.sink = log;
            auto instance = gpu::vulkan::make_vulkan_instance(std::move(options));
            // Without this check a run whose layers failed to load would report nothing and pass.
            // With the variable set, that case is put in the log as a message, which TearDown
            // turns into a failure.
            if (std::getenv("TESK_EXPECT_VALIDATION") != nullptr && !instance->captures_messages())
                log->message("the validation layers' messages are not captured");
            return instance;
        }));
    }
    void TearDown() override {
        // The app goes first so that messages raised while its simulations and device are taken
        // down are in the log before it is read. Taking the log earlier would lose them.
        app.reset();
        for (const std::string& message : m_log->take())
            ADD_FAILURE() << "Vulkan validation: " << message;
    }

    // Returns the raw answer, as callers expect a frame in some places and a refusal in others.
    Answer step(std::uint32_t id, std::uint32_t chunk) { return call("step", {{"id", id}, {"chunk", chunk}}); }
    void destroy(std::uint32_t id) { EXPECT_EQ(call("destroy", {{"id", id}}).json_text, "null"); }

    std::shared_ptr<MessageLog> m_log = std::make_shared<MessageLog>();
};

// 2-point yarns side by side: more points than the default tier's buffers hold, yet few
// enough pieces for its segment limit.
nlohmann::json oversized_init() {
    // The small valid start data supplies the members that are not replaced below, so the size is
    // the only thing for the engine to refuse.
    nlohmann::json init = init_of({2});
    // 270000 yarns of 2 points make 540000 points but 270000 segments. The test below expects the
    // point count in the refusal, so a change here must be made there too.
    const std::uint32_t yarns = 270'000;
    std::vector<float> positions;
    positions.reserve(6 * std::size_t{yarns});
    // Yarn y runs from (0, y, 0) to (1, y, 0): six floats each, which is where the reserve of 6
    // per yarn comes from.
    for (std::uint32_t y = 0; y < yarns; ++y)
        positions.insert(positions.end(), {0, static_cast<float>(y), 0, 1, static_cast<float>(y), 0});
    // One value serves six members, so it has to lie inside the range of each. Tension, for
    // example, may be at most 0.95; a value out of range would be refused before the size was
    // looked at.
    const std::vector<float> per_yarn(yarns, 0.5f);
    init["positions"] = f32s(positions);
    init["curveLengths"] = testing::u32s(std::vector<std::uint32_t>(yarns, 2));
    for (const char* name : {"radiiPerCurve", "kssPerCurve", "kbtPerCurve", "frictionPerCurve", "tensionPerCurve",
                             "linearDensityPerCurve"})
        init[name] = f32s(per_yarn);
    return init;
}

// Two creates succeed with two failures between them. The second success must be number 2, which
// shows that neither the empty yarns nor the oversized ones used up a number.
TEST_F(GpuPlugin, CreateCountsIdsFromOneAndAFailedCreateTakesNone) {
    // Yarns of 3 and 2 points give 5 vertices and 2 + 1 = 3 segments, as a yarn has one segment
    // fewer than it has points.
    const auto record =
        nlohmann::json::parse(call("create", {{"init", init_of({3, 2})}, {"tier", "default"}}).json_text);
    EXPECT_EQ(record["id"], 1);
    EXPECT_EQ(record["nVerts"], 5);
    EXPECT_EQ(record["nSegs"], 3);
    EXPECT_EQ(record["tier"], "default");
    // The adapter's name depends on the machine, so just the ending is compared.
    EXPECT_TRUE(record["adapter"].get<std::string>().ends_with(" (Vulkan)")) << record;

    // Two yarns of one point each have no segment between them, which the engine reports as no
    // yarn at all.
    EXPECT_EQ(wire_message(call("create", {{"init", init_of({1, 1})}, {"tier", "default"}})),
              k_fault + "There is no yarn to simulate.");
    // Refused by the engine before it allocates anything.
    const std::string too_large = wire_message(call("create", {{"init", oversized_init()}, {"tier", "default"}}));
    EXPECT_TRUE(too_large.starts_with(k_fault + "The simulation was started with 540000 yarn points; this graphics "
                                                "device takes "))
        << too_large;
    EXPECT_EQ(create(), 2u);

    // One argument object serves all five commands: it carries the chunk for step and the ops for
    // apply, and the others pass over what they do not use. Number 3 is the next one that would be
    // given out.
    for (const char* command : {"step", "apply", "rest_lengths", "readback_positions", "destroy"})
        EXPECT_EQ(wire_message(call(command, {{"id", 3}, {"chunk", 1}, {"ops", nlohmann::json::array()}})),
                  "There is no simulation numbered 3.")
            << command;
    destroy(1);
    destroy(2);
}

// Follows one simulation from no budget to a spent one, then compares the last frame with the
// read-backs. No step may run between that frame and the read-backs, or the exact comparisons
// would look at different states.
TEST_F(GpuPlugin, StepsKeepTheBudgetAndFramesMatchTheReadBacks) {
    const std::uint32_t id = create({3, 2});
    EXPECT_EQ(wire_message(step(id, 0)), "The size of a step is 0; it must be at least 1.");

    Answer frame = step(id, 4);  // no budget yet
    ASSERT_EQ(frame.kind, Answer::Kind::bytes);
    // An 80-byte header, three floats for each of 5 vertices and four for each of 3 segments: 80 +
    // 60 + 48 = 188 bytes.
    ASSERT_EQ(frame.bytes.size(), 80u + 12 * 5 + 16 * 3);
    EXPECT_EQ(u32_at(frame.bytes, 0), 1u);   // seq: a refused chunk made no frame
    EXPECT_EQ(u32_at(frame.bytes, 4), 0u);   // steps completed
    EXPECT_EQ(u32_at(frame.bytes, 12), 5u);  // vertices
    EXPECT_EQ(u32_at(frame.bytes, 32), 6u);  // kind

    EXPECT_EQ(apply(id, nlohmann::json::array({op("setTotalSteps", 6), op("setNumIterations", 4)})).json_text, "null");
    frame = step(id, 4);
    EXPECT_EQ(u32_at(frame.bytes, 0), 2u);
    EXPECT_EQ(u32_at(frame.bytes, 4), 4u);
    // 4 steps are done and 4 more are asked for, but the total is 6, so 2 run.
    frame = step(id, 4);
    EXPECT_EQ(u32_at(frame.bytes, 4), 6u);  // stops at the total
    EXPECT_EQ(u32_at(frame.bytes, 8), 6u);

    const Answer positions = call("readback_positions", {{"id", id}});
    const Answer orientations = call("readback_orientations", {{"id", id}});
    ASSERT_EQ(positions.bytes.size(), 16u * 5);
    ASSERT_EQ(orientations.bytes.size(), 16u * 3);
    // The frame packs x, y and z in 12 bytes, while the read-back uses 16 bytes per point. The
    // fourth float of each point is skipped here.
    for (std::size_t v = 0; v < 5; ++v)
        for (std::size_t axis = 0; axis < 3; ++axis)
            EXPECT_EQ(f32_at(frame.bytes, 80 + 12 * v + 4 * axis), f32_at(positions.bytes, 16 * v + 4 * axis));
    // Orientations start after the 60 bytes of positions and have the same 16-byte layout on both
    // sides, so the 3 * 4 floats are compared straight through.
    for (std::size_t i = 0; i < 12; ++i)
        EXPECT_EQ(f32_at(frame.bytes, 80 + 60 + 4 * i), f32_at(orientations.bytes, 4 * i));

    const Answer lengths = call("rest_lengths", {{"id", id}});
    ASSERT_EQ(lengths.bytes.size(), 4u * 3);
    for (std::size_t s = 0; s < 3; ++s)
        EXPECT_TRUE(std::isfinite(f32_at(lengths.bytes, 4 * s)) && f32_at(lengths.bytes, 4 * s) > 0);
    destroy(id);
}

TEST_F(GpuPlugin, ApplyStopsAtTheFirstFailingOpAndRenderOutputMakesKindOneFrames) {
    const std::uint32_t id = create({3});
    EXPECT_EQ(wire_message(apply(id, {{{"op", "setTotalSteps"}, {"value", 2}},
                                      {{"op", "setCollisionRadiusScale"}, {"value", 0}},
                                      {{"op", "setTotalSteps"}, {"value", 50}}})),
              "The contact thickness scale is 0; it must be above 0 and at most 1.");
    // Offset 8 holds the total number of steps: 2 from the first op, not 50 from the third.
    EXPECT_EQ(u32_at(step(id, 10).bytes, 8), 2u);  // the first op stayed, the third never ran

    // The first argument counts floats, three to a direction: 6 make 2 directions and 9 make the 3
    // that a yarn of 3 points needs.
    const auto config = [](std::size_t normals, double scale) {
        return nlohmann::json{{{"op", "configureRenderVertData"},
                               {"value",
                                {{"chartScale", scale},
                                 {"baseFrameNormals", f32s(std::vector<float>(normals, 0.0f))},
                                 {"twistAngles", f32s({0, 0, 0})}}}}};
    };
    EXPECT_EQ(wire_message(apply(id, config(6, 2))), "There are 2 frame directions where 3 are needed.");
    // Both refused set-ups must leave the link unset; otherwise the good one that follows would be
    // answered as a second set-up.
    EXPECT_EQ(wire_message(apply(id, config(9, 0))),
              "The scale between the chart and the simulation is 0; it must be above zero.");
    // The helper returns a list of one op, so [0] takes the op out. This list also mixes the array
    // form with the object form.
    EXPECT_EQ(apply(id, nlohmann::json::array({op("setTotalSteps", 3), config(9, 2)[0]})).json_text, "null");
    EXPECT_EQ(wire_message(apply(id, config(9, 2))), "The simulation's link to the renderer was set up twice.");

    const Answer frame = step(id, 1);
    EXPECT_EQ(u32_at(frame.bytes, 32), 1u);
    ASSERT_EQ(frame.bytes.size(), 80u + 40 * 3);
    const Answer positions = call("readback_positions", {{"id", id}});
    // Compares x of the second vertex: 40 bytes into the frame's vertices, 16 into the read-back.
    // Doubling a float is exact, so plain equality holds.
    EXPECT_EQ(f32_at(frame.bytes, 80 + 40), 2 * f32_at(positions.bytes, 16));  // x times the chart scale
    EXPECT_EQ(call("readback_orientations", {{"id", id}}).bytes.size(), 16u * 2);
    destroy(id);
}

TEST_F(GpuPlugin, DestroyWaitsBehindARunningStepAndASecondDestroyFindsNothing) {
    const std::uint32_t id = create({3, 2});
    // The total is far above the chunk, so a count of 100 in the frame means that the whole chunk
    // ran.
    EXPECT_EQ(apply(id, nlohmann::json::array({op("setTotalSteps", 1000)})).json_text, "null");
    auto stepping = send("step", {{"id", id}, {"chunk", 100}});
    // The step's lookup and the destroy's removal race on the executor: give the step a head
    // start. Either way the step is never cut short.
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    auto destroying = send("destroy", {{"id", id}});
    const Answer frame = stepping.get();
    if (frame.kind == Answer::Kind::bytes)
        EXPECT_EQ(u32_at(frame.bytes, 4), 100u);
    else
        EXPECT_EQ(wire_message(frame), "There is no simulation numbered 1.");
    // Destroy succeeds whichever request won. After its answer the number is gone for good, and
    // the next two calls must be refused.
    EXPECT_EQ(destroying.get().json_text, "null");
    EXPECT_EQ(wire_message(call("destroy", {{"id", id}})), "There is no simulation numbered 1.");
    EXPECT_EQ(wire_message(call("rest_lengths", {{"id", id}})), "There is no simulation numbered 1.");
}

TEST_F(GpuPlugin, AnEngineFaultStaysInItsSimulation) {
    const std::uint32_t broken = create();
    const std::uint32_t other = create();
    // The scaler's range includes 1, so apply accepts it. The engine faults later, when a step
    // needs a margin above 1.
    EXPECT_EQ(apply(broken, nlohmann::json::array({op("setTotalSteps", 10), op("setDetectionScaler", 1)})).json_text,
              "null");
    const std::string fault =
        k_fault + "detectionScaler must exceed 1 with contacts on (no margin for the step cap), got 1.";
    EXPECT_EQ(wire_message(step(broken, 1)), fault);
    // After the fault the simulation answers these requests with the same text, even an apply with
    // no ops in it.
    for (const char* command : {"step", "apply", "readback_positions", "readback_orientations"})
        EXPECT_EQ(wire_message(call(command, {{"id", broken}, {"chunk", 1}, {"ops", nlohmann::json::array()}})), fault)
            << command;
    // Rest lengths are still served after the fault, unlike the positions and orientations.
    EXPECT_EQ(call("rest_lengths", {{"id", broken}}).bytes.size(), 4u * 3);

    EXPECT_EQ(apply(other, nlohmann::json::array({op("setTotalSteps", 2)})).json_text, "null");
    EXPECT_EQ(u32_at(step(other, 5).bytes, 4), 2u);
    // Destroy reports the fault and still removes the simulation, as the next step no longer finds
    // the number.
    EXPECT_EQ(wire_message(call("destroy", {{"id", broken}})), fault);
    EXPECT_EQ(wire_message(step(broken, 1)), "There is no simulation numbered 1.");
    destroy(other);
}

}  // namespace
}  // namespace tesk::yarn_sim
