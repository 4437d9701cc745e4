// What App holds, and the rules it keeps above its back end. Shared by app.cpp and tests,
// which put a fake back end in place of the GTK one.
#pragma once

#include "backend.h"
#include "channel_parts.h"
#include "host/app.h"

#include <chrono>
#include <memory>
#include <optional>
#include <string>
#include <mutex>

namespace tesk::host {

// The key under which the permission tables let a page receive events.
inline constexpr std::string_view k_listen_key = "plugin:event|listen";

// How long a closing window waits for its page to write what it has pending (the autosave of
// a large chart takes a few seconds on a slow machine) before it closes without it.
inline constexpr std::chrono::milliseconds k_page_finish_limit{6000};

struct App::Impl final : BackendEvents {
    Impl(Context c, std::vector<std::string> a, std::unique_ptr<StateMap> s, std::map<std::string, CommandHandler> p,
         CommandHandler h, SetupStep setup_step, std::vector<SetupStep> plugin_setup_steps = {});
    ~Impl() override;

    // Nested in App, so it may reach the application's own parts.
    static Impl& of(App& app) { return *app.m_impl; }

    // Any thread: queues the task while the loop runs.
    Result<void> post(std::function<void()> task);
    // Main thread: sends the event to every open page the permission tables let listen.
    void deliver_event(const std::string& event, const std::string& payload_json);

    void call_arrived(ChannelCall call) override;
    // Why the page may not run the command, or nothing when it may.
    std::optional<std::string> command_refusal(const std::string& key, const Result<std::string>& page_url,
                                               const std::string& window_label) const;
    void window_closed(const std::string& label) override;
    void page_left(const std::string& label) override;
    void stop_requested() override;
    void close_requested(const std::string& label) override;

    App* app = nullptr;
    Context context;
    std::vector<std::string> args;
    PathResolver paths;
    std::unique_ptr<StateMap> states;
    std::map<std::string, CommandHandler> plugins;
    CommandHandler handler;
    SetupStep setup;
    std::vector<SetupStep> plugin_setups;             // run before `setup`, in the order of the plug-ins' names
    std::vector<PageLeftHandler> page_left_handlers;  // host/src/page_left.cpp
    BackendFactory make_backend = create_gtk_backend;
    std::unique_ptr<Backend> backend;  // exists while run() runs; main thread
    ChannelParts channel_parts;        // main thread
    // Shared with the responders of the calls, which may answer from any thread.
    std::shared_ptr<ChannelAnswers> channel_answers = std::make_shared<ChannelAnswers>();
    bool ready = false;  // the setup step has run; an empty window list now ends the loop
    // Guards the loop's end against tasks posted from other threads.
    std::mutex loop_mutex;
    bool loop_running = false;
    std::unique_ptr<Executor> executor;
};

}  // namespace tesk::host
