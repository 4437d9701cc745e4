// Drives the plug-in through App::dispatch as the page would: a context granting its
// commands, an application built with the plug-in over a given engine, and calls that wait
// for the Responder's answer.
#pragma once

#include <gtest/gtest.h>

#include <cstring>
#include <future>
#include <memory>
#include <string>
#include <vector>

#include "host/app.h"
#include "lib/plugin.h"
#include "wire_fixtures.h"

namespace tesk::yarn_sim::testing {

// A command needs both an entry in the manifest and a permission in the capability, where
// underscores become hyphens: probe_tier is granted by yarn-sim:allow-probe-tier. A new command
// has to be added in both lists. The remoteUrls pattern leaves the localhost port open, which
// covers the port 9 page that send() calls from although devUrl names port 1.
inline host::Context plugin_context() {
    auto context = host::parse_context_document(R"j({
      "config": {"productName": "P", "version": "1.0.0", "identifier": "org.example.p",
                 "devUrl": "http://localhost:1/", "frontendDist": "d", "plugins": {}},
      "package": {"name": "P", "version": "1.0.0", "buildPackage": "p"},
      "permissions": {
        "manifests": {"yarn-sim": {"commands": ["probe_tier", "create", "rest_lengths", "apply", "step",
            "readback_positions", "readback_orientations", "destroy", "relax_create", "Step"]}},
        "capabilities": [{"identifier": "c", "windows": ["*"], "webviews": ["*"],
                          "remoteUrls": ["http://localhost:*"],
                          "permissions": ["yarn-sim:allow-probe-tier", "yarn-sim:allow-create",
                            "yarn-sim:allow-rest-lengths", "yarn-sim:allow-apply", "yarn-sim:allow-step",
                            "yarn-sim:allow-readback-positions", "yarn-sim:allow-readback-orientations",
                            "yarn-sim:allow-destroy", "yarn-sim:allow-relax-create", "yarn-sim:allow-Step"]}]}
    })j");
    // An ASSERT_ macro cannot be used here, because it returns without a value and this function
    // must return a context.
    EXPECT_TRUE(context) << context.error().message();
    return std::move(context).value();
}

// Copies the bytes out because the offset need not be aligned for a 32-bit read. The value is read
// in the machine's own byte order, and the caller must make sure that offset + 4 lies within the
// vector.
inline std::uint32_t u32_at(const std::vector<std::uint8_t>& bytes, std::size_t offset) {
    std::uint32_t value = 0;
    std::memcpy(&value, bytes.data() + offset, 4);
    return value;
}

inline float f32_at(const std::vector<std::uint8_t>& bytes, std::size_t offset) {
    float value = 0;
    std::memcpy(&value, bytes.data() + offset, 4);
    return value;
}

class PluginHarness : public ::testing::Test {
protected:
    using Answer = host::Answer;

    // Must run before any send() or call(), since app is null until then. The plug-in is added
    // before build() and set up after it. A failed ASSERT_TRUE leaves this function but not the
    // test that called it.
    void start_with(std::shared_ptr<const SimEngine> engine) {
        host::AppBuilder builder;
        builder.plugin(yarn_sim_plugin_init(std::move(engine)));
        app = builder.build(plugin_context(), {"test"}).value();
        ASSERT_TRUE(yarn_sim_setup(*app));
    }

    // Returns without waiting, so a test can have several commands under way at once. The callback
    // shares ownership of the promise, which keeps it alive when the answer comes after this
    // function has returned.
    std::future<Answer> send(const std::string& command, nlohmann::json args) {
        auto promise = std::make_shared<std::promise<Answer>>();
        auto answer = promise->get_future();
        app->dispatch(host::Invocation{"plugin:yarn-sim|" + command,
                                       std::move(args),
                                       std::nullopt,
                                       {},
                                       "main",
                                       std::string("http://localhost:9/"),
                                       host::Responder([promise](Answer a) { promise->set_value(std::move(a)); })});
        return answer;
    }
    // Blocks with no time limit: a command that keeps its Responder but never answers hangs the
    // test.
    Answer call(const std::string& command, nlohmann::json args = nlohmann::json::object()) {
        return send(command, std::move(args)).get();
    }
    // The message of a WireError rejection; fails the test for anything else.
    std::string wire_message(const Answer& answer) {
        EXPECT_EQ(answer.kind, Answer::Kind::rejection) << answer.json_text;
        const auto record = nlohmann::json::parse(answer.json_text);
        // A plain-text rejection parses to a JSON string. It fails here, and the check below keeps
        // value() from throwing on something that is not an object.
        EXPECT_TRUE(record.is_object()) << answer.json_text;
        return record.is_object() ? record.value("message", "") : "";
    }
    // The default asks for two curves, of 3 and 2 nodes. A reply without an id gives 0.
    std::uint32_t create(const std::vector<std::uint32_t>& curves = {3, 2}) {
        const Answer answer = call("create", {{"init", init_of(curves)}, {"tier", "default"}});
        EXPECT_EQ(answer.kind, Answer::Kind::json) << answer.json_text;
        return nlohmann::json::parse(answer.json_text).value("id", 0u);
    }
    Answer apply(std::uint32_t id, nlohmann::json ops) { return call("apply", {{"id", id}, {"ops", std::move(ops)}}); }

    std::unique_ptr<host::App> app;
};

}  // namespace tesk::yarn_sim::testing
