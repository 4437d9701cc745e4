// binding_probe WEBROOT: a small application on the host layer for the desktop test of the
// command channel. It serves WEBROOT, opens "main" on http://localhost:<port>/index.html
// and "foreign" on http://127.0.0.1:<port>/foreign.html, and offers the plug-in "probe"
// whose commands answer in every way a command can. The pages print what they saw.
// binding_probe --open URL: one window "main" on URL, and nothing served.
#include "host/app.h"
#include "server/local_server.h"

#include <chrono>
#include <cstdio>
#include <string>
#include <string_view>
#include <thread>

using namespace tesk;
using host::App;
using host::Invocation;

namespace {

constexpr const char* k_context = R"({
  "config": {"productName": "Probe", "version": "1.0.0", "identifier": "org.example.binding-probe",
             "devUrl": "http://localhost:1/", "frontendDist": "d", "plugins": {}},
  "package": {"name": "Probe", "version": "1.0.0", "buildPackage": "probe"},
  "permissions": {
    "manifests": {
      "__app-acl__": {"commands": ["whoami", "unhandled"]},
      "core:event": {"commands": ["listen"]},
      "probe": {"commands": ["echo", "nothing", "bytes", "headers", "fail", "fail_json", "later", "forget",
                             "emit", "broadcast", "secret"]}
    },
    "capabilities": [{
      "identifier": "probe", "windows": ["*"], "webviews": ["*"], "remoteUrls": ["http://localhost:*"],
      "permissions": ["allow-whoami", "allow-unhandled", "core:event:allow-listen",
                      "probe:allow-echo", "probe:allow-nothing", "probe:allow-bytes", "probe:allow-headers",
                      "probe:allow-fail", "probe:allow-fail-json", "probe:allow-later", "probe:allow-forget",
                      "probe:allow-emit", "probe:allow-broadcast"]
    }]
  }
})";

// The return value says whether the command was known, not whether it succeeded: a rejected call
// still returns true.
bool probe_command(App& app, Invocation& call) {
    const std::string& name = call.command;
    if (name == "echo") {
        call.responder.resolve(call.args);
    } else if (name == "nothing") {
        call.responder.resolve(nullptr);
    } else if (name == "bytes") {
        // The bytes go back reversed, so 1, 2, 3 returns as 3, 2, 1 and a page can tell a
        // processed body from an echoed one.
        if (!call.body)
            call.responder.reject("bytes takes a raw body");
        else
            call.responder.resolve_bytes({call.body->rbegin(), call.body->rend()});
    } else if (name == "headers") {
        call.responder.resolve(nlohmann::json(call.headers));
    } else if (name == "fail") {
        call.responder.reject("it failed on purpose");
    } else if (name == "fail_json") {
        // Rejects with a JSON object, where "fail" rejects with plain text, so both forms of error
        // reach the page.
        call.responder.reject_json({{"code", "tier_differs"}, {"tier", 2}});
    } else if (name == "later") {
        // The task can run after this function has returned, so it holds its own copy of the
        // responder and not the reference `call`.
        app.executor().spawn([responder = call.responder] {
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
            responder.resolve("later");
        });
    } else if (name == "forget") {
        // Handled, and the responder is dropped without an answer.
    } else if (name == "emit" || name == "broadcast") {
        // The two commands differ only in the event they send: "emit" sends "probe-event",
        // "broadcast" sends "final". A call without a payload sends null, and the outcome of the
        // emit becomes the command's answer.
        const std::string event = name == "emit" ? "probe-event" : "final";
        call.responder.finish(app.emit(event, call.args.value("payload", nlohmann::json()).dump()));
    } else {
        // Reached for any name without a branch above; "secret" would end here if a call to it got
        // past the permissions.
        return false;
    }
    return true;
}

// One window on an address the caller serves.
int open_only(host::Context context, const std::string& url, const char* program) {
    host::AppBuilder builder;
    // The lambda holds a copy of the address, so it does not depend on the caller's string when
    // the builder runs it.
    builder.setup([url](App& app) -> Result<void> {
        host::WindowOptions window;
        window.label = "main";
        window.url = url;
        return app.open_window(std::move(window));
    });
    auto app = builder.build(std::move(context), {program});
    // A failed build stops at the first operand, so `run` is called only on an application that
    // exists; either failure gives exit code 1.
    return app && app.value()->run({}) ? 0 : 1;
}

}  // namespace

int main(int argc, char** argv) {
    // The count is tested first, so argv[1] is read only when it is there.
    const bool open = argc == 3 && std::string_view(argv[1]) == "--open";
    if (argc != 2 && !open) {
        std::fprintf(stderr, "usage: binding_probe WEBROOT | binding_probe --open URL\n");
        return 2;
    }
    auto context = host::parse_context_document(k_context);
    if (!context) {
        std::fprintf(stderr, "probe: %s\n", context.error().message().c_str());
        return 1;
    }
    // This mode leaves before the server starts and before the plug-in and the handler are
    // registered, so its window gets none of the probe's commands.
    if (open)
        return open_only(std::move(context).value(), argv[2], argv[0]);
    // The two numbers bound the ports the server may take; the one it got is read back below,
    // because both windows' addresses need it.
    auto server = server::LocalServer::start({argv[1], "Probe", {42100, 42199}, {}});
    if (!server) {
        std::fprintf(stderr, "probe: %s\n", server.error().message().c_str());
        return 1;
    }
    const std::string port = std::to_string(server.value()->port());

    host::AppBuilder builder;
    builder.plugin({"probe", probe_command});
    // Answers the application's own commands, those without a plug-in prefix. Returning false for
    // any other name leaves "unhandled" permitted but unanswered.
    builder.invoke_handler([](App&, Invocation& call) {
        if (call.command != "whoami")
            return false;
        call.responder.resolve({{"url", call.page_url.value()}, {"window", call.window_label}});
        return true;
    });
    builder.setup([port](App& app) -> Result<void> {
        host::WindowOptions main_window;
        main_window.label = "main";
        main_window.url = "http://localhost:" + port + "/index.html";
        main_window.title = "Probe";
        main_window.inner_size = host::Size{640, 480};
        // Returning false refuses the navigation. Only addresses that contain "/refused.html" are
        // turned away, each with a line on stderr.
        main_window.on_navigation = [](const std::string& url) {
            if (url.find("/refused.html") == std::string::npos)
                return true;
            std::fprintf(stderr, "probe: refused %s\n", url.c_str());
            return false;
        };
        // If the main window cannot be opened, setup ends here with that error and the second
        // window is not tried.
        TESK_TRY(app.open_window(std::move(main_window)));
        host::WindowOptions foreign;
        foreign.label = "foreign";
        foreign.url = "http://127.0.0.1:" + port + "/foreign.html";
        foreign.title = "Foreign";
        return app.open_window(std::move(foreign));
    });
    auto app = builder.build(std::move(context).value(), {argv[0]});
    if (!app)
        return 1;
    const Result<void> ran = app.value()->run([](App&, host::RunEvent) { std::printf("probe: exit event\n"); });
    if (!ran) {
        std::fprintf(stderr, "probe: %s\n", ran.error().message().c_str());
        return 1;
    }
    std::fflush(stdout);
    return 0;
}
