// The shell's run sequence: assembles the host application (plug-ins, states, command
// handler, setup step), builds it from the context and runs it until the last window closes.
// Knows nothing of knitting: the application passes its name, document extensions, plug-ins
// and short id.
//
// Thread rules: main thread, both calls.
#pragma once

#include "host/app.h"
#include "host/context.h"
#include "host/http_client.h"

#include <functional>
#include <string>
#include <vector>

namespace tesk::shell {

struct ShellApp {
    std::string app_name;                          // window titles, the recovery page
    std::vector<std::string> document_extensions;  // lower-case, without the dot
    std::function<host::AppBuilder&(host::AppBuilder&)> configure_builder;
    std::string app_id;  // tags every update report
    // Test builds only: lets the feed and the package be plain http on 127.0.0.1.
    host::UrlPolicy update_url_policy = host::UrlPolicy::https_only;
};

// Main thread. Returns the process's exit code after the exit event (then starting the
// program an install asked to relaunch, once this one holds nothing the new one needs); ends the process on a
// broken expectation ("error building <name>: <error>", "Failed to setup app: <error>").
int run_shell(host::Context context, ShellApp shell, std::vector<std::string> args);

// The run-event handler: on exit, removes the launch marker, then installs a ready update.
void on_run_event(host::App& app, host::RunEvent event);

}  // namespace tesk::shell
