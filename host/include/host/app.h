// The application: builder, managed states, windows, the command channel, events to pages,
// the main loop and its exit event. App keeps every rule of these (labels, unknown windows,
// permission and listen checks, the channel's refusals) above a windowing back end that only
// does native work (GTK + WebKitGTK).
//
// Thread rules, stated on each call below: AppBuilder and App::run belong to the main thread;
// window calls to the main thread while the loop runs; states, run_on_main, emit, dispatch,
// the context, paths and the executor may be used from any thread.
#pragma once

#include "host/save_dialog.h"
#include "host/command.h"
#include "host/context.h"
#include "host/executor.h"
#include "host/paths.h"
#include "host/window.h"
#include "tesk/result.h"

#include <filesystem>
#include <functional>
#include <optional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <typeindex>
#include <typeinfo>
#include <vector>

namespace tesk::host {

class App;

// Returns false when the command is not one of the handler's; the host then answers the
// page that the command does not exist. A handler that throws is answered as having ended
// abnormally. Called on the thread that dispatches (the main thread for the page's calls); a
// handler that has work to do off the main thread moves the invocation to a task and
// answers from there.
using CommandHandler = std::function<bool(App&, Invocation&)>;
// Runs once on the main thread when the loop is ready, before any window exists.
using SetupStep = std::function<Result<void>(App&)>;
// Runs on the main thread when the page of a window has gone: the window navigated, reloaded
// or closed. What that page made is its owner's to end; the page's later calls come from
// another page.
using PageLeftHandler = std::function<void(App&, const std::string& window_label)>;

enum class RunEvent {
    exit,  // the loop has ended (after the last window closed); sent once
};
using RunEventHandler = std::function<void(App&, RunEvent)>;

// A plug-in contributes the commands "plugin:<name>|<command>".
struct Plugin {
    std::string name;
    CommandHandler handler;  // sees the command name without the "plugin:<name>|" prefix
    // Optional: runs like the application's setup step, before it, so that what the
    // plug-in places (its managed states) exists before any page loads.
    SetupStep setup = nullptr;
    PageLeftHandler page_left = nullptr;  // optional
};

// States by type, each placed once and shared with whoever asks. Any thread.
class StateMap {
public:
    // Fails with "state for type '<type>' is already being managed" for a second state of a type.
    Result<void> insert(const std::type_info& type, std::shared_ptr<void> state);
    std::shared_ptr<void> find(const std::type_info& type) const;

private:
    mutable std::mutex m_mutex;
    std::map<std::type_index, std::shared_ptr<void>> m_states;
};

// Main thread.
class AppBuilder {
public:
    // A plug-in under a name already registered replaces the earlier one.
    AppBuilder& plugin(Plugin plugin);
    // Fails as StateMap::insert does.
    template <typename T>
    Result<void> manage(std::shared_ptr<T> state) {
        return m_states->insert(typeid(T), std::move(state));
    }
    AppBuilder& invoke_handler(CommandHandler handler);
    AppBuilder& setup(SetupStep step);

    // Takes everything placed so far. `args` are the process's arguments, program first.
    // Does not touch the display; App::run does. Fails when the context has no identifier.
    Result<std::unique_ptr<App>> build(Context context, std::vector<std::string> args);

private:
    std::unique_ptr<StateMap> m_states = std::make_unique<StateMap>();
    std::map<std::string, CommandHandler> m_plugins;
    std::map<std::string, SetupStep> m_plugin_setups;
    std::map<std::string, PageLeftHandler> m_plugin_page_left;
    CommandHandler m_handler;
    SetupStep m_setup;
};

class App {
public:
    ~App();
    App(const App&) = delete;
    App& operator=(const App&) = delete;

    // Any thread: fixed when the application is built.
    const Context& context() const;
    const std::vector<std::string>& args() const;
    const PathResolver& paths() const;
    Executor& executor();

    // Any thread. The state of type T, or null when none is managed.
    template <typename T>
    std::shared_ptr<T> state() const {
        return std::static_pointer_cast<T>(states().find(typeid(T)));
    }
    // Any thread. Fails as StateMap::insert does.
    template <typename T>
    Result<void> manage(std::shared_ptr<T> state) {
        return states().insert(typeid(T), std::move(state));
    }

    // Main thread, while the loop runs; each fails with "the event loop is not running"
    // outside it. Opening fails with "a window needs a label" for an empty label and with
    // "a window labelled "<label>" is already open" for a label in use.
    Result<void> open_window(WindowOptions options);
    // Main thread. False outside the loop.
    bool has_window(std::string_view label) const;
    // Main thread. Asks the window to close; the loop closes it after the caller has
    // returned. Fails with "no window is labelled "<label>"" for a label not open.
    Result<void> close_window(std::string_view label);
    // Main thread. Asks for the keyboard focus for the window; it is not shown, restored or
    // moved for it. Fails as close_window does.
    Result<void> focus_window(std::string_view label);
    // Any thread but the main one: shows the native save dialog on the main thread, with
    // the request's file name, title and folder, and waits for it to close. Answers the
    // chosen path, or nothing when the user cancelled; fails with "the event loop is not
    // running" outside the loop.
    Result<std::optional<std::filesystem::path>> choose_save_path(SaveDialogRequest request);
    // Main thread. Closes every window once its page has written what it has pending (a few
    // seconds at most), as a click on each window's close button does; the loop then ends as
    // after the last window closed. Does nothing outside the loop.
    void close_all_windows();

    // Any thread. Queues the task for the main loop; fails once the loop has ended.
    Result<void> run_on_main(std::function<void()> task);
    // Any thread. Sends the event, with a JSON text as its payload, to the listeners of
    // every page that the permission tables let listen.
    Result<void> emit(std::string_view event, std::string payload_json);
    // Any thread; the handler runs on the calling thread. Delivers a call as the channel
    // does: checks the permission tables, then hands it to the owning plug-in or the
    // application handler, or rejects it (not allowed, not found, or ended abnormally when
    // the handler throws).
    void dispatch(Invocation invocation);

    // Main thread, once: opens the display, runs the setup step and the loop, and returns
    // after the exit event. Fails when the display cannot be opened, or with
    // "Failed to setup app: <error>" when the setup step fails (the loop is then ended).
    Result<void> run(RunEventHandler on_event);

    struct Impl;

private:
    friend class AppBuilder;
    explicit App(std::unique_ptr<Impl> impl);
    StateMap& states() const;
    std::unique_ptr<Impl> m_impl;
};

// Any thread. The managed state of type T that a command needs, looked up the one way every
// command area shares. Without one, the call is rejected with "The command <command> needs
// the state <name>, which is not managed." and the answer is null.
template <typename T>
std::shared_ptr<T> managed_state(const App& app, const Invocation& invocation, std::string_view name) {
    std::shared_ptr<T> found = app.state<T>();
    if (!found)
        invocation.responder.reject("The command " + invocation.command + " needs the state " + std::string(name) +
                                    ", which is not managed.");
    return found;
}

}  // namespace tesk::host
