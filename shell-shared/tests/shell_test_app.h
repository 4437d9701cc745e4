// A shell application without a display: the generated-context shape with the shell's
// states and command handler, for calling commands as the channel would.
#pragma once

#include "host/app.h"
#include "lib/own_origin.h"
#include "lib/pending_files.h"
#include "lib/shell_commands.h"
#include "lib/save_file.h"
#include "store/storage_state.h"
#include "update/update_service.h"
#include "update/update_state.h"

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <future>
#include <iterator>

namespace tesk::shell::testing {

inline std::string read_file(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

inline host::Context shell_test_context() {
    auto context = host::parse_context_document(R"({
      "config": {"productName": "Morvale Tesk", "version": "1.0.16", "identifier": "org.example.tesk-test",
                 "devUrl": "http://localhost:5183/", "frontendDist": "staged", "plugins": {}},
      "package": {"name": "Morvale Tesk", "version": "1.0.16", "buildPackage": "tesk"},
      "permissions": {"manifests": {}, "capabilities": []}
    })");
    EXPECT_TRUE(context) << context.error().message();
    return std::move(context).value();
}

// The storage state points at `local_data` (by default a folder that never exists); the
// updater has no feed unless the test gives one.
inline std::unique_ptr<host::App> shell_test_app(std::filesystem::path local_data = "/nonexistent/tesk-test-data",
                                                 update::Updater updater = {}) {
    host::AppBuilder builder;
    EXPECT_TRUE(builder.manage(std::make_shared<update::Updater>(std::move(updater))));
    EXPECT_TRUE(builder.manage(std::make_shared<PendingFiles>()));
    EXPECT_TRUE(builder.manage(std::make_shared<update::State>()));
    EXPECT_TRUE(builder.manage(std::make_shared<OwnOrigin>()));
    EXPECT_TRUE(builder.manage(std::make_shared<SaveSecret>("secret-of-this-run")));
    EXPECT_TRUE(builder.manage(std::make_shared<store::StorageState>(std::move(local_data))));
    return builder.build(shell_test_context(), {"tesk"}).value();
}

struct Outcome {
    bool handled = false;
    host::Answer answer;
};

// A call's request: the raw body (absent for a JSON call) and headers (names lower-case).
struct RawBody {
    std::optional<std::vector<std::uint8_t>> bytes;
    std::map<std::string, std::string> headers;
};

// Calls the shell's handler directly (past the permission tables) from `page`.
// `duplicated_members`: what the channel's reader noted as given twice in `args`.
inline Outcome call_shell(host::App& app, std::string command, nlohmann::json args = nlohmann::json::object(),
                          std::string page = "http://localhost:8080/index.html",
                          std::optional<RawBody> raw = std::nullopt,
                          std::map<std::string, std::string> duplicated_members = {}) {
    auto promise = std::make_shared<std::promise<host::Answer>>();
    auto answer = promise->get_future();
    host::Invocation invocation{std::move(command),
                                std::move(args),
                                std::nullopt,
                                {},
                                "main",
                                std::move(page),
                                host::Responder([promise](host::Answer a) { promise->set_value(std::move(a)); })};
    invocation.duplicated_members = std::move(duplicated_members);
    if (raw) {
        invocation.body = std::move(raw->bytes);
        invocation.headers = std::move(raw->headers);
    }
    Outcome outcome;
    outcome.handled = shell_invoke_handler(app, invocation);
    // An unhandled invocation is dropped by the host; here the responder's own fallback answers.
    { host::Invocation dropped = std::move(invocation); }
    if (answer.wait_for(std::chrono::seconds(30)) != std::future_status::ready)
        ADD_FAILURE() << "no answer within 30 s";
    else
        outcome.answer = answer.get();
    return outcome;
}

}  // namespace tesk::shell::testing
