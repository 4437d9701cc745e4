// The settle commands through App::dispatch, on a real Vulkan driver with the validation
// layers on (CTest sets them): any validation message fails the test.
#include <gtest/gtest.h>

#include <cstring>
#include <future>
#include <mutex>
#include <stdexcept>

#include "gpu/shader_catalogue.h"
#include "gpu/vulkan/vulkan_instance.h"
#include "host/app.h"
#include "lib/plugin.h"
#include "relax/gpu_settle_engine.h"
#include "relax_net_writer.h"

namespace tesk::yarn_sim {
namespace {

using host::Answer;
using relax::RelaxNet;

// Stores each message as its own string, since the view need not outlive the call. Both methods
// lock because messages can arrive from a settle's worker thread while the test thread reads.
class CollectingSink final : public gpu::vulkan::MessageSink {
public:
    void message(std::string_view text) override {
        std::lock_guard lock(m_mutex);
        m_messages.emplace_back(text);
    }
    // Hands over the messages and leaves the list empty, so that none is reported twice.
    std::vector<std::string> take() {
        std::lock_guard lock(m_mutex);
        return std::exchange(m_messages, {});
    }

private:
    std::mutex m_mutex;
    std::vector<std::string> m_messages;
};

// Wraps the GPU engine: a step of k_fault_frames, or a net of k_fault_nodes nodes, throws
// on the worker as an engine fault would.
constexpr std::uint32_t k_fault_frames = 77;
// The other nets in these tests have one or two nodes and no other step asks for 77 frames, so
// neither fault can go off by accident. Keep it so when adding tests.
constexpr std::size_t k_fault_nodes = 3;

// Passes calls on to the settle it owns, except for the one frame count that throws before the
// inner settle is touched.
class FaultingSettle final : public Settle {
public:
    explicit FaultingSettle(std::unique_ptr<Settle> inner) : m_inner(std::move(inner)) {}
    sim::SimResult<sim::RelaxResult> step(std::uint32_t frames) override {
        // The thrown text ends in two full stops on purpose: the fault test expects the answer to
        // end in "lost." with just one, which shows that they are trimmed before the sentence is
        // closed.
        if (frames == k_fault_frames)
            throw std::runtime_error("device poll failed: lost..");
        return m_inner->step(frames);
    }
    sim::SimResult<std::vector<float>> positions() override { return m_inner->positions(); }
    void destroy() override { m_inner->destroy(); }

private:
    std::unique_ptr<Settle> m_inner;
};

// Stands between the plug-in and the real engine so that faults can be raised both while a settle
// is opened and while it steps.
class FaultingEngine final : public SettleEngine {
public:
    explicit FaultingEngine(std::shared_ptr<const SettleEngine> inner) : m_inner(std::move(inner)) {}
    sim::SimResult<OpenedSettle> open(sim::MemoryTier tier, RelaxNet net) const override {
        // Checked before the net is moved into the inner engine. This text has no full stop of its
        // own, and the expected answer ends in one, so the sentence supplies it.
        if (net.node_count() == k_fault_nodes)
            throw std::runtime_error("relax colouring: node 2 needs colour 65536");
        auto opened = m_inner->open(tier, std::move(net));
        // A refusal from the inner engine goes back untouched, which keeps its condition and label
        // for the mid tier case. On success just the settle is replaced by its wrapper, and the
        // rest of OpenedSettle stays as the engine filled it.
        if (opened)
            opened.value().settle = std::make_unique<FaultingSettle>(std::move(opened.value().settle));
        return opened;
    }

private:
    std::shared_ptr<const SettleEngine> m_inner;
};

// Grants the four relax commands and no others, so a test for a further command must extend both
// the manifest and the permissions.
host::Context plugin_context() {
    auto context = host::parse_context_document(R"j({
      "config": {"productName": "P", "version": "1.0.0", "identifier": "org.example.p",
                 "devUrl": "http://localhost:1/", "frontendDist": "d", "plugins": {}},
      "package": {"name": "P", "version": "1.0.0", "buildPackage": "p"},
      "permissions": {
        "manifests": {"yarn-sim": {"commands": ["relax_create", "relax_step", "relax_positions", "relax_destroy"]}},
        "capabilities": [{"identifier": "c", "windows": ["*"], "webviews": ["*"],
                          "remoteUrls": ["http://localhost:*"],
                          "permissions": ["yarn-sim:allow-relax-create", "yarn-sim:allow-relax-step",
                            "yarn-sim:allow-relax-positions", "yarn-sim:allow-relax-destroy"]}]}
    })j");
    EXPECT_TRUE(context) << context.error().message();
    return std::move(context).value();
}

std::uint32_t u32_at(const std::vector<std::uint8_t>& bytes, std::size_t offset) {
    std::uint32_t value = 0;
    std::memcpy(&value, bytes.data() + offset, 4);
    return value;
}

// Two nodes 2 apart on a spring of rest length 1: moves for many frames.
RelaxNet spring_net(std::uint32_t max_frames) {
    // The one-node net supplies whatever is not set here. The start, mass and thickness lists hold
    // one entry per node and must grow together, while spring_rests holds one per spring. The tiny
    // tolerance keeps the net from converging before it reaches a small frame cap.
    RelaxNet net = relax::testing::one_node_net();
    net.start = {{0, 0, 0}, {2, 0, 0}};
    net.masses = {1, 1};
    net.node_thicknesses = {0.5f, 0.5f};
    net.springs = {{0, 1}};
    net.spring_rests = {1};
    net.constants.tolerance = 1e-12f;
    net.max_frames = max_frames;
    return net;
}

// Four of the five 32-bit words in a relax_step answer. The word at byte 12 is not kept.
struct Words {
    std::uint32_t frames, done, converged, most_contacts;
};

// Builds a new app for each test, so settle ids start again from 1 and a test may rely on the
// exact number.
class RelaxCommands : public ::testing::Test {
protected:
    void SetUp() override {
        m_sink = std::make_shared<CollectingSink>();
        // The lambda holds its own share of the sink, so the sink stays alive for as long as the
        // engine may still create an instance from it.
        auto gpu = make_gpu_settle_engine([sink = m_sink] {
            gpu::vulkan::VulkanOptions options;
            options.catalogues = {gpu::engine_shader_catalogue()};
            options.sink = sink;
            return std::unique_ptr<gpu::Instance>(gpu::vulkan::make_vulkan_instance(std::move(options)));
        });
        host::AppBuilder builder;
        // The first argument, the simulation engine, is null because these tests send nothing but
        // relax commands.
        builder.plugin(yarn_sim_plugin_init(nullptr, std::make_shared<FaultingEngine>(gpu)));
        app = builder.build(plugin_context(), {"test"}).value();
        ASSERT_TRUE(yarn_sim_setup(*app));
    }
    void TearDown() override {
        // The app goes first so that messages raised while it shuts down reach the sink before
        // take() empties it. In the other order they would be lost and the test would pass.
        app.reset();
        for (const std::string& message : m_sink->take())
            ADD_FAILURE() << "Vulkan validation: " << message;
    }

    // `header_text`: the call's JSON header as the channel would have carried it.
    Answer dispatch(const std::string& command, nlohmann::json args, std::optional<std::vector<std::uint8_t>> body,
                    std::map<std::string, std::string> headers, std::string header_text = {}) {
        // The promise is shared with the callback because the answer may be given on another
        // thread.
        auto promise = std::make_shared<std::promise<Answer>>();
        auto answer = promise->get_future();
        app->dispatch(host::Invocation{"plugin:yarn-sim|" + command,
                                       std::move(args),
                                       std::move(body),
                                       std::move(headers),
                                       "main",
                                       std::string("http://localhost:9/"),
                                       host::Responder([promise](Answer a) { promise->set_value(std::move(a)); }),
                                       {},
                                       std::move(header_text)});
        return answer.get();
    }
    // Sends no raw body at all, which differs from create({}), where a body is present but has no
    // bytes.
    Answer call(const std::string& command, nlohmann::json args) {
        return dispatch(command, std::move(args), std::nullopt, {});
    }
    // The net takes up the whole body, so the tier travels as a header and the JSON arguments stay
    // empty.
    Answer create(std::vector<std::uint8_t> body, std::map<std::string, std::string> headers = {{"tier", "default"}}) {
        return dispatch("relax_create", nlohmann::json::object(), std::move(body), std::move(headers));
    }
    // For nets that are expected to open. It also checks that the tier is echoed and that the
    // adapter text names Vulkan, and it returns 0 if the reply carries no id.
    std::uint32_t create_id(const RelaxNet& net) {
        const Answer answer = create(relax::testing::write_relax_net(net));
        EXPECT_EQ(answer.kind, Answer::Kind::json) << answer.json_text;
        const auto record = nlohmann::json::parse(answer.json_text);
        EXPECT_EQ(record.value("tier", ""), "default");
        EXPECT_NE(record.value("adapter", "").find("(Vulkan)"), std::string::npos) << answer.json_text;
        return record.value("id", 0u);
    }
    Words step(std::uint32_t id, std::uint32_t frames) {
        const Answer answer = call("relax_step", {{"id", id}, {"frames", frames}});
        EXPECT_EQ(answer.kind, Answer::Kind::bytes) << answer.json_text;
        EXPECT_EQ(answer.bytes.size(), 20u);
        // EXPECT_EQ does not stop the function, so this check keeps the reads below inside the
        // buffer. A wrong size gives all zeros.
        if (answer.bytes.size() != 20)
            return {};
        return {u32_at(answer.bytes, 0), u32_at(answer.bytes, 4), u32_at(answer.bytes, 8), u32_at(answer.bytes, 16)};
    }
    // The parsed value is an object for a WireError and a bare JSON string for an argument error,
    // so callers must allow for both.
    static nlohmann::json rejection(const Answer& answer) {
        EXPECT_EQ(answer.kind, Answer::Kind::rejection) << answer.json_text;
        return nlohmann::json::parse(answer.json_text);
    }
    // A plain-text rejection comes back through dump() with its quotes, so it cannot be mistaken
    // for a WireError with the same words.
    static std::string message(const Answer& answer) {
        const auto record = rejection(answer);
        return record.is_object() ? record.value("message", "") : record.dump();
    }

    // Kept by the fixture as well, because TearDown reads it after the app is gone.
    std::shared_ptr<CollectingSink> m_sink;
    std::unique_ptr<host::App> app;
};

TEST_F(RelaxCommands, CreateRefusesInOrderAndTakesNoId) {
    const std::vector<std::uint8_t> net = relax::testing::write_relax_net(spring_net(10));
    const std::vector<std::uint8_t> garbage = {1, 2, 3};
    struct Case {
        std::optional<std::vector<std::uint8_t>> body;
        std::map<std::string, std::string> headers;
        std::string message;
    };
    // The rows follow the order of the checks. A missing body is refused first, even though the
    // arguments hold a "net" list. The three-byte body is no valid net, so a complaint about the
    // tier shows that the header is judged before the bytes are read. Control characters such as
    // 0x7f and 0x01 count as not text, while a tab or a leading space is accepted as text, not
    // trimmed, and quoted back in the refusal.
    const std::vector<Case> cases = {
        {std::nullopt, {{"tier", "default"}}, "The fabric's net must come as raw bytes."},
        {garbage, {}, "The settle was started without a memory tier."},
        {garbage, {{"tier", "def\x7f"}}, "The settle's memory tier is not text."},
        {garbage, {{"tier", "\x01mid"}}, "The settle's memory tier is not text."},
        {garbage, {{"tier", " default"}}, "The memory tier is \" default\"; it must be \"default\" or \"mid\"."},
        {garbage, {{"tier", "\tmid"}}, "The memory tier is \"\\tmid\"; it must be \"default\" or \"mid\"."},
    };
    for (const Case& c : cases)
        EXPECT_EQ(message(dispatch("relax_create", {{"net", {1, 2}}}, c.body, c.headers)), c.message);

    // Of repeated tier headers the first in the call's text counts, whatever the host's header
    // map kept of them ("default" here, its last in name order).
    for (const char* text : {R"({"command":"relax_create","raw":true,"headers":{"tier":"high","tier":"default"}})",
                             R"({"command":"relax_create","raw":true,"headers":{"Tier":"high","tier":"default"}})"}) {
        // The map holds the valid "default", so a refusal naming "high" proves that the header
        // text was consulted. The second text spells the first header "Tier", which shows that
        // case does not matter in the name.
        EXPECT_EQ(message(dispatch("relax_create", nlohmann::json::object(), garbage, {{"tier", "default"}}, text)),
                  "The memory tier is \"high\"; it must be \"default\" or \"mid\".")
            << text;
    }

    // The reader's texts, trimmed of their full stops inside the sentence.
    EXPECT_EQ(message(create({})), "The fabric's net could not be read: relax net: cut short at byte 0 of 0.");
    // Patches a copy, since the intact net is needed again for the mid tier case. The node count
    // now claims 4294967295 nodes, far more than the body holds.
    std::vector<std::uint8_t> lying = net;
    relax::testing::patch_u32(lying, relax::testing::k_offset_nodes, 0xFFFFFFFFu);
    // rfind with position 0 can match just at the start, so this tests the opening of the message
    // and leaves the reader's detail free.
    EXPECT_EQ(message(create(lying)).rfind("The fabric's net could not be read: relax net: ", 0), 0u);

    // lavapipe binds less than the mid tier needs: the opener's refusal, with its condition.
    const auto mid = rejection(create(net, {{"tier", "mid"}}));
    EXPECT_EQ(mid.value("simCondition", ""), "tier_unsupported") << mid.dump();
    EXPECT_EQ(mid.value("simLabel", ""), "Graphics device");

    // A worker that faults while starting answers its fault text and takes no id either.
    RelaxNet three = spring_net(10);
    // One more entry in each per-node list brings the net to k_fault_nodes, which makes
    // FaultingEngine throw from open().
    three.start.push_back({5, 0, 0});
    three.masses.push_back(1);
    three.node_thicknesses.push_back(0.5f);
    EXPECT_EQ(message(create(relax::testing::write_relax_net(three))),
              "The settle's thread stopped on an internal fault: relax colouring: node 2 needs colour 65536.");

    // Ids 1 and 2 show that none of the refusals above used up a number.
    EXPECT_EQ(create_id(spring_net(10)), 1u);
    EXPECT_EQ(create_id(spring_net(10)), 2u);
}

TEST_F(RelaxCommands, StepsKeepRunningTotalsAndStoppedSettlesRepeatTheirAnswer) {
    const std::uint32_t moving = create_id(spring_net(12));
    // A step of 0 frames reads the totals without moving the settle.
    const Words fresh = step(moving, 0);
    EXPECT_EQ(fresh.frames + fresh.done + fresh.converged + fresh.most_contacts, 0u);
    // The frames word is the total since creation, not the count of this call: 5, then 10, and
    // then 12 when 100 more are asked for but the cap is 12.
    EXPECT_EQ(step(moving, 5).frames, 5u);
    EXPECT_EQ(step(moving, 5).frames, 10u);
    // At the net's frame cap: done without converging, and so on every later step.
    for (int i = 0; i < 2; ++i) {
        const Words capped = step(moving, 100);
        EXPECT_EQ(capped.frames, 12u);
        EXPECT_EQ(capped.done, 1u);
        EXPECT_EQ(capped.converged, 0u);
    }

    // One node at rest converges in its first frame.
    const std::uint32_t resting = create_id(relax::testing::one_node_net());
    // Five frames are asked for but the settle stops after one, and the second round gets the same
    // answer instead of a higher count.
    for (int i = 0; i < 2; ++i) {
        const Words done = step(resting, 5);
        EXPECT_EQ(done.frames, 1u);
        EXPECT_EQ(done.done, 1u);
        EXPECT_EQ(done.converged, 1u);
    }

    const Answer positions = call("relax_positions", {{"id", moving}});
    ASSERT_EQ(positions.kind, Answer::Kind::bytes);
    // Each node takes four floats, so two nodes make 2 * 4 * 4 = 32 bytes. Byte 12 is the fourth
    // float of the first node, its thickness.
    ASSERT_EQ(positions.bytes.size(), 32u);
    float thickness = 0;
    std::memcpy(&thickness, positions.bytes.data() + 12, 4);
    EXPECT_EQ(thickness, 0.5f);
}

TEST_F(RelaxCommands, UnknownAndDestroyedIdsAreNotFound) {
    const std::uint32_t id = create_id(spring_net(10));
    EXPECT_EQ(message(call("relax_step", {{"id", 9}, {"frames", 1}})), "There is no settle numbered 9.");
    // The refused step for id 9 has left the live settle as it was: its first frame is still
    // counted as 1.
    EXPECT_EQ(step(id, 1).frames, 1u);
    EXPECT_EQ(call("relax_destroy", {{"id", id}}).json_text, "null");
    const std::string gone = "There is no settle numbered " + std::to_string(id) + ".";
    // A destroyed id gets the same answer as one that was never issued, whichever command names
    // it.
    EXPECT_EQ(message(call("relax_destroy", {{"id", id}})), gone);
    EXPECT_EQ(message(call("relax_step", {{"id", id}, {"frames", 1}})), gone);
    EXPECT_EQ(message(call("relax_positions", {{"id", id}})), gone);
    // Argument errors are plain texts.
    EXPECT_EQ(rejection(call("relax_step", {{"id", id}, {"frames", -1}})).is_string(), true);
}

// The first faulting step ends the worker, but the id stays registered so that later commands can
// report why.
TEST_F(RelaxCommands, AWorkerFaultAnswersOneTextToEveryLaterCommand) {
    const std::uint32_t id = create_id(spring_net(10));
    const std::string fault = "The settle's thread stopped on an internal fault: device poll failed: lost.";
    EXPECT_EQ(message(call("relax_step", {{"id", id}, {"frames", k_fault_frames}})), fault);
    // One frame would not fault by itself, so this answer is the remembered fault and not a new
    // one.
    EXPECT_EQ(message(call("relax_step", {{"id", id}, {"frames", 1}})), fault);
    EXPECT_EQ(message(call("relax_positions", {{"id", id}})), fault);
    // Destroying reports the fault but still gives up the id, which is why the next call finds no
    // settle. The number is 1 because this is the first settle in a fresh app.
    EXPECT_EQ(message(call("relax_destroy", {{"id", id}})), fault);
    EXPECT_EQ(message(call("relax_destroy", {{"id", id}})), "There is no settle numbered 1.");
}

}  // namespace
}  // namespace tesk::yarn_sim
