// What App holds; shared by app.cpp (the toolkit-free part) and the GTK runtime.
#pragma once

#include "host/app.h"

#include <atomic>
#include <memory>

namespace tesk::host {

class GtkRuntime;

// The key under which the permission tables let a page receive events.
inline constexpr std::string_view k_listen_key = "plugin:event|listen";

struct App::Impl {
    Impl(Context c, std::vector<std::string> a, std::unique_ptr<StateMap> s, std::map<std::string, CommandHandler> p,
         CommandHandler h, SetupStep setup_step);
    ~Impl();

    Context context;
    std::vector<std::string> args;
    PathResolver paths;
    std::unique_ptr<StateMap> states;
    std::map<std::string, CommandHandler> plugins;
    CommandHandler handler;
    SetupStep setup;
    std::atomic<bool> loop_running{false};
    std::unique_ptr<GtkRuntime> runtime;  // exists while run() runs
    std::unique_ptr<Executor> executor;
};

}  // namespace tesk::host
