// The application's end racing live simulations' workers, round after round: an application
// with the plug-in over the fake engine starts simulations, sends them steps, read-backs and
// creations without waiting, and ends at a moment that moves a little each round, as the
// desktop app does when a stop signal arrives mid-run. Each round must end with every call
// answered and no "yarn-sim" thread left. CI runs it in the main build and, built by clang,
// under ThreadSanitizer (cmake/TeskSanitize.cmake), where a worker that outlives what it uses
// or races the end is a report.
//
//   yarn_sim_exit_race [rounds, default 40]
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <future>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "fake_engine.h"
#include "thread_names.h"
#include "host/app.h"
#include "lib/plugin.h"
#include "wire_fixtures.h"

namespace tesk::yarn_sim {
namespace {

host::Context race_context() {
    auto context = host::parse_context_document(R"j({
      "config": {"productName": "P", "version": "1.0.0", "identifier": "org.example.p",
                 "devUrl": "http://localhost:1/", "frontendDist": "d", "plugins": {}},
      "package": {"name": "P", "version": "1.0.0", "buildPackage": "p"},
      "permissions": {
        "manifests": {"yarn-sim": {"commands": ["create", "apply", "step", "readback_positions", "destroy"]}},
        "capabilities": [{"identifier": "c", "windows": ["*"], "webviews": ["*"],
                          "remoteUrls": ["http://localhost:*"],
                          "permissions": ["yarn-sim:allow-create", "yarn-sim:allow-apply", "yarn-sim:allow-step",
                            "yarn-sim:allow-readback-positions", "yarn-sim:allow-destroy"]}]}
    })j");
    if (!context) {
        std::fprintf(stderr, "exit race: %s\n", context.error().message().c_str());
        std::exit(2);
    }
    return std::move(context).value();
}

struct Calls {
    std::vector<std::future<host::Answer>> answers;

    void send(host::App& app, const std::string& command, nlohmann::json args) {
        auto promise = std::make_shared<std::promise<host::Answer>>();
        answers.push_back(promise->get_future());
        app.dispatch(
            host::Invocation{"plugin:yarn-sim|" + command,
                             std::move(args),
                             std::nullopt,
                             {},
                             "main",
                             std::string("http://localhost:9/"),
                             host::Responder([promise](host::Answer a) { promise->set_value(std::move(a)); })});
    }
};

// One round; false (with a line on standard error) when it left something behind.
bool race_once(int round) {
    using namespace std::chrono_literals;
    testing::FakeEngineOptions options;
    // Each step keeps its worker busy a little, so the end meets workers in every state.
    options.step_entered = [] { std::this_thread::sleep_for(200us); };
    Calls calls;
    {
        host::AppBuilder builder;
        builder.plugin(yarn_sim_plugin_init(testing::make_fake_engine(std::move(options))));
        std::unique_ptr<host::App> app = builder.build(race_context(), {"race"}).value();
        if (!yarn_sim_setup(*app))
            return false;
        for (int id = 1; id <= 3; ++id) {
            calls.send(*app, "create", {{"init", testing::init_of({4, 3})}, {"tier", "default"}});
            calls.send(*app, "apply", {{"id", id}, {"ops", {{{"op", "setTotalSteps"}, {"value", 100000}}}}});
            for (int step = 0; step < 4; ++step)
                calls.send(*app, "step", {{"id", id}, {"chunk", 3}});
            calls.send(*app, "readback_positions", {{"id", id}});
        }
        calls.send(*app, "destroy", {{"id", 2}});
        std::this_thread::sleep_for(std::chrono::microseconds(100 * (round % 20)));
        // app ends here: its executor, then the registries, which stop and join the workers
    }
    if (const int left = testing::threads_named_after_join("yarn-sim"); left != 0) {
        std::fprintf(stderr, "exit race: round %d left %d simulation threads running\n", round, left);
        return false;
    }
    for (auto& answer : calls.answers) {
        if (answer.wait_for(std::chrono::seconds(10)) != std::future_status::ready) {
            std::fprintf(stderr, "exit race: round %d left a call unanswered\n", round);
            return false;
        }
    }
    return true;
}

}  // namespace
}  // namespace tesk::yarn_sim

int main(int argc, char** argv) {
    const int rounds = argc > 1 ? std::atoi(argv[1]) : 40;
    for (int round = 0; round < rounds; ++round)
        if (!tesk::yarn_sim::race_once(round))
            return 1;
    std::printf("exit race: %d rounds, every call answered and no worker left\n", rounds);
    return 0;
}
