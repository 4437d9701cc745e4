// The plug-in through App::dispatch, with real worker threads over the fake engine.
#include <gtest/gtest.h>

#include <future>
#include <limits>
#include <thread>

#include "fake_engine.h"
#include "thread_names.h"
#include "plugin_harness.h"

namespace tesk::yarn_sim {
namespace {

using host::Answer;
using testing::f32_at;
using testing::init_of;
using testing::u32_at;

// SetUp starts the app over a default fake engine. A test that needs a lower tier or a step it can
// hold calls start again with its own options before it creates anything.
class Plugin : public testing::PluginHarness {
protected:
    void start(testing::FakeEngineOptions options = {}) { start_with(testing::make_fake_engine(std::move(options))); }
    void SetUp() override { start(); }
};

// Alternates good and failed creates with a destroy. Numbers go 1, 2, 3: the failure between the
// first two takes none, and number 1 is not given out again after it is destroyed.
TEST_F(Plugin, CreateAnswersItsRecordAndIdsCountFromOneSkippingFailures) {
    const Answer first = call("create", {{"init", init_of({3, 2})}, {"tier", "default"}});
    // The whole text is compared, so the order of the record's members is checked along with their
    // values.
    EXPECT_EQ(first.json_text, R"j({"id":1,"nVerts":5,"nSegs":3,"tier":"default","adapter":"Fake adapter (Vulkan)"})j");

    // A build fault answers the internal-fault text and takes no id.
    EXPECT_EQ(wire_message(call("create", {{"init", init_of({1, 1})}, {"tier", "default"}})),
              "The simulation's thread stopped on an internal fault: There is no yarn to simulate.");
    EXPECT_EQ(create(), 2u);
    EXPECT_EQ(call("destroy", {{"id", 1}}).json_text, "null");
    EXPECT_EQ(create(), 3u);
}

TEST_F(Plugin, CreateRefusalsComeInReadingOrder) {
    // This start data has a fault of its own, which must stay hidden until the arguments before it
    // in the reading order are in order.
    nlohmann::json bad_shape = init_of({3});
    bad_shape["restCurvature"] = "curved";
    // Each row gets one step further. A missing init comes first, then a tier of the wrong type
    // even though init is 1, then an unknown tier name, and last the contents of init. The first
    // two answers are plain strings, the last two are records.
    const struct {
        nlohmann::json args;
        std::string text;
    } cases[] = {
        {{{"tier", "default"}},
         R"j("invalid args `init` for command `create`: command create missing required key init")j"},
        {{{"init", 1}, {"tier", 2}},
         R"j("invalid args `tier` for command `create`: invalid type: integer `2`, expected a string")j"},
        {{{"init", bad_shape}, {"tier", "MID"}},
         R"j({"message":"The memory tier is \"MID\"; it must be \"default\" or \"mid\".","simAction":"report","simLabel":"App"})j"},
        {{{"init", bad_shape}, {"tier", "mid"}},
         R"j({"message":"The yarn's rest shape is \"curved\"; it must be \"baked\" or \"straight\".","simAction":"report","simLabel":"App"})j"},
    };
    for (const auto& c : cases) {
        const Answer answer = call("create", c.args);
        EXPECT_EQ(answer.kind, Answer::Kind::rejection);
        EXPECT_EQ(answer.json_text, c.text);
    }
}

// A yarn value the engine could not take is refused where it enters, naming the field: no
// thread is started for it and no id is taken.
TEST_F(Plugin, BadYarnValuesAreRefusedBeforeASimulationsThreadStarts) {
    const float nan = std::numeric_limits<float>::quiet_NaN();
    // The values sit at or just past a limit: 0 where the range starts above 0, 0.96 against 0.95,
    // and 5 where the range ends below 5. The position in the text counts from 0, so the third
    // restScale value is at 2.
    const struct {
        const char* member;
        std::vector<float> values;
        std::string message;
    } cases[] = {
        {"frictionPerCurve",
         {nan},
         "The simulation's input frictionPerCurve holds NaN at 0; it must be a finite number from 0 up."},
        {"radiiPerCurve",
         {0},
         "The simulation's input radiiPerCurve holds 0 at 0; it must be a finite number above 0 and at most 1000000."},
        {"tensionPerCurve",
         {0.96f},
         "The simulation's input tensionPerCurve holds 0.96 at 0; it must be a finite number from 0 to 0.95."},
        {"restScale",
         {1, 1, 5},
         "The simulation's input restScale holds 5 at 2; it must be a finite number above 0 and below 5."},
    };
    for (const auto& c : cases) {
        // One yarn of 3 points, so the per-curve members take one value and restScale three. Just
        // one member is replaced, which leaves a single thing to refuse.
        nlohmann::json init = init_of({3});
        init[c.member] = testing::f32s(c.values);
        EXPECT_EQ(wire_message(call("create", {{"init", init}, {"tier", "default"}})), c.message) << c.member;
    }
    // Checked in two ways: the registry has no worker on its books, and no running thread bears
    // the workers' name.
    EXPECT_EQ(app->state<SimRegistry>()->workers()->count(), 0u);
    EXPECT_EQ(testing::threads_named("yarn-sim"), 0);
    EXPECT_EQ(create(), 1u);
}

TEST_F(Plugin, DeviceOpenRefusalKeepsItsCondition) {
    // An engine whose best tier is the default one, with no gate to hold steps and no callback on
    // entering one.
    start({sim::MemoryTier::default_tier, std::nullopt, nullptr});
    const Answer answer = call("create", {{"init", init_of({3})}, {"tier", "mid"}});
    const auto record = nlohmann::json::parse(answer.json_text);
    // The refusal arrives as a record with a condition and values, not wrapped in the
    // internal-fault text, so a page can tell which tier was asked for without reading the
    // message.
    EXPECT_EQ(record["simCondition"], "tier_unsupported");
    EXPECT_EQ(record["simLabel"], "Graphics device");
    EXPECT_EQ(record["simValues"]["asked"], "mid");
    EXPECT_EQ(create(), 1u);  // the refusal took no id
    EXPECT_EQ(call("probe_tier").json_text, "\"default\"");
}

TEST_F(Plugin, ArgumentsAreReadBeforeAnythingElse) {
    // No simulation exists in this test, so any call that got past its arguments would be refused
    // for its number. The texts show that the arguments are checked first. 4294967296 is one more
    // than a u32 holds, and 2.0 is refused although it is whole.
    const struct {
        nlohmann::json args;
        std::string text;
    } cases[] = {
        {nlohmann::json::object(), "invalid args `id` for command `step`: command step missing required key id"},
        {{{"id", 1}, {"chunk", 2.0}},
         "invalid args `chunk` for command `step`: invalid type: floating point `2.0`, expected u32"},
        {{{"id", -1}, {"chunk", 1}}, "invalid args `id` for command `step`: invalid value: integer `-1`, expected u32"},
        {{{"id", 4294967296}, {"chunk", 1}},
         "invalid args `id` for command `step`: invalid value: integer `4294967296`, expected u32"},
        {{{"id", "1"}, {"chunk", 1}}, "invalid args `id` for command `step`: invalid type: string \"1\", expected u32"},
        {{{"id", nullptr}, {"chunk", 1}}, "invalid args `id` for command `step`: invalid type: null, expected u32"},
    };
    // Dumping the expected text adds the quotes and escapes that the answer has as a JSON string.
    for (const auto& c : cases)
        EXPECT_EQ(call("step", c.args).json_text, nlohmann::json(c.text).dump());

    // Both sides are cut to 70 characters, which ends inside the word "expected". That leaves out
    // the long list of names in the answer and the closing quote of the shorter expected text.
    EXPECT_EQ(call("apply", {{"id", 1}, {"ops", {{{"op", "SetDrag"}, {"value", 1}}}}}).json_text.substr(0, 70),
              nlohmann::json("invalid args `ops` for command `apply`: unknown variant `SetDrag`, expected")
                  .dump()
                  .substr(0, 70));
}

TEST_F(Plugin, UnknownIdsAndNamesAreRefused) {
    // Numbers start at 1, so 0 can be used without creating anything first. The one argument
    // object has what each of the commands reads.
    for (const char* command :
         {"step", "apply", "rest_lengths", "readback_positions", "readback_orientations", "destroy"})
        EXPECT_EQ(call(command, {{"id", 0}, {"chunk", 1}, {"ops", nlohmann::json::array()}}).json_text,
                  R"j({"message":"There is no simulation numbered 0.","simAction":"report","simLabel":"App"})j")
            << command;
    // Command names are matched with their case, and an unknown one is refused by its full name,
    // before the number in its arguments matters.
    EXPECT_EQ(call("Step", {{"id", 1}}).json_text, R"j("The command plugin:yarn-sim|Step was not found.")j");
    EXPECT_EQ(wire_message(call("relax_create")),
              "Settling on the graphics device is not available in this build yet.");
}

// Refused steps must not use up a frame number, while a step with no budget still answers a frame.
// The counts are followed from there through a total of 7.
TEST_F(Plugin, StepFramesCountOnlyProducedFramesAndKeepTheBudget) {
    const std::uint32_t id = create();
    EXPECT_EQ(wire_message(call("step", {{"id", id}, {"chunk", 0}})),
              "The size of a step is 0; it must be at least 1.");

    Answer frame = call("step", {{"id", id}, {"chunk", 5}});
    ASSERT_EQ(frame.kind, Answer::Kind::bytes);
    // For 5 vertices and 3 segments: 80 bytes of header, 60 of positions and 48 of orientations.
    ASSERT_EQ(frame.bytes.size(), 80u + 12 * 5 + 16 * 3);
    EXPECT_EQ(u32_at(frame.bytes, 0), 1u);  // seq
    EXPECT_EQ(u32_at(frame.bytes, 4), 0u);  // no budget yet: no step ran
    EXPECT_EQ(u32_at(frame.bytes, 32), 6u);

    EXPECT_EQ(apply(id, {{{"op", "setTotalSteps"}, {"value", 7}}}).json_text, "null");
    frame = call("step", {{"id", id}, {"chunk", 5}});
    EXPECT_EQ(u32_at(frame.bytes, 0), 2u);
    EXPECT_EQ(u32_at(frame.bytes, 4), 5u);
    // 5 steps are done and 5 more asked for, but 2 are left of the total.
    frame = call("step", {{"id", id}, {"chunk", 5}});
    EXPECT_EQ(u32_at(frame.bytes, 4), 7u);  // stops at the total
    EXPECT_EQ(u32_at(frame.bytes, 8), 7u);

    // Two steps sent without waiting are both served, with consecutive numbers.
    auto a = send("step", {{"id", id}, {"chunk", 1}});
    // The two requests may reach the worker in either order, so neither number can be checked
    // alone. Three frames came before, so these are 4 and 5, and their sum is 9 both ways.
    auto b = send("step", {{"id", id}, {"chunk", 1}});
    EXPECT_EQ(u32_at(a.get().bytes, 0) + u32_at(b.get().bytes, 0), 4u + 5u);
}

TEST_F(Plugin, ApplyStopsAtTheFirstFailingOpAndKeepsWhatCameBefore) {
    const std::uint32_t id = create();
    // The three ops are good, bad, good. If the list were checked as a whole first, the total
    // would stay 0; if it ran on past the failure, the total would be 1.
    EXPECT_EQ(wire_message(apply(id, {{{"op", "setTotalSteps"}, {"value", 500}},
                                      {{"op", "setCollisionRadiusScale"}, {"value", 0}},
                                      {{"op", "setTotalSteps"}, {"value", 1}}})),
              "The contact thickness scale is 0; it must be above 0 and at most 1.");
    const Answer frame = call("step", {{"id", id}, {"chunk", 3}});
    EXPECT_EQ(u32_at(frame.bytes, 8), 500u);  // the first op stayed, the third never ran
    // An empty list is a valid request and changes nothing.
    EXPECT_EQ(apply(id, nlohmann::json::array()).json_text, "null");
}

// Repeated names and member order are lost once the arguments are an ordinary JSON object. These
// calls carry the original text as well, and the expected answers can be given only by reading
// that text.
TEST_F(Plugin, ApplyReadsItsRecordsFromTheCallsOwnText) {
    const std::uint32_t id = create();
    // Builds the invocation by hand, as the raw text and the parsed arguments must both be passed.
    // The ops go into the text unchanged.
    const auto apply_text = [&](const std::string& ops) {
        const std::string text =
            R"({"command":"plugin:yarn-sim|apply","args":{"id":)" + std::to_string(id) + R"(,"ops":)" + ops + "}}";
        // The host's view of the same text: members sorted, the last of a repeated name kept.
        const nlohmann::json sorted = nlohmann::json::parse(text)["args"];
        // The responder shares ownership of the promise, so it stays alive until the answer is
        // set, on whatever thread that happens.
        auto promise = std::make_shared<std::promise<Answer>>();
        auto answer = promise->get_future();
        app->dispatch(host::Invocation{"plugin:yarn-sim|apply",
                                       sorted,
                                       std::nullopt,
                                       {},
                                       "main",
                                       std::string("http://localhost:9/"),
                                       host::Responder([promise](Answer a) { promise->set_value(std::move(a)); }),
                                       {},
                                       text});
        return answer.get();
    };
    // In the sorted view the second name replaces the first, leaving a well-formed setTimestep, so
    // the duplicate can be seen only in the text.
    EXPECT_EQ(apply_text(R"([{"op":"setDrag","op":"setTimestep","value":1}])").json_text,
              R"("invalid args `ops` for command `apply`: duplicate field `op`")");
    // Sorting would put op before value and give the other wording, "expected fewer elements in
    // array". This text shows that the value was met first.
    EXPECT_EQ(apply_text(R"([{"value":[1,2,3,4],"op":"configureRenderVertData"}])").json_text,
              R"("invalid args `ops` for command `apply`: invalid length 4, expected 3 elements in sequence")");
    EXPECT_EQ(apply_text(R"([{"op":"setTotalSteps","value":3}])").json_text, "null");
    // The accepted op took effect: 5 steps are asked for and the total of 3 ends them.
    EXPECT_EQ(u32_at(call("step", {{"id", id}, {"chunk", 5}}).bytes, 4), 3u);
}

// These ops have the right type, so the reader lets them through; the refusal comes when they are
// applied. The closing list uses settings near the top of what is needed: its two quotients come
// to 2560000 for setKFriction and 16 for setKCollision, inside their limits of 10000000 and 1000.
TEST_F(Plugin, OpValuesOutsideTheirRangesAreRefusedNamingTheSettingAndValue) {
    const std::uint32_t id = create({3});
    // JSON text has no way to write infinity, so these two rows depend on the arguments being
    // handed over as values.
    const double inf = std::numeric_limits<double>::infinity();
    // Limits that belong to the range are missed by one or by a small step, such as 21 against 20.
    // Limits that do not belong to it are used themselves, such as 0 for the time step.
    const struct {
        const char* op;
        nlohmann::json value;
        const char* message;
    } cases[] = {
        {"setTotalSteps", 4294967295u,
         "The simulation's setting setTotalSteps is 4294967295; it must be a whole number from 0 to 100000."},
        {"setNumIterations", 0,
         "The simulation's setting setNumIterations is 0; it must be a whole number from 1 to 100."},
        {"setNumIterations", 2147483647,
         "The simulation's setting setNumIterations is 2147483647; it must be a whole number from 1 to 100."},
        {"setDetectionPeriod", 21,
         "The simulation's setting setDetectionPeriod is 21; it must be a whole number from 0 to 20."},
        {"setTimestep", 1e30,
         "The simulation's setting setTimestep is 1000000000000000000000000000000; it must be a finite number above 0 "
         "and at most 0.01."},
        {"setTimestep", 0,
         "The simulation's setting setTimestep is 0; it must be a finite number above 0 and at most 0.01."},
        {"setDrag", -1, "The simulation's setting setDrag is -1; it must be a finite number from 0 to 1000000000000."},
        {"setKFriction", inf,
         "The simulation's setting setKFriction is inf; it must be a finite number from 0 to 10000000."},
        {"setKCollision", -inf,
         "The simulation's setting setKCollision is -inf; it must be a finite number above 0 and at most 1000."},
        {"setHardCoreFraction", 1,
         "The simulation's setting setHardCoreFraction is 1; it must be a finite number from 0 to 0.95."},
        {"setBarrierThicknessMultiplier", 0,
         "The simulation's setting setBarrierThicknessMultiplier is 0; it must be a finite number above 0 and at most "
         "10."},
        {"setDetectionScaler", 0.5,
         "The simulation's setting setDetectionScaler is 0.5; it must be a finite number from 1 to 10."},
        {"setAccelerationRatio", 11,
         "The simulation's setting setAccelerationRatio is 11; it must be a finite number above 0 and at most 10."},
    };
    // One simulation serves all rows, which also shows that a refused op does not stop it from
    // taking later lists.
    for (const auto& c : cases) {
        // The op before the refused one stays applied, the one after is not (as for any refusal).
        EXPECT_EQ(wire_message(apply(id, {{{"op", "setTotalSteps"}, {"value", 40}},
                                          {{"op", c.op}, {"value", c.value}},
                                          {{"op", "setTotalSteps"}, {"value", 1}}})),
                  c.message)
            << c.op;
    }
    // Were the last op of any list to run, the total would have become 1; it is still 40 after the
    // final row.
    const Answer frame = call("step", {{"id", id}, {"chunk", 3}});
    EXPECT_EQ(u32_at(frame.bytes, 8), 40u);
    // The render arrays must be finite too, once decoded.
    const float nan = std::numeric_limits<float>::quiet_NaN();
    // The counts and the scale are right here, so the NaN is all that is left to refuse. It is the
    // second angle, which is position 1.
    EXPECT_EQ(wire_message(apply(id, {{{"op", "configureRenderVertData"},
                                       {"value",
                                        {{"chartScale", 2},
                                         {"baseFrameNormals", testing::f32s(std::vector<float>(9, 0.0f))},
                                         {"twistAngles", testing::f32s({0, nan, 0})}}}}})),
              "The simulation's input twistAngles holds NaN at 1; it must be a finite number.");
    // The panel's own extremes pass.
    EXPECT_EQ(apply(id, {{{"op", "setTotalSteps"}, {"value", 100000}},
                         {{"op", "setNumIterations"}, {"value", 100}},
                         {{"op", "setTimestep"}, {"value", 0.00001}},
                         {{"op", "setKFriction"}, {"value", 10000 * 16 / 0.0625}},
                         {{"op", "setKCollision"}, {"value", 1 / 0.0625}},
                         {{"op", "setHardCoreFraction"}, {"value", 0.9}},
                         {{"op", "setDetectionScaler"}, {"value", 3}}})
                  .json_text,
              "null");
}

TEST_F(Plugin, RenderOutputTurnsFramesToKindOne) {
    const std::uint32_t id = create({3});  // 3 vertices
    // The angles are passed in as ready JSON so that a list of the wrong element kind can be
    // tried. The normals are given as a count of floats, three to a direction.
    const auto config = [](std::size_t normals, nlohmann::json twists) {
        return nlohmann::json{{{"op", "configureRenderVertData"},
                               {"value",
                                {{"chartScale", 2},
                                 {"baseFrameNormals", testing::f32s(std::vector<float>(normals, 0.0f))},
                                 {"twistAngles", std::move(twists)}}}}};
    };
    EXPECT_EQ(wire_message(apply(id, config(6, testing::f32s({0, 0, 0})))),
              "There are 2 frame directions where 3 are needed.");
    // Zeros have the same bits as u32 and as float, so the bytes alone could not tell these lists
    // apart. The refusal rests on the declared kind.
    EXPECT_EQ(wire_message(apply(id, config(9, testing::u32s({0, 0, 0})))),
              "The simulation's input twistAngles is a list of kind Uint32Array; it must be of kind Float32Array.");
    EXPECT_EQ(apply(id, config(9, testing::f32s({0, 0, 0}))).json_text, "null");
    // The same settings that were just accepted are refused the second time: the link can be made
    // once for a simulation. The two refused tries before it did not count.
    EXPECT_EQ(wire_message(apply(id, config(9, testing::f32s({0, 0, 0})))),
              "The simulation's link to the renderer was set up twice.");

    const Answer frame = call("step", {{"id", id}, {"chunk", 1}});
    EXPECT_EQ(u32_at(frame.bytes, 32), 1u);
    // With the link set up, a frame carries 40 bytes for each vertex after the header, and no
    // block of orientations: 80 + 120 = 200 bytes.
    EXPECT_EQ(frame.bytes.size(), 80u + 40 * 3);
    // The read-backs still answer positions and orientations.
    EXPECT_EQ(call("readback_orientations", {{"id", id}}).bytes.size(), 16u * 2);
}

// The answers have no header. Positions take 16 bytes per point and rest lengths 4 per segment, so
// an offset is just an index times that size.
TEST_F(Plugin, ReadBacksAndRestLengthsAreRawFloats) {
    const std::uint32_t id = create({3, 2});
    const Answer positions = call("readback_positions", {{"id", id}});
    ASSERT_EQ(positions.bytes.size(), 16u * 5);
    EXPECT_EQ(f32_at(positions.bytes, 16), 1.0f);  // x of the second point
    const Answer lengths = call("rest_lengths", {{"id", id}});
    ASSERT_EQ(lengths.bytes.size(), 4u * 3);
    // Offset 8 is the third length. The first yarn's 3 points give segments 0 and 1, so this is
    // the one segment of the second yarn.
    EXPECT_EQ(f32_at(lengths.bytes, 8), 3.0f);
}

// The gate makes the order certain, where the test on the real engine can only give the step a
// head start. The step is held inside the engine while destroy is sent.
TEST_F(Plugin, DestroyWaitsBehindARunningStepAndForgetsTheId) {
    std::promise<void> gate;
    auto entered = std::make_shared<std::promise<void>>();
    // The callback reports that a step has begun, and the shared future then holds that step until
    // the gate is set.
    start({sim::MemoryTier::mid_tier, gate.get_future().share(), [entered] { entered->set_value(); }});
    // (a second step would set it again; this test runs one)
    const std::uint32_t id = create();
    auto stepping = send("step", {{"id", id}, {"chunk", 1}});
    // Without this wait destroy could be served first, and the step would find no simulation.
    entered->get_future().wait();  // the step runs on the worker
    auto destroying = send("destroy", {{"id", id}});
    // A time-out is the expected result: destroy has not answered while the step is held. An early
    // answer would mean that it did not wait for the worker.
    EXPECT_EQ(destroying.wait_for(std::chrono::milliseconds(50)), std::future_status::timeout);
    // The gate must open before either answer is waited for, or this thread would block on a step
    // that it is itself holding.
    gate.set_value();
    EXPECT_EQ(stepping.get().kind, Answer::Kind::bytes);
    EXPECT_EQ(destroying.get().json_text, "null");
    EXPECT_EQ(wire_message(call("destroy", {{"id", id}})), "There is no simulation numbered 1.");
    EXPECT_EQ(wire_message(call("rest_lengths", {{"id", id}})), "There is no simulation numbered 1.");
}

// A place and a number are different things. Destroying gives the place back but not the number,
// so with 4 places the numbers here still run up to 6.
TEST_F(Plugin, APageKeepsAtMostFourSimulationsAndDestroyGivesOneBackWithItsThread) {
    std::vector<std::uint32_t> ids;
    for (int i = 0; i < 4; ++i)
        ids.push_back(create());
    EXPECT_EQ(ids, (std::vector<std::uint32_t>{1, 2, 3, 4}));
    EXPECT_EQ(wire_message(call("create", {{"init", init_of({3, 2})}, {"tier", "default"}})),
              "This page keeps 4 simulations already, the most it may; destroy one before creating another.");
    // The set of workers is fetched once and asked again after the destroy, to see the count go
    // from 4 to 3.
    const auto workers = app->state<SimRegistry>()->workers();
    EXPECT_EQ(workers->count(), 4u);
    EXPECT_EQ(call("destroy", {{"id", 2}}).json_text, "null");
    EXPECT_EQ(workers->count(), 3u);  // destroy answers once the thread is joined
    EXPECT_EQ(testing::threads_named("yarn-sim"), 3);
    EXPECT_EQ(create(), 5u);  // the refused create took no id, and the destroyed one's place came back
    // A create the engine refuses gives its place back too.
    EXPECT_EQ(call("destroy", {{"id", 5}}).json_text, "null");
    // Three simulations are left at this point, so the failing create takes the fourth place for a
    // while. If it kept the place, the create after it would be refused.
    EXPECT_EQ(wire_message(call("create", {{"init", init_of({1})}, {"tier", "default"}})),
              "The simulation's thread stopped on an internal fault: There is no yarn to simulate.");
    EXPECT_EQ(create(), 6u);
}

// A reload or navigation takes the page's own cleanup with it: the host tells the plug-in,
// which ends what the page made. A step in flight finishes first, its answer to the page that
// asked; the next page has the whole allowance at once, while the gone page's items still end.
TEST_F(Plugin, APageThatHasGoneLeavesNothingBehind) {
    // The gate and the callback hold the first simulation inside a step, so the page leaves at the
    // hardest moment, with one worker busy and three idle.
    std::promise<void> gate;
    auto entered = std::make_shared<std::promise<void>>();
    start({sim::MemoryTier::mid_tier, gate.get_future().share(), [entered] { entered->set_value(); }});
    std::vector<std::uint32_t> ids;
    for (int i = 0; i < 4; ++i)
        ids.push_back(create());
    auto stepping = send("step", {{"id", ids[0]}, {"chunk", 1}});
    entered->get_future().wait();

    // Calls the plug-in's own hook directly, as the host would for this page. It must return while
    // the step is still held, because the gate is opened further down on this same thread.
    yarn_sim_plugin_init(nullptr).page_left(*app, "main");
    // All four numbers are gone at once, including the one whose step is still running.
    for (std::uint32_t id : ids)
        EXPECT_EQ(wire_message(call("step", {{"id", id}, {"chunk", 1}})),
                  "There is no simulation numbered " + std::to_string(id) + ".");
    // The old page's first simulation is still inside its step: the new page's places are its own.
    for (int i = 0; i < 4; ++i)
        EXPECT_NE(create(), 0u);
    // The new page has a full allowance of its own and the same limit: four creates passed, the
    // fifth is refused, and the old page's simulations count toward neither.
    EXPECT_EQ(wire_message(call("create", {{"init", init_of({3, 2})}, {"tier", "default"}})),
              "This page keeps 4 simulations already, the most it may; destroy one before creating another.");
    gate.set_value();
    // The answer is a normal frame: leaving the page did not cut the step short.
    EXPECT_EQ(stepping.get().kind, Answer::Kind::bytes);

    // The ends run on the host's pool: the old page's threads are joined there.
    const auto workers = app->state<SimRegistry>()->workers();
    // Nothing signals the end of the clean-up, so the count is polled. The limit of 10 seconds
    // makes a thread that does not end a failure instead of a hang.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    // Up to 8 workers can exist here, four of the old page and four of the new. The loop ends when
    // the new page's four are left.
    while (workers->count() > 4u && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    EXPECT_EQ(workers->count(), 4u);
}

// Chunks may be from 1 to 100. The values tried are 101, the largest u32 and 100 itself, with a
// total of 1000 so that the budget does not shorten the accepted step.
TEST_F(Plugin, StepSizesAreBoundedBeforeTheWorkerSeesThem) {
    const std::uint32_t id = create();
    EXPECT_EQ(apply(id, {{{"op", "setTotalSteps"}, {"value", 1000}}}).json_text, "null");
    EXPECT_EQ(wire_message(call("step", {{"id", id}, {"chunk", 101}})),
              "The size of a step is 101; it must be at most 100.");
    EXPECT_EQ(wire_message(call("step", {{"id", id}, {"chunk", 4294967295u}})),
              "The size of a step is 4294967295; it must be at most 100.");
    const Answer frame = call("step", {{"id", id}, {"chunk", 100}});
    ASSERT_EQ(frame.kind, Answer::Kind::bytes);
    // The sequence number is still 1 after two refusals, since no frame was made for them.
    EXPECT_EQ(u32_at(frame.bytes, 0), 1u);  // the refused steps made no frame
    EXPECT_EQ(u32_at(frame.bytes, 4), 100u);
}

// Ends the app with one worker inside a step, a second request waiting behind that step, and
// another worker idle. The step must finish and answer, the waiting request must be refused, and
// both threads must be gone when the app is.
TEST_F(Plugin, TheApplicationsEndStopsEveryWorkerAfterItsRequestInHandAndWaitsForIt) {
    std::promise<void> gate;
    auto entered = std::make_shared<std::promise<void>>();
    start({sim::MemoryTier::mid_tier, gate.get_future().share(), [entered] { entered->set_value(); }});
    const std::uint32_t running = create();
    const std::uint32_t idle = create();
    EXPECT_EQ(apply(running, {{{"op", "setTotalSteps"}, {"value", 10}}}).json_text, "null");
    auto stepping = send("step", {{"id", running}, {"chunk", 1}});
    entered->get_future().wait();
    // Sent after the step is known to be running, so it cannot be served before the app starts to
    // end.
    auto queued = send("readback_positions", {{"id", running}});
    EXPECT_EQ(testing::threads_named("yarn-sim"), 2);
    // The gate has to be opened from another thread, because destroying the app blocks this one
    // until the held step ends. The delay lets the shutdown begin first.
    std::thread opener([&] {
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        gate.set_value();
    });
    app.reset();  // as at the application's exit, with one worker inside a step and one idle
    // The join comes before the gate and the promises go out of scope, as the opener uses them by
    // reference.
    opener.join();
    // No wait or retry is needed for the workers: destroying the app has already joined them.
    EXPECT_EQ(testing::threads_named_after_join("yarn-sim"), 0);
    EXPECT_EQ(stepping.get().kind, Answer::Kind::bytes);
    // Answered either way: by the stopped worker, or as dropped when the executor ended before
    // the request reached it.
    const Answer dropped = queued.get();
    // The request must get some answer, and not a frame of positions. Which of the two texts it
    // carries depends on how far it had come, so both are accepted.
    ASSERT_EQ(dropped.kind, Answer::Kind::rejection);
    EXPECT_TRUE(dropped.json_text.find("The simulation's thread has ended.") != std::string::npos ||
                dropped.json_text == "\"the command ended without an answer\"")
        << dropped.json_text;
    (void)idle;
}

// One simulation is broken by a setting that apply accepts and the engine faults on; the other
// must go on working beside it.
TEST_F(Plugin, AWorkerFaultStaysInItsSimulation) {
    const std::uint32_t broken = create();
    const std::uint32_t other = create();
    EXPECT_EQ(apply(broken, {{{"op", "setDetectionScaler"}, {"value", 1}}}).json_text, "null");
    const std::string fault =
        "The simulation's thread stopped on an internal fault: detectionScaler must exceed 1 with contacts on (no "
        "margin for the step cap), got 1.";
    // The first step raises the fault, and the calls after it get the same text from the
    // simulation's kept state, so a caller that missed the first answer still learns the cause.
    EXPECT_EQ(wire_message(call("step", {{"id", broken}, {"chunk", 1}})), fault);
    EXPECT_EQ(wire_message(call("step", {{"id", broken}, {"chunk", 1}})), fault);
    EXPECT_EQ(wire_message(apply(broken, nlohmann::json::array())), fault);
    EXPECT_EQ(wire_message(call("readback_positions", {{"id", broken}})), fault);
    // Rest lengths do not need the faulted worker to run, so they are still answered with bytes.
    EXPECT_EQ(call("rest_lengths", {{"id", broken}}).kind, Answer::Kind::bytes);
    EXPECT_EQ(call("step", {{"id", other}, {"chunk", 1}}).kind, Answer::Kind::bytes);
    // Destroy tells the fault one last time in place of null, yet the simulation is removed: the
    // next call is refused for its number and no longer for the fault.
    EXPECT_EQ(wire_message(call("destroy", {{"id", broken}})), fault);
    EXPECT_EQ(wire_message(call("step", {{"id", broken}, {"chunk", 1}})), "There is no simulation numbered 1.");
}

}  // namespace
}  // namespace tesk::yarn_sim
