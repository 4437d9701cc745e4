// The windowing back end under App: the main loop, windows with their webviews, the
// command channel's transport and event delivery. A back end only does native work; every
// rule (labels, unknown windows, permission and listen checks, the channel's refusals) is
// App's, which calls a back end only with requests it has already checked.
//
// Thread rule: main thread only, except post_to_main.
#pragma once

#include "host/command.h"
#include "host/paths.h"
#include "host/save_dialog.h"
#include "host/window.h"
#include "tesk/result.h"

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tesk::host {

using SavePathChosen = std::function<void(std::optional<std::filesystem::path>)>;

// One request that arrived on the command channel, as the back end found it.
struct ChannelCall {
    std::string method;                       // the request's HTTP method
    std::optional<std::string> window_label;  // absent: a webview this application did not open
    Result<std::string> page_url;             // the calling webview's current address
    // The request's Origin and Referer fields, absent when it has none: they tell which
    // document inside the webview made the call.
    std::optional<std::string> origin_field;
    std::optional<std::string> referer_field;
    // Reads the request's body whole; called at most once, on the main thread, before answering.
    std::function<Result<std::vector<std::uint8_t>>()> read_body;
    Responder responder;       // answers over the back end's transport, from any thread
    std::string address = {};  // the request's own address, whose query may carry the call's header
};

// What a back end reports to the application. Main thread.
class BackendEvents {
public:
    virtual void call_arrived(ChannelCall call) = 0;
    // A window is gone (closed by the user or by destroy_window); its label is free again.
    virtual void window_closed(const std::string& label) = 0;
    // The window's page has gone: another document replaced it (a navigation or a reload).
    virtual void page_left(const std::string& label) = 0;
    // The process was asked to stop (SIGTERM, SIGINT).
    virtual void stop_requested() = 0;
    // The user asked for the open window to close (its close button, the window manager's
    // close); it stays open until App closes it.
    virtual void close_requested(const std::string& label) = 0;

protected:
    virtual ~BackendEvents() = default;
};

class Backend {
public:
    virtual ~Backend() = default;  // destroys the windows still open, without reporting them

    // Runs the loop until quit_loop; tasks posted before this call run once it starts.
    virtual void run_loop() = 0;
    virtual void quit_loop() = 0;
    // Any thread: queues the task for the main loop.
    virtual void post_to_main(std::function<void()> task) = 0;

    // The label is new and not empty.
    virtual Result<void> open_window(WindowOptions options) = 0;
    virtual bool has_window(std::string_view label) const = 0;
    virtual std::vector<std::string> window_labels() const = 0;
    // Destroys the window now and reports it closed. The label is open.
    virtual void destroy_window(std::string_view label) = 0;
    // Hides the open window and lets its page finish what it has not yet written (the page is
    // told it is closing and answers once done), then destroys it and reports it closed: once
    // the page has answered, or after `limit` when it has not (a page stuck in a script). A
    // window already closing this way is left to finish. Without pages that could answer, the
    // window is destroyed now.
    virtual void close_window_after_page(std::string_view label, std::chrono::milliseconds limit) {
        (void)limit;
        destroy_window(label);
    }
    // The open window's current page address, or nothing while it has none.
    virtual std::optional<std::string> page_url(std::string_view label) const = 0;
    // Hands the event to the page of the open window; a page that is gone or still loading
    // misses it.
    virtual void send_event(std::string_view label, const std::string& event, const std::string& payload_json) = 0;
    // Asks the window manager to give the open window the keyboard focus; the window is not
    // shown, restored or moved for it.
    virtual void focus_window(std::string_view label) = 0;
    // Shows the native save dialog (no owner window or filters) with the request's name,
    // title and folder, sized to fit a small screen; `done` gets the chosen path, or nothing
    // when it was cancelled, on the main thread.
    virtual void choose_save_path(const SaveDialogRequest& request, SavePathChosen done) = 0;
};

using BackendFactory =
    std::function<Result<std::unique_ptr<Backend>>(const PathResolver& paths, BackendEvents& events)>;

// GTK 3 + WebKitGTK. Opens the display; fails without one.
Result<std::unique_ptr<Backend>> create_gtk_backend(const PathResolver& paths, BackendEvents& events);

}  // namespace tesk::host
