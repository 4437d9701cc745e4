// The GTK 3 + WebKitGTK side of App: the display, the main loop, windows with their
// webviews, the channel's private scheme and event delivery. Main thread only, except
// post_to_main. Internal to the host; no GTK type leaves this file's implementation.
#pragma once

#include "host/app.h"
#include "tesk/result.h"

#include <functional>
#include <map>
#include <memory>
#include <string>
#include <string_view>

typedef struct _WebKitURISchemeRequest WebKitURISchemeRequest;

namespace tesk::host {

class GtkRuntime {
public:
    // Opens the display and prepares the web context. Fails without a display.
    static Result<std::unique_ptr<GtkRuntime>> create(App& app);
    ~GtkRuntime();
    GtkRuntime(const GtkRuntime&) = delete;
    GtkRuntime& operator=(const GtkRuntime&) = delete;

    // Runs the loop; on_ready runs once at its start. Returns when the loop has ended.
    void run_loop(std::function<void()> on_ready);
    void quit_loop();

    Result<void> open_window(WindowOptions options);
    bool has_window(std::string_view label) const;
    Result<void> close_window(std::string_view label);
    void close_all_windows();
    void deliver_event(const std::string& event, const std::string& payload_json);

    // Any thread: queues the task on the main loop.
    static void post_to_main(std::function<void()> task);

    struct Native;
    struct Window;

private:
    explicit GtkRuntime(App& app);
    void handle_call(WebKitURISchemeRequest* request);
    void window_destroyed(const std::string& label);
    const Window* window_of_view(const void* view) const;

    App& m_app;
    std::unique_ptr<Native> m_native;
    std::map<std::string, std::unique_ptr<Window>, std::less<>> m_windows;
    bool m_ready = false;  // the setup step has run; an empty window list now ends the loop
};

}  // namespace tesk::host
